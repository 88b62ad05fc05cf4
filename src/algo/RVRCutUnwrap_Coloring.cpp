/*
 * Converts pixel densities to colours for display and reads painted vertex colours back into
 * densities, cut weights and protection. A density is first normalized so that 1 falls on 0.5,
 * then coloured on a ramp of two legs that meet in white at that middle. In the other direction a
 * colour is projected onto the nearer leg, which gives the normalized value again. The per-vertex
 * results are kept in the object, and the per-triangle factors are derived from them, so the
 * colours must be read before those factors are built.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVBasicGeometricFunc.h"
#include "RVColorServer.h"
#include "RVPlane.h"
#include "RVVector.h"
#include "io/RVTavIO.h"

#include <cmath>

namespace {

const RVVector3f s_color1(0.f, 1.f, 1.f);
const RVVector3f s_color2(155.f / 255.f, 1.f, 0.1f);

} // namespace

// The first leg covers values below 0.5 and the second those above, each stretched to a mix factor
// from 0 to 1: 0.75 mixes white and s_color2 with factor 0.5. Exactly 0.5 and NaN stay white.
void normalizedPixelDensityToColor(uint32_t& colour, float value) {
    RVVector3f rgb = RVColorServer::WHITE;
    if (value < 0.5f)
        rgb = RVColorServer::getMixedColor(s_color1, RVColorServer::WHITE, 2.f * value);
    else if (value > 0.5f)
        rgb = RVColorServer::getMixedColor(RVColorServer::WHITE, s_color2, 2.f * (value - 0.5f));
    RVTavIO::color3fToKColor(colour, rgb);
}

// Densities below 1 are mirrored through their inverse, so halving and doubling lie equally far
// from the middle. With max 3, density 2 gives 0.75 and density 0.5 gives 0.25. Nothing is
// clamped: density 5 gives 1.5.
void densityToNormalizedValue(float& value, float density, float /*min*/, float max) {
    // Without this case, a maximum of 1 or less would send density 1 to the top of the scale
    // instead of the middle.
    if (density == 1.f) {
        value = 0.5f;
        return;
    }
    // Zero and negative densities stand below the whole scale; inverting them would never end.
    if (density <= 0.f) {
        value = 0.f;
        return;
    }
    const bool below = density < 1.f;
    const float d = below ? 1.f / density : density;
    float upper;
    if (max > 1.f)
        upper = (d - 1.f) / (max - 1.f) * 0.5f + 0.5f;
    else
        // A maximum of 1 or less leaves no scale above density 1: everything above it is the top.
        upper = std::isnan(d) ? d : 1.f;
    value = below ? 1.f - upper : upper;
}

// Stretches the normalized value to a signed percentage around density 1: 0.75 becomes 50, and
// 0.25 becomes -50. pourcentizedDensityValueToColor undoes this step.
float RVRCutUnwrap::realDensityValueToPourcentizedValue(float density, float min, float max) {
    float value;
    densityToNormalizedValue(value, density, min, max);
    return (2.f * value - 1.f) * 100.f;
}

void RVRCutUnwrap::pourcentizedDensityValueToColor(uint32_t& colour, float percent) {
    normalizedPixelDensityToColor(colour, (100.f + percent) / 200.f);
}

void RVRCutUnwrap::densityValueToColor(uint32_t& colour, float density, float min, float max) {
    float value;
    densityToNormalizedValue(value, density, min, max);
    normalizedPixelDensityToColor(colour, value);
}

void RVRCutUnwrap::normalizedDensityValueToColor(uint32_t& colour, float value) {
    normalizedPixelDensityToColor(colour, value);
}

namespace {

// The two legs of the density ramp, built on first use with white written out, so that nothing depends on
// the order in which the library's sources run their static initialisation.
struct DensityRamp {
    RVLine line1, line2;
    float segLength1, segLength2;
    DensityRamp() {
        const RVVector3f white(1.f, 1.f, 1.f);
        line1 = RVLine::getLineFrom2Points(s_color1, white);
        line2 = RVLine::getLineFrom2Points(white, s_color2);
        segLength1 = distPointPoint(s_color1, white);
        segLength2 = distPointPoint(s_color2, white);
    }
};

const DensityRamp& densityRamp() {
    static const DensityRamp ramp;
    return ramp;
}

} // namespace

// A channel counts as dominant above four times the sum of the other two, so red and blue cannot
// both be. White gives weight 1 and protection 0. Blue lowers the weight linearly, 0.35 giving
// 0.5, and red raises the protection by the square, 0.35 giving 0.25.
void protectAndWeightFromColor(float& protection, float& weight, uint32_t colour) {
    RVVector3f c;
    RVTavIO::kColorToColor3f(c, colour);
    const float r = c.x, g = c.y, b = c.z;
    const bool redDominant = r > 4.f * (g + b);
    const bool blueDominant = b > 4.f * (r + g);
    weight = blueDominant ? (b > 0.7f ? 0.f : 1.f - b / 0.7f) : 1.f;
    if (!redDominant)
        protection = 0.f;
    else if (r > 0.7f)
        protection = 1.f;
    else {
        const float q = r / 0.7f;
        protection = q * q;
    }
}

// The line parameters are divided by the leg lengths, so they are used as distances from each
// leg's first point. White lies on both legs and gives 0.5 from either; equal distances go to the
// second leg.
void normalizedPixelDensityFromColor(float& value, uint32_t colour) {
    RVVector3f c;
    RVTavIO::kColorToColor3f(c, colour);
    const DensityRamp& ramp = densityRamp();
    float t1 = 0.f, t2 = 0.f;
    const float d1 = sqrDistPointLine(c, ramp.line1, t1);
    const float d2 = sqrDistPointLine(c, ramp.line2, t2);
    if (d2 > d1)
        value = t1 / ramp.segLength1 * 0.5f;
    else
        value = (t2 / ramp.segLength2 + 1.f) * 0.5f;
}

// The weights come first here but second in protectAndWeightFromColor. Both are float references,
// so a swapped call would still compile.
bool RVRCutUnwrap::build_WeightsAndProtection_FromColors(RVArray<float>& weights, RVArray<float>& protection,
                                                         const RVArray<uint32_t>& colours) {
    const int n = colours.size();
    weights.reinit(n, 0.f);
    protection.reinit(n, 0.f);
    for (int i = 0; i < n; i++)
        protectAndWeightFromColor(protection[i], weights[i], colours[i]);
    return true;
}

bool RVRCutUnwrap::build_PixelDensity_FromColors(RVArray<float>& density, const RVArray<uint32_t>& colours) {
    const int n = colours.size();
    density.reinit(n, 1.f);
    for (int i = 0; i < n; i++)
        normalizedPixelDensityFromColor(density[i], colours[i]);
    return true;
}

bool RVRCutUnwrap::buildAndStore_WeightsAndProtection_FromColors(const RVArray<uint32_t>& colours) {
    return build_WeightsAndProtection_FromColors(m_vertexWeight, m_vertexProtection, colours);
}

bool RVRCutUnwrap::buildAndStore_PixelDensity_FromColors(const RVArray<uint32_t>& colours) {
    return build_PixelDensity_FromColors(m_vertexPixelDensity, colours);
}

// A negative subMesh selects the whole mesh, whose factors are stored in entry 0 of
// m_bySubMeshData; that entry must exist. An empty factor array means that no density applies.
void RVRCutUnwrap::buildPixelDensityByTriangles(int subMesh) {
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    RVArray<float>& factors = m_bySubMeshData[subMesh < 0 ? 0 : subMesh].m_pixelDensityByTriangle;
    // Sub-meshes share the whole mesh's numbering, so one value per vertex of the store is the test.
    if (m_vertexPixelDensity.size() != target.getNumVertices()) {
        factors.clear();
        return;
    }
    m_laplacianSmoother.setMesh(&target);
    if (!m_laplacianSmoother.vertexFieldToTriangleField(factors, m_vertexPixelDensity, false)) {
        factors.clear();
        return;
    }
    // Linear in the normalized density, unlike the legend: white gives the middle of [min, max].
    const float span = m_pixelDensityMaxValue - m_pixelDensityMinValue;
    // With a range of 0.5 to 2, white gives 1.25, whereas the legend shows density 1 as white.
    for (float& f : factors)
        f = m_pixelDensityMinValue + span * f;
}

/*
 * Measures how exposed each triangle is by drawing the mesh from many directions with a small
 * software rasteriser. A renderer scales the mesh to the screen, then for each view gives
 * ViewRender the weights and sorted corners of the triangles facing the viewer; one pass fills the
 * depth buffer and a second counts the pixels that remain visible. The weighted counts add up over
 * all views and their ratio is the face value. buildAmbientOcclusion then shapes the face values,
 * averages them onto the vertices and sharpens those, in an order that matters because each step
 * rewrites its array in place.
 */
#include "algo/RVAmbientOcclusionAlgo.h"

#include "RVBBox.h"
#include "RVMatrixCode.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

const int s_screenSize = 512;
// Lies behind every depth the mesh can reach, since scaled vertices stay within 255.5 units of the
// centre.
const float s_clearDepth = 2560.f;
const float s_pi = float(M_PI);

// Keeps the view loops finite: below this step the float angle would stop advancing long before the
// loop bound, and the view count would be absurd anyway.
const float s_minAngleStepFactor = 0.01f;

// A triangle seen edge-on covers no area, but its truncated corners still make a line of pixels whose
// depths run over the triangle's whole depth range and would hide its neighbours' border pixels. The
// bound sits above the rounding of a rotated unit normal, so faces exactly edge-on in a view stay out.
const float s_edgeOnCosine = 1e-6f;

// Smaller depth means nearer. A NaN depth fails the comparison and never enters the buffer.
struct DepthPass {
    float* buffer;
    void operator()(int index, float d) {
        float& b = buffer[index];
        if (d < b)
            b = d;
    }
};

// Meaningful only once every triangle of the view has been through DepthPass. It walks the same
// pixels with the same arithmetic, which is how the nearest triangle can match its own depth even
// with a tolerance of 0.
struct VisibilityPass {
    const float* buffer;
    float tolerance;
    int seen;
    int total;
    void operator()(int index, float d) {
        total++;
        if (d <= buffer[index] + tolerance)
            seen++;
    }
};

// Every pixel written goes through here, so no coordinate leaves the buffer whatever the rounding of
// the edge walks.
template <class Pass> void visitSpan(Pass& pass, int y, int x0, int x1, float d, float step) {
    if (y < 0 || y >= s_screenSize)
        return;
    // The depth must advance with the skipped pixels: starting at x = -3 with a step of 0.5, pixel
    // 0 gets d + 1.5.
    if (x0 < 0) {
        d += step * float(-x0);
        x0 = 0;
    }
    if (x1 >= s_screenSize)
        x1 = s_screenSize - 1;
    const int row = s_screenSize * y;
    for (int x = x0; x <= x1; x++) {
        pass(row + x, d);
        d += step;
    }
}

// A span of one pixel has no slope; dividing by its zero width would give an infinite or NaN step.
inline float spanStep(float d0, float d1, int x0, int x1) {
    return x1 == x0 ? 0.f : (d1 - d0) / float(x1 - x0);
}

template <class Pass> void visitEdgeRow(Pass& pass, int y, float xl, float dl, float xr, float dr) {
    const int x0 = int(xl);
    const int x1 = int(xr);
    visitSpan(pass, y, x0, x1, dl, spanStep(dl, dr, x0, x1));
}

template <class Pass>
void visitFlatTriangle(Pass& pass, const RVVertex2D& p0, const RVVertex2D& p1, const RVVertex2D& p2) {
    visitSpan(pass, p0.y, p0.x, p0.x, p0.depth, 0.f);
    // The corners are sorted by column here, so equal ends mean all three share one pixel, already
    // visited. Returning also keeps the division by p2.x - p0.x from being one by zero.
    if (p0.x >= p2.x)
        return;
    // Depth of the edge p0-p2 at the middle corner's column; the nearer of it and the corner's own
    // depth is used. From depth 0 at x = 10 to depth 10 at x = 20, a corner at x = 14 gives m = 4,
    // so a corner depth of 7 yields z1 = 4.
    const float m = p0.depth + (p2.depth - p0.depth) * float(p1.x - p0.x) / float(p2.x - p0.x);
    const float z1 = std::min(m, p1.depth);
    float d = m;
    if (p0.x < p1.x) {
        const float step = (z1 - p0.depth) / float(p1.x - p0.x);
        if (p0.x + 1 <= p1.x - 1) {
            d += step;
            visitSpan(pass, p0.y, p0.x + 1, p1.x - 1, d, step);
            d += step * float(p1.x - p0.x - 2);
        }
    }
    if (p1.x < p2.x) {
        const float step = (p2.depth - z1) / float(p2.x - p1.x);
        if (p1.x + 1 <= p2.x - 1)
            visitSpan(pass, p0.y, p1.x + 1, p2.x - 1, d + step, step);
    }
}

// Corners sorted by mySort3. Spans include both ends.
template <class Pass>
void rasterTriangle(Pass& pass, const RVVertex2D& p0, const RVVertex2D& p1, const RVVertex2D& p2) {
    if (p0.y == p2.y) {
        visitFlatTriangle(pass, p0, p1, p2);
        return;
    }
    int leftX, rightX;
    float leftD, rightD;
    if (p0.y < p1.y) {
        // Cuts the long edge p0-p2 at the middle corner's row, which splits the triangle into two
        // parts with a common horizontal side. For p0 (0, 0), p1 (10, 2), p2 (4, 8): t = 0.25 and
        // cx = 1, so the cut is the left end and p1 the right one.
        const float t = float(p1.y - p0.y) / float(p2.y - p0.y);
        const int cx = p0.x + int(float(p2.x - p0.x) * t);
        const float cd = p0.depth + (p2.depth - p0.depth) * t;
        // Left and right must be in order, because visitSpan draws nothing when x0 exceeds x1.
        if (cx <= p1.x) {
            leftX = cx, leftD = cd, rightX = p1.x, rightD = p1.depth;
        } else {
            leftX = p1.x, leftD = p1.depth, rightX = cx, rightD = cd;
        }
        const float n = float(p1.y - p0.y);
        const float sxl = float(leftX - p0.x) / n, sdl = (leftD - p0.depth) / n;
        const float sxr = float(rightX - p0.x) / n, sdr = (rightD - p0.depth) / n;
        float xl = float(p0.x), dl = p0.depth, xr = float(p0.x), dr = p0.depth;
        // Stops before the middle row, which is drawn once below, and the second part stops short
        // of it too. Each row is thus visited once; a repeated row would be counted twice by
        // VisibilityPass.
        for (int y = p0.y; y < p1.y; y++) {
            visitEdgeRow(pass, y, xl, dl, xr, dr);
            xl += sxl, dl += sdl, xr += sxr, dr += sdr;
        }
    } else {
        // The first two corners share a row, and the sort has already put the smaller column
        // first.
        leftX = p0.x, leftD = p0.depth, rightX = p1.x, rightD = p1.depth;
    }
    visitSpan(pass, p1.y, leftX, rightX, leftD, spanStep(leftD, rightD, leftX, rightX));
    if (p1.y < p2.y) {
        const float n = float(p2.y - p1.y);
        const float sxl = float(leftX - p2.x) / n, sdl = (leftD - p2.depth) / n;
        const float sxr = float(rightX - p2.x) / n, sdr = (rightD - p2.depth) / n;
        float xl = float(p2.x), dl = p2.depth, xr = float(p2.x), dr = p2.depth;
        // Walks from p2 back towards the middle row, so the edges start exactly at the corner and
        // rounding builds up towards the shared side.
        for (int y = p2.y; y > p1.y; y--) {
            visitEdgeRow(pass, y, xl, dl, xr, dr);
            xl += sxl, dl += sdl, xr += sxr, dr += sdr;
        }
    }
}

// Depth breaks the remaining ties, so only identical corners compare equal and the drawn pixels do
// not depend on the order in which a triangle lists its corners.
inline void compareExchange(RVVertex2D& a, RVVertex2D& b) {
    if (b.y < a.y || (b.y == a.y && (b.x < a.x || (b.x == a.x && b.depth < a.depth))))
        std::swap(a, b);
}

bool isFinite(const RVVector3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Vertex means of the face values over the vertices' corners; 0 for a vertex without corners.
void averageOntoVertices(RVArray<float>& out, RVArray<int>& counts, const RVArray<float>& faces,
                         const RVArray<int>& triangles, int numVertices) {
    out.assign(size_t(numVertices), 0.f);
    counts.assign(size_t(numVertices), 0);
    // Corner c belongs to face c / 3, so corner 7 adds face 2. Every corner counts equally,
    // whatever the area of its face.
    for (int c = 0; c < triangles.size(); c++) {
        out[triangles[c]] += faces[c / 3];
        counts[triangles[c]]++;
    }
    for (int v = 0; v < numVertices; v++)
        if (counts[v] > 0)
            out[v] /= float(counts[v]);
}

// The per-view work shared by both renderers: screen corners of every triangle that takes part, a
// depth pass, then a visibility pass adding the triangle's weight per pixel.
struct ViewRender {
    RVArray<float> depth;
    // Sums of weight times pixel count over all views so far; render adds to them and only init
    // sets them back to zero.
    RVArray<double> seen;
    RVArray<double> total;
    RVArray<float> weights; // negative: the triangle does not take part in this view
    RVArray<RVVertex2D> corners;

    // Call once per renderer run, before the first view. The weights start negative, so a triangle
    // takes part only after weigh has accepted it.
    void init(int numTriangles) {
        depth.assign(size_t(s_screenSize) * s_screenSize, s_clearDepth);
        seen.assign(size_t(numTriangles), 0.0);
        total.assign(size_t(numTriangles), 0.0);
        weights.assign(size_t(numTriangles), -1.f);
        corners.resize(size_t(3 * numTriangles));
    }

    // Expects weigh to have run for every triangle in this view, and setCorners for each accepted
    // one. Rejected triangles keep corners from an earlier view, which the sign of the weight
    // hides.
    void render(float tolerance) {
        std::fill(depth.begin(), depth.end(), s_clearDepth);
        const int numTriangles = weights.size();
        DepthPass depthPass{depth.data()};
        for (int t = 0; t < numTriangles; t++)
            if (weights[t] >= 0.f)
                rasterTriangle(depthPass, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
        // A separate loop, since visibility can be judged only when the nearest depth of every
        // pixel is final.
        for (int t = 0; t < numTriangles; t++) {
            if (weights[t] < 0.f)
                continue;
            VisibilityPass visibility{depth.data(), tolerance, 0, 0};
            rasterTriangle(visibility, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
            // With weight 0.5 and 30 of 40 pixels visible, 15 is added to seen and 20 to total. A
            // view thus counts in proportion to both weight and covered pixels.
            seen[t] += double(weights[t]) * visibility.seen;
            total[t] += double(weights[t]) * visibility.total;
        }
    }

    // The triangle's weight in this view from the screen depth component nz of its normal; false when it
    // faces away, is edge-on or has a NaN normal: then it is drawn in neither pass and hides nothing.
    bool weigh(int t, float nz, bool cosineWeighting) {
        // Depth grows away from the viewer, so a facing normal has negative nz. The negated test
        // also rejects NaN.
        if (!(nz <= -s_edgeOnCosine)) {
            weights[t] = -1.f;
            return false;
        }
        // A triangle seen head-on weighs 1, one with nz = -0.5 weighs 0.5; without cosine
        // weighting all accepted triangles weigh 1.
        weights[t] = cosineWeighting ? -nz : 1.f;
        return true;
    }

    void setCorners(int t, RVVertex2D a, RVVertex2D b, RVVertex2D c) {
        mySort3(a, b, c);
        corners[3 * t] = a;
        corners[3 * t + 1] = b;
        corners[3 * t + 2] = c;
    }

    // The result lies between 0 and 1, because seen never exceeds total. A triangle that covered
    // no pixel in any view gets 0.
    void faceValues(RVArray<float>& out) const {
        out.resize(size_t(seen.size()));
        for (int t = 0; t < seen.size(); t++)
            out[t] = total[t] > 0.0 ? float(seen[t] / total[t]) : 0.f;
    }
};

} // namespace

// The first two exchanges bring the largest corner to c, the third orders the other two: rows 3,
// 2, 1 become 2, 3, 1, then 2, 1, 3, then 1, 2, 3.
void mySort3(RVVertex2D& a, RVVertex2D& b, RVVertex2D& c) {
    compareExchange(a, b);
    compareExchange(b, c);
    compareExchange(a, b);
}

// The default factor 18 means steps of 36 degrees, nominally 10 values of phi by 5 of theta, or 50
// views, in buildFacesAO2.
RVAmbientOcclusionAlgo::RVAmbientOcclusionAlgo()
    : m_mesh(nullptr), m_angleStepFactor(18.f), m_depthTolerance(0.025f), m_cosineWeighting(true),
      m_useFiftyViews(true), m_numSmoothingPasses(0), m_remap(true), m_exponentOn(true), m_exponent(2.f),
      m_thresholdOn(false), m_threshold(0.5f), m_numContrastPasses(0),
      m_spareSetting(0.05f), m_statistics{0.0, 0.0, 0.0, 0.0, 0.0}, m_elapsedSeconds(0.0) {}

RVAmbientOcclusionAlgo::~RVAmbientOcclusionAlgo() {}

// Only the address is kept, so the mesh must outlive its use here. Values computed for an earlier
// mesh stay until clear or the next build.
RVAmbientOcclusionAlgo& RVAmbientOcclusionAlgo::setMesh(const RVMesh3D& mesh) {
    m_mesh = &mesh;
    return *this;
}

void RVAmbientOcclusionAlgo::clear() {
    m_facesAO.clear();
    m_vertexAO.clear();
}

// The renderers and shaping steps index vertices through the triangle list without checking again,
// so they depend on this range test.
bool RVAmbientOcclusionAlgo::hasTriangles() const {
    return m_mesh && m_mesh->getNumTriangles() > 0 && m_mesh->areTriangleIndicesInRange();
}

// Compares counts only; it cannot tell whether the values belong to the mesh now set.
bool RVAmbientOcclusionAlgo::hasFaceValues() const {
    return hasTriangles() && m_facesAO.size() == m_mesh->getNumTriangles();
}

bool RVAmbientOcclusionAlgo::buildAmbientOcclusion() {
    const std::clock_t start = std::clock();
    const bool rendered = m_useFiftyViews ? buildFacesAO2() : buildFacesAO();
    if (rendered) {
        // Remapping comes first so that the exponent and threshold work on values whose maximum is
        // 1. Smoothing must precede the averaging onto vertices to have an effect on them, and
        // contrast needs the finished vertex values.
        if (m_remap)
            remap();
        if (m_exponentOn)
            applyExpCoef();
        if (m_thresholdOn)
            doShreshold();
        for (int i = 0; i < m_numSmoothingPasses; i++)
            smoothFacesAO();
        buildVertexAOFromFacesAO();
        for (int i = 0; i < m_numContrastPasses; i++)
            contrastVertexAO();
    } else {
        // The refused renderer has already emptied the face values; this keeps stale vertex values
        // from outliving them.
        m_vertexAO.clear();
    }
    m_elapsedSeconds = double(std::clock() - start) / 1000000.0;
    return rendered;
}

// Centred, scaled positions: the box diagonal becomes 511 units, so every vertex lies within 255.5
// units of the centre. Positions that cannot be put on the screen are refused here, before any pixel
// is computed from them.
bool RVAmbientOcclusionAlgo::prepareScreen(RVArray<RVVector3f>& scaled, float& scale) const {
    if (!hasTriangles())
        return false;
    // The first test is negated so that NaN fails it; infinity passes it and is caught by the
    // second.
    if (!(m_angleStepFactor >= s_minAngleStepFactor) || !std::isfinite(m_angleStepFactor)) {
        RVLogServer::printLine("*** ERROR: ambient occlusion, angle step factor %g out of range ***\n",
                               double(m_angleStepFactor));
        return false;
    }
    const RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    // Checks every vertex, even one on no triangle, because all of them are transformed in each
    // view.
    for (int v = 0; v < vertices.size(); v++) {
        if (!isFinite(vertices[v])) {
            RVLogServer::printLine("*** ERROR: ambient occlusion, vertex %d has a non-finite position ***\n", v);
            return false;
        }
    }
    const BBox& box = m_mesh->getBBox();
    const RVVector3f size = box.getSize();
    const double diagonal = std::sqrt(double(size.x) * size.x + double(size.y) * size.y + double(size.z) * size.z);
    // A diagonal of 1022 gives a scale of 0.5. The checks follow the division and reject a zero
    // diagonal as well as a scale that overflowed or vanished as a float.
    scale = float(511.0 / diagonal);
    if (!(diagonal > 0.0) || !std::isfinite(scale) || !(scale > 0.f)) {
        RVLogServer::printLine("*** ERROR: ambient occlusion, the vertices span no extent (diagonal %g) ***\n",
                               diagonal);
        return false;
    }
    const RVVector3f centre = box.getCenter();
    scaled.resize(size_t(vertices.size()));
    for (int v = 0; v < vertices.size(); v++)
        scaled[v] = (vertices[v] - centre) * scale;
    return true;
}

// Shared start of both renderers: statistics at 0 and the scaled vertices; the face values are emptied
// when the mesh cannot be put on the screen.
bool RVAmbientOcclusionAlgo::beginViews(RVArray<RVVector3f>& scaled) {
    for (double& s : m_statistics)
        s = 0.0;
    float scale = 0.f;
    if (!prepareScreen(scaled, scale)) {
        m_facesAO.clear();
        return false;
    }
    return true;
}

// Views cover a full turn of phi and half a turn of theta, each drawn along one axis. Vertices are
// transformed once per view and shared by their triangles.
bool RVAmbientOcclusionAlgo::buildFacesAO2() {
    static const RVVector3f s_screenCenter(256.f, 256.f, 0.f);
    RVArray<RVVector3f> scaled;
    if (!beginViews(scaled))
        return false;
    const int numTriangles = m_mesh->getNumTriangles();
    const int numVertices = m_mesh->getNumVertices();
    const RVArray<int>& triangles = m_mesh->m_triangles;
    const RVArray<RVVector3f>& normals = m_mesh->getTriangleNormals();
    // Half the fraction of the 511-unit diagonal: the default 0.025 accepts depths up to about
    // 6.39 units behind the nearest one.
    const float tolerance = 0.5f * m_depthTolerance * 511.f;
    const float step = m_angleStepFactor * (s_pi / 90.f);

    ViewRender view;
    view.init(numTriangles);
    RVArray<RVVector3f> screen(numVertices);
    for (float phi = 0.f; phi < 2.f * s_pi; phi += step) {
        for (float theta = -s_pi / 2.f; theta < s_pi / 2.f; theta += step) {
            const float angles[3] = {theta, phi, 0.f};
            float m[16];
            RVMatrixCode::eulerToMatrix(m, angles);
            // Moves the mesh centre to pixel (256, 256) and leaves depth centred on 0. A vertex at
            // most 255.5 units away lands between 0.5 and 511.5, which truncates to a valid pixel.
            RVMatrixCode::multLeftByTranslate(m, &s_screenCenter.x);
            for (int v = 0; v < numVertices; v++) {
                const RVVector3f& p = scaled[v];
                screen[v] = RVVector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                       m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                       m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
            }
            for (int t = 0; t < numTriangles; t++) {
                const RVVector3f& n = normals[t];
                // Only the depth row of the matrix is needed, and without its translation, since a
                // normal is a direction.
                const float nz = m[2] * n.x + m[6] * n.y + m[10] * n.z;
                if (!view.weigh(t, nz, m_cosineWeighting))
                    continue;
                RVVertex2D c[3];
                for (int k = 0; k < 3; k++) {
                    const RVVector3f& p = screen[triangles[3 * t + k]];
                    c[k] = RVVertex2D{int(p.x), int(p.y), p.z};
                }
                view.setCorners(t, c[0], c[1], c[2]);
            }
            view.render(tolerance);
        }
    }
    view.faceValues(m_facesAO);
    return true;
}

// Draws six views per rotation, along both directions of three axes, by picking coordinates
// instead of transforming again. Half a turn of phi is walked; the default step gives nominally 5
// by 5 rotations, or 150 views.
bool RVAmbientOcclusionAlgo::buildFacesAO() {
    // Columns go in pairs that share a picture plane and differ in depth sign: the first pair
    // looks along z, the second along x, the third along y.
    static const int s_x[6] = {0, 0, 2, 2, 0, 0};
    static const int s_y[6] = {1, 1, 1, 1, 2, 2};
    static const int s_z[6] = {2, 2, 0, 0, 1, 1};
    static const float s_signZ[6] = {1.f, -1.f, 1.f, -1.f, 1.f, -1.f};
    RVArray<RVVector3f> scaled;
    if (!beginViews(scaled))
        return false;
    const int numTriangles = m_mesh->getNumTriangles();
    const int numVertices = m_mesh->getNumVertices();
    const RVArray<int>& triangles = m_mesh->m_triangles;
    const RVArray<RVVector3f>& normals = m_mesh->getTriangleNormals();
    const float step = m_angleStepFactor * (s_pi / 90.f);

    ViewRender view;
    view.init(numTriangles);
    RVArray<RVVector3f> rotated(numVertices);
    RVArray<RVVector3f> rotatedNormals(numTriangles);
    for (float phi = 0.f; phi < s_pi; phi += step) {
        for (float theta = -s_pi / 2.f; theta < s_pi / 2.f; theta += step) {
            const float angles[3] = {theta, phi, 0.f};
            float m[16];
            RVMatrixCode::eulerToMatrix(m, angles);
            for (int v = 0; v < numVertices; v++)
                RVMatrixCode::multAffineMatrixVec3fAsDir(&rotated[v].x, m, &scaled[v].x);
            for (int t = 0; t < numTriangles; t++)
                RVMatrixCode::multAffineMatrixVec3fAsDir(&rotatedNormals[t].x, m, &normals[t].x);
            for (int k = 0; k < 6; k++) {
                const int sx = s_x[k], sy = s_y[k], sz = s_z[k];
                const float sign = s_signZ[k];
                for (int t = 0; t < numTriangles; t++) {
                    const float nz = sign * rotatedNormals[t][sz];
                    if (!view.weigh(t, nz, m_cosineWeighting))
                        continue;
                    RVVertex2D c[3];
                    for (int i = 0; i < 3; i++) {
                        const RVVector3f& p = rotated[triangles[3 * t + i]];
                        // Truncation happens before the shift, so -0.7 and 0.7 both land on 256.
                        // Coordinates within 255.5 give pixels 1 to 511. The sign flips depth just
                        // as it flips nz above, so facing and nearness agree.
                        c[i] = RVVertex2D{int(p[sx]) + 256, int(p[sy]) + 256, sign * p[sz]};
                    }
                    view.setCorners(t, c[0], c[1], c[2]);
                }
                // With no tolerance, a pixel counts only at the nearest depth itself;
                // m_depthTolerance has no influence on this renderer.
                view.render(0.f);
            }
        }
    }
    view.faceValues(m_facesAO);
    return true;
}

// Divides by the largest face value, so the most exposed triangle becomes 1: 0.2 and 0.8 turn into
// 0.25 and 1.
void RVAmbientOcclusionAlgo::remap() {
    if (!hasFaceValues())
        return;
    float maxValue = 0.f;
    for (float v : m_facesAO)
        maxValue = std::max(maxValue, v);
    // Nothing seen anywhere: the values stay 0 rather than 0 / 0.
    if (!(maxValue > 0.f))
        return;
    for (float& v : m_facesAO)
        v /= maxValue;
}

// For values between 0 and 1 an exponent above 1 darkens the middle and keeps both ends: with 2,
// 0.5 becomes 0.25.
void RVAmbientOcclusionAlgo::applyExpCoef() {
    if (!hasFaceValues())
        return;
    for (float& v : m_facesAO)
        v = std::pow(v, m_exponent);
}

// Pushes values between 0 and 1 away from the threshold: at 0.5, 0.64 rises to 0.8 and 0.4 falls
// to 0.16. A value equal to the threshold is squared.
void RVAmbientOcclusionAlgo::doShreshold() {
    if (!hasFaceValues())
        return;
    for (float& v : m_facesAO)
        v = v > m_threshold ? std::sqrt(v) : v * v;
}

void RVAmbientOcclusionAlgo::smoothFacesAO() {
    if (!hasFaceValues())
        return;
    RVArray<float> vertexValues;
    RVArray<int> counts;
    const RVArray<int>& triangles = m_mesh->m_triangles;
    // The vertex means are complete before any face is overwritten, so the result does not depend
    // on triangle order.
    averageOntoVertices(vertexValues, counts, m_facesAO, triangles, m_mesh->getNumVertices());
    for (int t = 0; t < m_facesAO.size(); t++)
        m_facesAO[t] =
            (vertexValues[triangles[3 * t]] + vertexValues[triangles[3 * t + 1]] + vertexValues[triangles[3 * t + 2]]) /
            3.f;
}

void RVAmbientOcclusionAlgo::buildVertexAOFromFacesAO() {
    if (!hasFaceValues())
        return;
    RVArray<int> counts;
    averageOntoVertices(m_vertexAO, counts, m_facesAO, m_mesh->m_triangles, m_mesh->getNumVertices());
}

void RVAmbientOcclusionAlgo::contrastVertexAO() {
    if (!hasTriangles() || m_vertexAO.size() != m_mesh->getNumVertices())
        return;
    const int numVertices = m_mesh->getNumVertices();
    const RVArray<int>& triangles = m_mesh->m_triangles;
    // The starting bounds 1 and 0 presume vertex values between 0 and 1; a larger minimum or a
    // negative maximum would not replace them.
    RVArray<float> low(numVertices, 1.f);
    RVArray<float> high(numVertices, 0.f);
    RVArray<char> used(numVertices, 0);
    // Gathers, for each vertex, the extremes over all triangles touching it, itself included. This
    // must finish before the last loop changes m_vertexAO, or later vertices would see altered
    // neighbours.
    for (int t = 0; t < m_mesh->getNumTriangles(); t++) {
        const int* tri = &triangles[3 * t];
        float a = m_vertexAO[tri[0]], b = m_vertexAO[tri[1]], c = m_vertexAO[tri[2]];
        const float lo = std::min(a, std::min(b, c));
        const float hi = std::max(a, std::max(b, c));
        for (int k = 0; k < 3; k++) {
            low[tri[k]] = std::min(low[tri[k]], lo);
            high[tri[k]] = std::max(high[tri[k]], hi);
            used[tri[k]] = 1;
        }
    }
    // A vertex on no triangle has no neighbourhood to contrast against and keeps its value.
    for (int v = 0; v < numVertices; v++) {
        if (!used[v])
            continue;
        const float value = m_vertexAO[v];
        // Snaps to the low extreme when the value is in the lowest third of the range, otherwise
        // to the high one. With extremes 0.2 and 0.8 the border is 0.4: 0.35 becomes 0.2 and 0.5
        // becomes 0.8.
        m_vertexAO[v] = value - low[v] < 0.5f * (high[v] - value) ? low[v] : high[v];
    }
}

// A separate step that buildAmbientOcclusion does not run. Zero, not the smallest value, maps to
// lo: with a maximum of 0.8 and the range 0.2 to 1, 0.4 becomes 0.6.
void RVAmbientOcclusionAlgo::remapVertexAO(float lo, float hi) {
    if (m_vertexAO.empty())
        return;
    float maxValue = m_vertexAO[0];
    for (float v : m_vertexAO)
        if (v > maxValue)
            maxValue = v;
    // Guards the division below, and also catches a NaN first value, which no later comparison can
    // replace as the maximum.
    if (!(maxValue > 0.f)) {
        for (float& v : m_vertexAO)
            v = lo;
        return;
    }
    for (float& v : m_vertexAO)
        v = lo + (hi - lo) * v / maxValue;
}

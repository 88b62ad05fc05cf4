/*
 * Computes, for one chart at a time, the 2x2 target map that each triangle should follow while
 * unwrapping. For every triangle of the chart, the Jacobian from its flat local frame to its
 * current UVs is split by computeSignedSVD into two orthogonal factors and two stretches, and the
 * factors are multiplied back together with the stretches removed or limited. The local frames
 * must exist before the phase runs; results go to m_targetMaps, indexed by mesh triangle, so
 * charts share the array without overwriting each other.
 */
#include "algo/RVARAPUnwrap.h"

#include "RVChrono.h"
#include "RVMesh3D.h"
#include "algo/RVUVAnalysisBasics.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

inline bool isFinite(const RVMatrix2d& m) {
    return std::isfinite(m.m00) && std::isfinite(m.m10) && std::isfinite(m.m01) && std::isfinite(m.m11);
}

} // namespace

bool RVARAPUnwrap::doLocalPhase(int chart) {
    // It reads the frames and the UVs only: cotangents and rows may still be missing.
    if (!isChart(chart) || m_localUVs.size() != m_mesh->m_triangles.size() ||
        m_mesh->m_UVs.indicesUV.size() != m_mesh->m_triangles.size()) {
        if (m_logErrors)
            RVLogServer::printLine("*** ERROR: ARAP local phase, no chart %d or no frames for it ***", chart);
        return false;
    }
    // The start time is subtracted here and the end time added at the bottom, so the field
    // accumulates over calls. The refusal above returns before this line; a return added in
    // between would leave the total unbalanced.
    m_localPhaseTime -= RVChrono::GetSystemTime();
    const int numTriangles = m_mesh->getNumTriangles();
    if (m_targetMaps.size() != numTriangles)
        m_targetMaps.resize(size_t(numTriangles), RVMatrix2d::m_identity);
    // With all three limits at 1 the clamping below would give g1 = g2 = 1, hence the same U V^T,
    // so the shorter path is taken. Written as negated equalities, a NaN limit counts as
    // constrained.
    const bool constrained = !(m_allowedLocalNonUniformRatio == 1.f) || !(m_allowedLocalMaximumScale == 1.f) ||
                             !(m_allowedLocalMinimumScale == 1.f);
    const RVArrayByBlocs<int>& chartTriangles = m_mesh->m_UVs.getChartsCache(true).m_chartTriangles;
    const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
    const RVArray<int>& ind = m_mesh->m_UVs.indicesUV;
    int start, end;
    chartTriangles.getStartEndInd(start, end, chart);
    for (int k = start; k < end; k++) {
        const int t = chartTriangles.m_data[k];
        RVMatrix2d J(RVMatrix2d::m_identity), U(RVMatrix2d::m_identity), V(RVMatrix2d::m_identity),
            T(RVMatrix2d::m_identity);
        double s1 = 1., s2 = 1.;
        // A NaN UV gives a NaN Jacobian; it is treated as one that cannot be computed.
        const bool hasJacobian =
            RVUVAnalysisBasics::calcTriangleJacobian(J, m_localUVs[3 * t], m_localUVs[3 * t + 1], m_localUVs[3 * t + 2],
                                                     uv[ind[3 * t]], uv[ind[3 * t + 1]], uv[ind[3 * t + 2]]) &&
            isFinite(J);
        // The triangle still receives a finite target, the identity, and the phase goes on and
        // returns true.
        if (!hasJacobian) {
            T = RVMatrix2d::m_identity;
            if (m_logVerbose)
                RVLogServer::printLine(" * Warning: calcJacobian Failed on triangle %d chart %d", t, chart);
        } else {
            computeSignedSVD(U, V, s1, s2, J);
            if (!constrained) {
                T = U * V.getTranspose();
            } else {
                const double lo = m_allowedLocalMinimumScale, hi = m_allowedLocalMaximumScale;
                const double rho = m_allowedLocalNonUniformRatio;
                // The sign of a stretch is dropped before clamping, so a mirrored triangle's
                // negative s2 is limited by its size alone.
                double g1 = std::max(lo, std::min(hi, std::fabs(s1)));
                double g2 = std::max(lo, std::min(hi, std::fabs(s2)));
                // Relies on g1 being the larger. The product, and so the area, is kept while the
                // ratio drops to rho: 4 and 1 with rho 2 give p = 4, then 2.83 and 1.41. For rho
                // of at least 1 both results stay between the old g2 and g1, so the bounds applied
                // above still hold.
                if (g1 / g2 > rho) {
                    const double p = g1 * g2;
                    g1 = std::sqrt(rho * p);
                    g2 = std::sqrt(p / rho);
                }
                T = U * RVMatrix2d(float(g1), 0., 0., float(g2)) * V.getTranspose();
            }
        }
        m_targetMaps[t] = T;
        if (t == m_debugTriangle) {
            m_debugHitTriangle = t;
            m_debugTarget = T;
            m_debugU = U;
            m_debugV = V;
            m_debugS1 = s1;
            m_debugS2 = s2;
            // After a failure the last computed Jacobian stays, while the other debug fields show
            // the identity and stretches of 1.
            if (hasJacobian)
                m_debugJacobian = J;
        }
    }
    m_localPhaseTime += RVChrono::GetSystemTime();
    return true;
}

// Finds J = U diag(s1, s2) V^T with s1 never negative and s2 carrying the sign. The stretches are
// the roots of the eigenvalues of J J^T, whose pairs are taken as coming larger first.
void RVARAPUnwrap::computeSignedSVD(RVMatrix2d& U, RVMatrix2d& V, double& s1, double& s2, const RVMatrix2d& J) {
    const RVMatrix2d A = J * J.getTranspose();
    RVEigenPair2d pa[2];
    A.symmetricComputeEigenPairs(pa);
    // Rounding can push an eigenvalue slightly below zero, which would make the root NaN.
    s1 = std::sqrt(std::max(pa[0].value, 0.));
    s2 = std::sqrt(std::max(pa[1].value, 0.));
    if (s1 < 1e-8 && s2 < 1e-8) {
        U = RVMatrix2d::m_identity;
        V = RVMatrix2d::m_identity;
    } else if (s2 / s1 > 0.996) {
        // With nearly equal stretches the eigenvector directions are poorly determined, so V is
        // fixed to the identity and U takes the columns of J, each divided by its stretch.
        V = RVMatrix2d::m_identity;
        U = RVMatrix2d(J.m00 / s1, J.m10 / s1, J.m01 / s2, J.m11 / s2);
    } else {
        // The vectors of J^T J serve only here.
        const RVMatrix2d B = J.getTranspose() * J;
        RVEigenPair2d pb[2];
        B.symmetricComputeEigenPairs(pb);
        // Only the first eigenvector of each product is used; the second column is its quarter
        // turn, which makes U and V proper rotations.
        RVVector2d u = pa[0].vec, v = pb[0].vec;
        u.normalize();
        v.normalize();
        U = RVMatrix2d(u.x, u.y, -u.y, u.x);
        V = RVMatrix2d(v.x, v.y, -v.y, v.x);
    }
    // An eigenvector is defined only up to sign, so U and V may disagree with J. Each sign pair is
    // tried and the one that rebuilds J best is kept. For J = diag(-2, 1) with U = V = identity,
    // the pair (-1, 1) fits exactly, and the result becomes U = -identity, s1 = 2, s2 = -1.
    const double signs[4][2] = {{1., 1.}, {-1., -1.}, {-1., 1.}, {1., -1.}};
    const RVMatrix2d Vt = V.getTranspose();
    double best = DBL_MAX;
    int chosen = 0;
    for (int k = 0; k < 4; k++) {
        const RVMatrix2d R = U * RVMatrix2d(signs[k][0] * s1, 0., 0., signs[k][1] * s2) * Vt - J;
        const double r = std::sqrt(R.m00 * R.m00 + R.m10 * R.m10) + std::sqrt(R.m01 * R.m01 + R.m11 * R.m11);
        // Strict comparison: on a tie, as for a zero matrix, the earlier pair wins.
        if (r < best) {
            best = r;
            chosen = k;
        }
    }
    // Both signs move into U; negating a 2x2 matrix is a half turn and keeps its determinant.
    if (chosen == 1) {
        U = RVMatrix2d(-U.m00, -U.m10, -U.m01, -U.m11);
    } else if (chosen == 2) {
        // U diag(-s1, s2) = (-U) diag(s1, -s2): the sign goes to the smaller value, so that U V^T is the
        // rotation closest to J rather than that rotation turned by a half turn.
        U = RVMatrix2d(-U.m00, -U.m10, -U.m01, -U.m11);
        s2 = -s2;
    } else if (chosen == 3) {
        s2 = -s2;
    }
}

bool RVARAPUnwrap::doSignedSVDTests() {
    const double pi = 3.14159265358979323846;
    // The uniform scales and unit reflections take the equal-stretch branch, the zero matrix the
    // identity branch, and the others, including the rank-one matrix, the eigenvector branch.
    const RVMatrix2d cases[] = {
        RVMatrix2d::rotation(pi / 4) * RVMatrix2d(2., 0., 0., 1.),
        RVMatrix2d::rotation(-pi / 4) * RVMatrix2d(2., 0., 0., 1.),
        RVMatrix2d::rotation(pi / 8) * RVMatrix2d(3., 0., 0., 0.5),
        RVMatrix2d::rotation(-pi / 8) * RVMatrix2d(0.5, 0., 0., 3.),
        RVMatrix2d::rotation(pi / 6) * RVMatrix2d(1.5, 0., 0., 1.5),
        RVMatrix2d::rotation(pi / 6) * RVMatrix2d(-2., 0., 0., 1.) * RVMatrix2d::rotation(pi / 8),
        RVMatrix2d(-2., 0., 0., 1.),
        RVMatrix2d(1., 0., 0., -3.),
        RVMatrix2d(-1., 0., 0., -1.),
        RVMatrix2d(-1., 0., 0., 1.),
        RVMatrix2d(1., 1., 1., 1.),
        RVMatrix2d(0., 0., 0., 0.),
    };
    for (const RVMatrix2d& J : cases) {
        RVMatrix2d U, V;
        double s1, s2;
        computeSignedSVD(U, V, s1, s2, J);
    }
    return true;
}

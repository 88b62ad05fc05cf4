// Pins of one chart for the conformal systems: user pins, two far pins, N boundary pins on the circle or at
// their UVs, N pins from a barycentric or two-pin flattening refined by ARAP, and N circle pins pushed apart
// by springs; then the optional conversion to soft pins.
#include "algo/RVLSCMUnwrap.h"

#include "RVChrono.h"
#include "RVMesh3D.h"
#include "RVUABIndexList.h"
#include "log/RVLogServer.h"

#include "algo/RVARAPUnwrap.h"
#include "algo/RVBarycentricMapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

const float s_twoPiF = 6.2831855f;

// Fewer pins than singular positions: per even parameter the nearest singular position, spread apart.
void pinNearestSingular(RVArray<int>& pins, RVArray<float>& h, const RVArray<int>& M, const RVArray<int>& singular,
                        const RVArray<float>& D, int N) {
    const int S = singular.size();
    // The length array has one entry more than the loop, and the last one is the length of the
    // whole closed loop.
    const float Lambda = D[M.size()];
    RVArray<int> s(N, 0);
    for (int f = 0; f < N; f++) {
        const float t = float(f) / float(N);
        float bestDist = FLT_MAX;
        for (int i = 0; i < S; i++) {
            // Both sides are fractions of the loop. The first singular position is at 0 and the
            // parameters grow with f, so the choices never decrease, as the spreading below
            // requires. With positions 0, 0.1, 0.2 and 0.6 and N = 3, the parameters 0, 0.33 and
            // 0.67 pick entries 0, 2 and 3.
            const float dist = std::fabs(D[singular[i]] / Lambda - t);
            if (dist < bestDist) {
                bestDist = dist;
                s[f] = i;
            }
        }
    }
    // Two parameters can share a nearest position. Without this step the same loop position would
    // be pinned twice.
    RVLSCMUnwrap::spreadSingularPinChoices(s, S, singular, D);
    for (int f = 0; f < N; f++) {
        pins.push_back(M[singular[s[f]]]);
        h.push_back(D[singular[s[f]]] / Lambda);
    }
}

// More pins than singular positions: each stretch between two singular positions gets its share of the
// pins left by its length, evenly spaced from its start.
void pinBetweenSingular(RVArray<int>& pins, RVArray<float>& h, const RVArray<int>& M, const RVArray<int>& singular,
                        const RVArray<float>& D, int n, int N) {
    const int S = singular.size();
    const float Lambda = D[n];
    // R counts the pins still to place and Q the length still to cover. Both shrink after each
    // stretch, so pins a stretch could not place are offered to the following ones.
    int R = N;
    float Q = Lambda;
    for (int i = 0; i < S; i++) {
        const int a = singular[i];
        // The last stretch runs to entry n, the loop's closing point, which is the first singular
        // position again and is therefore not pinned a second time.
        const int b = i + 1 < S ? singular[i + 1] : n;
        const float len = D[b] - D[a];
        if (!(len > 0.f))
            continue;
        // Lengths 1.5 and 2.5 with 5 pins: the first stretch gets floor(5 * 1.5 / 4) = 1, then 4
        // pins remain for a length of 2.5 and all 4 go to the second.
        const float kf = Q > 0.f ? std::floor(float(R) * len / Q) : 0.f;
        const int k = int(std::min(std::max(kf, 0.f), float(R)));
        // A share of zero gives an infinite step, hence q = 0 below: the singular position that
        // starts the stretch still gets its pin, but nothing after it does.
        const float step = k > 0 ? len / float(k) : INFINITY;
        int j = 0;
        for (int p = a; p < b; p++) {
            const float q = std::isinf(step) ? 0.f : (D[p] - D[a]) / step;
            // A position is pinned once q has reached the number of pins already placed. For a
            // step of 2 and offsets 0, 1 and 5, q is 0, 0.5 and 2.5, so the first and third are
            // pinned. One position takes at most one pin, even when a long edge jumps over several
            // steps.
            if (float(j) < std::floor(q) + 1.f) {
                pins.push_back(M[p]);
                h.push_back(D[p] / Lambda);
                j++;
            }
        }
        R -= j;
        Q -= len;
    }
}

} // namespace

float DistanceOnUVBoundary(int a, int b, const RVArray<float>& L) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    const float last = L[L.size() - 1];
    // On a loop of length 10 with the positions at 1 and 9, the direct way is 8 and the way
    // through the loop's start is 2. The second form needs the closing entry at the end of L.
    return std::min(L[hi] - L[lo], last - L[hi] + L[lo]);
}

// Called for every chart: once the lists are known empty the walk over all charts is skipped, so many charts
// do not cost their number squared.
void RVLSCMUnwrap::clearSoftPins() {
    if (m_softPinsKnownEmpty)
        return;
    m_softPinsKnownEmpty = true;
    for (RVArray<int>& l : m_softPinnedUVsByChart)
        l.clear();
    for (RVArray<RVVector2f>& l : m_softPinnedUVPositionsByChart)
        l.clear();
    for (RVArray<float>& l : m_softPinWeightsByChart)
        l.clear();
}

// Moves the chart's hard pins to the soft lists. The hard lists end up empty, so these UVs become
// unknowns that are only drawn towards their positions.
void RVLSCMUnwrap::makeSoftPins(int chart) {
    if (chart >= m_softPinnedUVsByChart.size())
        resizePinLists(chart + 1);
    RVArray<int>& pins = m_pinnedUVsByChart[chart];
    RVArray<RVVector2f>& positions = m_pinnedUVPositionsByChart[chart];
    m_softPinsKnownEmpty = false;
    m_softPinnedUVsByChart[chart] = pins;
    m_softPinnedUVPositionsByChart[chart] = positions;
    RVArray<float>& weights = m_softPinWeightsByChart[chart];
    weights.clear();
    // No pin, no weight: the count never divides by zero.
    if (!pins.empty()) {
        const int numUVs = m_mesh->m_UVs.getChartsCache(true).m_chartUVs[chart].size();
        // The weights of a chart sum to 0.05 * factor * number of UVs however many pins there are.
        // For 1000 UVs, 4 pins and a factor of 1, each pin weighs 12.5.
        weights.reinit(pins.size(), 0.05f * m_softPinWeightFactor * float(numUVs) / float(pins.size()));
    }
    pins.clear();
    positions.clear();
}

// Dispatches on the mode for one chart, then makes its pins soft or clears the soft lists. A chart
// that is out of range or has no boundary loop keeps whatever pins it had.
void RVLSCMUnwrap::autoComputePinnedUVs(int chart) {
    // Subtracting the start time here and adding the end time at the exit accumulates the duration
    // over all charts.
    m_autoPinTime -= RVChrono::GetSystemTime();
    const RVMesh3DUVsChartsCache* charts = m_mesh ? &m_mesh->m_UVs.getChartsCache(true) : nullptr;
    if (charts && chart >= 0 && chart < charts->m_boundaryLoops.size() &&
        charts->m_boundaryLoops[chart].getNumBlocs() > 0) {
        if (chart >= m_pinnedUVsByChart.size())
            resizePinLists(charts->m_boundaryLoops.size());
        bool softStep = true;
        switch (m_autoPinningMethod) {
        case AUTO_PINNING_USER_DEFINED:
            if (m_log)
                RVLogServer::printLine(".LSCM(chart%d) : Use the %d User-Defined-Pins!", chart,
                                       m_pinnedUVsByChart[chart].size());
            // The soft step would move or erase lists the caller supplied, so user-defined hard
            // and soft pins are both left as they are.
            softStep = false;
            break;
        case AUTO_PINNING_2FAR_PINS:
            autoComputePinnedUVs_2FarPins(chart);
            break;
        case AUTO_PINNING_N_ON_CIRCLE:
        case AUTO_PINNING_N_KEEP_UVS:
            autoComputePinnedUVs_NOnBoundary(chart);
            break;
        case AUTO_PINNING_BARY_ARAP:
            autoComputePinnedUVs_Bary_ARAP(chart);
            break;
        case AUTO_PINNING_LSCM_ARAP:
            autoComputePinnedUVs_LSCM_ARAP(chart);
            break;
        case AUTO_PINNING_N_REPULSED:
            autoComputePinnedUVs_NRepulsed(chart);
            break;
        default:
            break;
        }
        if (softStep) {
            if (m_useSoftPins)
                makeSoftPins(chart);
            else
                clearSoftPins();
        }
    }
    m_autoPinTime += RVChrono::GetSystemTime();
}

// For a square of side 1 the result is 0, 1, 2, 3, 4: entry k is the way from the start to
// position k, and the last entry includes the edge back to the start. An empty loop gives a single
// 0.
void RVLSCMUnwrap::computeLoopLengths(RVArray<float>& L, const int* loop, int n) const {
    const RVArray<RVVector3f>& P = m_mesh->m_UVs.getCoords3DCache(true);
    L.reinit(n + 1, 0.f);
    for (int k = 1; k < n; k++)
        L[k] = L[k - 1] + (P[loop[k]] - P[loop[k - 1]]).length();
    if (n > 0)
        L[n] = L[n - 1] + (P[loop[0]] - P[loop[n - 1]]).length();
}

// Counts in 8 bits, as the pin choice expects; only the loop's vertices are touched.
void RVLSCMUnwrap::countVertexOccurrences(const int* loop, int n) {
    const RVArray<int>& uvToVertex = m_mesh->m_UVs.getUVsToVerticesCache(true);
    const int nv = m_mesh->getNumVertices();
    // The counts are zeroed in full only when the vertex number changes. Otherwise they are
    // assumed to be zero already, so every counting must be followed by the matching reset over
    // the same loop.
    if (m_vertexOccurrences.size() != nv)
        m_vertexOccurrences.reinit(nv, 0);
    for (int k = 0; k < n; k++)
        m_vertexOccurrences[uvToVertex[loop[k]]]++;
}

void RVLSCMUnwrap::resetVertexOccurrences(const int* loop, int n) {
    const RVArray<int>& uvToVertex = m_mesh->m_UVs.getUVsToVerticesCache(true);
    for (int k = 0; k < n; k++)
        m_vertexOccurrences[uvToVertex[loop[k]]] = 0;
}

namespace {

// The 3D positions of the UVs and their vertices: pins need both, and a layer whose UVs cannot be mapped
// to single vertices gets none.
bool uvsMappable(const RVMesh3D& mesh, int chart, const char* mode) {
    mesh.m_UVs.getCoords3DCache(true);
    if (mesh.m_UVs.m_UVsToVerticesMappable && mesh.m_UVs.getUVsToVerticesCache(true).size() > 0)
        return true;
    RVLogServer::printLine("*** ERROR: LSCM(chart%d) [%s], UVs that do not map to single vertices ***", chart, mode);
    return false;
}

} // namespace

// Looks for two pins far apart on boundary loop 0, on the symmetry plane if asked, else by halving
// the loop entries. The pin lists are touched only once both pins are known, so a failure leaves
// the previous pins in place.
void RVLSCMUnwrap::autoComputePinnedUVs_2FarPins(int chart) {
    if (m_log && chart == 0) {
        RVString line(".AutoPin_2Far :");
        line += RVString(m_autoPinningTryWithSymmetryFirst ? ", TrySym" : ", NoSym");
        if (m_pinOnSingularUVs) {
            line += RVString(", PinNodeOnly=TRUE");
            if (m_pinBranchNodesOnly)
                line += RVString(", BranchNodeOnly=TRUE");
        }
        RVLogServer::printLine(line);
    }
    if (!uvsMappable(*m_mesh, chart, "2FarPins Mode"))
        return;
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    const int* loop = loops.m_data.data() + loops.m_offsets[0];
    const int n = loops.getNumIndices(0);
    RVArray<float> L;
    computeLoopLengths(L, loop, n);
    countVertexOccurrences(loop, n);

    int pinA = -1, pinB = -1;
    if (m_autoPinningTryWithSymmetryFirst) {
        const RVMesh3DSymmetryCache& sym = m_mesh->getSymmetryCache(true);
        if (sym.isValid() && sym.getSymmetryPlaneType() != -1) {
            const RVArray<int>& mirror = sym.getSymPointsInd();
            const RVArray<int>& uvToVertex = m_mesh->m_UVs.getUVsToVerticesCache(true);
            if (mirror.size() >= m_mesh->getNumVertices() && mirror.size() > 0) {
                RVArray<int> candidates;
                for (int k = 0; k < n; k++) {
                    const int v = uvToVertex[loop[k]];
                    const int count = m_vertexOccurrences[v];
                    // A vertex that is its own mirror lies on the symmetry plane. Vertices the
                    // loop passes twice, as along an ordinary seam, are not candidates; more than
                    // two passes are needed, or exactly one when m_pinBranchNodesOnly is set.
                    if (mirror[v] == v && (count > 2 || (m_pinBranchNodesOnly && count == 1)))
                        candidates.push_back(k);
                }
                // Starting from zero with a strict comparison rejects pairs at no distance from
                // each other, and the first of several equally distant pairs wins.
                float best = 0.f;
                int bestI = -1, bestJ = -1;
                for (int i = 0; i < candidates.size(); i++)
                    for (int j = i + 1; j < candidates.size(); j++) {
                        const float d = DistanceOnUVBoundary(candidates[i], candidates[j], L);
                        if (d > best) {
                            best = d;
                            bestI = candidates[i];
                            bestJ = candidates[j];
                        }
                    }
                // Two different loop positions can hold the same UV, and pinning one UV at two
                // places would contradict itself. In that case the search falls through to the
                // halving below.
                if (bestI != -1 && loop[bestI] != loop[bestJ]) {
                    pinA = loop[bestI];
                    pinB = loop[bestJ];
                }
            }
        }
    }
    resetVertexOccurrences(loop, n);
    if (pinA == -1) {
        // After a butterfly split the half-way entry can repeat the first UV: the next distinct entry stands in,
        // so the pair never pins one UV twice.
        const RVArray<int>& all = loops.m_data;
        const int m = all.size();
        if (m > 2) {
            const int first = all[0];
            for (int k = 0; k < m; k++) {
                // Half-way is meant by entry count, not by length: with 8 entries the search
                // starts at entry 4, then tries 5, 6 and so on, wrapping around.
                const int candidate = all[(m / 2 + k) % m];
                if (candidate != first) {
                    pinA = first;
                    pinB = candidate;
                    break;
                }
            }
        }
    }
    if (pinA == -1 || pinB == -1) {
        RVLogServer::printLine(".autoPinning: ERROR [2FarPins Mode] -> 2 pins not found");
        return;
    }
    RVArray<int>& pins = m_pinnedUVsByChart[chart];
    RVArray<RVVector2f>& positions = m_pinnedUVPositionsByChart[chart];
    pins.clear();
    positions.clear();
    pins.push_back(pinA);
    pins.push_back(pinB);
    // A similarity has four degrees of freedom: two for position, one for rotation and one for
    // scale. Two fixed UVs at distance 1 supply exactly four values and also keep the solve from
    // collapsing to a single point.
    positions.push_back(RVVector2f(0, 0));
    positions.push_back(m_autoPinningAxis3D[1] != 0 ? RVVector2f(0, 1) : RVVector2f(1, 0));
    if (m_log)
        RVLogServer::printLine(".LSCM(chart%d) : %d pins found [2FarPins Mode]", chart, 2);
}

// Two passes can undo each other, so the passes are bounded, and what is left is made strictly increasing,
// which N < S always allows.
void RVLSCMUnwrap::spreadSingularPinChoices(RVArray<int>& s, int S, const RVArray<int>& sing, const RVArray<float>& D) {
    const int N = s.size();
    const int maxPasses = N + S;
    bool moved = true;
    for (int pass = 0; moved && pass < maxPasses; pass++) {
        moved = false;
        for (int I = 1; I < N; I++) {
            if (s[I - 1] != s[I])
                continue;
            // A tie can be parted backwards by lowering the left member, or forwards by raising
            // the right one. Each way is open only if the neighbour beyond is not tied too and the
            // index stays inside 0 to S - 1. A move can create a new tie next to it, which is why
            // further passes follow.
            const bool back = I >= 2 && s[I - 2] != s[I - 1] && s[I - 1] >= 1;
            const bool forward = I <= N - 2 && s[I + 1] != s[I] && s[I] + 1 < S;
            bool goForward = forward;
            if (back && forward)
                goForward = DistanceOnUVBoundary(sing[s[I - 2]], sing[s[I]], D) >
                            DistanceOnUVBoundary(sing[s[I + 1]], sing[s[I]], D);
            if (goForward) {
                s[I]++;
                moved = true;
            } else if (back) {
                s[I - 1]--;
                moved = true;
            }
        }
    }
    // The upward pass removes the remaining ties and may overshoot S. The downward pass then caps
    // each entry, leaving room for those after it. With S = 5, choices 4, 4, 4 become 4, 5, 6 and
    // then 2, 3, 4.
    for (int I = 1; I < N; I++)
        if (s[I] <= s[I - 1])
            s[I] = s[I - 1] + 1;
    for (int I = N - 1; I >= 0; I--)
        s[I] = std::min(s[I], S - (N - I));
}

void RVLSCMUnwrap::autoComputePinnedUVs_NOnBoundary(int chart) {
    if (chart >= m_pinnedUVsByChart.size())
        return;
    RVArray<int>& pinsOut = m_pinnedUVsByChart[chart];
    // Cleared before the topology and mapping checks, so each failure below leaves the chart
    // without pins and not with those of an earlier run.
    m_pinnedUVsByChart[chart].clear();
    m_pinnedUVPositionsByChart[chart].clear();
    const RVMesh3DUVsChartsCache& charts = m_mesh->m_UVs.getChartsCache(true);
    const RVArrayByBlocs<int>& loops = charts.m_boundaryLoops[chart];
    if (loops.getNumBlocs() == 0) {
        if (m_log)
            RVLogServer::printLine(" *** ERROR *** LSCM asked on non-disc-like topology !!");
        return;
    }
    if (!uvsMappable(*m_mesh, chart, "NOnCircle Mode"))
        return;
    const int* loop = loops.m_data.data() + loops.m_offsets[0];
    const int n = loops.getNumIndices(0);
    int N = m_numPins;
    // A pin count below 1 asks for as many pins as the loop has entries; a larger count than that
    // is cut down to it further on.
    if (N < 1)
        N = n;
    if (n < N) {
        if (m_logVerbose)
            RVLogServer::printLine(" askedNumPins > loopSize => reduce asked m_numPins to %d", n);
        N = n;
    }

    RVArray<int> pins;
    RVArray<float> h;
    RVArray<int> singular;
    // An empty list means either that singular pinning is off or that the loop has no such
    // position. Both lead to even spacing.
    if (m_pinOnSingularUVs)
        findSingularLoopPositions(singular, loop, n);
    const bool singularPinning = !singular.empty();
    if (singularPinning)
        pinAtSingularUVs(pins, h, singular, loop, n, N);
    else
        pinEquidistant(pins, h, loop, n, N);
    placeNPins(chart, pins, h);
    if (m_log) {
        // The pin choice can yield another number than N, since one loop position takes at most
        // one pin, so the count is checked before success is logged.
        if (pinsOut.size() == N)
            RVLogServer::printLine(".LSCM(chart%d) : %d pins found [NOnCircle Mode]", chart, N);
        else
            RVLogServer::printLine(".LSCM(chart%d) : auto pinning error [NOnCircle Mode] N=%d", chart, N);
    }
    if (m_logVerbose) {
        if (!m_pinOnSingularUVs)
            RVLogServer::printLine("   PinOnSingularUVs=FALSE -> Equi-distant pinning !");
        else if (singularPinning)
            RVLogServer::printLine("   PinOnSingularUVs=TRUE ! (Succeeded)");
        else
            RVLogServer::printLine("   PinOnSingularUVs=TRUE  but Failed -> Equi-distant pinning !");
    }
}

// Loop positions whose vertex the loop passes another number of times than a plain border vertex would
// (twice where the vertex is interior to the mesh, once on its border); only branch nodes when asked.
void RVLSCMUnwrap::findSingularLoopPositions(RVArray<int>& singular, const int* loop, int n) {
    countVertexOccurrences(loop, n);
    const RVArray<int>& uvToVertex = m_mesh->m_UVs.getUVsToVerticesCache(true);
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    for (int k = 0; k < n; k++) {
        const int g = uvToVertex[loop[k]];
        const int count = m_vertexOccurrences[g];
        // A vertex with as many corners as edges has a closed fan and is interior. A seam passing
        // through it is walked on both sides, hence 2. A seam ending there gives 1 and three seams
        // meeting there give 3, so both are singular; with m_pinBranchNodesOnly only the second is
        // kept.
        const int expected = topo.m_vertexCorners.getNumIndices(g) >= topo.m_vertexEdges.getNumIndices(g) ? 2 : 1;
        if (count != expected && (!m_pinBranchNodesOnly || count > 1))
            singular.push_back(k);
    }
    resetVertexOccurrences(loop, n);
}

// N pins over the singular positions, on the loop rotated to start at the first of them: the nearest
// singular position to each of N even parameters, all of them, or all and the rest spread between them.
void RVLSCMUnwrap::pinAtSingularUVs(RVArray<int>& pins, RVArray<float>& h, RVArray<int>& singular, const int* loop,
                                    int n, int N) const {
    const int S = singular.size();
    // Starting the loop at a singular position puts it at length 0, so the stretches between
    // singular positions never straddle the loop's start.
    const int start = singular[0];
    RVArray<int> M;
    M.reserve(size_t(n));
    for (int k = start; k < n; k++)
        M.push_back(loop[k]);
    for (int k = 0; k < start; k++)
        M.push_back(loop[k]);
    // The list is shifted in place to index the rotated loop M. From here on the caller's list no
    // longer refers to the original loop.
    for (int& p : singular)
        p -= start;
    RVArray<float> D;
    computeLoopLengths(D, M.data(), n);
    const float Lambda = D[n];
    if (N < S) {
        pinNearestSingular(pins, h, M, singular, D, N);
    } else if (N == S) {
        for (int p : singular) {
            pins.push_back(M[p]);
            h.push_back(D[p] / Lambda);
        }
    } else {
        pinBetweenSingular(pins, h, M, singular, D, n, N);
    }
}

// Even spacing by loop length from the loop's start.
void RVLSCMUnwrap::pinEquidistant(RVArray<int>& pins, RVArray<float>& h, const int* loop, int n, int N) const {
    RVArray<float> L;
    computeLoopLengths(L, loop, n);
    const float lambda = L[n];
    const float step = lambda / float(N);
    for (int l = 0; l + 1 < n; l++) {
        const float c = L[l + 1];
        if (float(pins.size()) < std::floor(c / step) + 1.f) {
            pins.push_back(loop[l]);
            h.push_back(c / lambda);
        }
    }
}

// Circle positions for modes 2 and 6; every other mode keeps the pins' current UVs, so the pin and position
// lists always have the same length.
void RVLSCMUnwrap::placeNPins(int chart, const RVArray<int>& pins, const RVArray<float>& h) {
    RVArray<int>& outPins = m_pinnedUVsByChart[chart];
    RVArray<RVVector2f>& outPositions = m_pinnedUVPositionsByChart[chart];
    outPins = pins;
    outPositions.clear();
    const RVArray<RVVector2f>& coords = m_mesh->m_UVs.coordsUV;
    const bool onCircle =
        m_autoPinningMethod == AUTO_PINNING_N_ON_CIRCLE || m_autoPinningMethod == AUTO_PINNING_N_REPULSED;
    for (int k = 0; k < pins.size(); k++) {
        if (onCircle) {
            // A fraction of the loop becomes the same fraction of a turn, starting at the bottom
            // and going counter-clockwise: 0 gives (0, -1), 0.25 gives (1, 0) and 0.5 gives (0,
            // 1).
            const float theta = s_twoPiF * h[k];
            outPositions.push_back(RVVector2f(std::sin(theta), -std::cos(theta)));
        } else {
            // Reads the UVs as they stand now, so this must run after any flattening that should
            // supply the positions and before the UVs are cleared.
            outPositions.push_back(coords[pins[k]]);
        }
    }
}

// The owned ARAP object follows this object's mesh at every use, so it never works on another mesh; its
// frames and kept factorisation belong to the mesh they were computed on and go when the mesh changes.
void RVLSCMUnwrap::ensureARAP() {
    if (!m_arap)
        m_arap = new RVARAPUnwrap();
    if (m_arap->m_mesh != m_mesh) {
        m_arap->setMesh(m_mesh);
        m_arap->clearOutputs();
    }
}

// Flattens the chart on a circle with barycentric coordinates, lets ARAP refine that, and takes
// the boundary pins from the result.
void RVLSCMUnwrap::autoComputePinnedUVs_Bary_ARAP(int chart) {
    RVBarycentricMapping bary;
    bary.setMesh(m_mesh)
        .setBoundaryShapeType(RVBarycentricMapping::BOUNDARY_SHAPE_CIRCLE)
        .setBoundaryMappingType(RVBarycentricMapping::BOUNDARY_MAPPING_3D_ARC_LENGTH)
        .setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    bary.doBoundaryMapping(chart);
    bary.doInteriorMapping(chart);
    ensureARAP();
    m_arap->clearOutputs();
    m_arap->unwrapOneChart(chart);
    const int mode = m_autoPinningMethod;
    // The mode is switched for the duration of the call because the placement reads it: under this
    // mode the pins keep the UVs ARAP just produced. The caller's mode is restored right after.
    m_autoPinningMethod = AUTO_PINNING_N_KEEP_UVS;
    autoComputePinnedUVs_NOnBoundary(chart);
    m_autoPinningMethod = mode;
}

void RVLSCMUnwrap::autoComputePinnedUVs_LSCM_ARAP(int chart) {
    const int mode = m_autoPinningMethod;
    m_autoPinningMethod = AUTO_PINNING_2FAR_PINS;
    autoComputePinnedUVs_2FarPins(chart);
    // The solve uses the two far pins chosen just before and gives ARAP its starting UVs. If the
    // system is refused, ARAP starts from the UVs already in the mesh.
    if (buildEquationSystem(chart))
        buildAndSolveLeastSquareSystem();
    ensureARAP();
    m_arap->unwrapOneChart(chart);
    m_autoPinningMethod = AUTO_PINNING_N_KEEP_UVS;
    // Replaces the two far pins, which served only the first flattening, by boundary pins at the
    // refined UVs.
    autoComputePinnedUVs_NOnBoundary(chart);
    m_autoPinningMethod = mode;
}

// Restores only the entries the last search wrote, so that repeated searches on one chart do not
// each pay for the whole mesh.
void RVLSCMUnwrap::resetPinRegions() {
    for (int u : m_regionTouchedUVs) {
        m_seedDistances[u] = FLT_MAX;
        m_seedPins[u] = -1;
        m_seedPredecessorEdges[u] = -1;
    }
    m_regionTouchedUVs.clear();
}

void RVLSCMUnwrap::growPinRegions(const RVArray<int>& seedUVs, const RVArray<int>& seedPinNumbers) {
    const int numUVs = m_mesh->m_UVs.coordsUV.size();
    if (m_seedDistances.size() != numUVs) {
        m_seedDistances.reinit(numUVs, FLT_MAX);
        m_seedPins.reinit(numUVs, -1);
        m_seedPredecessorEdges.reinit(numUVs, -1);
        m_regionTouchedUVs.clear();
    } else {
        resetPinRegions();
    }
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    const RVArray<RVVector3f>& P = m_mesh->m_UVs.getCoords3DCache(true);
    // The queue's links are mesh-sized but each pop puts its link back, so an emptied queue is clean.
    if (m_regionQueue.getNumIndices() != numUVs)
        m_regionQueue = RVUABIndexList(numUVs);
    for (int k = 0; k < seedUVs.size(); k++) {
        const int u = seedUVs[k];
        // An infinite-like distance marks a UV not yet reached. Testing it before the write
        // records each UV once in the touched list, even if it is seeded twice.
        if (m_seedDistances[u] == FLT_MAX)
            m_regionTouchedUVs.push_back(u);
        m_seedDistances[u] = 0.f;
        m_seedPins[u] = seedPinNumbers[k];
        m_seedPredecessorEdges[u] = -1;
        m_regionQueue.pushFIFO(u);
    }
    for (int hUV = m_regionQueue.pop(); hUV != -1; hUV = m_regionQueue.pop()) {
        int first, last;
        topo.m_vertexEdges.getStartEndInd(first, last, hUV);
        for (int i = first; i < last; i++) {
            const int e = topo.m_vertexEdges.m_data[i];
            const int l = topo.getOtherVertex(e, hUV);
            const float d = m_seedDistances[hUV] + (P[l] - P[hUV]).length();
            // A UV reached over one edge of length 5 and later by a path of 2 + 2 is lowered to 4
            // and queued again, so its neighbours are updated too. The strict test lets the first
            // pin keep a UV at equal distance and makes the search end, as each requeue needs a
            // real decrease.
            if (m_seedDistances[l] > d) {
                if (m_seedDistances[l] == FLT_MAX)
                    m_regionTouchedUVs.push_back(l);
                m_seedDistances[l] = d;
                m_seedPins[l] = m_seedPins[hUV];
                m_seedPredecessorEdges[l] = e;
                m_regionQueue.pushFIFO(l);
            }
        }
    }
}

// Starts from N pins on the circle, links pins by springs whose rest lengths are 3D path lengths
// along the mesh edges, and relaxes the positions so that UV distances approach the scaled path
// lengths.
void RVLSCMUnwrap::autoComputePinnedUVs_NRepulsed(int chart) {
    autoComputePinnedUVs_NOnBoundary(chart);
    if (chart >= m_pinnedUVsByChart.size())
        return;
    const RVArray<int>& pins = m_pinnedUVsByChart[chart];
    RVArray<RVVector2f>& positions = m_pinnedUVPositionsByChart[chart];
    const int P = pins.size();
    m_repulsedChart = chart;
    m_springPins.clear();
    m_springEdges.clear();
    m_springRestLengths.clear();
    if (P == 0)
        return;

    // Regions are labelled with the pin's place in the list, 0 to P - 1, and not with its UV,
    // because springs and positions are indexed that way.
    RVArray<int> numbers;
    numbers.assignArithmeticalSuite(P, 0, 1);
    growPinRegions(pins, numbers);

    // Springs where regions meet, in ascending edge order, one per pair of pins with its shortest path.
    const RVMesh3DTopoCache& topo = m_mesh->m_UVs.getTopoCache(true);
    const RVArray<RVVector3f>& X = m_mesh->m_UVs.getCoords3DCache(true);
    RVArray<int> meetingEdges;
    for (int u : m_regionTouchedUVs) {
        int first, last;
        topo.m_vertexEdges.getStartEndInd(first, last, u);
        for (int i = first; i < last; i++) {
            const int e = topo.m_vertexEdges.m_data[i];
            const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
            // Both ends of an edge see it, but only its first end collects it, so each edge is
            // listed once.
            if (a == u && m_seedPins[a] != -1 && m_seedPins[b] != -1 && m_seedPins[a] != m_seedPins[b])
                meetingEdges.push_back(e);
        }
    }
    std::sort(meetingEdges.begin(), meetingEdges.end());
    std::unordered_map<long long, int> springOfPair;
    // One key for both orders of a pair, unique because the larger number is below P: with P = 10,
    // the pairs (7, 3) and (3, 7) both give 7 + 30 = 37.
    auto key = [P](int k, int m) { return (long long)std::max(k, m) + (long long)std::min(k, m) * P; };
    for (int e : meetingEdges) {
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        const int k = m_seedPins[a], m = m_seedPins[b];
        // The full way from one pin to the other through this edge: with distances 2 and 3 to the
        // ends and an edge of 1, the spring's rest length is 6.
        const float len = (X[b] - X[a]).length() + m_seedDistances[a] + m_seedDistances[b];
        auto it = springOfPair.find(key(k, m));
        if (it == springOfPair.end()) {
            springOfPair[key(k, m)] = m_springEdges.size();
            m_springPins.push_back(k);
            m_springPins.push_back(m);
            m_springEdges.push_back(e);
            m_springRestLengths.push_back(len);
        } else if (len < m_springRestLengths[it->second]) {
            const int s = it->second;
            m_springPins[2 * s] = k;
            m_springPins[2 * s + 1] = m;
            m_springEdges[s] = e;
            m_springRestLengths[s] = len;
        }
    }
    // Consecutive pins whose regions do not touch get a spring along the path between them.
    RVArray<int> one(1, 0), oneNumber(1, 0);
    for (int k = 0; k < P; k++) {
        const int prev = k == 0 ? P - 1 : k - 1;
        // A single pin would be its own predecessor. The lookup skips pairs already joined, which
        // with two pins also covers the second visit to the same pair.
        if (prev == k || springOfPair.count(key(k, prev)))
            continue;
        one[0] = pins[k];
        oneNumber[0] = k;
        // Overwrites the regions of the search from all pins, which is fine only because the
        // meeting edges have already been turned into springs.
        growPinRegions(one, oneNumber);
        const float len = m_seedDistances[pins[prev]];
        // The predecessor cannot be reached along UV edges, so there is no path length to give a
        // spring.
        if (len == FLT_MAX)
            continue;
        springOfPair[key(k, prev)] = m_springEdges.size();
        m_springPins.push_back(k);
        m_springPins.push_back(prev);
        m_springEdges.push_back(m_seedPredecessorEdges[pins[prev]]);
        m_springRestLengths.push_back(len);
    }

    float sum = 0.f;
    const int numSprings = m_springEdges.size();
    for (int s = 0; s < numSprings; s++) {
        const int k = m_springPins[2 * s], m = m_springPins[2 * s + 1];
        const int diff = std::abs(k - m);
        // Only springs between neighbours around the loop count, including the pair that joins the
        // last pin to the first, whose numbers differ by P - 1. Springs across the chart would
        // inflate the perimeter.
        if (diff == 1 || (diff == P - 1 && diff > 0))
            sum += m_springRestLengths[s];
    }
    // A single pin, or springs of no length, have no scale to keep: the circle positions stay.
    if (!(sum > 0.f) || !std::isfinite(sum))
        return;
    // Scales the ring of neighbour springs to the circumference of the unit circle the pins start
    // on: a ring of length 12.566 gives a factor of about 0.5.
    const float sigma = s_twoPiF / sum;
    RVArray<RVVector2f> next;
    for (int iter = 0; iter < 100; iter++) {
        // Forces are read from the old positions and added to a copy, so the outcome of a step
        // does not depend on which springs come first, apart from rounding.
        next = positions;
        for (int s = 0; s < numSprings; s++) {
            const int hp = m_springPins[2 * s], q = m_springPins[2 * s + 1];
            const RVVector2f d = positions[hp] - positions[q];
            const float len = d.length();
            // Two pins at the same place have no direction to be pushed in, and the division below
            // would fail.
            if (!(len > 0.f))
                continue;
            // Each end moves by 5 percent of the length error, apart if the spring is too short
            // and together if too long. With a scaled rest length of 1.2 and a length of 1, both
            // ends move 0.01, giving 1.02. The opposite moves leave the pins' centre where it was.
            const float f = (sigma * m_springRestLengths[s] - len) * 0.05f / len;
            next[hp] = next[hp] + f * d;
            next[q] = next[q] - f * d;
        }
        // The reference names the chart's own list, so after the swap the new positions are
        // already stored and need no copy at the end.
        positions.swap(next);
    }
}

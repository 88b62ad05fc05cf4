// Symmetry plane detection: the pairing of every vertex with its mirror vertex for a plane, the choice
// of the best axis-aligned plane through the centre of the mesh's box, and the classification of
// points against the plane.
#include "RVMesh3DSymmetryCache.h"

#include "RVIndexedSort.h"
#include "RVMesh3D.h"

#include <algorithm>
#include <cmath>

// Shared by every cache: two builds (or a build and a classification) must not run at once.
static int s_CmpVecAxisType = 0;
static RVVector3f s_CmpVecAxis(0.f, 0.f, 0.f);

// Scratch results of the best-plane search, one set per axis, kept from one build to the next.
static RVArray<int> s_symPointsInd[3];
static RVBoolArray s_inUpRegion[3];
static int s_numSymPoint[3] = {0, 0, 0};
static const int s_axisOrder[3] = {0, 1, 2};

int CmpVecByAxisType(const RVVector3f& a, const RVVector3f& b) {
    const float x = a[s_CmpVecAxisType], y = b[s_CmpVecAxisType];
    if (x > y)
        return 1;
    if (x == y)
        return 0;
    return -1;
}

namespace {

// The plane as the pairing sees it: a coordinate per point (one component, or the projection on a
// general axis), the plane at coordinate c, and the mirror image of a point.
struct RVMirrorFrame {
    int axisType; // 0, 1, 2, or -1 for a general axis
    RVVector3f axis;
    float c;

    float coord(const RVVector3f& p) const { return axisType >= 0 ? p[axisType] : p.dot(axis); }
    RVVector3f mirror(const RVVector3f& g) const {
        if (axisType >= 0) {
            RVVector3f r = g;
            r[axisType] = 2.f * c - g[axisType];
            return r;
        }
        return g - axis * (2.f * (g.dot(axis) - c));
    }
};

bool isFinite(const RVVector3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// NaN coordinates sort last, so that the order is a true order whatever the input.
struct RVCoordComparator {
    int operator()(float a, float b) const {
        const bool na = std::isnan(a), nb = std::isnan(b);
        if (na || nb)
            return na == nb ? 0 : (na ? 1 : -1);
        return a < b ? -1 : (b < a ? 1 : 0);
    }
};

// Box tree over the mirror images of the candidate points, with deletion of paired points. Each node
// keeps the highest sorted position among its unpaired points, so that the search returns exactly the
// candidate a walk down the sorted order would meet first.
class RVMirrorCandidateTree {
public:
    RVMirrorCandidateTree(const RVArray<RVVector3f>& images, const RVArray<int>& rank, const RVArray<int>& pairs,
                          const RVArray<float>& coords)
        : m_images(images), m_rank(rank), m_pairs(pairs), m_coords(coords) {}

    void build(const RVArray<int>& candidates) {
        m_perm = candidates;
        m_leafOf.reinit(m_images.size(), -1);
        m_nodes.clear();
        if (m_perm.empty())
            return;
        m_nodes.reserve(size_t(2 * (m_perm.size() / s_leafSize + 1)));
        buildNode(0, m_perm.size(), -1);
    }

    // Unpaired point with its coordinate in [lo, hi] whose image lies nearest to b: the highest sorted
    // position among those nearer than sqrt(acceptance), else the nearest one nearer than
    // sqrt(fallback), the highest position winning a tie. -1 when there is none.
    int findPartner(const RVVector3f& b, float lo, float hi, float acceptance, float fallback) {
        if (m_nodes.empty())
            return -1;
        m_b = b;
        m_lo = lo;
        m_hi = hi;
        m_best = acceptance;
        m_bestPoint = -1;
        m_bestRank = -1;
        searchAccepted(0);
        if (m_bestPoint >= 0)
            return m_bestPoint;
        m_best = fallback;
        searchNearest(0);
        return m_bestPoint;
    }

    void remove(int g) {
        int node = m_leafOf[g];
        if (node < 0)
            return;
        m_leafOf[g] = -1;
        Node& leaf = m_nodes[node];
        int maxLive = -1;
        for (int k = leaf.begin; k < leaf.end; k++) {
            const int p = m_perm[k];
            if (m_leafOf[p] >= 0 && m_rank[p] > maxLive)
                maxLive = m_rank[p];
        }
        leaf.maxLive = maxLive;
        for (int parent = leaf.parent; parent >= 0; parent = m_nodes[parent].parent) {
            Node& n = m_nodes[parent];
            const int m = std::max(m_nodes[n.left].maxLive, m_nodes[n.right].maxLive);
            if (m == n.maxLive)
                break;
            n.maxLive = m;
        }
    }

private:
    struct Node {
        float lo[3], hi[3];
        int begin, end;
        int left, right, parent;
        int maxLive;
    };
    static const int s_leafSize = 8;

    const RVArray<RVVector3f>& m_images;
    const RVArray<int>& m_rank;
    const RVArray<int>& m_pairs;
    const RVArray<float>& m_coords;
    RVArray<int> m_perm;
    RVArray<int> m_leafOf;
    RVArray<Node> m_nodes;

    RVVector3f m_b;
    float m_lo, m_hi, m_best;
    int m_bestPoint, m_bestRank;

    int buildNode(int begin, int end, int parent) {
        const int id = m_nodes.size();
        m_nodes.push_back(Node());
        Node n;
        n.begin = begin;
        n.end = end;
        n.left = n.right = -1;
        n.parent = parent;
        n.maxLive = -1;
        for (int k = 0; k < 3; k++)
            n.lo[k] = n.hi[k] = m_images[m_perm[begin]][k];
        for (int i = begin; i < end; i++) {
            const int p = m_perm[i];
            const RVVector3f& q = m_images[p];
            for (int k = 0; k < 3; k++) {
                n.lo[k] = std::min(n.lo[k], q[k]);
                n.hi[k] = std::max(n.hi[k], q[k]);
            }
            n.maxLive = std::max(n.maxLive, m_rank[p]);
        }
        if (end - begin <= s_leafSize) {
            for (int i = begin; i < end; i++)
                m_leafOf[m_perm[i]] = id;
            m_nodes[id] = n;
            return id;
        }
        int dim = 0;
        for (int k = 1; k < 3; k++)
            if (n.hi[k] - n.lo[k] > n.hi[dim] - n.lo[dim])
                dim = k;
        const int mid = begin + (end - begin) / 2;
        const RVArray<RVVector3f>& images = m_images;
        std::nth_element(m_perm.data() + begin, m_perm.data() + mid, m_perm.data() + end,
                         [&images, dim](int a, int b) { return images[a][dim] < images[b][dim]; });
        m_nodes[id] = n;
        const int left = buildNode(begin, mid, id);
        const int right = buildNode(mid, end, id);
        m_nodes[id].left = left;
        m_nodes[id].right = right;
        return id;
    }

    // A value no computed squared distance from b to an image inside the box can fall below: the
    // single-precision distance loses at most a few ulps against the exact one.
    double safeLowerBound(const Node& n) const {
        double s = 0.;
        for (int k = 0; k < 3; k++) {
            const double v = m_b[k];
            double gap = 0.;
            if (v < n.lo[k])
                gap = double(n.lo[k]) - v;
            else if (v > n.hi[k])
                gap = v - double(n.hi[k]);
            s += gap * gap;
        }
        return s * (1. - 1e-6) - 1e-44;
    }

    bool isCandidate(int g) const {
        if (m_leafOf[g] < 0 || m_pairs[g] != -1)
            return false;
        const float v = m_coords[g];
        return !(v > m_hi) && !(v < m_lo);
    }

    float distance2(int g) const { return (m_b - m_images[g]).length2(); }

    void searchAccepted(int id) {
        const Node& n = m_nodes[id];
        if (n.maxLive <= m_bestRank || safeLowerBound(n) >= double(m_best))
            return;
        if (n.left < 0) {
            for (int k = n.begin; k < n.end; k++) {
                const int g = m_perm[k];
                if (m_rank[g] > m_bestRank && isCandidate(g) && distance2(g) < m_best) {
                    m_bestPoint = g;
                    m_bestRank = m_rank[g];
                }
            }
            return;
        }
        int first = n.left, second = n.right;
        if (m_nodes[second].maxLive > m_nodes[first].maxLive)
            std::swap(first, second);
        searchAccepted(first);
        searchAccepted(second);
    }

    bool canImprove(const Node& n, double bound) const {
        const double best = m_best;
        if (bound > best)
            return false;
        if (bound >= best && (m_bestPoint < 0 || n.maxLive < m_bestRank))
            return false;
        return n.maxLive >= 0;
    }

    void searchNearest(int id) {
        const Node& n = m_nodes[id];
        if (!canImprove(n, safeLowerBound(n)))
            return;
        if (n.left < 0) {
            for (int k = n.begin; k < n.end; k++) {
                const int g = m_perm[k];
                if (!isCandidate(g))
                    continue;
                const float d = distance2(g);
                if (d < m_best || (d == m_best && m_bestPoint >= 0 && m_rank[g] > m_bestRank)) {
                    m_best = d;
                    m_bestPoint = g;
                    m_bestRank = m_rank[g];
                }
            }
            return;
        }
        const double bl = safeLowerBound(m_nodes[n.left]), br = safeLowerBound(m_nodes[n.right]);
        const int first = bl <= br ? n.left : n.right, second = bl <= br ? n.right : n.left;
        searchNearest(first);
        searchNearest(second);
    }
};

// The pairing itself. The candidate of each point is the one a walk down the sorted order would pick;
// the tree finds it without visiting the unpaired points of the window one by one, which on flat
// meshes or with many points on the plane would cost a pass over the window for each point.
bool pairWithPlane(RVArray<int>& pairs, RVBoolArray& upFlags, int& count, const RVArray<RVVector3f>& points,
                   const RVMirrorFrame& frame, float tol) {
    const int n = points.size();
    if (n == 0 || !(tol >= 0.f))
        return false;
    RVArray<float> coords(n, 0.f);
    for (int i = 0; i < n; i++)
        coords[i] = frame.coord(points[i]);
    RVArray<int> order;
    indexedSort(order, n, coords.data(), RVCoordComparator());
    RVArray<int> rank(n, 0);
    for (int i = 0; i < n; i++)
        rank[order[i]] = i;

    pairs.reinit(n, -1);
    upFlags.reinit(n, false);
    count = 0;
    const float acceptance = (tol / 200.f) * (tol / 200.f);
    const float fallback = tol * tol;
    const float c = frame.c;

    RVArray<RVVector3f> images(n, RVVector3f());
    RVArray<int> candidates;
    candidates.reserve(size_t(n));
    for (int i = 0; i < n; i++) {
        if (!isFinite(points[i]))
            continue;
        images[i] = frame.mirror(points[i]);
        if (isFinite(images[i]))
            candidates.push_back(i);
    }
    RVMirrorCandidateTree tree(images, rank, pairs, coords);
    tree.build(candidates);

    int i = 0;
    for (; i < n; i++) {
        const int b = order[i];
        const float v = coords[b];
        if (!(v <= c))
            break;
        if (pairs[b] != -1 || !isFinite(points[b]))
            continue;
        const float m = 2.f * c - v;
        const int g = tree.findPartner(points[b], m - tol, m + tol, acceptance, fallback);
        if (g < 0)
            continue;
        if (g == b) {
            pairs[b] = b;
            count += 1;
        } else {
            pairs[b] = g;
            pairs[g] = b;
            count += 2;
            tree.remove(g);
        }
        tree.remove(b);
    }
    // Unpaired points just above the plane lie on it; the first one beyond the tolerance ends the pass.
    for (; i < n; i++) {
        const int b = order[i];
        const float v = coords[b];
        if (!(v > c))
            break;
        if (pairs[b] != -1)
            continue;
        if (v > c + tol)
            break;
        pairs[b] = b;
        count += 1;
    }
    for (int k = 0; k < n; k++)
        if (coords[k] > c)
            upFlags.set(k);
    return true;
}

bool isUnitAxis(const RVVector3f& axis, int& axisType) {
    axisType = RVMesh3DSymmetryCache::computePlaneType(axis);
    return axisType >= 0;
}

} // namespace

int RVMesh3DSymmetryCache::getPointType(int i, const RVArray<int>& pairs, const RVBoolArray& upFlags) {
    if (i >= 0 && i < pairs.size() && pairs[i] == i)
        return 2;
    return upFlags.get(i) ? 1 : 0;
}

int RVMesh3DSymmetryCache::getPointType(const RVVector3f& p) const {
    RVArray<RVVector3f> points(1, p);
    RVArray<int> types;
    getPointsType(types, points);
    return types[0];
}

void RVMesh3DSymmetryCache::getPointsType(RVArray<int>& types, const RVArray<RVVector3f>& points) const {
    computePointsType_Vec(types, points, m_symmetryPlaneAxis, m_symmetryPlaneCenter, m_tolerance);
}

void RVMesh3DSymmetryCache::computePointsType(RVArray<int>& types, const RVArray<RVVector3f>& points, int axisType,
                                              const RVVector3f& centre, float tol) {
    s_CmpVecAxisType = axisType;
    const float c = centre[axisType];
    types.reinit(points.size(), 2);
    for (int i = 0; i < points.size(); i++) {
        const float v = points[i][axisType];
        types[i] = v >= c + tol ? 1 : (v <= c - tol ? 0 : 2);
    }
}

void RVMesh3DSymmetryCache::computePointsType_Vec(RVArray<int>& types, const RVArray<RVVector3f>& points,
                                                  const RVVector3f& axis, const RVVector3f& centre, float tol) {
    s_CmpVecAxis = axis;
    const float c = centre.dot(axis);
    types.reinit(points.size(), 2);
    for (int i = 0; i < points.size(); i++) {
        const float v = points[i].dot(axis);
        types[i] = v >= c + tol ? 1 : (v <= c - tol ? 0 : 2);
    }
}

bool RVMesh3DSymmetryCache::getPointRegion(const RVVector3f& p) const {
    return p.dot(m_symmetryPlaneAxis) >= m_symmetryPlaneCenter.dot(m_symmetryPlaneAxis);
}

void RVMesh3DSymmetryCache::getPointsRegion(RVBoolArray& out, const RVArray<RVVector3f>& points) const {
    computeRegion_Vec(out, points, m_symmetryPlaneAxis, m_symmetryPlaneCenter);
}

void RVMesh3DSymmetryCache::computeRegion(RVBoolArray& out, const RVArray<RVVector3f>& points, int axisType,
                                          const RVVector3f& centre) {
    s_CmpVecAxisType = axisType;
    out.reinit(points.size(), false);
    for (int i = 0; i < points.size(); i++)
        if (points[i][axisType] >= centre[axisType])
            out.set(i);
}

void RVMesh3DSymmetryCache::computeRegion_Vec(RVBoolArray& out, const RVArray<RVVector3f>& points,
                                              const RVVector3f& axis, const RVVector3f& centre) {
    s_CmpVecAxis = axis;
    const float c = centre.dot(axis);
    out.reinit(points.size(), false);
    for (int i = 0; i < points.size(); i++)
        if (points[i].dot(axis) >= c)
            out.set(i);
}

bool RVMesh3DSymmetryCache::computeCacheForOneAxis(RVArray<int>& pairs, RVBoolArray& upFlags, int& count,
                                                   const RVArray<RVVector3f>& points, int axisType,
                                                   const RVVector3f& centre, float tol) {
    if (axisType < 0 || axisType > 2)
        return false;
    s_CmpVecAxisType = axisType;
    RVMirrorFrame frame{axisType, RVVector3f::m_axis[axisType], centre[axisType]};
    return pairWithPlane(pairs, upFlags, count, points, frame, tol);
}

bool RVMesh3DSymmetryCache::computeCacheForOneAxis_Vec(RVArray<int>& pairs, RVBoolArray& upFlags, int& count,
                                                       const RVArray<RVVector3f>& points, const RVVector3f& axis,
                                                       const RVVector3f& centre, float tol) {
    int axisType;
    if (isUnitAxis(axis, axisType))
        return computeCacheForOneAxis(pairs, upFlags, count, points, axisType, centre, tol);
    // A zero or non-finite axis defines no plane.
    if (!isFinite(axis) || axis.length2() == 0.f)
        return false;
    s_CmpVecAxis = axis;
    RVMirrorFrame frame{-1, axis, centre.dot(axis)};
    return pairWithPlane(pairs, upFlags, count, points, frame, tol);
}

bool RVMesh3DSymmetryCache::computeWithSymmetryPlane(float& ratio, RVArray<int>& pairs, RVBoolArray& upFlags,
                                                     int axisType, const RVVector3f& centre) const {
    if (m_mesh == nullptr)
        return false;
    int count = 0;
    if (!computeCacheForOneAxis(pairs, upFlags, count, m_mesh->m_vertices, axisType, centre, m_tolerance))
        return false;
    ratio = float(count) / float(m_mesh->getNumVertices());
    return true;
}

bool RVMesh3DSymmetryCache::computeWithSymmetryPlane_Vec(float& ratio, RVArray<int>& pairs, RVBoolArray& upFlags,
                                                         const RVVector3f& axis, const RVVector3f& centre) const {
    if (m_mesh == nullptr)
        return false;
    int count = 0;
    if (!computeCacheForOneAxis_Vec(pairs, upFlags, count, m_mesh->m_vertices, axis, centre, m_tolerance))
        return false;
    ratio = float(count) / float(m_mesh->getNumVertices());
    return true;
}

bool RVMesh3DSymmetryCache::computeBestSymmetryPlane(int& axisType, RVVector3f& centre, float& ratio,
                                                     float ratios[3], RVArray<int>& pairs,
                                                     RVBoolArray& upFlags) const {
    if (m_mesh == nullptr)
        return false;
    centre = m_mesh->getTreeCache(true).getBBox().getCenter();
    const RVArray<RVVector3f>& points = m_mesh->m_vertices;
    ratios[0] = ratios[1] = ratios[2] = -1.f;
    float best = 0.f;
    int bestAxis = -1;
    for (int a : s_axisOrder) {
        if (!computeCacheForOneAxis(s_symPointsInd[a], s_inUpRegion[a], s_numSymPoint[a], points, a, centre,
                                    m_tolerance))
            continue;
        const float r = float(s_numSymPoint[a]) / float(points.size());
        ratios[a] = r;
        if (r > 0.95f) {
            pairs.swap(s_symPointsInd[a]);
            upFlags.swap(s_inUpRegion[a]);
            axisType = a;
            ratio = r;
            return true;
        }
        if (r > 0.2f) {
            if (r > best) {
                best = r;
                bestAxis = a;
            }
        } else {
            s_symPointsInd[a].destroy();
            s_inUpRegion[a].clearArray();
        }
    }
    axisType = bestAxis;
    if (bestAxis < 0)
        return false;
    pairs.swap(s_symPointsInd[bestAxis]);
    upFlags.swap(s_inUpRegion[bestAxis]);
    ratio = best;
    return true;
}

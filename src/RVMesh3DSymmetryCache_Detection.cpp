// Symmetry plane detection: the pairing of every vertex with its mirror vertex for a plane, the choice
// of the best axis-aligned plane through the centre of the mesh's box, and the classification of
// points against the plane.
#include "RVMesh3DSymmetryCache.h"

#include "RVMesh3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The order of the indexed sort by coordinate (ascending, ties by the smaller index), with NaN last so
// that any input gets a true order; a stable radix sort on order-preserving keys, linear in the count.
void sortByCoordinate(RVArray<int>& order, const RVArray<float>& coords) {
    const int n = coords.size();
    RVArray<uint64_t> a(n, 0), b(n, 0);
    for (int i = 0; i < n; i++) {
        const float f = coords[i];
        uint32_t u = 0xFFFFFFFFu;
        if (!std::isnan(f)) {
            const float g = f == 0.f ? 0.f : f; // -0 and +0 are equal coordinates
            std::memcpy(&u, &g, 4);
            u = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
        }
        a[i] = (uint64_t(u) << 32) | uint32_t(i);
    }
    const int bits = 11, buckets = 1 << bits;
    RVArray<int> count(buckets + 1, 0);
    for (int shift = 32; shift < 64; shift += bits) {
        count.reinit(buckets + 1, 0);
        for (int i = 0; i < n; i++)
            count[int((a[i] >> shift) & (buckets - 1)) + 1]++;
        for (int k = 0; k < buckets; k++)
            count[k + 1] += count[k];
        for (int i = 0; i < n; i++)
            b[count[int((a[i] >> shift) & (buckets - 1))]++] = a[i];
        a.swap(b);
    }
    order.resize(size_t(n));
    for (int i = 0; i < n; i++)
        order[i] = int(uint32_t(a[i]));
}

// Box tree over the mirror images of the candidate points, with deletion of paired points. Each node
// keeps the highest sorted position among its unpaired points, so that the search returns exactly the
// candidate a walk down the sorted order would meet first.
class RVMirrorCandidateTree {
public:
    // Candidates: the points with a finite position and image; the tree keeps its own copy of their
    // images, coordinates and positions in leaf order, so that a search reads contiguous memory.
    void build(const RVArray<int>& candidates, const RVArray<RVVector3f>& images, const RVArray<float>& coords,
               const RVArray<int>& rank, int numPoints) {
        const int n = candidates.size();
        m_entries.resize(size_t(n));
        for (int k = 0; k < n; k++) {
            const int p = candidates[k];
            m_entries[k] = Entry{images[p], coords[p], rank[p], p};
        }
        m_leafOf.reinit(numPoints, -1);
        m_slotOf.reinit(numPoints, -1);
        m_nodes.clear();
        m_parents.clear();
        m_finger = -1;
        if (n == 0)
            return;
        m_nodes.reserve(size_t(4 * (n / s_leafSize + 1)));
        m_parents.reserve(size_t(4 * (n / s_leafSize + 1)));
        m_nodes.push_back(Node());
        m_parents.push_back(-1);
        RVVector3f lo = m_entries[0].image, hi = lo;
        for (const Entry& e : m_entries)
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], e.image[k]);
                hi[k] = std::max(hi[k], e.image[k]);
            }
        buildNode(0, 0, n, lo, hi);
    }

    // Live point with its coordinate in [lo, hi] whose image lies nearest to b: the highest sorted
    // position among those nearer than sqrt(acceptance), else the nearest one nearer than
    // sqrt(fallback), the highest position winning a tie. -1 when there is none.
    int findPartner(const RVVector3f& b, float lo, float hi, float acceptance, float fallback) {
        if (m_nodes.empty())
            return -1;
        m_b = b;
        m_lo = lo;
        m_hi = hi;
        m_best = acceptance;
        m_bestSlot = -1;
        m_bestRank = -1;
        searchFromFinger(true);
        if (m_bestSlot < 0) {
            m_best = fallback;
            searchFromFinger(false);
        }
        if (m_bestSlot < 0)
            return -1;
        const int g = m_entries[m_bestSlot].point;
        m_finger = m_leafOf[g];
        return g;
    }

    void remove(int g) {
        const int node = m_leafOf[g];
        if (node < 0)
            return;
        m_leafOf[g] = -1;
        m_entries[m_slotOf[g]].rank = -1;
        Node& leaf = m_nodes[node];
        int maxLive = -1;
        for (int k = leaf.first; k < leaf.last; k++)
            maxLive = std::max(maxLive, m_entries[k].rank);
        if (maxLive == leaf.maxLive)
            return;
        leaf.maxLive = maxLive;
        for (int parent = m_parents[node]; parent >= 0; parent = m_parents[parent]) {
            Node& n = m_nodes[parent];
            const int m = std::max(m_nodes[n.first].maxLive, m_nodes[n.first + 1].maxLive);
            if (m == n.maxLive)
                break;
            n.maxLive = m;
        }
    }

private:
    // A removed entry has rank -1.
    struct Entry {
        RVVector3f image;
        float coord;
        int rank;
        int point;
    };
    // An inner node's children are nodes first and first + 1 (last is -1); a leaf holds the entries
    // [first, last).
    struct Node {
        float lo[3], hi[3];
        int maxLive;
        int first, last;
        bool isLeaf() const { return last >= 0; }
    };
    static const int s_leafSize = 16;

    RVArray<Entry> m_entries;
    RVArray<int> m_leafOf;
    RVArray<int> m_slotOf;
    RVArray<Node> m_nodes;
    RVArray<int> m_parents;

    // The leaf of the last partner found: successive queries look near each other.
    int m_finger = -1;
    RVVector3f m_b;
    float m_lo, m_hi, m_best;
    int m_bestSlot, m_bestRank;

    // The leaf at the finger, then the sibling of each node on its way up: together they cover the
    // tree, so the result does not depend on the finger, and a good finger prunes the siblings early.
    void searchFromFinger(bool accepted) {
        int node = m_finger >= 0 ? m_finger : 0;
        if (accepted ? mayAccept(m_nodes[node]) : canImprove(m_nodes[node], safeLowerBound(m_nodes[node])))
            accepted ? searchAccepted(node) : searchNearest(node);
        for (int parent = m_parents[node]; parent >= 0; node = parent, parent = m_parents[parent]) {
            const int first = m_nodes[parent].first, sibling = node == first ? first + 1 : first;
            const Node& n = m_nodes[sibling];
            if (accepted ? mayAccept(n) : canImprove(n, safeLowerBound(n)))
                accepted ? searchAccepted(sibling) : searchNearest(sibling);
        }
    }

    // Fills node id with the entries [begin, end): a leaf, or a split of the cell [lo, hi] along its
    // widest side; the tight boxes and the highest positions are gathered from the children afterwards.
    void buildNode(int id, int begin, int end, RVVector3f lo, RVVector3f hi) {
        Node n;
        if (end - begin <= s_leafSize) {
            n.first = begin;
            n.last = end;
            n.maxLive = -1;
            for (int k = 0; k < 3; k++)
                n.lo[k] = n.hi[k] = m_entries[begin].image[k];
            for (int i = begin; i < end; i++) {
                const Entry& e = m_entries[i];
                for (int k = 0; k < 3; k++) {
                    n.lo[k] = std::min(n.lo[k], e.image[k]);
                    n.hi[k] = std::max(n.hi[k], e.image[k]);
                }
                n.maxLive = std::max(n.maxLive, e.rank);
                m_leafOf[e.point] = id;
                m_slotOf[e.point] = i;
            }
            m_nodes[id] = n;
            return;
        }
        int dim = 0;
        for (int k = 1; k < 3; k++)
            if (hi[k] - lo[k] > hi[dim] - lo[dim])
                dim = k;
        // The middle of the cell, one pass over the entries; the median when that leaves less than an
        // eighth on one side (clustered images), which keeps the depth logarithmic.
        float split = 0.5f * lo[dim] + 0.5f * hi[dim];
        Entry* const first = m_entries.data() + begin;
        Entry* const last = m_entries.data() + end;
        int mid = int(std::partition(first, last, [dim, split](const Entry& e) { return e.image[dim] < split; }) -
                      m_entries.data());
        const int eighth = (end - begin) / 8;
        if (mid - begin < eighth || end - mid < eighth || mid == begin || mid == end) {
            mid = begin + (end - begin) / 2;
            std::nth_element(first, m_entries.data() + mid, last,
                             [dim](const Entry& a, const Entry& b) { return a.image[dim] < b.image[dim]; });
            split = m_entries[mid].image[dim];
        }
        RVVector3f leftHi = hi, rightLo = lo;
        leftHi[dim] = split;
        rightLo[dim] = split;
        const int child = m_nodes.size();
        m_nodes.push_back(Node());
        m_nodes.push_back(Node());
        m_parents.push_back(id);
        m_parents.push_back(id);
        buildNode(child, begin, mid, lo, leftHi);
        buildNode(child + 1, mid, end, rightLo, hi);
        const Node& l = m_nodes[child];
        const Node& r = m_nodes[child + 1];
        for (int k = 0; k < 3; k++) {
            n.lo[k] = std::min(l.lo[k], r.lo[k]);
            n.hi[k] = std::max(l.hi[k], r.hi[k]);
        }
        n.maxLive = std::max(l.maxLive, r.maxLive);
        n.first = child;
        n.last = -1;
        m_nodes[id] = n;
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

    bool inRange(const Entry& e) const { return !(e.coord > m_hi) && !(e.coord < m_lo); }
    float distance2(const Entry& e) const { return (m_b - e.image).length2(); }

    bool mayAccept(const Node& n) const { return n.maxLive > m_bestRank && safeLowerBound(n) < double(m_best); }

    // Children are tested before the descent, the one holding the later positions first.
    void searchAccepted(int id) {
        const Node& n = m_nodes[id];
        if (n.isLeaf()) {
            for (int k = n.first; k < n.last; k++) {
                const Entry& e = m_entries[k];
                if (e.rank > m_bestRank && inRange(e) && distance2(e) < m_best) {
                    m_bestSlot = k;
                    m_bestRank = e.rank;
                }
            }
            return;
        }
        int first = n.first, second = n.first + 1;
        if (m_nodes[second].maxLive > m_nodes[first].maxLive)
            std::swap(first, second);
        if (mayAccept(m_nodes[first]))
            searchAccepted(first);
        if (mayAccept(m_nodes[second]))
            searchAccepted(second);
    }

    // Whether a node may hold a point that beats the best so far: nearer, or as near and later in
    // the sorted order.
    bool canImprove(const Node& n, double bound) const {
        const double best = m_best;
        if (n.maxLive < 0 || bound > best)
            return false;
        return bound < best || (m_bestSlot >= 0 && n.maxLive > m_bestRank);
    }

    void searchNearest(int id) {
        const Node& n = m_nodes[id];
        if (n.isLeaf()) {
            for (int k = n.first; k < n.last; k++) {
                const Entry& e = m_entries[k];
                if (e.rank < 0 || !inRange(e))
                    continue;
                const float d = distance2(e);
                if (d < m_best || (d == m_best && m_bestSlot >= 0 && e.rank > m_bestRank)) {
                    m_best = d;
                    m_bestSlot = k;
                    m_bestRank = e.rank;
                }
            }
            return;
        }
        const int left = n.first, right = n.first + 1;
        const double bl = safeLowerBound(m_nodes[left]), br = safeLowerBound(m_nodes[right]);
        const bool leftFirst = bl <= br;
        const int first = leftFirst ? left : right, second = leftFirst ? right : left;
        const double bFirst = leftFirst ? bl : br, bSecond = leftFirst ? br : bl;
        if (canImprove(m_nodes[first], bFirst))
            searchNearest(first);
        // The best may have improved meanwhile.
        if (canImprove(m_nodes[second], bSecond))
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
    sortByCoordinate(order, coords);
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
    RVMirrorCandidateTree tree;
    tree.build(candidates, images, coords, rank, n);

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

bool RVMesh3DSymmetryCache::computeBestSymmetryPlane(int& axisType, RVVector3f& centre, float& ratio, float ratios[3],
                                                     RVArray<int>& pairs, RVBoolArray& upFlags) const {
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

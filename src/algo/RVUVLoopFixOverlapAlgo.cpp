/*
 * Finds where the edges of a closed UV loop cross or overlap one another. apply() validates the
 * loop, cleanUVs() merges points of equal position and rewrites the loop in their numbers, and
 * buildIntersectingUVs() sends each edge through a uniform grid. updateEdgeIntersection() cuts an
 * edge at the grid lines, one axis after the other, and enterCell() tests it against the edges
 * already in the cell. Hits are stored in m_intersections, with their positions listed per edge in
 * m_edgeIntersections.
 */
#include "algo/RVUVLoopFixOverlapAlgo.h"

#include "RVBBox.h"
#include "RVBasicGeometricFunc.h"
#include "RVIndexedSort.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>

namespace {

// Grid coordinates run from 0 to this value, so the far side of the box stays in the last cell.
const float s_gridExtent = 15.9f;

// Two parallel edges overlap only when each end of the second lies this close to the first edge's line,
// relative to the two lengths.
const float s_collinearTolerance = 1e-5f;

// Per axis; an axis without extent (or one too small to scale) maps every point to 0.
float gridScale(float extent) {
    if (!(extent > 0.f))
        return 0.f;
    // An extent of 2 gives 7.95, which puts the far side at 15.9. For a denormal extent the
    // division can overflow to infinity, and the axis is then treated as flat.
    const float scale = s_gridExtent / extent;
    return std::isfinite(scale) ? scale : 0.f;
}

int clampSlice(int slice) {
    // Keeps a slice inside m_cells when rounding pushes a coordinate past the border.
    return std::min(std::max(slice, 0), RVUVLoopFixOverlapAlgo::m_gridSize - 1);
}

int axisStride(int axis) {
    // Cells are numbered row by row: slice 3 on axis 0 and slice 2 on axis 1 give 3 + 2 *
    // m_gridSize.
    return axis == 0 ? 1 : RVUVLoopFixOverlapAlgo::m_gridSize;
}

} // namespace

void RVUVLoopFixOverlapAlgo::clearGrid() {
    for (RVList<int>& cell : m_cells)
        cell.clear();
    m_testedPairs.clear();
    m_edgeIntersections.clear();
    m_intersections.clear();
}

bool RVUVLoopFixOverlapAlgo::apply(RVArray<RVVector2f>& uvs, const RVArray<int>& loop) {
    // A second loop starts from an empty grid, so no edge of the first is ever looked up in the second.
    clearGrid();
    // In a loop of three points each edge is a neighbour of the other two, so there is no pair to
    // test.
    if (loop.size() <= 3)
        return true;
    for (int k = 0; k < loop.size(); k++) {
        const int i = loop[k];
        if (i < 0 || i >= uvs.size() || !std::isfinite(uvs[i].x) || !std::isfinite(uvs[i].y)) {
            RVLogServer::printLine("*** ERROR: UV loop overlap, loop point %d (UV %d of %d) is out of range or not "
                                   "finite ***\n",
                                   k, i, uvs.size());
            return false;
        }
    }
    cleanUVs(uvs, loop);
    buildIntersectingUVs();
    return true;
}

// Points are merged by value, not only by index. For loop 5, 2, 5, 8 with UVs 2 and 8 equal and UV
// 5 sorted first, the local loop is 0, 1, 0, 2 and m_loop becomes 0, 1, 0, 1.
void RVUVLoopFixOverlapAlgo::cleanUVs(const RVArray<RVVector2f>& uvs, const RVArray<int>& loop) {
    // Local numbers in order of first appearance along the loop; m_UVMap holds them for now.
    m_UVMap.reinit(uvs.size(), -1);
    RVArray<int> localToUV;
    RVArray<int> loopLocal(loop.size());
    for (int k = 0; k < loop.size(); k++) {
        const int i = loop[k];
        if (m_UVMap[i] == -1) {
            m_UVMap[i] = localToUV.size();
            localToUV.push_back(i);
        }
        loopLocal[k] = m_UVMap[i];
    }
    RVArray<RVVector2f> localPoints(localToUV.size());
    for (int l = 0; l < localToUV.size(); l++)
        localPoints[l] = uvs[localToUV[l]];
    RVArray<int> order;
    indexedSort(order, localPoints);

    RVArray<int> localToClean(localToUV.size(), -1);
    m_cleanUVs.clear();
    // Sorting has put equal points next to each other, so comparing with the last kept point finds
    // the duplicates.
    for (int l : order) {
        if (m_cleanUVs.empty() || !(localPoints[l] == m_cleanUVs.back()))
            m_cleanUVs.push_back(localPoints[l]);
        localToClean[l] = m_cleanUVs.size() - 1;
    }
    m_loop.resize(size_t(loop.size()));
    for (int k = 0; k < loop.size(); k++)
        m_loop[k] = localToClean[loopLocal[k]];
    // From here m_UVMap leads from a UV index to its clean point; UVs that are not on the loop
    // keep -1.
    for (int l = 0; l < localToUV.size(); l++)
        m_UVMap[localToUV[l]] = localToClean[l];
}

void RVUVLoopFixOverlapAlgo::buildIntersectingUVs() {
    for (RVList<int>& cell : m_cells)
        cell.clear();
    m_intersections.clear();
    const int n = m_loop.size();
    m_testedPairs.clear();
    m_testedPairs.resize(size_t(n));
    m_edgeIntersections.clear();
    m_edgeIntersections.resize(size_t(n));
    if (n == 0)
        return;
    BBox2D box;
    box.add(m_cleanUVs);
    const RVVector2f size = box.getSize();
    const RVVector2f scale(gridScale(size.x), gridScale(size.y));
    // Edge k runs from loop point k to the next, the last one back to point 0. The scaled ends
    // only choose cells; the intersection itself is computed on the unscaled points, so unequal
    // scales per axis do no harm.
    for (int k = 0; k < n; k++) {
        const RVVector2f& p = m_cleanUVs[m_loop[k]];
        const RVVector2f& q = m_cleanUVs[m_loop[(k + 1) % n]];
        const RVVector2f from((p.x - box.min.x) * scale.x, (p.y - box.min.y) * scale.y);
        const RVVector2f to((q.x - box.min.x) * scale.x, (q.y - box.min.y) * scale.y);
        updateEdgeIntersection(k, from, to, 0, 0);
    }
}

void RVUVLoopFixOverlapAlgo::updateEdgeIntersection(int edge, const RVVector2f& from, const RVVector2f& to, int cell,
                                                    int axis) {
    // Both axes are resolved, so cell is the final index.
    if (axis >= 2) {
        enterCell(edge, cell);
        return;
    }
    const float u0 = from[axis], u1 = to[axis];
    // Swapping the ends makes the coordinate rise along the axis; the edge number stays, and
    // intersectEdges() takes the true direction from m_loop.
    if (u0 > u1) {
        updateEdgeIntersection(edge, to, from, cell, axis);
        return;
    }
    const int stride = axisStride(axis);
    const int lo = int(std::ceil(u0));
    const int hi = int(std::floor(u1));
    // No grid line is crossed on this axis, so the whole piece stays in one slice.
    if (u0 == u1 || hi < lo) {
        updateEdgeIntersection(edge, from, to, cell + clampSlice(hi) * stride, axis + 1);
        return;
    }
    const RVVector2f delta = to - from;
    const float span = u1 - u0;
    auto pointAt = [&](int line) { return from + delta * ((float(line) - u0) / span); };
    RVVector2f start = from;
    // From 0.4 to 2.3, lo is 1 and hi is 2: the pieces are 0.4 to 1 in slice 0, 1 to 2 in slice 1
    // and 2 to 2.3 in slice 2. Each piece is then cut along the next axis.
    if (u0 < float(lo)) {
        const RVVector2f cut = pointAt(lo);
        updateEdgeIntersection(edge, start, cut, cell + clampSlice(lo - 1) * stride, axis + 1);
        start = cut;
    } else {
        start = pointAt(lo);
    }
    for (int line = lo + 1; line <= hi; line++) {
        const RVVector2f cut = pointAt(line);
        updateEdgeIntersection(edge, start, cut, cell + clampSlice(line - 1) * stride, axis + 1);
        start = cut;
    }
    if (u1 > float(hi))
        updateEdgeIntersection(edge, start, to, cell + clampSlice(hi) * stride, axis + 1);
}

void RVUVLoopFixOverlapAlgo::enterCell(int edge, int cell) {
    RVList<int>& list = m_cells[cell];
    const int n = m_loop.size();
    for (const RVListItem<int>* item = list.m_head; item; item = item->next) {
        const int e = item->value;
        // Edges enter in rising order, so only the previous edge, and edge 0 for the last one, can
        // be a neighbour here. Neighbours share a loop point, which is no crossing.
        if (e == edge || e == edge - 1 || (edge == n - 1 && e == 0))
            continue;
        // Two edges can meet in several cells; the pair is noted under the lower number so that it
        // is tested and recorded once.
        if (!m_testedPairs[e].pushUnique(edge))
            continue;
        RVLFOEdgeInter record;
        int a = edge, b = e;
        if (intersectEdges(record, a, b)) {
            const int position = m_intersections.size();
            m_edgeIntersections[edge].pushFront(position);
            m_edgeIntersections[e].pushFront(position);
            m_intersections.push_back(record);
        }
    }
    list.pushFront(edge);
}

bool RVUVLoopFixOverlapAlgo::intersectEdges(RVLFOEdgeInter& out, int& edgeA, int& edgeB) const {
    const int n = m_loop.size();
    const int p = m_loop[edgeA], q = m_loop[(edgeA + 1) % n];
    const int r = m_loop[edgeB], s = m_loop[(edgeB + 1) % n];
    // Edges that share a clean point are not reported, even if they are far apart along the loop.
    if (p == r || p == s || q == r || q == s)
        return false;
    const RVVector2f &P = m_cleanUVs[p], &Q = m_cleanUVs[q], &R = m_cleanUVs[r], &S = m_cleanUVs[s];
    RVVector2f point;
    float t = 0.f, u = 0.f;
    const int code = inter2dSegmentSegment(point, t, u, P, Q, R, S);
    if (code == RVOneIntersection) {
        // A single crossing is stored as a range whose start and end are equal on both edges.
        out = RVLFOEdgeInter{edgeA, edgeB, t, t, u, u};
        return true;
    }
    if (code != RVParallel)
        return false;

    RVVector2f dir = Q - P;
    const float length = dir.normalize();
    // Merged neighbouring points make an edge of no length, which has no direction to project on.
    if (!(length > 0.f))
        return false;
    // Parallel is not collinear: edges on two distinct lines never overlap.
    const float tolerance = s_collinearTolerance * (length + (S - R).length());
    // dir has unit length, so each cross product is the distance of an end from the first edge's
    // line.
    if (std::fabs(dir.cross(R - P)) > tolerance || std::fabs(dir.cross(S - P)) > tolerance)
        return false;
    // Both edges become intervals along dir, the first from 0 to length. For P, Q, R, S at x = 0,
    // 4, 6, 2 the second spans 2 to 6 and the common part is 2 to 4.
    const float projR = dir.dot(R - P), projS = dir.dot(S - P);
    const float secondStart = std::min(projR, projS), secondEnd = std::max(projR, projS);
    const bool firstStartsFirst = 0.f <= secondStart;
    const float laterStart = firstStartsFirst ? secondStart : 0.f;
    const float firstEnd = firstStartsFirst ? length : secondEnd;
    // Intervals that merely touch are kept as an overlap of one point.
    if (laterStart > firstEnd)
        return false;
    const float commonEnd = std::min(length, secondEnd);
    const float secondSpan = projS - projR;
    // Parameters on the second edge follow its own direction and may fall: in the example 2 gives
    // 1 and 4 gives 0.5. A second edge without length gives 0.
    auto onSecond = [&](float x) { return secondSpan != 0.f ? (x - projR) / secondSpan : 0.f; };
    out = RVLFOEdgeInter{edgeA,
                         edgeB,
                         laterStart == 0.f ? 0.f : laterStart / length,
                         commonEnd == length ? 1.f : commonEnd / length,
                         onSecond(laterStart),
                         onSecond(commonEnd)};
    return true;
}

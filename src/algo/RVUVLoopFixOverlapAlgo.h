// Crossings and overlaps of a closed loop of UV points: points at one position are merged, the loop's
// edges are entered into a 16 x 16 grid over its bounding box, and each pair of non-adjacent edges that
// share a cell is tested once. The records stay in the object; no UV is moved. One object per loop.
#pragma once

#include "RVArray.h"
#include "RVList.h"
#include "RVVector.h"

// One meeting of two loop edges, with parameters 0 at an edge's start point and 1 at its end point. A
// crossing gives the same value twice per edge; an overlap gives the common part's two ends, the end
// nearer the first edge's start point first.
struct RVLFOEdgeInter {
    // The edge being entered when the pair was tested (the later in loop order), then the earlier one.
    int m_firstEdge;
    int m_secondEdge;
    float m_firstEdgeFrom;
    float m_firstEdgeTo;
    float m_secondEdgeFrom;
    float m_secondEdgeTo;
};

class RVUVLoopFixOverlapAlgo {
public:
    static const int m_gridSize = 16;

    // Cell column + 16 row: the loop edges entered there, most recent first; items without a pool.
    RVList<int> m_cells[m_gridSize * m_gridSize];
    // Per loop edge, the later edges already tested against it.
    RVArray<RVList<int>> m_testedPairs;
    // Per loop edge, the positions in m_intersections of its records, most recent first.
    RVArray<RVList<int>> m_edgeIntersections;
    RVArray<RVLFOEdgeInter> m_intersections;
    // The distinct positions of the loop's points, ascending by x then y.
    RVArray<RVVector2f> m_cleanUVs;
    // Per input UV point its clean UV, -1 for points not on the loop.
    RVArray<int> m_UVMap;
    // The loop as clean UV indices; loop edge k runs from point k to point (k + 1) mod n.
    RVArray<int> m_loop;

    RVUVLoopFixOverlapAlgo() {}

    // Examines loops of more than 3 points; the UV array is not changed. False, with a log line and
    // nothing examined, when a loop index is out of range or a loop point is not finite.
    bool apply(RVArray<RVVector2f>& uvs, const RVArray<int>& loop);
    void cleanUVs(const RVArray<RVVector2f>& uvs, const RVArray<int>& loop);
    void buildIntersectingUVs();
    // Enters one piece of an edge, in grid coordinates, into the grid: axis 0 splits it along x, axis 1
    // along y, axis 2 is the cell.
    void updateEdgeIntersection(int edge, const RVVector2f& from, const RVVector2f& to, int cell, int axis);
    bool intersectEdges(RVLFOEdgeInter& out, int& edgeA, int& edgeB) const;

private:
    void enterCell(int edge, int cell);
    void clearGrid();
};

// Overlap removal inside each chart of a mesh's UV layer: the chart's outer border loop is wrapped in its
// convex hull, the pockets between border and hull are filled with triangles, and the extended chart is
// solved again by mean-value barycentric mapping on its current UV geometry with the hull fixed. Only UV
// coordinates change. The extended mesh holds one chart at a time, renumbered locally (see below).
#pragma once

#include "RVArray.h"
#include "RVMesh3D.h"
#include "algo/RVBarycentricMapping.h"

class RVVirtualBoundaryMapping {
public:
    RVMesh3D* m_mesh;
    const UVsOnSymPlaneInfo* m_uvsOnSymPlaneInfo;
    bool m_doSymmetricPasses;
    // Its UV layer holds the current chart's UVs, then the added ones, and the chart's UV triangles, then
    // the added ones; its vertices and triangles only mirror them for the inner mapping. Chart UV k is mesh UV
    // m_fromExtended[k]; the local numbering keeps the order of the mesh's UV and triangle indices, so loops, rows and
    // added UVs come out as over a copy of the whole layer, at the cost of the chart alone. The extended chart is chart
    // 0.
    RVMesh3D m_extendedMesh;
    // Only the older triangulation fills it.
    RVArray<int> m_innerExtraTriangles;
    // Extended UV indices: the chart's symmetry-plane UVs, then the midpoints of split pockets.
    RVArray<int> m_symPlaneUVs;
    RVBarycentricMapping m_innerMapping;
    int m_currentChart;
    // Positions in the chart's outer loop, counter-clockwise; closed by the pocket triangulation, which
    // also drops the points that would not let the pockets partition the border (and keeps a clockwise run
    // for a chart mirrored as a whole).
    RVArray<int> m_convexHull;
    bool m_log;
    bool m_logErrors;
    bool m_logVerbose;
    bool m_logTimings;

    // Mesh UV -> extended UV (-1 outside the current chart), and extended UV -> mesh UV for the chart's
    // own UVs; extended UVs past m_fromExtended.size() are added ones. Kept sized to the mesh between charts.
    RVArray<int> m_toExtended;
    RVArray<int> m_fromExtended;
    // Per mesh UV edge, its corner count plus the pocket triangles on it; per mesh UV, the non-manifold or
    // symmetry-plane mark. Both are restored after each triangulation through the touched lists.
    RVArray<int> m_edgeUseCounters;
    RVArray<char> m_UVMarks;
    RVArray<int> m_touchedEdges;
    RVArray<int> m_markedUVs;
    // Processor seconds since the last clearOutputs: the worst pocket polygon (and its size), and the inner
    // mapping's system assembly and solves over every pass.
    double m_worstPocketSeconds;
    int m_worstPocketSize;
    double m_innerBuildSystemTime;
    double m_innerSolveSystemTime;

    RVVirtualBoundaryMapping();
    RVVirtualBoundaryMapping(const RVVirtualBoundaryMapping& other);
    ~RVVirtualBoundaryMapping();

    RVVirtualBoundaryMapping& setMesh(RVMesh3D* mesh);
    RVVirtualBoundaryMapping& setUVsOnSymPlaneInfo(const UVsOnSymPlaneInfo* info);
    RVVirtualBoundaryMapping& clearInputs();
    void clearOutputs();
    void clear();

    // Every chart that has a border loop, in chart order; a chart that fails keeps its UVs.
    void doVBM();

    // Refuses closed charts, charts with a non-finite UV and hulls of fewer than three non-collinear points.
    bool computeConvexHull(int chart);
    // Requires the hull of the same chart.
    void buildExtendedMeshUVs_Triangulation(int chart);
    void doInteriorMapping(int chart, bool useSymmetry);
    bool checkExtendedMeshIsManifold(int chart, bool withExtraTriangles);
    void buildExtendedMeshUVs_Triangulation_OLD(int chart);

    // Steps of the extended mesh, public so that a whole-layer build can drive them. The chart's UVs and
    // triangles into the extended mesh through the maps above (which the caller may set to any
    // order-keeping numbering before calling the pocket step).
    void startExtendedMesh(int chart);
    // Fills the pockets between the outer loop and the hull: appends the midpoints of split pockets to the
    // extended UVs and the pocket triangles, as extended UV indices, to `pocketTriangles`.
    void triangulatePockets(RVArray<int>& pocketTriangles, int chart);
    // Closes every loop but the outer one of extended chart `extendedChart` with a fan around a new centre.
    void closeExtendedHoles(int extendedChart, int outerLoopUV);
    // The inner mapping refuses a mesh without triangles: the extended mesh gets its UV triangles as
    // triangles over one vertex per UV at (u, v, 0), so loop lengths in 3D are the UV lengths.
    void syncExtendedGeometry();
    // Copies the chart's extended UVs back into the mesh.
    void copyBackChartUVs();

private:
    // The mesh and chart the extended mesh was last started for: the mapping copies its UVs back only there.
    const RVMesh3D* m_extendedSource;
    int m_extendedChart;

    bool chartUVsAreFinite(int chart) const;
    // The chart's UV triangles by the sign of their area.
    void countChartOrientations(int chart, int& ccw, int& cw, int& flat) const;
    void reflectChartU(int chart);
    bool extendedMeshIsDisc() const;
    // After the last pass: a mirrored chart reflected, a folded one, or one mapped off a disc, laid out on a
    // circle (logged as failed).
    void settleChartLayout(int chart, bool extendedWasDisc);
    bool layOutChartOnCircle(int chart);
    // The hull holds positions of this chart's outer loop; one left from another chart or mesh is refused.
    bool hullFitsChart(int chart) const;
    // Sets the current chart and starts its extended mesh; false, logged, without the chart's hull.
    bool beginExtendedMesh(int chart);
    // Loop 0 of the chart into `loop`, its length as the result; closes the hull on its first position.
    int outerLoopClosingHull(const int*& loop, int chart);
    // On the closed hull: keeps only hull points that follow the loop's order and whose hull edges are no
    // edges of the chart yet.
    void keepLoopOrderedHull(const int* loop, int loopSize);
    // The pocket between hull positions j and j + 1 as extended UVs into `pocket`, its size the result;
    // `pocket` stays empty below three points.
    int pocketChain(RVArray<int>& pocket, int j, const int* loop, int loopSize) const;
    void releaseChartMaps();
    void resetWorkingState();
    // Extended UV -> mesh UV, -1 for added UVs and tessellator points.
    int meshUV(int extUV) const { return extUV >= 0 && extUV < m_fromExtended.size() ? m_fromExtended[extUV] : -1; }
    int meshEdge(int extA, int extB) const;
    void findMeshEdges(int a, int b, int c, int& eab, int& ebc, int& eca) const;
    int getNumTriByEdge(int a, int b, int& edge) const;
    void raiseEdgeCounter(int edge);
    void markUV(int extUV);
    bool isMarked(int extUV) const;
    // The tessellator's triangles, repaired, or a fan around a new centre UV when they would not glue.
    void triangulateOnePolygon(RVArray<int>& out, const RVArray<int>& polygon, int kind);
    void triangulateOnePolygonGL(RVArray<int>& out, const RVArray<int>& polygon, int kind);
    bool pocketTrianglesGlue(const RVArray<int>& tris, int first) const;
    void fanPocketFromCentre(RVArray<int>& out, const RVArray<int>& polygon);
    void countPocketEdgeUses(RVArray<int>& edges, const RVArray<int>& tris);
    void dropPocketTriangle(RVArray<char>& dropped, const RVArray<int>& edges, int t);
    void dropMarkedAndNewPointTriangles(RVArray<char>& dropped, const RVArray<int>& edges, const RVArray<int>& tris,
                                        int closing, int numExt);
    bool removeCrossingChords(RVMesh3D& small, RVArray<char>& smallDropped, RVArray<char>& dropped,
                              const RVArray<int>& edges, const RVArray<int>& pos, int closing, int h);
    void closePocketCorner(RVArray<int>& added, const RVArray<int>& polygon);
};

// Loop position a before b by u, then v, then position, so equal UVs still sort one way.
bool myConvexHullComparator(int a, int b, const RVArray<int>& loop, const RVArray<RVVector2f>& coords);

// Over a UV topology, with mesh UV indices; an end that is no UV of the topology gives -1.
void findMeshEdges(int a, int b, int c, int* eab, int* ebc, int* eca, const RVMesh3DTopoCache& uvTopology);
int getNumTriByEdge(int a, int b, const RVArray<int>& counters, const RVMesh3DTopoCache& uvTopology, int* edge);
void decrAdjTriByEdgeCounter(int triangle, const RVArray<int>& triangleEdges, RVArray<int>& counters);
// Triangles of a small mesh at a vertex or on an edge, leaving out those flagged in `dropped`.
int countAdjTriFromPoint(const RVMesh3D& mesh, const RVArray<char>& dropped, int v);
int countAdjTriFromEdge(const RVMesh3D& mesh, const RVArray<char>& dropped, int a, int b);

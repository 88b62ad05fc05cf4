// Static toolbox that moves between the three descriptions of a cut: UV charts, seam edges (3D edges
// where charts meet) and boundary loops (closed chains of UV border edges around each chart), and that
// makes a new UV layer or a cut mesh from a set of seams.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"

class RVMesh3D;
class RVMesh3DTopoCache;
class RVMesh3DUVs;

// Scratch kept across the charts of one layer, so that extracting the loops of a chart costs time in
// proportion to that chart's triangles rather than to the whole layer.
class RVUVChartLoopsScratch {
public:
    // Per UV edge; clear between charts.
    RVBoolArray m_working;
    RVBoolArray m_intact;
    // The boundary edges of the chart in hand, ascending.
    RVArray<int> m_chartEdges;

    // Sizes the flags for a layer of numEdges UV edges.
    void prepare(int numEdges);
};

class RVUVSeamsBasics {
public:
    // Charts of the UV topology: numbered by their lowest triangle, triangles ascending in each.
    static void computeChartsFromMeshUVs(RVArrayByBlocs<int>& charts, RVArray<int>& triangleCharts,
                                         const RVMesh3DUVs& uvs);
    static void computeChartsFromMeshUVs(RVArrayByBlocs<int>& charts, const RVMesh3DUVs& uvs);
    // Groups of the mesh's triangles across every 3D edge not listed in `edges`.
    static void computeChartsFromEdges3D(RVArrayByBlocs<int>& charts, RVArray<int>& triangleCharts,
                                         const RVMesh3D& mesh, const RVArray<int>& edges);

    // The UV vertices of one chart of the layer's charts cache (built when needed): as flags, one bit
    // per UV vertex, and as an ascending list; either output may be null.
    static void getUVsOfOneChart(RVArray<int>* chartUVs, RVBoolArray* chartUVFlags, const RVMesh3DUVs& uvs, int chart);
    static void buildChartIdByTriangles(RVArray<int>& triangleCharts, int numTriangles,
                                        const RVArrayByBlocs<int>& charts, int fillValue);
    // 3D edges whose uses lie in more than one chart, as a list and as flags.
    static void generateSeamsFromChartsId(RVArray<int>& seams, RVBoolArray& seamFlags, const RVMesh3D& mesh,
                                          const RVArray<int>& triangleCharts);
    // Each UV side of every seam: a UV edge with one use whose 3D edge has some other count of uses.
    static void computeSeamEdgesFromMeshUVs(RVArray<int>& edges3D, RVArray<int>& edgesUV, const RVMesh3D& mesh);
    // The mesh's border edges with the UV edge of their one corner.
    static void computeBorderEdgesFromMeshUVs(RVArray<int>& edges3D, RVArray<int>& edgesUV, const RVMesh3D& mesh);

    // Boundary loops of one chart, each as UV vertices and UV edges in parallel (vertex k starts edge
    // k), in the direction of the chart's triangles. Order mode 1 measures the loops and puts the
    // longest first; mode 2 puts first the last loop through `refUV`; other modes keep walk order.
    static void computeOneChartBoundaryLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                             RVArray<float>& loopLengths, const RVArrayByBlocs<int>& charts,
                                             const RVArray<int>& triangleCharts, int chart, const RVMesh3DUVs& uvs,
                                             int orderMode, int refUV, bool splitSelfTouching);
    // The same over the triangles of one chart only; `scratch` must be prepared for the layer's UV
    // edges and is left clear for the next chart.
    static void computeOneChartBoundaryLoopsLocal(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                                  RVArray<float>& loopLengths, const int* chartTrianglesBegin,
                                                  const int* chartTrianglesEnd, const RVMesh3DUVs& uvs, int orderMode,
                                                  int refUV, bool splitSelfTouching, RVUVChartLoopsScratch& scratch);
    // Boundary loops of a bloc of the mesh's own triangles, as mesh vertices and 3D edges; an edge
    // shared with another bloc counts as boundary.
    static void computeConnectedBlocBoundaryLoops(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                                                  const RVArrayByBlocs<int>& blocs, const RVArray<int>& triangleBlocs,
                                                  int bloc, const RVMesh3D& mesh, bool unused);

    static bool removeUVLoopSelfIntersections(RVArray<int>& loop, RVMesh3DUVs& uvs);

    // New UV indices from the mesh's triangles split along the seams. Mode 1 gives (0, 0) to every
    // resulting UV vertex; other modes leave the coordinates empty. False, with the layer untouched,
    // when a seam edge is not an edge of the mesh.
    static bool generateUVsFromSeams(RVMesh3D& mesh, const RVArray<int>& seams, const RVBoolArray* seamFlags, int mode);
    // New UV indices from the source's UV indices split along UV seam edges. Mode 1 gives (0, 0)
    // everywhere; mode 2 keeps the source's coordinates and gives (0, 0) to the split vertices.
    static bool generateUVsFromExistingUVsAndSeams(RVMesh3DUVs& dst, const RVMesh3DUVs& src, const RVArray<int>& seams,
                                                   const RVBoolArray* seamFlags, int mode);
    // A mesh whose triangles are the source's split along the seams. Mode 1 gives zero positions;
    // mode 2 keeps the source's positions and zeros the split vertices; mode 3 copies each split
    // vertex's source position.
    static bool generateCuttedMeshFromMeshAndSeams(RVMesh3D& dst, const RVMesh3D& src, const RVArray<int>& seams,
                                                   const RVBoolArray* seamFlags, int mode);
};

// Replaces the last loop of the two bloc arrays by its simple sub-loops, cut at the UV vertices with
// more than two boundary edges (those set in `boundaryFlags`) around them.
void splitButterflyLastLoop(RVArrayByBlocs<int>& loops, RVArrayByBlocs<int>& loopEdges,
                            const RVArrayByBlocs<int>& charts, const RVArray<int>& triangleCharts, int unused,
                            const RVMesh3DUVs& uvs, const RVBoolArray& boundaryFlags);

// Static toolbox over a triangle index array and its topology: quad-diagonal rotation and its undo,
// non-manifold vertex detection and repair, vertex splitting along seams, grouping of triangles into
// connected pieces, and connection queries. Serves the 3D triangles and the UV indices alike.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVPrimitive.h"

class RVBoolArray;
class RVMesh3D;
class RVMesh3DOriginalMeshData;
class RVMesh3DTopoCache;
class RVUABGroupingCycles;

class RVTopoAlgo {
public:
    // Rotates the diagonal of every host quad whose diagonal edge has more than two uses (unless two
    // of those uses lie in the polygroup of the quad's second triangle); lists each rotated quad's
    // first triangle.
    static void fixNonManifoldGeneratedByTriangulation(RVMesh3D& mesh, RVArray<int>& rotatedQuads,
                                                       const RVArray<int>* triangleGroups = nullptr);
    static void undoFixNonManifoldGeneratedByTriangulation(RVMesh3D& mesh, const RVArray<int>& rotatedQuads);

    // Vertices whose corners form more than one fan; the cycles and ids describe the fans of every vertex.
    static void detectNonManifoldVertices(RVArray<int>& vertices, RVUABGroupingCycles& fanCycles, RVArray<int>& fanIds,
                                          const RVArray<int>& triangles, const RVMesh3DTopoCache& topo, bool strict,
                                          const RVMesh3DOriginalMeshData* quads = nullptr,
                                          const RVArray<int>* unused = nullptr);

    // Gives each extra fan of a non-manifold vertex a new index, numbered from the vertex count on;
    // newVertexSources lists the vertex each new index copies.
    static void makeManifold(RVMesh3DTopoCache& topo, RVArray<int>& triangles, RVArray<int>& newVertexSources,
                             bool edgePass, const RVMesh3DOriginalMeshData* quads = nullptr,
                             const RVArray<int>* unused = nullptr);
    static void makeManifold(RVMesh3D& mesh, RVArray<int>& newVertexSources, bool edgePass,
                             const RVArray<int>* unused = nullptr);

    // Splits the vertices along the seam edges; new vertex k is firstNewIndex + k, a copy of
    // newVertexSources[k].
    static void generateNewTopoFromSeams(RVArray<int>& outTriangles, RVArray<int>& newVertexSources,
                                         const RVArray<int>& triangles, const RVMesh3DTopoCache& topo,
                                         int firstNewIndex, const RVArray<int>& seamEdges,
                                         const RVBoolArray* seamFlags = nullptr);

    // Groups numbered by their lowest triangle, each listing its triangles ascending; blocked edges
    // are not crossed.
    static void groupConnectedTriangles_AF(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                           const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges = nullptr);
    static void groupConnectedTriangles(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                        const RVMesh3DTopoCache& topo, const RVBoolArray* blockedEdges = nullptr,
                                        bool unused = false);
    static void groupConnectedTriangles_Manifold(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                                 const RVMesh3DTopoCache& topo,
                                                 const RVBoolArray* blockedEdges = nullptr, bool unused = false);
    static void groupConnectedTriangles_Manifold_AF(RVArrayByBlocs<int>& groups, RVArray<int>& triangleGroups,
                                                    const RVMesh3DTopoCache& topo,
                                                    const RVBoolArray* blockedEdges = nullptr);

    // Groups listed edges that share an end vertex; with keepListPositions the groups hold positions
    // in the list instead of edges.
    static void groupConnectedEdges(RVArrayByBlocs<int>& groups, const RVArray<int>& edges,
                                    const RVMesh3DTopoCache& topo, bool keepListPositions);

    // Connection queries over a triangle index array and its topology: the triangle holding the three
    // indices (-1 when none), and the element that connects two elements (none when nothing does).
    static int findTriangleFromIndices(const RVArray<int>& triangles, const RVMesh3DTopoCache& topo, int a, int b,
                                       int c);
    static RVPrimitive getPrimitiveConnectingFaceFace(const RVArray<int>& triangles, int f, int g);
    static RVPrimitive getPrimitiveConnectingFaceVertex(const RVArray<int>& triangles, int f, int v);
    static RVPrimitive getPrimitiveConnectingFaceEdge(const RVMesh3DTopoCache& topo, int f, int e);
    static RVPrimitive getPrimitiveConnectingEdgeEdge(const RVMesh3DTopoCache& topo, int e, int g);
    static RVPrimitive getPrimitiveConnectingEdgeVertex(const RVArray<int>& triangles, const RVMesh3DTopoCache& topo,
                                                        int e, int v);
    static RVPrimitive getPrimitiveConnectingVertexVertex(const RVMesh3DTopoCache& topo, int v, int w);
};

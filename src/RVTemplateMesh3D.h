// A coarse polygon layout drawn on a triangle mesh: template vertices are mesh vertices, template
// edges chains of mesh edges, template faces regions of mesh triangles. The polygon part is the
// facet mesh base; this class keeps the maps between template and mesh elements both ways.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVFacetMesh3D.h"

class RVMesh3D;
class RVMesh3DTopoCache;

class RVTemplateMesh3D : public RVFacetMesh3D {
public:
    // Not owned.
    const RVMesh3D* m_mesh;
    RVArray<int> m_templateVertexMeshVertices;
    // Per template edge, its mesh edges in order along it.
    RVArrayByBlocs<int> m_templateEdgeMeshEdges;
    // Per template edge, its mesh vertices from one end to the other.
    RVArrayByBlocs<int> m_templateEdgeMeshVertices;
    RVArrayByBlocs<int> m_templateFaceTriangles;
    // Per mesh vertex, its template vertex or -1.
    RVArray<int> m_meshVertexTemplateVertex;
    // Per mesh triangle, its template face (or region) or -1.
    RVArray<int> m_triangleTemplateFace;
    // Per mesh vertex, the template edge passing through it (ends excluded) or -1.
    RVArray<int> m_meshVertexTemplateEdge;
    // Per mesh edge, the highest-numbered template edge running along it, or -1.
    RVArray<int> m_meshEdgeTemplateEdge;
    // Per mesh edge, every template edge running along it, ascending.
    RVArrayByBlocs<int> m_meshEdgeTemplateEdges;

    RVTemplateMesh3D();
    ~RVTemplateMesh3D();

    // Bloc v lists the edges with an end at v, ascending; a loop edge twice. Ends outside
    // [0, numVertices) are not listed.
    static void buildV2E(RVArrayByBlocs<int>& vertexEdges, const RVArray<int>& edgeVertices, int numVertices);
    // Bloc e lists the paths running through mesh edge e, ascending, once per passage. Mesh edges
    // outside the topology's edge range are not listed.
    static void buildEdgesToTemplateEdges(RVArrayByBlocs<int>& meshEdgePaths, const RVMesh3DTopoCache& topo,
                                          const RVArrayByBlocs<int>& pathMeshEdges);

    RVTemplateMesh3D* setMesh(const RVMesh3D* mesh);
    bool isValid() const { return true; }
    bool empty() const { return m_faces.getNumBlocs() == 0; }
    // Keeps m_meshEdgeTemplateEdges.
    void clear();
    // Exchanges everything but the mesh link and m_meshEdgeTemplateEdges.
    void swap(RVTemplateMesh3D& other);
    void insertTemplateVertexInTemplateEdge(int, int) {}

    // Chains of mesh edges and template vertices in; with take they are swapped in, the caller
    // getting the previous contents back. Refused (nothing changed) when a chain is broken or an
    // index lies outside the mesh.
    void buildFromTemplateEdges(RVArrayByBlocs<int>& templateEdges, RVArray<int>& templateVertices, bool take);
    int buildTemplateEdgesAsVertices();
    void buildVerticesToTemplateVertices();
    int buildVerticesToTemplateEdges();
    int buildEdgesToTemplateEdgesSimple();
    void buildEdgesToTemplateEdgesMulti();
    // Clears the whole template when a face cannot be matched to exactly one region.
    void buildTemplateFacesAsFaces();
    int buildFacesToTemplateFaces();

    // One UV per mesh vertex and template face: vertex v owns UVs uvStart[v] .. uvStart[v + 1] - 1.
    void buildUVIndicesOnMesh(RVArray<int>& uvStart, RVArray<int>& cornerUVs) const;
    void quadrangulateTemplateTriangles();
};

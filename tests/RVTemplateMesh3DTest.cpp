/*
 * Lays a coarse template of polygons over a triangle mesh and checks the maps between the two in
 * both directions. Template edges are given as chains of mesh edges. Building from them fills the
 * vertex and edge maps, then triangles are gathered into template faces, and UV numbering comes
 * last because it reads what the earlier steps stored. The meshes are small regular grids whose
 * numbers can be worked out by hand, and nested vectors stand in for the bloc arrays so that whole
 * maps compare at once.
 */
#include "RVTemplateMesh3D.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DTopoCache.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

typedef std::vector<std::vector<int>> Blocs;

// Empty inner lists stay as empty blocs. Bloc numbers are template or mesh numbers in these tests,
// so dropping one would shift all that follow.
RVArrayByBlocs<int> toBlocs(const Blocs& lists) {
    RVArray<RVArray<int>> arrays;
    for (const std::vector<int>& l : lists)
        arrays.push_back(RVArray<int>(l));
    RVArrayByBlocs<int> out;
    out.setFromArrays(arrays);
    return out;
}

// Mesh edges along each path of mesh vertices.
RVArrayByBlocs<int> chains(const RVMesh3D& mesh, const Blocs& paths) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    Blocs edges;
    for (const std::vector<int>& p : paths) {
        edges.push_back({});
        // A path of n vertices gives n - 1 edges. The test adds to k rather than subtracting from
        // the size, because the size is unsigned and an empty path would wrap around.
        for (size_t k = 0; k + 1 < p.size(); k++)
            edges.back().push_back(topo.findCommonEdgeFrom2Points(p[k], p[k + 1]));
    }
    return toBlocs(edges);
}

// The 4 by 2 grid (vertex i + 5 j at (i, j)) cut by the line x = 2 into two template quads: template
// vertices at mesh vertices 0, 2, 4, 14, 12, 10, faces (0, 1, 4, 5) and (1, 2, 3, 4), whose corner
// edges number the seven template edges in the order of the paths.
const Blocs s_twoQuadPaths = {{0, 1, 2}, {2, 7, 12}, {12, 11, 10}, {10, 5, 0}, {2, 3, 4}, {4, 9, 14}, {14, 13, 12}};

void buildTwoQuadTemplate(RVTemplateMesh3D& tmpl, const RVMesh3D& mesh) {
    // The position in this list is the template vertex number, so mesh vertex 14 is template
    // vertex 3. The faces and the vertex list below use the same order.
    const int corners[] = {0, 2, 4, 14, 12, 10};
    for (int v : corners)
        tmpl.m_vertices.push_back(mesh.m_vertices[v]);
    tmpl.m_faces = toBlocs({{0, 1, 4, 5}, {1, 2, 3, 4}});
    // The side from 1 to 4 belongs to both quads and is numbered once, which makes 7 edges and not
    // 8. Face 0 brings edges 0 to 3, then face 1 adds 4 to 6. The paths have to follow this
    // numbering.
    tmpl.buildTopoCache();
    RVArrayByBlocs<int> edges = chains(mesh, s_twoQuadPaths);
    // The build call below is told to take its arguments and swaps their contents away, so both
    // arrays are locals made just for it.
    RVArray<int> vertices = {0, 2, 4, 14, 12, 10};
    tmpl.setMesh(&mesh)->buildFromTemplateEdges(edges, vertices, true);
}

} // namespace

TEST(RVTemplateMesh3DTest, BuildV2EListsIncidentEdgesAscending) {
    struct Case {
        const char* name;
        // Ends come in pairs: edge e joins entries 2e and 2e + 1.
        std::vector<int> ends;
        int numVertices;
        Blocs expected;
    };
    // The vertex count fixes the number of blocs, so an unused vertex gets an empty one. An edge
    // from 3 to 3 is listed twice under 3. With two vertices, an edge from 1 to 5 appears under 1
    // alone, and one with both ends at -1 nowhere, yet it still uses up its number.
    const Case cases[] = {
        {"triangle", {0, 1, 1, 2, 2, 0}, 3, {{0, 2}, {0, 1}, {1, 2}}},
        {"unused fourth vertex", {0, 1, 1, 2, 2, 0}, 4, {{0, 2}, {0, 1}, {1, 2}, {}}},
        {"loop edge listed twice", {0, 1, 3, 3}, 4, {{0}, {0}, {}, {1, 1}}},
        {"ends outside the vertices are not listed", {0, 1, -1, -1, 1, 5}, 2, {{0}, {0, 2}}},
        {"no edges", {}, 2, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArrayByBlocs<int> out;
        RVTemplateMesh3D::buildV2E(out, RVArray<int>(c.ends), c.numVertices);
        EXPECT_EQ(c.expected, blocs(out));
    }
}

TEST(RVTemplateMesh3DTest, BuildEdgesToTemplateEdgesListsPathsPerMeshEdge) {
    // A triangle and a separate split quad: eight edges.
    RVMesh3DTopoCache topo;
    ASSERT_TRUE(topo.buildFromIndices({0, 1, 2, 3, 4, 5, 3, 5, 6}, 7));
    // Three triangles have nine sides, and the two halves of the quad share the one from 3 to 5.
    ASSERT_EQ(8, topo.getNumEdges());
    struct Case {
        const char* name;
        Blocs paths;
        Blocs expected;
    };
    // The result has one bloc per mesh edge holding path numbers. Paths {4, 5} and {5, 6} both use
    // edge 5, so its bloc is {0, 1}. An empty path still counts, which is why {2, 7, 2} is path 1,
    // and edge 2 lists it twice.
    const Case cases[] = {
        {"two paths sharing an edge", {{4, 5}, {5, 6}}, {{}, {}, {}, {}, {0}, {0, 1}, {1}, {}}},
        {"a path through an edge twice", {{}, {2, 7, 2}}, {{}, {}, {1, 1}, {}, {}, {}, {}, {1}}},
        {"edges outside the mesh are not listed", {{8, 0, -1}}, {{0}, {}, {}, {}, {}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArrayByBlocs<int> out;
        RVTemplateMesh3D::buildEdgesToTemplateEdges(out, topo, toBlocs(c.paths));
        EXPECT_EQ(c.expected, blocs(out));
    }
}

TEST(RVTemplateMesh3DTest, BuildFromTemplateEdgesChainsAndMaps) {
    RVMesh3D mesh;
    // Vertex i + 3 j sits at (i, j), so 1, 4 and 7 form the middle column.
    RVMeshFixtures::grid(mesh, 2, 2, false);
    // One template edge down the middle, given end first, the other end not a template vertex yet;
    // then a one-edge chain along the bottom whose ends are both new.
    RVArrayByBlocs<int> edges = chains(mesh, {{7, 4, 1}, {0, 1}});
    const RVArrayByBlocs<int> given = edges;
    RVArray<int> vertices = {7};
    RVTemplateMesh3D tmpl;
    // The last argument is false, so the build must work on copies. The checks right after it
    // compare both arrays with what was passed in.
    tmpl.setMesh(&mesh)->buildFromTemplateEdges(edges, vertices, false);
    EXPECT_EQ(blocs(given), blocs(edges));
    EXPECT_EQ(std::vector<int>{7}, vec(vertices));

    EXPECT_EQ(blocs(given), blocs(tmpl.m_templateEdgeMeshEdges));
    EXPECT_EQ((Blocs{{7, 4, 1}, {0, 1}}), blocs(tmpl.m_templateEdgeMeshVertices));
    // Given template vertices come first, then chain ends as they are met. The first chain adds
    // mesh vertex 1, and the second adds 0 and reuses the number of 1.
    EXPECT_EQ((std::vector<int>{7, 1, 0}), vec(tmpl.m_templateVertexMeshVertices));
    // This is the inverse of the list above: mesh vertex 7 maps to 0, 1 to 1 and 0 to 2, with -1
    // for the rest.
    EXPECT_EQ((std::vector<int>{2, 1, -1, -1, -1, -1, -1, 0, -1}), vec(tmpl.m_meshVertexTemplateVertex));
    // Chain order, not smaller first.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1}), vec(tmpl.m_topoCache.m_edges));
    // Template vertex 1 is where both chains end, so it lists both edges.
    EXPECT_EQ((Blocs{{0}, {0, 1}, {1}}), blocs(tmpl.m_topoCache.m_vertexEdges));
    const int e14 = mesh.getTopoCache(true).findCommonEdgeFrom2Points(1, 4);
    const int e01 = mesh.getTopoCache(true).findCommonEdgeFrom2Points(0, 1);
    ASSERT_EQ(mesh.getTopoCache(true).getNumEdges(), tmpl.m_meshEdgeTemplateEdges.getNumBlocs());
    EXPECT_EQ(std::vector<int>{0}, blocs(tmpl.m_meshEdgeTemplateEdges)[size_t(e14)]);
    EXPECT_EQ(std::vector<int>{1}, blocs(tmpl.m_meshEdgeTemplateEdges)[size_t(e01)]);
    // The middle line splits the grid: the left column is group 0.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}), vec(tmpl.m_triangleTemplateFace));

    // A one-edge chain takes the order of its template edge's ends.
    tmpl.m_topoCache.m_edges = {0, 1, 1, 2};
    // A single mesh edge has no neighbour to show its direction, so the template edge decides: 1
    // to 2 now means mesh vertices 1 to 0. The longer chain is fixed by vertex 4, which its two
    // edges share, and stays as it was.
    EXPECT_EQ(2, tmpl.buildTemplateEdgesAsVertices());
    EXPECT_EQ((Blocs{{7, 4, 1}, {1, 0}}), blocs(tmpl.m_templateEdgeMeshVertices));

    // Taking swaps the arguments in; a second build starts a fresh edge list.
    RVArrayByBlocs<int> other = chains(mesh, {{1, 4, 7}});
    RVArray<int> none;
    // After taking, the caller's arrays hold the template's previous edges and vertices, not their
    // own.
    tmpl.buildFromTemplateEdges(other, none, true);
    EXPECT_EQ(blocs(given), blocs(other));
    EXPECT_EQ((std::vector<int>{7, 1, 0}), vec(none));
    // Numbering starts again from zero. No template vertices were given, so the chain's first end,
    // mesh vertex 1, becomes 0 and 7 becomes 1.
    EXPECT_EQ((std::vector<int>{1, 7}), vec(tmpl.m_templateVertexMeshVertices));
    EXPECT_EQ((std::vector<int>{0, 1}), vec(tmpl.m_topoCache.m_edges));
    EXPECT_EQ((Blocs{{0}, {0}}), blocs(tmpl.m_topoCache.m_vertexEdges));
}

TEST(RVTemplateMesh3DTest, BuildFromTemplateEdgesRefusesBrokenInput) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2, false);
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    struct Case {
        const char* name;
        Blocs edges;
        std::vector<int> vertices;
    };
    // The edges 1-4 and 7-8 have no vertex in common, so they form no chain. The grid has vertices
    // 0 to 8, which makes 9 the first bad one, and the edge count is likewise the first bad edge
    // number.
    const Case cases[] = {
        {"chain with a gap", {{topo.findCommonEdgeFrom2Points(1, 4), topo.findCommonEdgeFrom2Points(7, 8)}}, {}},
        {"mesh edge beyond the mesh", {{topo.getNumEdges()}}, {}},
        {"negative mesh edge", {{-1}}, {}},
        {"template vertex beyond the mesh", {}, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVTemplateMesh3D tmpl;
        tmpl.setMesh(&mesh);
        RVArrayByBlocs<int> edges = toBlocs(c.edges);
        RVArray<int> vertices(c.vertices);
        // Taking is requested, yet refused input must stay with the caller. The template is left
        // empty and not half filled.
        tmpl.buildFromTemplateEdges(edges, vertices, true);
        EXPECT_EQ(c.edges, blocs(edges));
        EXPECT_EQ(c.vertices, vec(vertices));
        EXPECT_EQ(0, tmpl.m_templateEdgeMeshEdges.getNumBlocs());
        EXPECT_TRUE(tmpl.m_meshVertexTemplateVertex.empty());
        EXPECT_TRUE(tmpl.m_topoCache.m_edges.empty());
    }

    // Without a mesh nothing happens.
    RVTemplateMesh3D unlinked;
    // The input would be plain enough with a mesh, so the missing link alone stops the build, and
    // the arrays keep their contents.
    RVArrayByBlocs<int> edges = toBlocs({{0}});
    RVArray<int> vertices = {0};
    unlinked.buildFromTemplateEdges(edges, vertices, true);
    EXPECT_EQ(0, unlinked.m_templateEdgeMeshEdges.getNumBlocs());
    EXPECT_EQ(std::vector<int>{0}, vec(vertices));
}

TEST(RVTemplateMesh3DTest, TemplateFacesFromRegionsAndTheirMaps) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 2, false);
    RVTemplateMesh3D tmpl;
    buildTwoQuadTemplate(tmpl, mesh);
    EXPECT_FALSE(tmpl.empty());
    // The line x = 2 can't be crossed, so the 16 triangles fall into two regions of 8, one for
    // each quad.
    tmpl.buildTemplateFacesAsFaces();
    // Each region in the order a first-in first-out sweep from its lowest triangle reaches it.
    EXPECT_EQ((Blocs{{0, 3, 1, 2, 10, 8, 11, 9}, {4, 7, 5, 6, 14, 12, 15, 13}}), blocs(tmpl.m_templateFaceTriangles));

    EXPECT_EQ(2, tmpl.buildFacesToTemplateFaces());
    // Each cell has two triangles, numbered row by row. Cells 0, 1, 4 and 5 lie left of the line,
    // which gives triangles 0 to 3 and 8 to 11 to face 0.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}), vec(tmpl.m_triangleTemplateFace));

    // Only vertices strictly inside a chain get a template edge, such as 7 on edge 1. Chain ends
    // are template vertices and stay at -1, as do 6 and 8, which lie inside the faces.
    EXPECT_EQ(7, tmpl.buildVerticesToTemplateEdges());
    EXPECT_EQ((std::vector<int>{-1, 0, -1, 4, -1, 3, -1, 1, -1, 5, -1, 2, -1, 6, -1}),
              vec(tmpl.m_meshVertexTemplateEdge));

    // Building from the edges already filled this map, so it is emptied to make sure the next call
    // fills it again.
    tmpl.m_meshVertexTemplateVertex.clear();
    tmpl.buildVerticesToTemplateVertices();
    EXPECT_EQ((std::vector<int>{0, -1, 1, -1, 2, -1, -1, -1, -1, -1, 5, -1, 4, -1, 3}),
              vec(tmpl.m_meshVertexTemplateVertex));

    EXPECT_EQ(7, tmpl.buildEdgesToTemplateEdgesSimple());
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    for (int e = 0; e < topo.getNumEdges(); e++) {
        SCOPED_TRACE(e);
        // The simple map has room for one number per mesh edge, so it keeps the last one listed in
        // the full map, or -1 where no template edge passes.
        const int expected =
            tmpl.m_meshEdgeTemplateEdges.getNumIndices(e) ? tmpl.m_meshEdgeTemplateEdges.getLastDataInBloc(e) : -1;
        EXPECT_EQ(expected, tmpl.m_meshEdgeTemplateEdge[e]);
    }
    EXPECT_EQ(3, tmpl.m_meshEdgeTemplateEdge[topo.findCommonEdgeFrom2Points(5, 10)]);

    // Vertex chains again from the edges; one-edge chains would take the template vertices' order.
    RVArrayByBlocs<int> before = tmpl.m_templateEdgeMeshVertices;
    EXPECT_EQ(7, tmpl.buildTemplateEdgesAsVertices());
    EXPECT_EQ(blocs(before), blocs(tmpl.m_templateEdgeMeshVertices));

    tmpl.quadrangulateTemplateTriangles();
    EXPECT_EQ(blocs(before), blocs(tmpl.m_templateEdgeMeshVertices));
}

TEST(RVTemplateMesh3DTest, AmbiguousTemplateFaceClearsTheTemplate) {
    // A loop around the centre cell of a 3 by 3 grid borders the inside and the outside along every edge.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 3, false);
    RVTemplateMesh3D tmpl;
    // The centre cell has corners 5, 6, 10 and 9, but the template face is a triangle. Mesh vertex
    // 9 is therefore just an inner point of the third chain.
    for (int v : {5, 6, 10})
        tmpl.m_vertices.push_back(mesh.m_vertices[v]);
    tmpl.m_faces = toBlocs({{0, 1, 2}});
    tmpl.buildTopoCache();
    RVArrayByBlocs<int> edges = chains(mesh, {{5, 6}, {6, 10}, {10, 9, 5}});
    RVArray<int> vertices = {5, 6, 10};
    tmpl.setMesh(&mesh)->buildFromTemplateEdges(edges, vertices, false);
    ASSERT_EQ(3, tmpl.m_templateEdgeMeshVertices.getNumBlocs());
    // Measuring the sides of a template triangle changes nothing.
    tmpl.quadrangulateTemplateTriangles();
    EXPECT_EQ((Blocs{{5, 6}, {6, 10}, {10, 9, 5}}), blocs(tmpl.m_templateEdgeMeshVertices));
    EXPECT_EQ(1, tmpl.getNumFaces());
    // The 2 triangles inside the loop and the 16 around it both touch all three template edges, so
    // the face can't be matched to one region. The whole template is dropped, including its link
    // to the mesh.
    tmpl.buildTemplateFacesAsFaces();
    EXPECT_TRUE(tmpl.empty());
    EXPECT_EQ(nullptr, tmpl.m_mesh);
    EXPECT_EQ(0, tmpl.m_templateFaceTriangles.getNumBlocs());
    EXPECT_EQ(0, tmpl.m_templateEdgeMeshEdges.getNumBlocs());
    EXPECT_TRUE(tmpl.m_templateVertexMeshVertices.empty());
    // Kept through clear.
    EXPECT_EQ(mesh.getTopoCache(true).getNumEdges(), tmpl.m_meshEdgeTemplateEdges.getNumBlocs());
}

TEST(RVTemplateMesh3DTest, UVIndicesOnePerVertexAndTemplateFace) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 2, false);
    RVTemplateMesh3D tmpl;
    buildTwoQuadTemplate(tmpl, mesh);
    tmpl.buildTemplateFacesAsFaces();
    tmpl.buildVerticesToTemplateEdges();
    // The line x = 2 (vertices 2, 7, 12) gets two UVs per vertex, everything else one; vertex 6 lies
    // inside the left face and 8 inside the right one.
    const std::vector<int> expectedStart = {0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18};

    // The polygon part's adjacency as built, and none at all: the ranges come out the same.
    for (bool withAdjacency : {true, false}) {
        SCOPED_TRACE(withAdjacency ? "adjacency" : "no adjacency");
        // The adjacency is not rebuilt after this, so the pass that needs it has to run first.
        if (!withAdjacency) {
            tmpl.m_topoCache.m_vertexFaces.clear();
            tmpl.m_topoCache.m_edgeFaces.clear();
        }
        RVArray<int> uvStart, cornerUVs;
        // Vertex v owns the UVs from uvStart[v] up to uvStart[v + 1]. The array therefore has one
        // entry more than the 15 vertices, and its last entry is the total, 15 + 3 = 18.
        tmpl.buildUVIndicesOnMesh(uvStart, cornerUVs);
        EXPECT_EQ(expectedStart, vec(uvStart));
        ASSERT_EQ(3 * mesh.getNumTriangles(), cornerUVs.size());
        for (int c = 0; c < cornerUVs.size(); c++) {
            SCOPED_TRACE(c);
            // Corners are stored three to a triangle, so c / 3 is the triangle that corner c
            // belongs to.
            const int v = mesh.m_triangles[c];
            const bool left = tmpl.m_triangleTemplateFace[c / 3] == 0;
            const bool onLine = v == 2 || v == 7 || v == 12;
            // On the line the left face takes a vertex's first UV and the right face its second.
            // Vertex 7 owns 8 and 9, so its corners on the left get 8 and those on the right get
            // 9.
            EXPECT_EQ(expectedStart[size_t(v)] + (onLine && !left ? 1 : 0), cornerUVs[c]);
        }
    }
}

TEST(RVTemplateMesh3DTest, UVIndicesStayInsideEachVertexRange) {
    // Stale adjacency that counts one face where a vertex meets two: the range grows rather than
    // running into the next vertex's UVs.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 2, false);
    RVTemplateMesh3D tmpl;
    buildTwoQuadTemplate(tmpl, mesh);
    tmpl.buildTemplateFacesAsFaces();
    tmpl.buildVerticesToTemplateEdges();
    // Edge 1 runs along the line and should list both faces, but here it names face 0 alone.
    // Vertex 7 still needs two UVs, and the expected ranges match those from correct adjacency.
    tmpl.m_topoCache.m_edgeFaces = toBlocs({{0}, {0}, {0}, {0}, {1}, {1}, {1}});
    // Triangle 99 does not exist in a mesh of 16 and must be passed over. The last offset grows
    // along with the data so that the new entry belongs to the last face.
    tmpl.m_templateFaceTriangles.m_data.push_back(99);
    tmpl.m_templateFaceTriangles.m_offsets.back()++;
    RVArray<int> uvStart, cornerUVs;
    tmpl.buildUVIndicesOnMesh(uvStart, cornerUVs);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18}), vec(uvStart));
    for (int c = 0; c < cornerUVs.size(); c++) {
        const int v = mesh.m_triangles[c];
        EXPECT_LE(uvStart[v], cornerUVs[c]);
        // Ranges are half open: reaching the next vertex's start would mean using that vertex's
        // UV.
        EXPECT_LT(cornerUVs[c], uvStart[v + 1]);
    }
}

TEST(RVTemplateMesh3DTest, ClearSwapAndDefaults) {
    RVTemplateMesh3D a;
    EXPECT_EQ(nullptr, a.m_mesh);
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(0, a.m_templateEdgeMeshEdges.getNumBlocs());

    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 4, 2, false);
    buildTwoQuadTemplate(a, mesh);
    a.buildTemplateFacesAsFaces();
    const Blocs faces = blocs(a.m_templateFaceTriangles);
    const int meshEdges = a.m_meshEdgeTemplateEdges.getNumBlocs();

    RVTemplateMesh3D b;
    // Vertices, faces and the triangle lists change places, but the mesh link and the map per mesh
    // edge stay with their object. That is why b has to be given its mesh again below.
    b.swap(a);
    EXPECT_EQ(&mesh, a.m_mesh);
    EXPECT_EQ(nullptr, b.m_mesh);
    EXPECT_EQ(faces, blocs(b.m_templateFaceTriangles));
    EXPECT_EQ(2, b.getNumFaces());
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(meshEdges, a.m_meshEdgeTemplateEdges.getNumBlocs());
    EXPECT_EQ(0, b.m_meshEdgeTemplateEdges.getNumBlocs());

    b.setMesh(&mesh);
    b.insertTemplateVertexInTemplateEdge(0, 0);
    b.clear();
    EXPECT_EQ(nullptr, b.m_mesh);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(0, b.getNumVertices());
    EXPECT_EQ(0, b.m_templateFaceTriangles.getNumBlocs());
    EXPECT_TRUE(b.m_triangleTemplateFace.empty());
    EXPECT_TRUE(b.m_meshVertexTemplateEdge.empty());
    EXPECT_FALSE(b.m_topoCache.isValid());
}

TEST(RVTemplateMesh3DTest, OperationsWithoutAMeshChangeNothing) {
    RVTemplateMesh3D tmpl;
    // One chain is planted by hand, so a call that clears or rebuilds without a mesh would be
    // noticed.
    tmpl.m_templateEdgeMeshEdges = toBlocs({{0, 1}});
    tmpl.buildTemplateFacesAsFaces();
    tmpl.buildVerticesToTemplateVertices();
    tmpl.buildEdgesToTemplateEdgesMulti();
    tmpl.quadrangulateTemplateTriangles();
    EXPECT_EQ(0, tmpl.buildFacesToTemplateFaces());
    EXPECT_EQ(0, tmpl.buildEdgesToTemplateEdgesSimple());
    // The outputs start with a stale value, because the call must empty them even when it has
    // nothing to number.
    RVArray<int> uvStart = {5}, cornerUVs = {5};
    tmpl.buildUVIndicesOnMesh(uvStart, cornerUVs);
    EXPECT_TRUE(uvStart.empty());
    EXPECT_TRUE(cornerUVs.empty());
    EXPECT_EQ((Blocs{{0, 1}}), blocs(tmpl.m_templateEdgeMeshEdges));
    EXPECT_TRUE(tmpl.m_meshVertexTemplateVertex.empty());
    EXPECT_EQ(0, tmpl.m_meshEdgeTemplateEdges.getNumBlocs());
}

TEST(RVTemplateMesh3DTest, EmptyChainKeepsItsTemplateEdgeNumber) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 2, false);
    // The empty chain comes first, so the real one would turn into edge 0 if blank entries were
    // skipped.
    RVArrayByBlocs<int> edges = chains(mesh, {{}, {7, 4, 1}});
    RVArray<int> vertices;
    RVTemplateMesh3D tmpl;
    tmpl.setMesh(&mesh)->buildFromTemplateEdges(edges, vertices, false);
    EXPECT_EQ((Blocs{{}, {7, 4, 1}}), blocs(tmpl.m_templateEdgeMeshVertices));
    EXPECT_EQ((std::vector<int>{7, 1}), vec(tmpl.m_templateVertexMeshVertices));
    // Both ends of template edge 0 are -1. Neither vertex lists it, and the real chain remains
    // edge 1.
    EXPECT_EQ((std::vector<int>{-1, -1, 0, 1}), vec(tmpl.m_topoCache.m_edges));
    EXPECT_EQ((Blocs{{1}, {1}}), blocs(tmpl.m_topoCache.m_vertexEdges));
    // The count covers all template edges, including the empty one.
    EXPECT_EQ(2, tmpl.buildTemplateEdgesAsVertices());
    EXPECT_EQ((Blocs{{}, {7, 4, 1}}), blocs(tmpl.m_templateEdgeMeshVertices));
}

/*
 * Checks a polygon mesh whose faces are stored as one flat index list with offsets, and the
 * topology cache derived from it. Small meshes are built by setFaces or quadGrid, and the results
 * are compared with hand-written tables of edges, neighbours, lookups and groups. Reading through
 * getEdges and similar accessors builds the cache on demand, while getTopoCache(false) returns it
 * as it stands, so the tests use the latter to see whether it was built, copied or cleared. Face
 * grouping is also checked against a slow reference, groupsByRelabelling, on a larger grid.
 */
#include "RVFacetMesh3D.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

typedef std::vector<std::vector<int>> Blocs;

// Each vertex gets its own index as x, so a test can tell after a conversion or renumbering which
// original vertex a position came from. Indices in faces are stored unchecked, which lets tests
// build broken meshes on purpose.
void setFaces(RVFacetMesh3D& mesh, int numVertices, const Blocs& faces) {
    mesh.clear();
    for (int v = 0; v < numVertices; v++)
        mesh.m_vertices.push_back(RVVector3f(float(v), float(v % 3), 0.f));
    RVArray<RVArray<int>> lists;
    for (const std::vector<int>& f : faces)
        lists.push_back(RVArray<int>(f));
    mesh.m_faces.setFromArrays(lists);
}

// nx by ny quads, vertex i + (nx + 1) j.
void quadGrid(RVFacetMesh3D& mesh, int nx, int ny) {
    Blocs faces;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            // The four corners run around the quad. With nx = 4, the first quad is 0, 1, 6, 5, and
            // its right neighbour 1, 2, 7, 6 shares the edge 1-6.
            const int a = i + (nx + 1) * j;
            faces.push_back({a, a + 1, a + nx + 2, a + nx + 1});
        }
    setFaces(mesh, (nx + 1) * (ny + 1), faces);
}

// Relabelling passes repeated until one changes nothing, as the grouping is defined.
Blocs groupsByRelabelling(const RVFacetMesh3D& mesh, const RVBoolArray& selected, const RVBoolArray* blocked) {
    const int nf = mesh.getNumFaces();
    // A selected face starts with its position in chosen as its label, and an unselected one keeps
    // -1. Labels only go down from there, so a group ends up with the label of its lowest face.
    std::vector<int> chosen, label(size_t(nf), -1);
    for (int f = 0; f < nf; f++)
        if (selected.get(f)) {
            label[size_t(f)] = int(chosen.size());
            chosen.push_back(f);
        }
    const RVFacetMesh3DTopoCache& topo = *mesh.getTopoCache(false);
    // Labels are lowered in place and are bounded below by 0, so a pass without changes must come
    // and the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (int f : chosen)
            for (int c = mesh.m_faces.m_offsets[f]; c < mesh.m_faces.m_offsets[f + 1]; c++) {
                const int e = topo.m_cornerEdges[c];
                // A blocked edge is skipped for the faces on both sides of it, but the two may
                // still be joined by another path.
                if (blocked && blocked->get(e))
                    continue;
                for (int k = topo.m_edgeFaces.m_offsets[e]; k < topo.m_edgeFaces.m_offsets[e + 1]; k++) {
                    const int g = topo.m_edgeFaces.m_data[k];
                    // The selection test has to come with the comparison: an unselected neighbour
                    // carries -1, which is below any real label and would spread through the
                    // group.
                    if (selected.get(g) && label[size_t(g)] < label[size_t(f)]) {
                        label[size_t(f)] = label[size_t(g)];
                        changed = true;
                    }
                }
            }
    }
    Blocs out;
    // Groups come out in the order of their lowest face, with faces ascending inside each. The
    // tests compare nested lists exactly, so this order is part of what is checked.
    for (size_t i = 0; i < chosen.size(); i++) {
        const int l = label[size_t(chosen[i])];
        if (l == -1)
            continue;
        out.push_back({});
        for (size_t j = i; j < chosen.size(); j++)
            if (label[size_t(chosen[j])] == l) {
                out.back().push_back(chosen[j]);
                // Setting the label back to -1 marks the face as already written, so the outer
                // loop passes over it later.
                label[size_t(chosen[j])] = -1;
            }
    }
    return out;
}

} // namespace

TEST(RVFacetMesh3DTest, TopologyNumbersEdgesByFirstAppearance) {
    struct Case {
        const char* name;
        int numVertices;
        Blocs faces;
        // Two entries per edge, the smaller vertex first, and one edge number per face corner, for
        // the side from that corner to the next one.
        std::vector<int> edges, cornerEdges;
        Blocs edgeFaces, vertexFaces, vertexEdges;
    };
    // In the two-quad case, the second face walks 1-4, 4-5, 5-2 and 2-1. The first three sides are
    // new and become edges 4, 5 and 6, while 2-1 finds edge 1 of the first quad, so its corners
    // read 4, 5, 6, 1. In the last case, side 1-3 creates edge 3, then 3-3 takes the first edge
    // already listed at vertex 3, so edge 3 names face 1 three times.
    const Case cases[] = {
        {"one quad",
         4,
         {{0, 1, 2, 3}},
         {0, 1, 1, 2, 2, 3, 0, 3},
         {0, 1, 2, 3},
         {{0}, {0}, {0}, {0}},
         {{0}, {0}, {0}, {0}},
         {{0, 3}, {0, 1}, {1, 2}, {2, 3}}},
        {"two quads on an edge",
         6,
         {{0, 1, 2, 3}, {1, 4, 5, 2}},
         {0, 1, 1, 2, 2, 3, 0, 3, 1, 4, 4, 5, 2, 5},
         {0, 1, 2, 3, 4, 5, 6, 1},
         {{0}, {0, 1}, {0}, {0}, {1}, {1}, {1}},
         {{0}, {0, 1}, {0, 1}, {0}, {1}, {1}},
         {{0, 3}, {0, 1, 4}, {1, 2, 6}, {2, 3}, {4, 5}, {5, 6}}},
        {"quad and triangle sharing two vertices twice",
         5,
         {{0, 1, 2, 3}, {4, 2, 1}},
         {0, 1, 1, 2, 2, 3, 0, 3, 2, 4, 1, 4},
         {0, 1, 2, 3, 4, 1, 5},
         {{0}, {0, 1}, {0}, {0}, {1}, {1}},
         {{0}, {0, 1}, {0, 1}, {0}, {1}},
         {{0, 3}, {0, 1, 5}, {1, 2, 4}, {2, 3}, {4, 5}}},
        {"repeated vertex on a fresh vertex becomes a loop edge",
         3,
         {{0, 0, 1, 2}},
         {0, 0, 0, 1, 1, 2, 0, 2},
         {0, 1, 2, 3},
         {{0}, {0}, {0}, {0}},
         {{0, 0}, {0}, {0}},
         {{0, 0, 1, 3}, {1, 2}, {2, 3}}},
        {"repeated vertex takes the first edge listed there",
         4,
         {{0, 1, 2}, {1, 3, 3}},
         {0, 1, 1, 2, 0, 2, 1, 3},
         {0, 1, 2, 3, 3, 3},
         {{0}, {0}, {0}, {1, 1, 1}},
         {{0}, {0, 1}, {0}, {1, 1}},
         {{0, 2}, {0, 1, 3}, {1, 2}, {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVFacetMesh3D mesh;
        setFaces(mesh, c.numVertices, c.faces);
        // This must come before the accessors below, since getEdges builds the topology as a side
        // effect.
        EXPECT_FALSE(mesh.getTopoCache(false)->isValid());
        EXPECT_EQ(c.edges, vec(mesh.getEdges()));
        EXPECT_EQ(c.cornerEdges, vec(mesh.getFacesAsEdges()));
        EXPECT_EQ(c.edgeFaces, blocs(mesh.getFacesAdjacentToEdges()));
        EXPECT_EQ(c.vertexFaces, blocs(mesh.getFacesAdjacentToVertices()));
        EXPECT_EQ(c.vertexEdges, blocs(mesh.getTopoCache(false)->m_vertexEdges));
    }
}

TEST(RVFacetMesh3DTest, TopologyRefusesFaceEntriesOutsideTheVertices) {
    RVFacetMesh3D mesh;
    // With three vertices the highest legal index is 2, so the entry 3 is just out of range. The
    // build fails, and later reads give an empty edge list and -1 rather than partial data.
    setFaces(mesh, 3, {{0, 1, 3}});
    EXPECT_FALSE(mesh.buildTopoCache());
    EXPECT_TRUE(mesh.getEdges().empty());
    EXPECT_EQ(-1, mesh.findCommonEdgeFrom2Faces(0, 0));
}

TEST(RVFacetMesh3DTest, EdgeAndFaceLookups) {
    RVFacetMesh3D mesh;
    // Faces 0 and 1 share the side 1-2, which is edge 1, and faces 1 and 2 share 4-5, which is
    // edge 5. The face offsets are 0, 4, 8 and 11.
    setFaces(mesh, 7, {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 5}});
    // Read without building: nothing to find yet.
    EXPECT_EQ(-1, mesh.findCommonEdgeFrom2Faces(0, 1));
    mesh.buildTopoCache();
    const RVFacetMesh3DTopoCache& topo = *mesh.getTopoCache(false);

    struct FaceCase {
        int f, g, edge;
    };
    // The order of the two faces does not matter. Faces 0 and 2 share no edge and give -1, and
    // face 0 paired with itself gives edge 0, its first.
    const FaceCase faceCases[] = {{0, 1, 1}, {1, 0, 1}, {1, 2, 5}, {2, 1, 5}, {0, 2, -1}, {0, 0, 0}};
    for (const FaceCase& c : faceCases) {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.g);
        EXPECT_EQ(c.edge, mesh.findCommonEdgeFrom2Faces(c.f, c.g));
    }

    struct CornerCase {
        int corner, face, position;
    };
    // Corner 6 lies in face 1, which starts at 4, so its position is 6 - 4 = 2. Corner 11 equals
    // the number of corners and is already out of range.
    const CornerCase cornerCases[] = {{0, 0, 0},  {3, 0, 3},    {4, 1, 0},   {6, 1, 2},
                                      {10, 2, 2}, {11, -1, -1}, {-1, -1, -1}};
    for (const CornerCase& c : cornerCases) {
        SCOPED_TRACE(c.corner);
        int face = 7, position = 7;
        mesh.findFaceFromIndex(face, position, c.corner);
        EXPECT_EQ(c.face, face);
        EXPECT_EQ(c.position, position);
    }

    // The points may be given in either order. Vertices 0 and 2 are opposite corners of the quad,
    // so no edge joins them.
    EXPECT_EQ(1, topo.findCommonEdgeFrom2Points(2, 1));
    EXPECT_EQ(-1, topo.findCommonEdgeFrom2Points(0, 2));
    EXPECT_EQ(0, topo.getOtherVertex(0, 1));
    EXPECT_EQ(-1, topo.getOtherVertex(0, 2));
}

TEST(RVFacetMesh3DTest, CheckIsValid) {
    struct Case {
        const char* name;
        int numVertices;
        Blocs faces;
        bool valid;
    };
    const Case cases[] = {
        {"empty mesh", 0, {}, true},
        {"quad and triangle", 5, {{0, 1, 2, 3}, {4, 2, 1}}, true},
        {"face of two vertices", 3, {{0, 1, 2}, {1, 2}}, false},
        {"entry equal to the vertex count", 3, {{0, 1, 3}}, false},
        {"negative entry", 3, {{0, -1, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVFacetMesh3D mesh;
        setFaces(mesh, c.numVertices, c.faces);
        EXPECT_EQ(c.valid, mesh.checkIsValid());
    }
    RVFacetMesh3D mesh;
    setFaces(mesh, 4, {{0, 1, 2, 3}});
    // The only face now claims five entries while the data holds four, so the check has to compare
    // the offsets with the data size.
    mesh.m_faces.m_offsets[1] = 5;
    EXPECT_FALSE(mesh.checkIsValid());
    mesh.m_faces.m_offsets.clear();
    EXPECT_FALSE(mesh.checkIsValid());
}

TEST(RVFacetMesh3DTest, ConvertToTrianglesFansFromTheFirstVertex) {
    RVFacetMesh3D mesh;
    setFaces(mesh, 7, {{0, 1, 2, 3, 4}, {4, 5, 6}});
    RVMesh3D out;
    // Leftover content shows that the conversion replaces the output instead of adding to it.
    out.m_triangles = {9, 9, 9};
    // The five-sided face gives three triangles and the triangle one, four in total, yet the
    // result is 2, which matches the number of faces converted.
    EXPECT_EQ(2, mesh.convertToTriangles(out));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 5, 6}), vec(out.m_triangles));
    EXPECT_EQ(out.m_triangles.size(), int(out.m_triangles.capacity()));
    ASSERT_EQ(7, out.getNumVertices());
    EXPECT_EQ(mesh.m_vertices[5].x, out.m_vertices[5].x);
    EXPECT_EQ(mesh.m_vertices[5].y, out.m_vertices[5].y);

    // A face with two vertices cannot be fanned. The call returns -1 and leaves no triangles from
    // the earlier conversion in out.
    setFaces(mesh, 3, {{0, 1, 2}, {1, 2}});
    EXPECT_EQ(-1, mesh.convertToTriangles(out));
    EXPECT_EQ(0, out.getNumTriangles());
}

TEST(RVFacetMesh3DTest, RemoveUnusedVerticesRenumbersInOrder) {
    RVFacetMesh3D mesh;
    setFaces(mesh, 4, {{0, 1, 2, 3}});
    mesh.removeUnusedVertices();
    EXPECT_EQ(4, mesh.getNumVertices());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), vec(mesh.m_faces.m_data));

    // Vertices 1 and 3 are unused, so 0, 2, 4 and 5 become 0, 1, 2 and 3. The second face 5, 4, 2
    // therefore reads 3, 2, 1.
    setFaces(mesh, 6, {{0, 2, 5}, {5, 4, 2}});
    // The coordinates are read first because the call moves the vertices to lower slots.
    const float x5 = mesh.m_vertices[5].x, x4 = mesh.m_vertices[4].x;
    mesh.removeUnusedVertices();
    ASSERT_EQ(4, mesh.getNumVertices());
    EXPECT_EQ((std::vector<int>{0, 1, 3, 3, 2, 1}), vec(mesh.m_faces.m_data));
    EXPECT_EQ(x4, mesh.m_vertices[2].x);
    EXPECT_EQ(x5, mesh.m_vertices[3].x);

    // Out-of-range entries leave the mesh as it was.
    setFaces(mesh, 3, {{0, 1, 7}});
    mesh.removeUnusedVertices();
    EXPECT_EQ(3, mesh.getNumVertices());
    EXPECT_EQ((std::vector<int>{0, 1, 7}), vec(mesh.m_faces.m_data));
}

TEST(RVFacetMesh3DTest, PrimitiveConnectingOnlyJoinsAFaceWithItself) {
    RVFacetMesh3D mesh;
    setFaces(mesh, 4, {{0, 1, 2, 3}});
    struct Case {
        RVPrimitive a, b, expected;
    };
    // Type 3 is a face, and type 0 with index -1 means nothing connects the two. Two equal
    // primitives of type 1 still give nothing.
    const Case cases[] = {
        {{3, 0}, {3, 0}, {3, 0}},  {{3, 0}, {3, 1}, {0, -1}}, {{1, 2}, {1, 2}, {0, -1}},
        {{1, 0}, {1, 1}, {0, -1}}, {{2, 0}, {3, 0}, {0, -1}}, {{3, 0}, {1, 0}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.type << ":" << c.a.index << " " << c.b.type << ":" << c.b.index);
        const RVPrimitive p = mesh.getPrimitiveConnecting(c.a, c.b);
        EXPECT_EQ(c.expected.type, p.type);
        EXPECT_EQ(c.expected.index, p.index);
    }
    const RVPrimitive pairs[] = {
        mesh.getPrimitiveConnectingVertexVertex(1, 1), mesh.getPrimitiveConnectingFaceEdge(0, 0),
        mesh.getPrimitiveConnectingFaceVertex(0, 0),   mesh.getPrimitiveConnectingEdgeEdge(1, 1),
        mesh.getPrimitiveConnectingEdgeVertex(0, 0),   mesh.getPrimitiveConnectingFaceFace(0, 1),
    };
    for (const RVPrimitive& p : pairs) {
        EXPECT_EQ(0, p.type);
        EXPECT_EQ(-1, p.index);
    }
    const RVPrimitive same = mesh.getPrimitiveConnectingFaceFace(2, 2);
    EXPECT_EQ(3, same.type);
    EXPECT_EQ(2, same.index);
}

TEST(RVFacetMesh3DTest, GroupConnectedFaces) {
    // A strip of four quads 0-1-2-3; edge 4 is the one between quads 0 and 1.
    RVFacetMesh3D mesh;
    quadGrid(mesh, 4, 1);
    mesh.buildTopoCache();
    const int numEdges = mesh.getTopoCache(false)->getNumEdges();
    RVBoolArray allBlocked(numEdges, true), between01(numEdges, false);
    between01.set(mesh.findCommonEdgeFrom2Faces(0, 1));
    // The partial selection has two entries for four faces, and the faces past its end count as
    // not selected.
    RVBoolArray all(4, true), none(4, false), three(4, false), partial(2, true);
    three.set(0);
    three.set(1);
    three.set(3);
    struct Case {
        const char* name;
        const RVBoolArray* selected;
        const RVBoolArray* blocked;
        Blocs groups;
    };
    const Case cases[] = {
        {"all, nothing blocked", &all, nullptr, {{0, 1, 2, 3}}},
        {"all, every edge blocked", &all, &allBlocked, {{0}, {1}, {2}, {3}}},
        {"all, one edge blocked", &all, &between01, {{0}, {1, 2, 3}}},
        {"a gap in the selection", &three, nullptr, {{0, 1}, {3}}},
        {"selection shorter than the faces", &partial, nullptr, {{0, 1}}},
        {"nothing selected", &none, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArrayByBlocs<int> groups;
        // One old group, holding 9, is put in first, so each case also shows that the previous
        // output is replaced.
        groups.m_data.push_back(9);
        groups.m_offsets.push_back(1);
        mesh.groupConnectedFaces(groups, *c.selected, c.blocked);
        EXPECT_EQ(c.groups, blocs(groups));
    }

    // The selection has six entries and sets number 5, but the mesh has four faces. The call then
    // leaves the output alone, so the old group with 9 is still there.
    RVBoolArray beyond(6, false);
    beyond.set(1);
    beyond.set(5);
    RVArrayByBlocs<int> groups;
    groups.m_data.push_back(9);
    groups.m_offsets.push_back(1);
    mesh.groupConnectedFaces(groups, beyond, nullptr);
    EXPECT_EQ((Blocs{{9}}), blocs(groups));
}

TEST(RVFacetMesh3DTest, GroupConnectedFacesAgreesWithRelabellingPasses) {
    // A selection and blocked edges that make winding components, where relabelling needs many passes.
    RVFacetMesh3D mesh;
    quadGrid(mesh, 7, 6);
    mesh.buildTopoCache();
    const int nf = mesh.getNumFaces(), ne = mesh.getTopoCache(false)->getNumEdges();
    RVBoolArray selected(nf, false), blocked(ne, false);
    // Fixed arithmetic gives the same scattered pattern on each run. Faces 0 and 5 are left out,
    // for example, since 5 * 7 + 5 / 5 = 36 is a multiple of 9.
    for (int f = 0; f < nf; f++)
        if ((f * 7 + f / 5) % 9 != 0)
            selected.set(f);
    // Three edges in every ten are blocked, those whose number ends in 0, 4 or 7.
    for (int e = 0; e < ne; e++)
        if ((e * 13) % 10 < 3)
            blocked.set(e);
    const RVBoolArray* blockings[] = {nullptr, &blocked};
    for (const RVBoolArray* b : blockings) {
        SCOPED_TRACE(b ? "blocked" : "open");
        RVArrayByBlocs<int> groups;
        mesh.groupConnectedFaces(groups, selected, b);
        const Blocs expected = groupsByRelabelling(mesh, selected, b);
        EXPECT_EQ(expected, blocs(groups));
        if (b) {
            // More than one group must come out here, or the comparison would say little about the
            // blocked edges.
            EXPECT_LT(1, int(expected.size()));
        }
    }
}

TEST(RVFacetMesh3DTest, CopySwapAndClear) {
    RVFacetMesh3D a, b;
    setFaces(a, 5, {{0, 1, 2, 3}, {4, 2, 1}});
    a.buildAllCaches();
    b.copy(a);
    EXPECT_TRUE(b.getTopoCache(false)->isValid());
    // The copy is read through getTopoCache(false), because getEdges on b could build a missing
    // cache and hide that it was not copied.
    EXPECT_EQ(vec(a.getEdges()), vec(b.getTopoCache(false)->m_edges));
    EXPECT_EQ(blocs(a.m_faces), blocs(b.m_faces));
    EXPECT_EQ(7, b.getNumIndices());

    RVFacetMesh3D c;
    c.swap(b);
    // After swapping with an empty mesh, b holds neither faces nor a valid cache, so the cache has
    // to travel with the geometry.
    EXPECT_EQ(0, b.getNumIndices());
    EXPECT_FALSE(b.getTopoCache(false)->isValid());
    EXPECT_EQ(blocs(a.getFacesAdjacentToVertices()), blocs(c.getTopoCache(false)->m_vertexFaces));

    c.clearAllCaches();
    EXPECT_FALSE(c.getTopoCache(false)->isValid());
    EXPECT_EQ(0, c.getTopoCache(false)->m_edgeFaces.getNumBlocs());
    EXPECT_EQ(2, c.getNumFaces());
    c.clear();
    EXPECT_EQ(0, c.getNumVertices());
    // An empty face list still keeps its leading offset 0, which the offset pairs of later faces
    // rely on.
    EXPECT_EQ(std::vector<int>{0}, vec(c.m_faces.m_offsets));
    EXPECT_TRUE(c.m_faces.m_data.empty());
}

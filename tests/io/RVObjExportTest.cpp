/*
 * Exports small meshes as OBJ text and compares the whole file, which fixes vertex order, number
 * format and the 1-based indices. The first test changes one mesh step by step and exports it
 * after each change, so its steps depend on their order. The others cover polygon data that no
 * longer fits the triangles, a folder that does not exist, and facets with differing corner
 * counts.
 */
#include "io/RVObjExport.h"

#include "RVFacetMesh3D.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "fixtures/RVMeshFixtures.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

namespace {

const char* const s_squareVertices = "v 0.000000000 0.000000000 0.000000000\n"
                                     "v 1.000000000 0.000000000 0.000000000\n"
                                     "v 1.000000000 1.000000000 0.000000000\n"
                                     "v 0.000000000 1.000000000 0.000000000\n";

} // namespace

TEST(RVObjExportTest, QuadsTrianglesAndUVs) {
    TavTestFolder folder;
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    const RVString path(folder.path("q.obj").c_str());
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, true));
    EXPECT_EQ(std::string(s_squareVertices) + "f 1 2 3 4\n", folder.read("q.obj"));
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, false));
    EXPECT_EQ(std::string(s_squareVertices) + "f 1 2 3\nf 1 3 4\n", folder.read("q.obj"));
    // Polygons dropped since reading are rebuilt from the diagonal flags.
    mesh.m_originalMeshData->m_originalIndices.clear();
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, true));
    EXPECT_EQ(std::string(s_squareVertices) + "f 1 2 3 4\n", folder.read("q.obj"));

    // Shared UVs are written once; faces name them through the UV indices.
    for (int i = 0; i < 4; ++i)
        mesh.m_UVs.coordsUV.push_back(RVVector2f(float(i), 0.5f));
    for (int c : {0, 1, 2, 0, 2, 3})
        mesh.m_UVs.indicesUV.push_back(c);
    // Corner 5 is vertex 3, the quad's fourth corner; it now takes UV 1 instead of 3, hence 4/2.
    // UV 3 is still written although no face uses it.
    mesh.m_UVs.indicesUV[5] = 1;
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, true));
    EXPECT_EQ(std::string(s_squareVertices) +
                  "vt 0.000000000 0.500000000\nvt 1.000000000 0.500000000\nvt 2.000000000 0.500000000\n"
                  "vt 3.000000000 0.500000000\nf 1/1 2/2 3/3 4/2\n",
              folder.read("q.obj"));

    // UV indices for only part of the corners: no vt lines, faces without UVs.
    mesh.m_UVs.indicesUV.resize(3);
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, false));
    EXPECT_EQ(std::string(s_squareVertices) + "f 1 2 3\nf 1 3 4\n", folder.read("q.obj"));
}

TEST(RVObjExportTest, PolygonsThatDoNotMatchTheTrianglesAreNotWalked) {
    TavTestFolder folder;
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    // Cuts the mesh to its first triangle while the stored polygon still has four corners, so
    // following the polygon would read past the three corners left.
    mesh.m_triangles.resize(3);
    const RVString path(folder.path("q.obj").c_str());
    ASSERT_TRUE(RVObjExport::exportMesh(path, mesh, true));
    EXPECT_EQ(std::string(s_squareVertices) + "f 1 2 3\n", folder.read("q.obj"));
    EXPECT_FALSE(RVObjExport::exportMesh(RVString(folder.path("no/dir/q.obj").c_str()), mesh, true));
}

TEST(RVObjExportTest, FacetsWithAnyNumberOfCorners) {
    TavTestFolder folder;
    RVFacetMesh3D facets;
    for (int i = 0; i < 4; ++i)
        facets.m_vertices.push_back(RVVector3f(float(i), 0.5f, -1.f));
    // Offsets give the start of each face in the corner list, plus a closing entry: face 1 covers
    // entries 4 to 6, that is 3, 2, 0, written as f 4 3 1.
    facets.m_faces.m_offsets = {0, 4, 7};
    facets.m_faces.m_data = {0, 1, 2, 3, 3, 2, 0};
    ASSERT_TRUE(RVObjExport::exportFacetMesh(RVString(folder.path("f.obj").c_str()), facets));
    EXPECT_EQ("v 0.000000000 0.500000000 -1.000000000\nv 1.000000000 0.500000000 -1.000000000\n"
              "v 2.000000000 0.500000000 -1.000000000\nv 3.000000000 0.500000000 -1.000000000\n"
              "f 1 2 3 4\nf 4 3 1\n",
              folder.read("f.obj"));
}

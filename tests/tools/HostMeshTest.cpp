// The stand-in host's own files against the library's reader and writer.
#include "HostMesh.h"

#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "io/RVTavIO.h"
#include "io/TavTestFile.h"
#include "scene/RVMesh3DAttachedDatas.h"

#include <gtest/gtest.h>

// One mesh is used for the good file and then for each bad one, since readObj empties the arrays
// it fills once the file has opened.
TEST(HostMeshTest, ObjFacesAndTheirErrors) {
    TavTestFolder folder;
    HostMesh mesh;
    std::string error;
    const std::string obj = folder.write("m.obj", "# comment\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 0\n"
                                                  "vt 0 0\nvt 1 0\nvt 1 1\n"
                                                  "f 1/1 2/2 3/3 4/1\nf -1 -4 -3\nf 1//1 2 3 4 5\n");
    // With five vertices read, -1 -4 -3 resolves to 4, 1, 2. The corner 1//1 names no texture
    // coordinate, because nothing stands between its slashes.
    ASSERT_TRUE(mesh.readObj(obj, error)) << error;
    // The pentagon becomes a fan of three triangles.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 1, 2, -1, 0, 1, 2, -1, 0, 2, 3, -1, 0, 3, 4, -1}), mesh.faces);
    // One textured face is enough to give every slot a pair: five faces of four slots make 20
    // indices and 40 floats.
    ASSERT_EQ(mesh.faces.size() * 2, mesh.uvs.size());
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0}), std::vector<float>(mesh.uvs.begin(), mesh.uvs.begin() + 8));
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"index past the vertices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"},
        {"index zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"},
        {"two corners", "v 0 0 0\nv 1 0 0\nf 1 2\n"},
        {"bad vertex", "v 0 x 0\n"},
        {"texture index past the list", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/2 2/1 3/1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(mesh.readObj(folder.write("bad.obj", c.text), error));
    }
    EXPECT_FALSE(mesh.readObj(folder.path("missing.obj"), error));
}

TEST(HostMeshTest, LibraryReadsWhatTheHostWritesAndBack) {
    TavTestFolder folder;
    HostMesh host = makeSampleMesh();
    // The sample has twelve faces, eight quads and then four triangles. Only face 1 gets another
    // group, so a shift in the order would show.
    host.groups.assign(size_t(host.numFaces()), 3);
    host.groups[1] = 9;
    const std::string input = folder.path("in.Tav");
    ASSERT_TRUE(host.writeTav(input));

    RVTavIO io;
    RVMesh3D mesh;
    RVString text;
    ASSERT_TRUE(io.importMesh(RVString(input.c_str()), mesh, text));
    EXPECT_EQ(host.numVertices(), mesh.getNumVertices());
    EXPECT_EQ(8 * 2 + 4, mesh.getNumTriangles());
    EXPECT_EQ(host.faces, std::vector<int>(mesh.m_originalMeshData->m_originalIndices.begin(),
                                           mesh.m_originalMeshData->m_originalIndices.end()));

    // Groups 3, 9, 3 ... renumbered by first appearance, both triangles of a quad alike.
    std::vector<int> groups(20, 0);
    // Face 1 is the second quad, which becomes triangles 2 and 3. Its id 9 is the second one met
    // and turns into 1, while 3 turns into 0.
    groups[2] = groups[3] = 1;
    const RVMesh3DAttachedData<int>* layer = mesh.m_attachedDatas->getAttachedData<int>(RVString("KPolyGroups"));
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(groups, std::vector<int>(layer->m_values.begin(), layer->m_values.end()));

    io.m_useQuadFormat = true;
    ASSERT_TRUE(io.exportMesh(RVString(folder.path("out.Tav").c_str()), mesh, true, false, false));
    HostMesh back;
    std::string error;
    ASSERT_TRUE(back.readTav(folder.path("out.Tav"), error)) << error;
    // Positions and UVs are compared exactly, so both trips through the file have to keep each
    // float's bits.
    EXPECT_EQ(host.positions, back.positions);
    EXPECT_EQ(host.faces, back.faces);
    EXPECT_EQ(host.uvs, back.uvs);
    ASSERT_TRUE(back.writeObj(folder.path("out.obj")));
    HostMesh viewed;
    ASSERT_TRUE(viewed.readObj(folder.path("out.obj"), error)) << error;
    EXPECT_EQ(host.faces, viewed.faces);
    // writeObj gives each slot its own vt line, unused fourth slots included, so reading back
    // again yields two floats per slot.
    EXPECT_EQ(host.uvs.size(), viewed.uvs.size());
}

/*
 * Looks for a closed edge loop that goes round a handle of a mesh, cuts the UV layer along it and
 * checks the result by topology. A valid loop is one single cycle that leaves the triangles
 * connected when its edges are blocked. The cut is then judged on the UV surface by vertices minus
 * edges plus faces, border edges and charts. cutOneHandle() has to succeed before cutTheMesh() can
 * do its work, and seeds are UV indices, not mesh vertices.
 */
#include <gtest/gtest.h>

#include <map>

#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "algo/RVHandleCutAlgo.h"
#include "fixtures/RVMeshFixtures.h"

namespace {

// Every vertex of the loop's edges is met by exactly two of them, and they form a single cycle.
bool isOneClosedCycle(const RVMesh3D& mesh, const RVArray<int>& loop) {
    // Reads the cached edges without asking for them to be built, so the mesh's topology must
    // exist already. The loop must not be empty, since its first edge is read below.
    const RVArray<int>& edges = mesh.m_topoCache.m_edges;
    std::map<int, std::vector<int>> incident;
    for (int e : loop) {
        incident[edges[2 * e]].push_back(e);
        incident[edges[2 * e + 1]].push_back(e);
    }
    for (const auto& kv : incident)
        if (kv.second.size() != 2)
            return false;
    // Walk the cycle from the first edge and count the edges met.
    int v = edges[2 * loop[0]], e = loop[0];
    const int start = v;
    int count = 0;
    // Two separate cycles would pass the test of two edges per vertex, but the walk comes back to
    // its start too early: for two triangles it counts 3 edges out of 6. The limit on count keeps
    // the walk finite.
    do {
        v = edges[2 * e] == v ? edges[2 * e + 1] : edges[2 * e];
        const std::vector<int>& at = incident[v];
        e = at[0] == e ? at[1] : at[0];
        count++;
    } while (v != start && count <= loop.size());
    return count == loop.size();
}

// Triangles connected across the mesh edges not in the loop.
int numComponentsWithoutLoop(const RVMesh3D& mesh, const RVArray<int>& loop) {
    // Blocked edges are not crossed when triangles are grouped, so a loop that splits the surface
    // gives more than one group.
    RVBoolArray blocked(mesh.getTopoCache(true).getNumEdges(), false);
    for (int e : loop)
        blocked.set(e);
    RVArrayByBlocs<int> groups;
    RVArray<int> groupOf;
    mesh.groupConnectedTriangles(groups, groupOf, &blocked);
    return groups.getNumBlocs();
}

// Counts for the surface formed by the UV indices, where a seam separates triangles that are
// neighbours in 3D.
struct UVSurface {
    int vertices, edges, faces, borderEdges;
};

UVSurface uvSurface(const RVMesh3D& mesh) {
    RVMesh3DUVsTopoCache topo;
    topo.build(mesh.m_UVs);
    int used = 0;
    // UVs without a corner are left out, as each would add one to vertices minus edges plus faces.
    for (int u = 0; u < topo.getNumVertices(); u++)
        used += topo.m_vertexCorners.getNumIndices(u) > 0;
    return {used, topo.getNumEdges(), mesh.getNumTriangles(), int(topo.getBorderEdgesCache().size())};
}

} // namespace

TEST(RVHandleCutAlgo, TorusLoopIsClosedNonSeparatingAndCutMakesACylinder) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 12, 8);
    RVMeshFixtures::uvsFromPositions(mesh);
    const UVSurface before = uvSurface(mesh);
    // Zero is the value of a closed torus, so the UV layer has no seam yet and the handle is still
    // there to be found.
    ASSERT_EQ(0, before.vertices - before.edges + before.faces);

    RVHandleCutAlgo cutter;
    ASSERT_TRUE(cutter.cutOneHandle(mesh, 5, 1));
    const RVArray<int>& loop = cutter.m_loopEdges;
    ASSERT_GE(loop.size(), 3);
    EXPECT_TRUE(isOneClosedCycle(mesh, loop));
    EXPECT_EQ(1, numComponentsWithoutLoop(mesh, loop));

    const RVMesh3DOriginalMeshData& original = *mesh.m_originalMeshData;
    float length = 0.f;
    bool middleOnLoop = false;
    // The middle vertex is held as a UV index and has to be mapped to its mesh vertex before it is
    // compared with edge ends.
    const int middleVertex = mesh.m_UVs.getUVsToVerticesCache(true)[cutter.m_middleVertex];
    for (int e : loop) {
        // The loop must follow real polygon edges, not the diagonals that split polygons into
        // triangles.
        EXPECT_FALSE(RVMesh3DOriginalMeshData::isTriangulationEdge(e, mesh.m_topoCache.m_edgeCorners,
                                                                   original.m_triangulationFlags, 1));
        length += mesh.getEdgeLengths()[e];
        middleOnLoop |=
            mesh.m_topoCache.m_edges[2 * e] == middleVertex || mesh.m_topoCache.m_edges[2 * e + 1] == middleVertex;
    }
    EXPECT_FLOAT_EQ(length, cutter.m_loopLength);
    EXPECT_TRUE(middleOnLoop);

    // Opening the UV layer along the loop leaves one chart with two borders and Euler characteristic 0:
    // genus (2 - 0 - 2) / 2 = 0, a cylinder.
    ASSERT_TRUE(cutter.cutTheMesh());
    const UVSurface after = uvSurface(mesh);
    EXPECT_EQ(0, after.vertices - after.edges + after.faces);
    // Each edge that is cut becomes two border edges, one on either side.
    EXPECT_EQ(2 * loop.size(), after.borderEdges);
    const RVMesh3DUVsChartsCache& charts = mesh.m_UVs.getChartsCache(true);
    ASSERT_EQ(1, charts.m_chartTriangles.getNumBlocs());
    EXPECT_EQ(2, charts.m_boundaryLoops[0].getNumBlocs());

    // The cylinder left has no handle.
    for (int seed : {0, 17, 60}) {
        RVHandleCutAlgo again;
        EXPECT_FALSE(again.cutOneHandle(mesh, seed, 1)) << seed;
    }
}

TEST(RVHandleCutAlgo, SecondRunFromTheMiddleVertexAlsoFindsALoop) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 10, 6);
    RVMeshFixtures::uvsFromPositions(mesh);
    RVHandleCutAlgo first, second;
    ASSERT_TRUE(first.cutOneHandle(mesh, 0, 1));
    ASSERT_TRUE(second.cutOneHandle(mesh, first.m_middleVertex, 1));
    EXPECT_EQ(first.m_middleVertex, second.m_seed);
    EXPECT_TRUE(isOneClosedCycle(mesh, second.m_loopEdges));
    EXPECT_EQ(1, numComponentsWithoutLoop(mesh, second.m_loopEdges));

    // Swapping with a new object hands over the result and leaves the defaults behind: seed -1 and
    // an empty loop.
    RVHandleCutAlgo swapped;
    swapped.swap(second);
    EXPECT_EQ(first.m_middleVertex, swapped.m_seed);
    EXPECT_EQ(-1, second.m_seed);
    EXPECT_TRUE(second.m_loopEdges.empty());
}

TEST(RVHandleCutAlgo, FailuresLeaveAnEmptyLoop) {
    struct Case {
        const char* name;
        int seedShift; // UV indices moved up by this much, leaving the first UVs without triangles
        int seed;
        bool sphere;
    };
    const Case cases[] = {
        {"sphere has no handle", 0, 3, true},
        {"seed without triangles", 1, 0, false},
        {"seed out of range", 0, 100000, false},
        {"negative seed", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        if (c.sphere)
            RVMeshFixtures::sphere(mesh, 10, 6);
        else
            RVMeshFixtures::torus(mesh, 8, 6);
        RVMeshFixtures::uvsFromPositions(mesh);
        // Indices and coordinates move together: with a shift of 1, one coordinate is added in
        // front, so the indices stay valid and UV 0 exists without a triangle. A shift of 0
        // changes nothing.
        for (int& u : mesh.m_UVs.indicesUV)
            u += c.seedShift;
        mesh.m_UVs.coordsUV.insert(mesh.m_UVs.coordsUV.begin(), size_t(c.seedShift), RVVector2f(0, 0));
        RVHandleCutAlgo cutter;
        EXPECT_FALSE(cutter.cutOneHandle(mesh, c.seed, 1));
        EXPECT_TRUE(cutter.m_loopEdges.empty());
        EXPECT_EQ(-1, cutter.m_middleVertex);
        // After a failed search there is no loop to cut along, and the cut must report that too.
        EXPECT_FALSE(cutter.cutTheMesh());
    }
}

TEST(RVHandleCutAlgo, MeshWithoutUVsIsRefused) {
    RVMesh3D mesh;
    RVMeshFixtures::torus(mesh, 8, 6);
    // No UVs are set up here, and the search runs on the UV layer, so even seed 0 has nothing to
    // start from.
    RVHandleCutAlgo cutter;
    EXPECT_FALSE(cutter.cutOneHandle(mesh, 0, 1));
    EXPECT_TRUE(cutter.m_loopEdges.empty());
}

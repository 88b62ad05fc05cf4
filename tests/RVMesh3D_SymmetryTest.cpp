/*
 * Checks view-dependent edges and colours, then the repair and extension of mirror symmetry. The
 * symmetry tests use a strip of four quads whose ten vertices mirror across x = 0, disturb a few
 * of them, and see whether geometry or topology still pairs the two sides. Vertices are edited
 * directly before the symmetry cache is requested, because pairs are derived from the positions at
 * that time.
 */
#include "RVMesh3D.h"

#include "RVMatrix4f.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RVTestArrays::vec;

// Triangle (0, 1, 2) faces +z; (2, 1, 3) is folded back over it and faces -z; (1, 0, 4) faces +z.
void foldedFan(RVMesh3D& mesh) {
    RVMeshFixtures::buildFromPolygons(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 0}, {0.5f, -1, 0}},
                                      {{0, 1, 2, -1}, {2, 1, 3, -1}, {1, 0, 4, -1}});
}

} // namespace

// Edge 1 joins the front-facing first triangle to the folded one, so it is a silhouette only when
// facing is evaluated. Edge 0 lies between two triangles facing +z and appears in neither result.
// The 99 placed in the output must disappear.
TEST(RVMesh3D_SymmetryTest, SilhouetteEdges) {
    RVMesh3D mesh;
    foldedFan(mesh);
    RVArray<int> out{99};
    // Only a projection tells front from back; any other view leaves the border and non-manifold edges.
    mesh.computeSilhouetteEdges(out, RVMatrix4f());
    EXPECT_EQ(std::vector<int>({2, 3, 4, 5, 6}), vec(out));
    RVMatrix4f view;
    view.m_matrixType = MatrixTypeProjection;
    mesh.computeSilhouetteEdges(out, view);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5, 6}), vec(out));
}

// The input colour is on a 0 to 255 scale and the output on 0 to 1, so (255, 127.5, 51) becomes
// (1, 0.5, 0.2). The second quad lies in the plane y = 0, at right angles to the view along z, and
// is darkened to 1 - 0.3 = 0.7 of that.
TEST(RVMesh3D_SymmetryTest, ShadowColorsDarkenSurfacesSeenEdgeOn) {
    struct Case {
        const char* name;
        std::vector<RVVector3f> vertices;
        float factor;
    };
    const Case cases[] = {
        {"facing the view", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1.f},
        {"seen edge-on", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, c.vertices, {{0, 1, 2, 3}});
        RVArray<RVVector3f> out;
        mesh.computeShadowColors(out, RVMatrix4f(), RVVector3f(255, 127.5f, 51), 0.5f, 0.3f);
        ASSERT_EQ(4, out.size());
        for (const RVVector3f& col : out) {
            EXPECT_FLOAT_EQ(1.f * c.factor, col.x);
            EXPECT_FLOAT_EQ(0.5f * c.factor, col.y);
            EXPECT_FLOAT_EQ(0.2f * c.factor, col.z);
        }
    }
}

TEST(RVMesh3D_SymmetryTest, SymmetrizeWithoutAPlaneChangesNothing) {
    RVMesh3D mesh;
    RVMeshFixtures::asymmetricTetrahedron(mesh);
    // A full copy of the positions is compared, because returning false must also mean that no
    // vertex has moved.
    const std::vector<RVVector3f> before(mesh.m_vertices.begin(), mesh.m_vertices.end());
    EXPECT_FALSE(mesh.symmetrizeFromCache());
    EXPECT_EQ(before, std::vector<RVVector3f>(mesh.m_vertices.begin(), mesh.m_vertices.end()));
}

TEST(RVMesh3D_SymmetryTest, SymmetrizeProjectsThePlaneAndMirrorsTheUpperSide) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    // Within the tolerance (0.001 x box diameter, about 0.004): 4 just off the plane, 6 off its mirror 2.
    mesh.m_vertices[4] = RVVector3f(0.001f, 0, 0);
    mesh.m_vertices[6] = RVVector3f(1.002f, 0, 0.001f);
    ASSERT_TRUE(mesh.symmetrizeFromCache());
    EXPECT_EQ(RVVector3f(0, 0, 0), mesh.m_vertices[4]);
    // The side with positive x is the source: vertex 2 takes the mirror image of the edited vertex
    // 6, while vertex 6 keeps its own position.
    EXPECT_EQ(RVVector3f(-1.002f, 0, 0.001f), mesh.m_vertices[2]);
    EXPECT_EQ(RVVector3f(1.002f, 0, 0.001f), mesh.m_vertices[6]);
    EXPECT_EQ(RVVector3f(-2, 1, 0.5f), mesh.m_vertices[1]);
    EXPECT_TRUE(mesh.m_symmetryCache.isValid());
}

TEST(RVMesh3D_SymmetryTest, ExtendSymmetryByTopology) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4, 0);
    // Moving vertices 0 and 1 in z breaks their geometric match with 8 and 9. With topological
    // mode off, those four get -1, while the middle vertices 4 and 5 remain their own mirrors.
    mesh.m_vertices[0].z = 0.2f;
    mesh.m_vertices[1].z = 0.3f;
    mesh.m_symmetryCache.setTopologicalSymmetryMode(false);
    EXPECT_EQ(std::vector<int>({-1, -1, 6, 7, 4, 5, 2, 3, -1, -1}), vec(mesh.getSymmetryCache(true).getSymPointsInd()));

    RVArray<int> mirror;
    RVBoolArray up;
    // The missing pairs follow from the quads: 2-6 and 3-7 are known, so the outer vertices of the
    // neighbouring quads must correspond, giving 0-8 and 1-9. The flags mark the positive x side,
    // so 9 is set and 0 is not.
    mesh.extendSymmetryByTopology(mirror, up);
    EXPECT_EQ(std::vector<int>({8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(mirror));
    EXPECT_EQ(10, up.size());
    EXPECT_TRUE(up.get(9));
    EXPECT_FALSE(up.get(0));

    // This variant stores the extended pairs in the mesh's own cache as user points, so the next
    // request returns the full map even though the positions still disagree.
    mesh.selfExtendSymmetryByTopology();
    EXPECT_EQ(RVMesh3DSymmetryCache::SymmetryModeUserPoints, mesh.m_symmetryCache.m_userMode);
    EXPECT_EQ(std::vector<int>({8, 9, 6, 7, 4, 5, 2, 3, 0, 1}), vec(mesh.getSymmetryCache(true).getSymPointsInd()));
}

// The outputs are prefilled with recognisable contents, since the call must return before it
// resizes or clears either of them.
TEST(RVMesh3D_SymmetryTest, ExtendWithoutHostPolygonsLeavesTheOutputs) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 2, 1, false);
    RVArray<int> mirror{42};
    RVBoolArray up(3, true);
    mesh.extendSymmetryByTopology(mirror, up);
    EXPECT_EQ(std::vector<int>({42}), vec(mirror));
    EXPECT_EQ(3, up.size());
}

/*
 * Exercises the preparation that precedes cutting and the per-vertex data it leaves for the later
 * steps. Drivers get a small fixture mesh through setMesh, then either run one stage alone or the
 * whole unwrap, and the tests read the driver's fields directly. Symmetry data is built in two
 * stages: buildSymmetryDatas works on the whole mesh, and buildSymmetryDatas_BySubMesh then fills
 * records from that result. Repairs may add vertices and reorder corners, so the later tests check
 * that added vertices take their sources' data and that a finished run restores the corner order.
 */
#include "algo/RVRCutUnwrap.h"

#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

TEST(RVRCutUnwrap_PreprocessTest, CleanMeshListsNoBadPolygon) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 3, 2);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    ASSERT_TRUE(d.doPreprocess());
    EXPECT_TRUE(d.m_badPolygonTriangles.empty());
    EXPECT_TRUE(d.m_reversedTriangles.empty());
    EXPECT_TRUE(d.m_orientabilityCutEdges.empty());
    EXPECT_EQ(0, d.m_numHandlesTotal);
    // The elapsed time varies from run to run, so only its sign can be checked.
    EXPECT_GE(d.m_timePreprocess, 0.0);
}

TEST(RVRCutUnwrap_PreprocessTest, DistanceToThePlaneAlongEdges) {
    // Vertex 2i at s = i - 2, u = 0; vertex 2i + 1 at s = i - 2, u = 1; the plane holds vertices 4 and 5.
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    // Called without doPreprocess, so the expected distances are in the fixture's own units.
    d.buildSymmetryDatas();
    ASSERT_TRUE(d.m_symmetryInUse);
    const std::vector<float> distance = {2, 2, 1, 1, 0, 0, 1, 1, 2, 2};
    // Each row keeps to its own plane vertex: vertex 0 at s = -2, u = 0 walks 0, 2, 4 for a
    // distance of 2, and vertex 1 walks 1, 3, 5.
    const std::vector<int> nearest = {4, 5, 4, 5, 4, 5, 4, 5, 4, 5};
    EXPECT_EQ(distance, std::vector<float>(d.m_symPlaneDistance.begin(), d.m_symPlaneDistance.end()));
    EXPECT_EQ(nearest, std::vector<int>(d.m_nearestSymPlaneVertex.begin(), d.m_nearestSymPlaneVertex.end()));
    // The largest distance ever written: a far vertex is first reached through a diagonal (1.5 + 1) before
    // the straight path corrects it.
    EXPECT_FLOAT_EQ(2.5f, d.m_maxSymPlaneDistance);
}

TEST(RVRCutUnwrap_PreprocessTest, ProtectedPlaneVerticesPassNothingOn) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    RVArray<float> protection(mesh.getNumVertices(), 0.f);
    // The strip's only two plane vertices are both fully protected, which leaves the search
    // without a usable start.
    protection[4] = protection[5] = 1.f;
    d.setVertexProtection(&protection);
    d.buildSymmetryDatas();
    ASSERT_TRUE(d.m_symmetryInUse);
    for (int v = 0; v < mesh.getNumVertices(); v++) {
        SCOPED_TRACE(v);
        const bool onPlane = v == 4 || v == 5;
        // A protected plane vertex still records distance 0 and itself as nearest, while the
        // others keep the unreached values FLT_MAX and -1. Code that reads the nearest vertex has
        // to allow for -1 even when symmetry is in use.
        EXPECT_EQ(onPlane ? 0.f : FLT_MAX, d.m_symPlaneDistance[v]);
        EXPECT_EQ(onPlane ? v : -1, d.m_nearestSymPlaneVertex[v]);
    }
    // The FLT_MAX of unreached vertices must not enter the maximum, which stays at the plane's own
    // 0.
    EXPECT_FLOAT_EQ(0.f, d.m_maxSymPlaneDistance);
}

TEST(RVRCutUnwrap_PreprocessTest, MirrorMapOfAnotherLengthTurnsSymmetryOff) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    mesh.getSymmetryCache(true);
    // The cache is built first and then lengthened, so the map has 11 entries for 10 vertices.
    // Using such a map would pair entries with the wrong vertices or read past the vertex array,
    // so symmetry is dropped as a whole.
    mesh.m_symmetryCache.m_symPointsInd.push_back(-1);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    d.buildSymmetryDatas();
    EXPECT_FALSE(d.m_symmetryInUse);
    EXPECT_TRUE(d.m_symPlaneDistance.empty());

    RVMesh3D asym;
    RVMeshFixtures::asymmetricTetrahedron(asym);
    RVRCutUnwrap e;
    e.setMesh(&asym);
    e.buildSymmetryDatas();
    EXPECT_FALSE(e.m_symmetryInUse);
    // Here -1 means no distance was computed, as opposed to 0, which a search that never left the
    // plane gives.
    EXPECT_FLOAT_EQ(-1.f, e.m_maxSymPlaneDistance);
}

TEST(RVRCutUnwrap_PreprocessTest, SymmetryRecordCountsPlaneEdgesAndVertices) {
    RVMesh3D mesh;
    RVMeshFixtures::mirroredQuadStrip(mesh, 4);
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    // The per-sub-mesh call fills an existing record, so the array is sized beforehand.
    d.m_symDataBySubMesh.resize(1);
    d.buildSymmetryDatas();
    // With -1 the whole mesh is treated as one piece and the result lands in record 0.
    d.buildSymmetryDatas_BySubMesh(-1);
    const RVRCutUnwrap::SymDataBySubMesh& rec = d.m_symDataBySubMesh[0];
    ASSERT_EQ(1, rec.m_symPlaneEdges.size());
    const int e = rec.m_symPlaneEdges[0];
    const RVArray<int>& edges = mesh.getEdges();
    // Edges are stored as consecutive vertex pairs, so edge e occupies entries 2e and 2e + 1.
    EXPECT_EQ(4, edges[2 * e]);
    EXPECT_EQ(5, edges[2 * e + 1]);
    EXPECT_EQ(1, rec.m_symPlaneEdgeFlags.getNumberOfBitSet());
    // Plane vertices count as having a mirror: the 10 include the 2 on the plane, which gives the
    // ratio 10 / 10 = 1.
    EXPECT_EQ(10, rec.m_numVerticesWithMirror);
    EXPECT_EQ(2, rec.m_numVerticesOnPlane);
    EXPECT_EQ(0, rec.m_numVerticesWithoutMirror);
    EXPECT_FLOAT_EQ(1.f, rec.m_mirrorRatio);
    d.m_symmetryInUse = false;
    // Rebuilding with symmetry off has to empty the record, otherwise plane edges from the earlier
    // build would survive. The reference rec sees the change because the array is not resized in
    // between.
    d.buildSymmetryDatas_BySubMesh(-1);
    EXPECT_TRUE(rec.m_symPlaneEdges.empty());
    EXPECT_EQ(0, rec.m_numVerticesWithMirror);
}

TEST(RVRCutUnwrap_PreprocessTest, NewVerticesInheritTheirSourcesData) {
    RVRCutUnwrap d;
    RVMesh3DSymmetryCache sym;
    RVArray<int> none;
    d.m_vertexWeight = RVArray<float>{0.1f, 0.2f, 0.3f};
    // An empty source list adds nothing, and the return value is the number of vertices added.
    EXPECT_EQ(0, d.updateDatasAttachedToVerticesForNewVertices(-1, sym, none));
    EXPECT_EQ(3, d.m_vertexWeight.size());

    d.m_vertexProtection = RVArray<float>{0.f, 1.f, 0.5f};
    d.m_vertexPixelDensity = RVArray<float>{0.4f, 0.5f, 0.6f};
    d.m_symPlaneDistance = RVArray<float>{3.f, 0.f, 1.f};
    d.m_nearestSymPlaneVertex = RVArray<int>{1, 1, 1};
    sym.m_symPointsInd = RVArray<int>{2, 1, 0};
    sym.m_pointInUpRegion.reinit(3, false);
    sym.m_pointInUpRegion.set(2);
    d.m_protectedAreasData.resize(2);
    d.m_protectedAreasData[0].m_vertexToArea = RVArray<int>{-1, 0, 0};
    // This map has one entry, so sources 2 and 1 both lie outside it.
    d.m_protectedAreasData[1].m_vertexToArea = RVArray<int>{5};
    d.m_bySubMeshData.resize(1);
    d.m_bySubMeshData[0].m_grVertexFlags.reinit(3, false);
    d.m_bySubMeshData[0].m_grVertexFlags.set(1);
    // Position in the list decides the new index: vertex 3 copies vertex 2 and vertex 4 copies
    // vertex 1, so the weights gain 0.3 then 0.2.
    const RVArray<int> sources{2, 1};
    EXPECT_EQ(2, d.updateDatasAttachedToVerticesForNewVertices(0, sym, sources));
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f, 0.3f, 0.2f}),
              std::vector<float>(d.m_vertexWeight.begin(), d.m_vertexWeight.end()));
    EXPECT_EQ((std::vector<float>{0.f, 1.f, 0.5f, 0.5f, 1.f}),
              std::vector<float>(d.m_vertexProtection.begin(), d.m_vertexProtection.end()));
    EXPECT_EQ((std::vector<float>{0.4f, 0.5f, 0.6f, 0.6f, 0.5f}),
              std::vector<float>(d.m_vertexPixelDensity.begin(), d.m_vertexPixelDensity.end()));
    EXPECT_EQ((std::vector<float>{3.f, 0.f, 1.f, 1.f, 0.f}),
              std::vector<float>(d.m_symPlaneDistance.begin(), d.m_symPlaneDistance.end()));
    EXPECT_EQ(5, d.m_nearestSymPlaneVertex.size());
    // The mirror index is the exception to copying. New vertices get -1, since copying would give
    // two vertices the same mirror and break the one-to-one pairing; the region bit is still
    // inherited.
    EXPECT_EQ((std::vector<int>{2, 1, 0, -1, -1}),
              std::vector<int>(sym.m_symPointsInd.begin(), sym.m_symPointsInd.end()));
    EXPECT_EQ(5, sym.m_pointInUpRegion.size());
    EXPECT_TRUE(sym.m_pointInUpRegion.get(3));
    EXPECT_FALSE(sym.m_pointInUpRegion.get(4));
    EXPECT_EQ((std::vector<int>{-1, 0, 0, 0, 0}), std::vector<int>(d.m_protectedAreasData[0].m_vertexToArea.begin(),
                                                                   d.m_protectedAreasData[0].m_vertexToArea.end()));
    // A map too short to hold the sources is left as it is.
    EXPECT_EQ(1, d.m_protectedAreasData[1].m_vertexToArea.size());
    // Passing sub-mesh 0 also extends that sub-mesh's flags: bit 1 was set, so its copy, vertex 4,
    // has it and vertex 3 does not.
    const RVBoolArray& gr = d.m_bySubMeshData[0].m_grVertexFlags;
    ASSERT_EQ(5, gr.size());
    EXPECT_FALSE(gr.get(3));
    EXPECT_TRUE(gr.get(4));
}

TEST(RVRCutUnwrap_PreprocessTest, NonOrientableStripIsCutAndItsNewVerticesCopyTheirSources) {
    RVMesh3D mesh;
    RVMeshFixtures::moebius(mesh, 6);
    const RVArray<int> triangles = mesh.m_triangles;
    const RVArray<RVVector3f> positions = mesh.m_vertices;
    const int n = mesh.getNumVertices();
    RVRCutUnwrap d;
    d.setMesh(&mesh).enableSymmetry(false);
    RVArray<float> weights(n, 0.f);
    // Distinct sixteenths are exact in single precision, so an equal weight identifies the source
    // vertex without a tolerance.
    for (int v = 0; v < n; v++)
        weights[v] = float(v) / 16.f;
    d.setVertexWeight(&weights);
    ASSERT_TRUE(d.doPreprocess());
    EXPECT_FALSE(d.m_orientabilityCutEdges.empty());
    EXPECT_FALSE(d.m_reversedTriangles.empty());
    // Without added vertices the loop below would check nothing.
    ASSERT_GT(mesh.getNumVertices(), n);
    ASSERT_EQ(mesh.getNumVertices(), d.m_vertexWeight.size());
    for (int v = n; v < mesh.getNumVertices(); v++) {
        int source = -1;
        // A copy stands exactly on its source, so the source is found by comparing positions
        // against those saved before the repair.
        for (int w = 0; w < n; w++)
            if (positions[w] == mesh.m_vertices[v])
                source = w;
        ASSERT_GE(source, 0);
        EXPECT_EQ(weights[source], d.m_vertexWeight[v]);
    }

    // The whole run, stepped from the start, hands back every triangle in its original corner order, copies
    // standing for their sources.
    RVMesh3D run;
    RVMeshFixtures::moebius(run, 6);
    RVRCutUnwrap e;
    e.m_log = false;
    e.setMesh(&run).enableSymmetry(false);
    e.setVertexWeight(&weights);
    e.startStepping();
    bool mustStop = false, error = false;
    while (!mustStop)
        e.goToNextRCutStep(mustStop, error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(e.m_reversedTriangles.empty());
    ASSERT_EQ(triangles.size(), run.m_triangles.size());
    // Positions are compared instead of indices, because a corner may now name a copy of its
    // original vertex.
    for (int c = 0; c < triangles.size(); c++)
        EXPECT_TRUE(positions[triangles[c]] == run.m_vertices[run.m_triangles[c]]) << c;
}

// After the whole unwrap every corner names the position it named as read (copies made by the repairs
// stand at their sources' places), and the UV layer follows the corners back: corners that share a UV
// share a position.
TEST(RVRCutUnwrap_PreprocessTest, UndoGivesBackTheCornerOrderAsRead) {
    // The two flags say which repair the case must trigger, so that the undo has something to
    // reverse.
    struct Case {
        const char* name;
        std::vector<RVVector3f> vertices;
        std::vector<RVMeshFixtures::Polygon> polygons;
        bool rotates, reverses;
    };
    // Two rows of three points. Quad 0, 1, 4, 3 runs along the shared edge from 1 to 4, and quad
    // 4, 5, 2, 1 closes from 1 to 4 as well. Consistent neighbours would run it in opposite
    // directions, so one of them must be reversed.
    const std::vector<RVVector3f> strip = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    const Case cases[] = {
        {"quad whose diagonal a triangle shares",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}},
         {{0, 1, 2, 3}, {0, 2, 4, -1}},
         true,
         false},
        {"quad turned the other way", strip, {{0, 1, 4, 3}, {4, 5, 2, 1}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::buildFromPolygons(mesh, c.vertices, c.polygons);
        const RVArray<int> readTriangles = mesh.m_triangles;
        const RVArray<RVVector3f> readVertices = mesh.m_vertices;
        RVRCutUnwrap d;
        d.setMesh(&mesh).enableSymmetry(false);
        // The return value is the error flag, so false means the run succeeded.
        EXPECT_FALSE(d.doRCutting_StepByStep());
        EXPECT_EQ(c.rotates, !d.m_rotatedQuadDiagonals.empty());
        EXPECT_EQ(c.reverses, !d.m_reversedTriangles.empty());
        ASSERT_EQ(readTriangles.size(), mesh.m_triangles.size());
        ASSERT_EQ(readTriangles.size(), mesh.m_UVs.indicesUV.size());
        for (int k = 0; k < readTriangles.size(); k++) {
            const RVVector3f& p = mesh.m_vertices[mesh.m_triangles[k]];
            const RVVector3f& q = readVertices[readTriangles[k]];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "corner " << k;
            // Each earlier corner is paired with this one. If triangles were put back in order but
            // their UV indices were not, corners at different places would end up sharing a UV.
            for (int j = 0; j < k; j++)
                if (mesh.m_UVs.indicesUV[j] == mesh.m_UVs.indicesUV[k]) {
                    const RVVector3f& r = mesh.m_vertices[mesh.m_triangles[j]];
                    EXPECT_TRUE(p.x == r.x && p.y == r.y && p.z == r.z) << "corners " << j << ", " << k;
                }
        }
    }
}

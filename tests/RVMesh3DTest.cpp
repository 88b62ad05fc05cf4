/*
 * Exercises the mesh object as a whole: who owns its data layers, what copy, swap and clear do to
 * them, and when its derived caches are built or dropped. A mesh holds vertices and triangles by
 * value, two layers on the heap and members that point back to it, so the copy and swap tests
 * check those back pointers along with the contents. Caches are filled on request and do not
 * notice direct edits to the arrays, so code that changes indices has to clear them itself. The
 * last tests apply the same rules to the UV layer with its own topology and charts.
 */
#include "RVMesh3D.h"

#include "RVMesh3DOriginalMeshData.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"
#include "scene/RVMesh3DAttachedDatas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using RVTestArrays::vec;

TEST(RVMesh3DTest, ConstructionPointsOwnedPartsAtTheMesh) {
    RVMesh3D mesh;
    EXPECT_EQ(&mesh, mesh.m_UVs.m_mesh);
    ASSERT_NE(nullptr, mesh.m_attachedDatas);
    ASSERT_NE(nullptr, mesh.m_originalMeshData);
    EXPECT_EQ(&mesh, mesh.m_attachedDatas->m_mesh);
    EXPECT_EQ(&mesh, mesh.m_originalMeshData->m_mesh);
    // A new mesh starts with a single 0 in this array, not an empty one, and clear() has to
    // restore the same state.
    EXPECT_EQ(std::vector<int>({0}), vec(mesh.m_spareInts));
    EXPECT_EQ(nullptr, mesh.m_cornerColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_triangleColorsPtr);
}

TEST(RVMesh3DTest, MeshWithoutTrianglesGivesEmptyCaches) {
    RVMesh3D mesh;
    // One vertex and no triangles: the getters must hand back empty results instead of failing,
    // and the box stays uninitialized although there is a point it could enclose.
    mesh.m_vertices.push_back(RVVector3f(1, 2, 3));
    EXPECT_TRUE(mesh.getEdges().empty());
    EXPECT_TRUE(mesh.getTrianglesAsEdges().empty());
    EXPECT_EQ(0, mesh.getTrianglesAdjacentToEdges().getNumBlocs());
    EXPECT_TRUE(mesh.getTriangleNormals().empty());
    EXPECT_TRUE(mesh.getTriangleCenters().empty());
    EXPECT_TRUE(mesh.getEdgeLengths().empty());
    EXPECT_FALSE(mesh.getBBox().isInitialized());
    EXPECT_FALSE(mesh.getTopoCache(true).isValid());
    EXPECT_EQ(nullptr, mesh.getTreeCache(true).m_root);
}

TEST(RVMesh3DTest, OutOfRangeTrianglesBuildNoCache) {
    RVMesh3D mesh;
    RVMeshFixtures::singleTriangle(mesh);
    // The triangle has vertices 0 to 2, so 7 points past the array. Each build has to notice this
    // before reading a vertex, return false and leave its cache empty for the getters checked
    // below.
    mesh.m_triangles[2] = 7;
    EXPECT_FALSE(mesh.buildTopoCache());
    EXPECT_FALSE(mesh.buildNormalsCache());
    EXPECT_FALSE(mesh.buildCentersCache());
    EXPECT_FALSE(mesh.buildTreeCache());
    EXPECT_TRUE(mesh.getTriangleNormals().empty());
    EXPECT_TRUE(mesh.getEdgeLengths().empty());
    EXPECT_FALSE(mesh.getBBox().isInitialized());
}

TEST(RVMesh3DTest, CopyIsDeepAndRepointsTheUVLayer) {
    RVMesh3D source;
    RVMeshFixtures::splitQuad(source);
    source.m_UVs.coordsUV.push_back(RVVector2f(0, 0));
    source.m_UVs.indicesUV.assign(6, 0);
    // Builds the topology in the source so that the copy has a cache to receive. The copy's edges
    // are later read from the member directly, because the getter could build them anew and hide a
    // missing copy.
    source.getEdges();
    // 3 differs from the quad's four vertices, so finding it in the copy shows that the stored
    // value was carried over and not counted again.
    source.m_originalMeshData->m_numOriginalVertices = 3;

    RVMesh3D copy(source);
    EXPECT_EQ(&copy, copy.m_UVs.m_mesh);
    EXPECT_EQ(vec(source.m_triangles), vec(copy.m_triangles));
    EXPECT_EQ(vec(source.getEdges()), vec(copy.m_topoCache.m_edges));
    EXPECT_EQ(3, copy.getNumOriginalVertices());
    EXPECT_EQ(&copy, copy.m_originalMeshData->m_mesh);
    EXPECT_NE(source.m_originalMeshData, copy.m_originalMeshData);
    EXPECT_NE(source.m_attachedDatas, copy.m_attachedDatas);

    // Changes the copy and then reads the source: had the two meshes shared a layer or an index
    // array, the source would lose its 3 or its first index.
    copy.m_originalMeshData->clear();
    copy.m_triangles[0] = 3;
    EXPECT_EQ(3, source.getNumOriginalVertices());
    EXPECT_EQ(0, source.m_triangles[0]);

    RVMesh3D assigned;
    // Assignment has to repoint the UV layer just as the copy constructor does; a plain memberwise
    // copy would leave it pointing at the source mesh.
    assigned = source;
    EXPECT_EQ(&assigned, assigned.m_UVs.m_mesh);
    EXPECT_EQ(6, assigned.m_UVs.indicesUV.size());
}

TEST(RVMesh3DTest, SelfCopyAndSelfSwapAreHarmless) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    mesh.getVertexNormals();
    const std::vector<int> triangles = vec(mesh.m_triangles);
    // A copy that emptied its target before reading the source would wipe the mesh here. The 24
    // original indices checked below are the cube's six quads with four corners each.
    mesh.copy(mesh);
    RVMesh3D& alias = mesh;
    mesh = alias;
    mesh.swap(mesh);
    EXPECT_EQ(triangles, vec(mesh.m_triangles));
    EXPECT_EQ(8, mesh.m_vertices.size());
    EXPECT_EQ(24, mesh.m_originalMeshData->m_originalIndices.size());
    EXPECT_EQ(8, mesh.getVertexNormals().size());
    EXPECT_EQ(&mesh, mesh.m_UVs.m_mesh);
}

TEST(RVMesh3DTest, SwapKeepsDataLayersWithTheMeshObject) {
    RVMesh3D a, b;
    RVMeshFixtures::cube(a);
    RVMeshFixtures::singleTriangle(b);
    // Remembers the layer addresses. The swap has to exchange what the layers contain while each
    // mesh keeps its own objects, so pointers to a layer held elsewhere go on naming the same
    // mesh.
    RVMesh3DAttachedDatas* aDatas = a.m_attachedDatas;
    RVMesh3DOriginalMeshData* aOrig = a.m_originalMeshData;
    a.getEdges();
    a.swap(b);
    EXPECT_EQ(aDatas, a.m_attachedDatas);
    EXPECT_EQ(aOrig, a.m_originalMeshData);
    EXPECT_EQ(3, a.m_vertices.size());
    EXPECT_EQ(8, b.m_vertices.size());
    EXPECT_EQ(24, b.m_originalMeshData->m_originalIndices.size());
    EXPECT_TRUE(a.m_originalMeshData->m_originalIndices.empty());
    EXPECT_EQ(&a, a.m_UVs.m_mesh);
    EXPECT_EQ(&b, b.m_UVs.m_mesh);
    // The built topology moved along with the triangles it describes, and the other mesh took over
    // the unbuilt state.
    EXPECT_TRUE(b.m_topoCache.isValid());
    EXPECT_FALSE(a.m_topoCache.isValid());
}

// A symmetry cache must not report valid for pairs it does not hold: after copy or swap it is valid
// only when it was valid and the pairs it received were valid too.
TEST(RVMesh3DTest, SymmetryCacheValidityFollowsItsData) {
    RVMesh3D built, fresh;
    RVMeshFixtures::cube(built);
    RVMeshFixtures::cube(fresh);
    built.getSymmetryCache(true);
    fresh.getSymmetryCache(true);
    ASSERT_TRUE(built.m_symmetryCache.isValid());

    RVMesh3D target;
    target.copy(built);
    // The source was valid, but the target had not been built before the copy, and both sides must
    // be valid for the result to be.
    EXPECT_FALSE(target.m_symmetryCache.isValid());
    target.getSymmetryCache(true);
    target.copy(built);
    EXPECT_EQ(&target, target.m_symmetryCache.m_mesh);

    RVMesh3D stale;
    RVMeshFixtures::cube(stale);
    // The opposite direction: a valid target receives pairs from a mesh whose symmetry was not
    // built, so its flag has to drop.
    fresh.copy(stale);
    EXPECT_FALSE(fresh.m_symmetryCache.isValid());

    RVMesh3D c;
    RVMeshFixtures::cube(c);
    // One side built and the other not: after the swap neither may claim validity, since one holds
    // unbuilt data and the other was not valid before.
    built.swap(c);
    EXPECT_FALSE(built.m_symmetryCache.isValid());
    EXPECT_FALSE(c.m_symmetryCache.isValid());

    RVMesh3D d, e;
    RVMeshFixtures::cube(d);
    RVMeshFixtures::cube(e);
    d.getSymmetryCache(true);
    e.getSymmetryCache(true);
    d.swap(e);
    EXPECT_EQ(&d, d.m_symmetryCache.m_mesh);
    EXPECT_EQ(&e, e.m_symmetryCache.m_mesh);
}

TEST(RVMesh3DTest, ColourPointersIntoAnotherMeshsLayersAreDropped) {
    RVArray<RVVector3f> own(4, RVVector3f(1, 0, 0));
    RVMesh3D source;
    RVMeshFixtures::splitQuad(source);
    // Two pointers lead into the source's own layers and one to an outside array. The first kind
    // would dangle in a copy once the source is destroyed, so it becomes null, while the outside
    // array does not depend on the source and is kept.
    source.setVertexColorsPtr(&source.m_attachedDatas->m_vertexColors)
        .setTriangleColorsPtr(&own)
        .setCornerColorsPtr(&source.m_attachedDatas->m_cornerColors);
    source.m_UVs.setUVColorsPtr(&source.m_attachedDatas->m_uvsColors);

    RVMesh3D copy(source);
    EXPECT_EQ(nullptr, copy.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, copy.m_cornerColorsPtr);
    EXPECT_EQ(nullptr, copy.m_UVs.m_UVColorsPtr);
    EXPECT_EQ(&own, copy.m_triangleColorsPtr);

    RVMesh3D other;
    other.swap(source);
    EXPECT_EQ(nullptr, other.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, other.m_UVs.m_UVColorsPtr);
    EXPECT_EQ(&own, other.m_triangleColorsPtr);
    // A swap exchanges the pointers, so the source receives the null that the other mesh held.
    EXPECT_EQ(nullptr, source.m_triangleColorsPtr);
}

TEST(RVMesh3DTest, ClearingCachesAfterTriangleEditsKeepsSymmetryPairs) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    mesh.buildAllCaches();
    ASSERT_TRUE(mesh.m_topoCache.isValid());
    ASSERT_TRUE(mesh.m_normalsCache.isValid());
    ASSERT_TRUE(mesh.m_centersCache.isValid());
    ASSERT_TRUE(mesh.m_treeCache.isValid());
    mesh.m_UVs.coordsUV.push_back(RVVector2f(0, 0));
    // The cube's 12 triangles have 36 corners, and here they all use the single UV coordinate,
    // which is enough to build a UV topology.
    mesh.m_UVs.indicesUV.assign(36, 0);
    mesh.m_UVs.getTopoCache(true);
    // Plants an edge map by hand so there is something to lose: the partial clear must drop it, as
    // edge numbers depend on the triangles, while the vertex pairs stay valid.
    mesh.m_symmetryCache.m_symEdgesInd.push_back(0);
    mesh.m_symmetryCache.m_edgesCacheValid = true;

    mesh.clearAllCaches_TrianglesModifOnly();
    EXPECT_FALSE(mesh.m_topoCache.isValid());
    EXPECT_FALSE(mesh.m_normalsCache.isValid());
    EXPECT_FALSE(mesh.m_centersCache.isValid());
    EXPECT_FALSE(mesh.m_treeCache.isValid());
    EXPECT_FALSE(mesh.m_UVs.m_topoCache.isValid());
    EXPECT_TRUE(mesh.m_symmetryCache.isValid());
    EXPECT_FALSE(mesh.m_symmetryCache.m_edgesCacheValid);
    EXPECT_TRUE(mesh.m_symmetryCache.m_symEdgesInd.empty());

    mesh.clearAllCaches();
    EXPECT_FALSE(mesh.m_symmetryCache.isValid());
    // The full clear has just invalidated the symmetry too, so the caches are rebuilt before
    // checking that the next call spares it.
    mesh.buildAllCaches();
    mesh.destroyAllCachesExceptSymmetryCache();
    EXPECT_TRUE(mesh.m_symmetryCache.isValid());
    EXPECT_FALSE(mesh.m_topoCache.isValid());
    mesh.destroyAllCaches();
    EXPECT_FALSE(mesh.m_symmetryCache.isValid());
}

TEST(RVMesh3DTest, ClearAndGeometryCopy) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    mesh.m_UVs.coordsUV.push_back(RVVector2f(0.5f, 0.5f));
    mesh.m_UVs.indicesUV.assign(6, 0);
    mesh.m_spareInts.push_back(4);
    mesh.getEdges();

    RVMesh3D geometry;
    // A UV coordinate of the target's own, different from the source's. It must still be there
    // after the copy, which takes vertices, triangles, spare ints and the original data but leaves
    // the UV layer alone.
    geometry.m_UVs.coordsUV.push_back(RVVector2f(1, 1));
    geometry.getEdges();
    geometry.copyGeometryPart(mesh);
    EXPECT_EQ(vec(mesh.m_triangles), vec(geometry.m_triangles));
    EXPECT_EQ(std::vector<int>({0, 4}), vec(geometry.m_spareInts));
    EXPECT_EQ(4, geometry.m_originalMeshData->m_originalIndices.size());
    EXPECT_EQ(1, geometry.m_UVs.coordsUV.size());
    EXPECT_EQ(1.f, geometry.m_UVs.coordsUV[0].x);
    // The target's triangles were replaced, so a topology built for the old ones may not remain
    // valid.
    EXPECT_FALSE(geometry.m_topoCache.isValid());

    mesh.clear();
    EXPECT_TRUE(mesh.m_vertices.empty());
    EXPECT_TRUE(mesh.m_triangles.empty());
    EXPECT_EQ(std::vector<int>({0}), vec(mesh.m_spareInts));
    EXPECT_FALSE(mesh.m_UVs.hasUVs());
    EXPECT_FALSE(mesh.m_topoCache.isValid());
    EXPECT_TRUE(mesh.m_originalMeshData->m_originalIndices.empty());
    EXPECT_EQ(0, mesh.getNumOriginalVertices());
}

TEST(RVMesh3DTest, GettersBuildOnlyWhenAsked) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    // With false the getter returns the cache as it is, so these three calls must leave the caches
    // unbuilt.
    EXPECT_FALSE(mesh.getTopoCache(false).isValid());
    EXPECT_FALSE(mesh.getTreeCache(false).isValid());
    EXPECT_FALSE(mesh.getSymmetryCache(false).isValid());
    // A cube has 12 edges plus one diagonal for each of its six faces, 18 in total, stored as two
    // vertex indices each.
    EXPECT_EQ(18, mesh.getEdges().size() / 2);
    EXPECT_TRUE(mesh.getTopoCache(false).isValid());
    // Each edge is listed under both of its end vertices, so the 36 entries are halved to get 18.
    EXPECT_EQ(18, mesh.getEdgesAdjacentToVertices().m_data.size() / 2);
    EXPECT_EQ(8, mesh.getTrianglesAdjacentToVertices().getNumBlocs());
    EXPECT_EQ(12, mesh.getTriangleCenters().size());
    EXPECT_FLOAT_EQ(1.f, mesh.getBBox().max.z);
    // The tree was invalid at the start and is passed false here, so it was built as a side effect
    // of the getters above.
    EXPECT_TRUE(mesh.getTreeCache(false).isValid());
    EXPECT_TRUE(mesh.getSymmetryCache(true).isValid());
    // None of the getters used so far builds the curvature, which needs its own explicit call.
    EXPECT_FALSE(mesh.m_curvatureCache.isValid());
    EXPECT_TRUE(mesh.buildCurvatureCache());
    // The symmetry tolerance follows the box: 0.001 of the cube's diagonal.
    EXPECT_FLOAT_EQ(0.001f * std::sqrt(3.f), mesh.m_symmetryCache.getTolerance());
}

// The UV-to-vertex map describes one index array: a layer copy drops it, a layer clear re-arms it.
TEST(RVMesh3DTest, UVLayerCopyDropsTheVertexMap) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    uvs.coordsUV.assign(4, RVVector2f(0, 0));
    uvs.indicesUV = mesh.m_triangles;
    uvs.m_UVsToVertices.assignArithmeticalSuite(4, 0, 1);
    uvs.m_UVsToVerticesMappable = false;
    uvs.m_coords3D = mesh.m_vertices;
    EXPECT_TRUE(uvs.hasUVs());

    RVMesh3D other;
    // The target starts with a stale map and a false flag of its own, so the copy has to reset
    // both and not merely skip the source's values.
    other.m_UVs.m_UVsToVertices.assign(3, 2);
    other.m_UVs.m_UVsToVerticesMappable = false;
    other.m_UVs.copy(uvs);
    EXPECT_EQ(&other, other.m_UVs.m_mesh);
    EXPECT_EQ(6, other.m_UVs.indicesUV.size());
    EXPECT_TRUE(other.m_UVs.m_UVsToVertices.empty());
    EXPECT_TRUE(other.m_UVs.m_UVsToVerticesMappable);
    EXPECT_TRUE(other.m_UVs.m_coords3D.empty());
    // Copying a layer onto itself must keep its six indices.
    other.m_UVs.copy(other.m_UVs);
    EXPECT_EQ(6, other.m_UVs.indicesUV.size());

    // The mesh copy carries the whole layer, map included: it describes the copied triangles.
    RVMesh3D copy(mesh);
    EXPECT_EQ(4, copy.m_UVs.m_UVsToVertices.size());
    EXPECT_FALSE(copy.m_UVs.m_UVsToVerticesMappable);

    // Clearing the caches empties the map and sets the flag back to true, which allows the map to
    // be attempted again for new indices.
    uvs.clearAllCaches();
    EXPECT_TRUE(uvs.m_UVsToVertices.empty());
    EXPECT_TRUE(uvs.m_UVsToVerticesMappable);
    uvs.clear();
    EXPECT_FALSE(uvs.hasUVs());
}

TEST(RVMesh3DTest, UVTopologyAndCharts) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    // The diagonal is a seam: the halves use their own UV vertices there.
    uvs.coordsUV.assign(7, RVVector2f(0, 0));
    const int indices[] = {0, 1, 2, 3, 4, 5};
    uvs.indicesUV.assign(indices, indices + 6);
    const RVMesh3DUVsTopoCache& topo = uvs.getTopoCache(true);
    // The mesh itself has five edges, but the diagonal is counted twice in UV space because its
    // two sides use different UV vertices, which makes six.
    EXPECT_EQ(6, topo.getNumEdges());
    EXPECT_EQ(1, mesh.getTopoCache(true).m_edgeCorners.getNumIndices(0));
    EXPECT_EQ(2, mesh.getTrianglesAdjacentToEdges().getNumIndices(2));
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    ASSERT_EQ(2, charts.m_chartTriangles.getNumBlocs());
    EXPECT_EQ(0, charts.m_triangleCharts[0]);
    EXPECT_EQ(1, charts.m_triangleCharts[1]);
    EXPECT_EQ(std::vector<int>({0, 1, 2}), vec(charts.m_chartUVs[0]));
    // Seven coordinates exist and the triangles use 0 to 5, so number 6 belongs to no chart and is
    // marked -1.
    EXPECT_EQ(-1, charts.m_UVCharts[6]);
    EXPECT_EQ(0, charts.m_numSharedUVs);

    // Touching at one UV vertex only: shared by both charts.
    uvs.indicesUV[3] = 0;
    // Writing to the index array does not reset anything, so without this call the getter would
    // return the charts of the previous indices.
    uvs.clearAllCaches();
    const RVMesh3DUVsChartsCache& touching = uvs.getChartsCache(true);
    EXPECT_EQ(2, touching.m_chartTriangles.getNumBlocs());
    EXPECT_EQ(-2, touching.m_UVCharts[0]);
    EXPECT_EQ(1, touching.m_numSharedUVs);

    // An index past the coordinates builds no UV topology.
    uvs.indicesUV[5] = 9;
    uvs.clearAllCaches();
    // Charts depend on the UV topology, so when index 9 stops that build, the charts must come
    // back invalid as well.
    EXPECT_FALSE(uvs.getTopoCache(true).isValid());
    EXPECT_FALSE(uvs.getChartsCache(true).isValid());
}

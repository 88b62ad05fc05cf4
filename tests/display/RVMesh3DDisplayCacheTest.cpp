/*
 * Checks that the mesh display cache can be destroyed through its base pointer, that its
 * packed-index query answers true or false without touching the output array, and that the shared
 * display settings start at fixed values.
 */
#include "display/RVMesh3DDisplayCache.h"

#include "RVMesh3D.h"
#include "display/RVDisplayMode.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
int s_destroyed = 0;
struct CountingCache : RVMesh3DDisplayCache {
    ~CountingCache() override { s_destroyed++; }
};
} // namespace

TEST(RVMesh3DDisplayCacheTest, DerivedDestructorRunsThroughTheBase) {
    s_destroyed = 0;
    std::unique_ptr<RVDisplayCache> cache(new CountingCache);
    cache->clear();
    cache->invalidVertices();
    cache->invalidIndices();
    cache.reset();
    EXPECT_EQ(1, s_destroyed);
}

TEST(RVMesh3DDisplayCacheTest, PackedIndicesWriteNothing) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    RVMesh3DDisplayCache cache;
    // Two sevens serve as a marker: the size 2 and the value 7 must survive all four calls below,
    // whichever answer they give.
    RVArray<int> out(2, 7);
    EXPECT_FALSE(cache.buildPackedIndices(out, mesh));
    mesh.m_UVs.coordsUV.assign(4, RVVector2f(0, 0));
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    EXPECT_TRUE(cache.buildPackedIndices(out, mesh));
    // Corner 0 names vertex 0 but now takes UV 3, so UV indices and triangles no longer agree.
    mesh.m_UVs.indicesUV[0] = 3;
    EXPECT_FALSE(cache.buildPackedIndices(out, mesh));
    RVArray<RVVector3f> colours(2, RVVector3f(1, 1, 1));
    // One colour for each of the two triangles turns the answer true again, although the UV
    // indices still differ.
    mesh.setTriangleColorsPtr(&colours);
    EXPECT_TRUE(cache.buildPackedIndices(out, mesh));
    EXPECT_EQ(2, out.size());
    EXPECT_EQ(7, out[0]);
}

TEST(RVMesh3DDisplayCacheTest, DisplaySettingsHoldTheirLoadValues) {
    // These settings are shared by the whole process, so the checks hold only while no earlier
    // test in the same run has changed them.
    EXPECT_EQ(30.0f, RVDisplayMode::m_shadowDarknessPercentage);
    EXPECT_EQ(50.0f, RVDisplayMode::m_shadowSizePercentage);
    EXPECT_FALSE(RVDisplayMode::m_drawShadows);
    EXPECT_EQ(0.01f, RVDisplayMode::m_normalLength);
    EXPECT_FALSE(RVDisplayMode::m_drawNormals);
    EXPECT_EQ(0, RVDisplayMode::m_cullingMode);
    EXPECT_TRUE(RVDisplayMode::m_drawShaded);
    EXPECT_TRUE(RVDisplayMode::m_drawTexture);
    EXPECT_TRUE(RVDisplayMode::m_drawEdges);
    EXPECT_FALSE(RVDisplayMode::m_dontDraw);
    EXPECT_TRUE(RVDisplayMode::m_useVBO);
    EXPECT_EQ(1.0f, RVDisplayMode::m_normalColor[0]);
    EXPECT_EQ(0.0f, RVDisplayMode::m_normalColor[1]);
    EXPECT_EQ(0.0f, RVDisplayMode::m_normalColor[2]);
    EXPECT_EQ(0.5f, RVDisplayMode::m_normalColor[3]);
}

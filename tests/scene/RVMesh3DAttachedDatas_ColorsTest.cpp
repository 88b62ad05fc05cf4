/*
 * Tests how value layers become colours and how those colours reach the mesh. The container
 * computes them into its own arrays and lends the mesh pointers to them, provided the array has
 * one colour per vertex, triangle, corner or UV; otherwise the pointer is taken back. updateColors
 * chooses among these from the current ids and works only while the colours are marked as
 * outdated. The fixture builds the same small mesh for each test, and many expected colours come
 * from calling the colour server directly.
 */
#include "scene/RVMesh3DAttachedDatas.h"

#include "RVColorServer.h"
#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Compares by component with a tolerance of a few rounding steps, since the colours come from
// float arithmetic.
void expectColor(const RVVector3f& expected, const RVVector3f& actual) {
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// The split quad (4 vertices, 2 triangles) with a grey mask, polygroups and host colours.
struct RVMesh3DAttachedDatasColorsTest : testing::Test {
    RVMesh3D mesh;
    // Taken from the mesh, as the layers below are from this container; the fixture frees none of
    // them.
    RVMesh3DAttachedDatas* datas = nullptr;
    RVMesh3DAttachedData<float>* mask = nullptr;
    RVMesh3DAttachedData<int>* groups = nullptr;
    RVMesh3DAttachedData<RVVector3f>* colors = nullptr;

    void SetUp() override {
        RVMeshFixtures::splitQuad(mesh);
        datas = mesh.m_attachedDatas;
        mask = datas->getOrCreateAttachedData<float>("KMask", ATTACH_VERTEX, nullptr);
        mask->m_values = RVArray<float>({0, 0.5f, 1, 0.25f});
        // Mode 4 is a grey ramp, so a value scaled to 0..1 can be read straight from the colour.
        mask->m_colorMode = 4;
        // Keeps the default colour mode 2, which the corner test has to use for its expected
        // colours.
        groups = datas->getOrCreateAttachedData<int>("KPolyGroups", ATTACH_TRIANGLE, nullptr);
        groups->m_values = RVArray<int>({0, 1});
        colors = datas->getOrCreateAttachedData<RVVector3f>("KColors", ATTACH_VERTEX, nullptr);
        colors->m_values =
            RVArray<RVVector3f>({RVVector3f(1, 0, 0), RVVector3f(0, 1, 0), RVVector3f(0, 0, 1), RVVector3f(1, 1, 1)});
    }
};

} // namespace

TEST_F(RVMesh3DAttachedDatasColorsTest, VectorLayerGivesItsValuesAsVertexColours) {
    datas->setCurrentVertexDataId("KColors");
    // Lent beforehand, to show that computing vertex colours takes the triangle and corner
    // pointers back, so the mesh has one kind of colour at a time.
    mesh.setTriangleColorsPtr(&datas->m_triangleColors).setCornerColorsPtr(&datas->m_cornerColors);
    EXPECT_TRUE(datas->computeVertexColors());
    EXPECT_EQ(&datas->m_vertexColors, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_triangleColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_cornerColorsPtr);
    ASSERT_EQ(4, datas->m_vertexColors.size());
    expectColor(RVVector3f(0, 0, 1), datas->m_vertexColors[2]);

    // One colour too many: nothing is lent, and the pointer lent before is taken back.
    colors->m_values.push_back(RVVector3f(0, 0, 0));
    EXPECT_FALSE(datas->computeVertexColors());
    EXPECT_EQ(nullptr, mesh.m_vertexColorsPtr);
    // The colours were still computed, all 5 of them; only the loan to the mesh is refused.
    EXPECT_EQ(5, datas->m_vertexColors.size());
}

TEST_F(RVMesh3DAttachedDatasColorsTest, GenericColoursByLayerType) {
    // One red entry as a marker: an unknown id must leave the caller's array as it was.
    RVArray<RVVector3f> out(1, RVColorServer::RED);
    EXPECT_FALSE(datas->computeColors_Generic(out, "missing"));
    ASSERT_EQ(1, out.size());
    expectColor(RVColorServer::RED, out[0]);

    // Grey ramp over the real range 0..1: the red component is the value.
    EXPECT_TRUE(datas->computeColors_Generic(out, "KMask"));
    ASSERT_EQ(4, out.size());
    expectColor(RVVector3f(0.5f, 0.5f, 0.5f), out[1]);
    expectColor(RVVector3f(0.25f, 0.25f, 0.25f), out[3]);

    // A colour range of its own.
    mask->m_minValueForColors = 0;
    mask->m_maxValueForColors = 2;
    EXPECT_TRUE(datas->computeColors_Generic(out, "KMask"));
    // The value 1 lies halfway in the range 0 to 2, so the former white becomes mid grey.
    expectColor(RVVector3f(0.5f, 0.5f, 0.5f), out[2]);

    mask->m_colorMode = RVMesh3DAttachedDataBase::COLOR_MODE_EXPLICIT;
    mask->m_explicitColors = RVArray<RVVector3f>({RVColorServer::CYAN});
    EXPECT_TRUE(datas->computeColors_Generic(out, "KMask"));
    // Explicit colours are passed on as they are: one colour comes out although the layer has 4
    // values. This call does not compare with an element count.
    ASSERT_EQ(1, out.size());
    expectColor(RVColorServer::CYAN, out[0]);

    // A double layer takes the float one's place only when no float layer has the id.
    RVMesh3DAttachedData<double>* d = datas->getOrCreateAttachedData<double>("d", ATTACH_VERTEX, nullptr);
    d->m_values = RVArray<double>({1, 3});
    d->m_colorMode = 4;
    EXPECT_TRUE(datas->computeColors_Generic(out, "d"));
    ASSERT_EQ(2, out.size());
    // The double layer is scaled over its own range: 1 is the bottom and gives black, 3 is the top
    // and gives white.
    expectColor(RVColorServer::BLACK, out[0]);
    expectColor(RVColorServer::WHITE, out[1]);
}

TEST_F(RVMesh3DAttachedDatasColorsTest, LogarithmicScaleForRealLayers) {
    RVMesh3DAttachedData<float>* f = datas->getOrCreateAttachedData<float>("f", ATTACH_VERTEX, nullptr);
    f->m_values = RVArray<float>({1, 1000});
    f->m_colorMode = 4;
    f->m_useLogScale = true;
    RVArray<RVVector3f> out, expected;
    EXPECT_TRUE(datas->computeColors_Generic(out, "f"));
    // The bounds 1 and 1000 are the layer's real range, as it sets no colour range.
    RVColorServer::genColorsFromValues_LogScale(expected, f->m_values, 4, 1.f, 1000.f, -1.f);
    ASSERT_EQ(2, out.size());
    expectColor(expected[0], out[0]);
    expectColor(RVColorServer::WHITE, out[1]);
    // Int layers ignore the switch.
    groups->m_useLogScale = true;
    groups->m_colorMode = 4;
    EXPECT_TRUE(datas->computeColors_Generic(out, "KPolyGroups"));
    // The linear colouring over the groups' range 0 to 1 is expected, although the log switch is
    // on.
    RVColorServer::genColorsFromValues(expected, groups->m_values, 4, 0, 1);
    expectColor(expected[0], out[0]);
}

// With a float vertex layer and a triangle layer both current, each triangle corner gets its
// group's colour times the mask value at its vertex. This needs corner colours, since a vertex
// shared by two groups has no single colour.
TEST_F(RVMesh3DAttachedDatasColorsTest, MaskDarkensTheGroupColoursPerCorner) {
    datas->setCurrentVertexDataId("KMask");
    datas->setCurrentTriangleDataId("KPolyGroups");
    datas->updateColors();
    EXPECT_EQ(&datas->m_cornerColors, mesh.m_cornerColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_triangleColorsPtr);
    // The arrays for vertices and triangles are emptied too, not just withdrawn from the mesh.
    EXPECT_TRUE(datas->m_vertexColors.empty());
    EXPECT_TRUE(datas->m_triangleColors.empty());
    RVArray<RVVector3f> groupColors;
    RVColorServer::genColorsFromValues(groupColors, groups->m_values, 2, 0, 1);
    const float maskAt[4] = {0, 0.5f, 1, 0.25f};
    ASSERT_EQ(6, datas->m_cornerColors.size());
    for (int c = 0; c < 6; c++) {
        SCOPED_TRACE(c);
        // Corner c belongs to triangle c / 3 and to the vertex m_triangles[c]. A corner on vertex
        // 1 keeps half of its group colour, and one on vertex 0, where the mask is 0, turns black.
        expectColor(groupColors[c / 3] * maskAt[mesh.m_triangles[c]], datas->m_cornerColors[c]);
    }
    EXPECT_FALSE(datas->m_colorsDirty);
}

TEST_F(RVMesh3DAttachedDatasColorsTest, CornerColoursNeedAFloatVertexLayerAndLayersOfTheRightSize) {
    datas->setCurrentTriangleDataId("KPolyGroups");
    datas->setCurrentVertexDataId("KColors");
    // A vector layer holds no single factor to darken with, so no corner colours are made.
    EXPECT_FALSE(datas->computeCornerColors());
    // updateColors then falls back on the vertex colours.
    datas->updateColors();
    EXPECT_EQ(&datas->m_vertexColors, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_cornerColorsPtr);

    datas->setCurrentVertexDataId("KMask");
    // 3 values for 4 vertices: the mask is refused.
    mask->m_values.resize(3);
    EXPECT_FALSE(datas->computeCornerColors());
    // The mask gets its proper length back, so the next failure is due to the group layer alone,
    // with 1 value for 2 triangles.
    mask->m_values.resize(4, 0);
    groups->m_values.resize(1);
    EXPECT_FALSE(datas->computeCornerColors());
    EXPECT_TRUE(datas->m_cornerColors.empty());
    // The failed attempts leave the vertex colours lent by the earlier updateColors in place.
    EXPECT_EQ(&datas->m_vertexColors, mesh.m_vertexColorsPtr);
}

TEST_F(RVMesh3DAttachedDatasColorsTest, TriangleAndUVColoursAreLentOnlyAtTheElementCount) {
    datas->setCurrentTriangleDataId("KPolyGroups");
    EXPECT_TRUE(datas->computeTriangleColors());
    EXPECT_EQ(&datas->m_triangleColors, mesh.m_triangleColorsPtr);
    // A third value for 2 triangles: the next call must take the pointer back rather than leave
    // the mesh an array of the wrong length.
    groups->m_values.push_back(2);
    EXPECT_FALSE(datas->computeTriangleColors());
    EXPECT_EQ(nullptr, mesh.m_triangleColorsPtr);

    // The fixture's mesh gets 4 UVs here, with one UV index per triangle corner, so that a UV
    // layer has a count to match.
    mesh.m_UVs.coordsUV.resize(4);
    mesh.m_UVs.indicesUV = RVArray<int>({0, 1, 2, 0, 2, 3});
    RVMesh3DAttachedData<float>* uv = datas->getOrCreateAttachedData<float>("distmap", ATTACH_UV, nullptr);
    uv->m_values = RVArray<float>({0, 1, 2, 3});
    datas->setCurrentUVsDataId("distmap");
    EXPECT_TRUE(datas->computeUVsColors());
    EXPECT_EQ(&datas->m_uvsColors, mesh.m_UVs.m_UVColorsPtr);
    uv->m_values.resize(3);
    EXPECT_FALSE(datas->computeUVsColors());
    EXPECT_EQ(nullptr, mesh.m_UVs.m_UVColorsPtr);
}

// All three kinds are current, and the UV layer prevails: the mesh ends up with UV colours and
// without the vertex or corner colours that the mask and groups would give.
TEST_F(RVMesh3DAttachedDatasColorsTest, CurrentUVLayerEndsWithUVColoursOnly) {
    mesh.m_UVs.coordsUV.resize(4);
    mesh.m_UVs.indicesUV = RVArray<int>({0, 1, 2, 0, 2, 3});
    RVMesh3DAttachedData<int>* seeds = datas->getOrCreateAttachedData<int>("fromseed", ATTACH_UV, nullptr);
    seeds->m_values = RVArray<int>({0, 0, 1, 1});
    datas->setCurrentVertexDataId("KMask");
    datas->setCurrentTriangleDataId("KPolyGroups");
    datas->setCurrentUVsDataId("fromseed");
    datas->updateColors();
    EXPECT_EQ(&datas->m_uvsColors, mesh.m_UVs.m_UVColorsPtr);
    EXPECT_EQ(4, datas->m_uvsColors.size());
    EXPECT_EQ(nullptr, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_cornerColorsPtr);
    // Nothing changed since: nothing is recomputed.
    mesh.m_UVs.setUVColorsPtr(nullptr);
    datas->updateColors();
    EXPECT_EQ(nullptr, mesh.m_UVs.m_UVColorsPtr);
}

TEST_F(RVMesh3DAttachedDatasColorsTest, RampColoursOfTheLayerInMode5) {
    // The shared ramp is static and gets other colours than the layer's, so using it by mistake
    // would show. The value outlives this test.
    RVColorServer::m_mixColors = RVArray<RVVector3f>({RVColorServer::GREEN, RVColorServer::YELLOW});
    groups->m_colorMode = 5;
    groups->m_rampColors = RVArray<RVVector3f>({RVColorServer::RED, RVColorServer::BLUE});
    datas->setCurrentTriangleDataId("KPolyGroups");
    EXPECT_TRUE(datas->computeTriangleColors());
    ASSERT_EQ(2, datas->m_triangleColors.size());
    // Group 0 is not placed at the very start of the ramp but at 0.2 / 1.2, about 0.17, so it is
    // red with some blue. Group 1 lies at the end and is pure blue.
    expectColor(RVColorServer::getMixedColor(groups->m_rampColors, 0.2f / 1.2f), datas->m_triangleColors[0]);
    expectColor(RVColorServer::BLUE, datas->m_triangleColors[1]);
}

// A colour range beyond the int range is clamped before it reaches the int colouring.
TEST_F(RVMesh3DAttachedDatasColorsTest, IntLayerWithAHugeColourRange) {
    groups->m_colorMode = 4;
    groups->m_minValueForColors = -1e20f;
    groups->m_maxValueForColors = 1e20f;
    RVArray<RVVector3f> out, expected;
    EXPECT_TRUE(datas->computeColors_Generic(out, "KPolyGroups"));
    // 1e20 does not fit an int, and converting it unclamped would be undefined behaviour; the
    // result must match a call with the int limits.
    RVColorServer::genColorsFromValues(expected, groups->m_values, 4, INT_MIN, INT_MAX);
    ASSERT_EQ(2, out.size());
    expectColor(expected[1], out[1]);
}

// Each clear call must withdraw its own pointer, since the mesh would otherwise keep pointing at
// an array that has been emptied.
TEST_F(RVMesh3DAttachedDatasColorsTest, ClearingTakesThePointersBack) {
    datas->setCurrentVertexDataId("KColors");
    datas->computeVertexColors();
    // Lent by hand, without computing anything, because the clear calls have to withdraw a pointer
    // however it was set.
    mesh.setTriangleColorsPtr(&datas->m_triangleColors).setCornerColorsPtr(&datas->m_cornerColors);
    mesh.m_UVs.setUVColorsPtr(&datas->m_uvsColors);
    datas->clearVertexColors();
    datas->clearTriangleColors();
    datas->clearCornerColors();
    datas->clearUVsColors();
    EXPECT_EQ(nullptr, mesh.m_vertexColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_triangleColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_cornerColorsPtr);
    EXPECT_EQ(nullptr, mesh.m_UVs.m_UVColorsPtr);
    EXPECT_TRUE(datas->m_vertexColors.empty());
}

/*
 * Tests the container of per-element value layers that a mesh carries, and the layers themselves.
 * Layers sit in one list per value type and are found by id; each has an attachment kind (vertex,
 * triangle, UV or another number) and caches its value range until a change is requested. The
 * container also holds one current id per kind and a nesting depth for changes, and marks the
 * colours as outdated when the outermost change ends. Most tests build it on a null pointer; those
 * that need element counts or mesh copies go through a real mesh.
 */
#include "scene/RVMesh3DAttachedDatas.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float s_inf = std::numeric_limits<float>::infinity();
const float s_nan = std::numeric_limits<float>::quiet_NaN();

// Lists the layers as a type letter and an id, in the fixed order int, float, double, vector and
// in list order within a type. One comparison thus checks which layers remain, their types and
// their order.
std::vector<std::string> ids(const RVMesh3DAttachedDatas& d) {
    std::vector<std::string> out;
    for (const auto* l : d.m_intDatas)
        out.push_back(std::string("i:") + l->m_id.c_str());
    for (const auto* l : d.m_floatDatas)
        out.push_back(std::string("f:") + l->m_id.c_str());
    for (const auto* l : d.m_doubleDatas)
        out.push_back(std::string("d:") + l->m_id.c_str());
    for (const auto* l : d.m_vector3fDatas)
        out.push_back(std::string("v:") + l->m_id.c_str());
    return out;
}

} // namespace

TEST(RVMesh3DAttachedDatasTest, LayerDefaults) {
    RVMesh3DAttachedData<float> layer;
    EXPECT_TRUE(layer.m_id.isEmpty());
    EXPECT_EQ(0, layer.m_attachType);
    EXPECT_FALSE(layer.m_useLogScale);
    EXPECT_EQ(2, layer.m_colorMode);
    EXPECT_EQ(0.f, layer.m_minValueForColors);
    EXPECT_EQ(0.f, layer.m_maxValueForColors);
    // Both colour bounds at 0 stand for no colour range of the layer's own.
    EXPECT_FALSE(layer.hasSpecificMinMaxForColors());
    // A null pointer is enough here: layers and ids work without a mesh behind them.
    RVMesh3DAttachedDatas datas(nullptr);
    EXPECT_EQ(0, datas.m_modifDepth);
    EXPECT_FALSE(datas.m_colorsDirty);
    EXPECT_TRUE(datas.getCurrentVertexDataId().isEmpty());
}

TEST(RVMesh3DAttachedDatasTest, GetOrCreateReusesTheLayerAndResetsItsRange) {
    RVMesh3DAttachedDatas datas(nullptr);
    bool created = false;
    // The flag tells a new layer from a found one; callers that do not care pass nullptr, as the
    // tests below do.
    RVMesh3DAttachedData<float>* mask = datas.getOrCreateAttachedData<float>("KMask", ATTACH_VERTEX, &created);
    ASSERT_NE(nullptr, mask);
    EXPECT_TRUE(created);
    EXPECT_EQ(ATTACH_VERTEX, mask->m_attachType);
    EXPECT_TRUE(mask->m_values.empty());
    mask->m_values = RVArray<float>({1, 3});
    EXPECT_EQ(3.f, mask->getRealMaxValue());
    // Written straight into the array, without a change request, so the layer does not learn of
    // it.
    mask->m_values = RVArray<float>({1, 7});
    EXPECT_EQ(3.f, mask->getRealMaxValue()); // cached until the next change request
    // Another kind finds the same layer, unchanged.
    EXPECT_EQ(mask, datas.getOrCreateAttachedData<float>("KMask", ATTACH_TRIANGLE, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(ATTACH_VERTEX, mask->m_attachType);
    // The field is read directly because the getter would compute the range again and hide the
    // reset.
    EXPECT_EQ(0.f, mask->m_realMaxValue);
    EXPECT_EQ(7.f, mask->getRealMaxValue());
    EXPECT_EQ(1, datas.m_floatDatas.size());
    // The lists are separate per type: the same id asked for as int gives a new, empty layer
    // beside the float one.
    EXPECT_TRUE(datas.getOrCreateAttachedData<int>("KMask", ATTACH_VERTEX, nullptr)->m_values.empty());
    EXPECT_EQ(1, datas.m_intDatas.size());
}

TEST(RVMesh3DAttachedDatasTest, SameIdInTwoTypedListsFindsTheFloatOneAndRemovesBoth) {
    RVMesh3DAttachedDatas datas(nullptr);
    RVMesh3DAttachedData<int>* i = datas.getOrCreateAttachedData<int>("x", ATTACH_VERTEX, nullptr);
    RVMesh3DAttachedData<float>* f = datas.getOrCreateAttachedData<float>("x", ATTACH_VERTEX, nullptr);
    datas.getOrCreateAttachedData<RVVector3f>("y", ATTACH_VERTEX, nullptr);
    // The untyped lookup returns the float layer although the int one was created first; the typed
    // lookup still reaches the int one.
    EXPECT_EQ(static_cast<RVMesh3DAttachedDataBase*>(f), datas.getAttachedDataBase("x"));
    EXPECT_EQ(i, datas.getAttachedData<int>("x"));
    EXPECT_EQ(nullptr, datas.getAttachedData<double>("x"));
    // Removal by id goes through the typed lists and does not stop at the first match: both the
    // int and the float x go, and only y is left.
    datas.removeAttachedData("x");
    EXPECT_EQ(std::vector<std::string>({"v:y"}), ids(datas));
}

TEST(RVMesh3DAttachedDatasTest, IdsWithoutBufferAndEmptyTextAreDifferent) {
    RVMesh3DAttachedDatas datas(nullptr);
    datas.getOrCreateAttachedData<float>(RVString(), ATTACH_VERTEX, nullptr);
    // An id without a buffer is a valid key and matches itself, but not the empty text, so the two
    // can name separate layers.
    EXPECT_NE(nullptr, datas.getAttachedData<float>(RVString()));
    EXPECT_EQ(nullptr, datas.getAttachedData<float>(""));
    datas.getOrCreateAttachedData<float>("", ATTACH_VERTEX, nullptr);
    EXPECT_EQ(2, datas.m_floatDatas.size());
    EXPECT_EQ(datas.m_floatDatas[1], datas.getAttachedData<float>(""));
    // A search for an ordinary id has to get past the layer whose id has no buffer.
    EXPECT_EQ(nullptr, datas.getAttachedData<float>("KMask"));
}

// The real range covers finite values only; infinities are reported through two flags and NaN is
// skipped. For 2, NaN, minus infinity and 5 the range is 2 to 5 and only the minus flag is set.
TEST(RVMesh3DAttachedDatasTest, RealRangeOfFiniteValuesAndInfinityFlags) {
    struct Case {
        const char* name;
        std::vector<float> values;
        float min, max;
        bool minusInf, plusInf;
    };
    const Case cases[] = {
        {"mixed", {2, s_nan, -s_inf, 5}, 2, 5, true, false},
        {"negative", {-4, 1.5f, -1}, -4, 1.5f, false, false},
        {"all equal", {3, 3, 3}, 3, 3, false, false},
        // No finite value: no range, only the flags.
        {"only plus infinity", {s_inf}, 0, 0, false, true},
        {"only NaN and infinities", {s_nan, s_inf, -s_inf}, 0, 0, true, true},
        {"all zero", {0, 0}, 0, 0, false, false},
        {"empty", {}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, so no range cached by an earlier case can be returned.
        RVMesh3DAttachedData<float> layer;
        layer.m_values.assign(c.values.begin(), c.values.end());
        EXPECT_EQ(c.min, layer.getRealMinValue());
        EXPECT_EQ(c.max, layer.getRealMaxValue());
        EXPECT_EQ(c.minusInf, layer.hasMinusINFValue());
        EXPECT_EQ(c.plusInf, layer.hasPlusINFValue());
        // No colour range is set, so the colour bounds must equal the real range, even where that
        // is 0 to 0.
        EXPECT_EQ(c.min, layer.getMinValueForColors());
        EXPECT_EQ(c.max, layer.getMaxValueForColors());
    }
}

// A cached range of 0 to 0 cannot be told from one not yet computed, so it is worked out on each
// request. The direct write of 4 is therefore seen at once, whereas a range such as 1 to 3 would
// have stayed cached.
TEST(RVMesh3DAttachedDatasTest, AllZeroRangeIsComputedAgainOnEveryRequest) {
    RVMesh3DAttachedData<float> layer;
    layer.m_values = RVArray<float>({0, 0});
    EXPECT_EQ(0.f, layer.getRealMaxValue());
    layer.m_values[1] = 4;
    EXPECT_EQ(4.f, layer.getRealMaxValue());
}

// Every value type is reduced to one float for ranges and colours: an int is converted, a double
// is rounded to float, and a vector gives its length, here 5 for (0, 3, 4).
TEST(RVMesh3DAttachedDatasTest, FloatValueOfEachType) {
    RVMesh3DAttachedData<int> i;
    i.m_values = RVArray<int>({-3});
    RVMesh3DAttachedData<double> d;
    d.m_values = RVArray<double>({0.1});
    RVMesh3DAttachedData<RVVector3f> v;
    v.m_values = RVArray<RVVector3f>({RVVector3f(0, 3, 4)});
    EXPECT_EQ(-3.f, i.getFloatValue(0));
    EXPECT_EQ(0.1f, d.getFloatValue(0));
    EXPECT_EQ(5.f, v.getFloatValue(0));
    EXPECT_EQ(5.f, v.getRealMaxValue());
    // An index past the end or below 0 gives 0 and does not read the array.
    EXPECT_EQ(0.f, i.getFloatValue(1));
    EXPECT_EQ(0.f, i.getFloatValue(-1));
}

TEST(RVMesh3DAttachedDatasTest, ColourRangeFallsBackOnTheRealRange) {
    RVMesh3DAttachedData<float> layer;
    layer.m_values = RVArray<float>({1, 9});
    // One bound other than 0 is enough to make the range specific, so a minimum of 0 can be used
    // with a maximum of 4. Resetting the bounds brings back the real range, 1 to 9.
    layer.m_minValueForColors = 0;
    layer.m_maxValueForColors = 4;
    EXPECT_TRUE(layer.hasSpecificMinMaxForColors());
    EXPECT_EQ(0.f, layer.getMinValueForColors());
    EXPECT_EQ(4.f, layer.getMaxValueForColors());
    layer.resetMinMaxValuesForColors();
    EXPECT_EQ(1.f, layer.getMinValueForColors());
    EXPECT_EQ(9.f, layer.getMaxValueForColors());
}

TEST(RVMesh3DAttachedDatasTest, HistogramsOfTheValues) {
    RVMesh3DAttachedData<float> layer;
    layer.m_values = RVArray<float>({0, 1, 2, 2, 20});
    const RVHistogram& h = layer.getHistogram();
    // With a step of 1 starting at 0 the bin index equals the value: bin 2 holds the two 2s and
    // bin 20 the single 20.
    EXPECT_EQ(1.0, h.m_stepSize);
    EXPECT_EQ(5, h.m_numValues);
    EXPECT_EQ(2, h.m_counters[2]);
    EXPECT_EQ(1, h.m_counters[20]);
    const RVLogarithmicHistogram& lh = layer.getLogHistogram();
    EXPECT_EQ(5, lh.m_numValues);
    EXPECT_EQ(1, lh.m_topPower);
    // Kept once computed.
    layer.m_values.push_back(3);
    layer.onBeforeArrayModif();
    // The layer now has 6 values, but the histogram still counts the 5 it was built from;
    // announcing a change to the array does not rebuild it.
    EXPECT_EQ(5, layer.getHistogram().m_numValues);
}

// All values equal give a range of width 0, and no finite value gives no range: the histogram still counts
// every finite value, in one bin.
TEST(RVMesh3DAttachedDatasTest, HistogramOfDegenerateRanges) {
    // numValues is the expected total count, numBins the number of bins that are not empty.
    struct Case {
        const char* name;
        std::vector<float> values;
        int numValues;
        int numBins;
    };
    const Case cases[] = {
        {"all equal", {7, 7, 7}, 3, 1},          {"all zero", {0, 0}, 2, 1},
        {"huge equal", {3e38f, 3e38f}, 2, 1},    {"none finite", {s_nan, s_inf, -s_inf}, 0, 0},
        {"widest range", {-3e38f, 3e38f}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DAttachedData<float> layer;
        layer.m_values.assign(c.values.begin(), c.values.end());
        const RVHistogram& h = layer.getHistogram();
        EXPECT_EQ(c.numValues, h.m_numValues);
        // The width is 0 for equal values, and 6e38 for the widest range, which exceeds the
        // largest float of about 3.4e38. The step must stay positive and finite in both cases.
        EXPECT_GT(h.m_stepSize, 0);
        EXPECT_TRUE(std::isfinite(h.m_stepSize));
        // The bins are added up separately, so a value that is counted in the total but lands in
        // no bin is noticed.
        int nonEmpty = 0, sum = 0;
        for (int n : h.m_counters) {
            nonEmpty += n > 0;
            sum += n;
        }
        EXPECT_EQ(c.numBins, nonEmpty);
        EXPECT_EQ(c.numValues, sum);
        EXPECT_EQ(c.numValues, layer.getLogHistogram().m_numValues);
    }
}

// clear takes away the vertex and triangle layers but leaves the UV layers and those of a kind it
// does not know, such as 7. Here a, c and e go, and b and d keep their relative order.
TEST(RVMesh3DAttachedDatasTest, RemovalsByKindKeepTheOrderOfTheRest) {
    RVMesh3DAttachedDatas datas(nullptr);
    datas.getOrCreateAttachedData<float>("a", ATTACH_VERTEX, nullptr);
    datas.getOrCreateAttachedData<float>("b", ATTACH_UV, nullptr);
    datas.getOrCreateAttachedData<float>("c", ATTACH_TRIANGLE, nullptr);
    datas.getOrCreateAttachedData<float>("d", ATTACH_UV, nullptr);
    datas.getOrCreateAttachedData<int>("e", ATTACH_TRIANGLE, nullptr);
    datas.getOrCreateAttachedData<int>("f", 7, nullptr);
    datas.clear();
    EXPECT_EQ(std::vector<std::string>({"i:f", "f:b", "f:d"}), ids(datas));
    datas.removeAllUVsDatas();
    // Only the two UV layers go; the layer of kind 7 survives this call as well.
    EXPECT_EQ(std::vector<std::string>({"i:f"}), ids(datas));
}

// Two layers share the id m but differ in kind. Removing the current vertex layer must compare the
// kind as well as the id, or the triangle layer would go too.
TEST(RVMesh3DAttachedDatasTest, RemoveCurrentLayerOfItsKindOnly) {
    RVMesh3DAttachedDatas datas(nullptr);
    datas.getOrCreateAttachedData<float>("m", ATTACH_VERTEX, nullptr);
    datas.getOrCreateAttachedData<int>("m", ATTACH_TRIANGLE, nullptr);
    datas.setCurrentVertexDataId("m");
    datas.removeCurrentVertexData();
    EXPECT_EQ(std::vector<std::string>({"i:m"}), ids(datas));
    // The current id outlives its layer: removal leaves the text in place.
    EXPECT_STREQ("m", datas.getCurrentVertexDataId().c_str());
    datas.setCurrentTriangleDataId("m");
    datas.removeCurrentTriangleData();
    // Called with no current UV id and no layer left, which must do no harm.
    datas.removeCurrentUVsData();
    EXPECT_TRUE(ids(datas).empty());
}

// Each layer's length is compared with the element count of its kind: 4 vertices, 2 triangles and
// 3 UVs. A longer layer is dropped just like a shorter one.
TEST(RVMesh3DAttachedDatasTest, BadSizedLayersAreRemoved) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh); // 4 vertices, 2 triangles
    mesh.m_UVs.coordsUV.resize(3);
    RVMesh3DAttachedDatas& datas = *mesh.m_attachedDatas;
    datas.getOrCreateAttachedData<float>("vOk", ATTACH_VERTEX, nullptr)->m_values.resize(4);
    datas.getOrCreateAttachedData<float>("vLong", ATTACH_VERTEX, nullptr)->m_values.resize(5);
    datas.getOrCreateAttachedData<int>("tOk", ATTACH_TRIANGLE, nullptr)->m_values.resize(2);
    datas.getOrCreateAttachedData<int>("tShort", ATTACH_TRIANGLE, nullptr)->m_values.resize(1);
    datas.getOrCreateAttachedData<RVVector3f>("uOk", ATTACH_UV, nullptr)->m_values.resize(3);
    // 4 values would fit the vertices, but this is a UV layer and there are 3 UVs, so it goes.
    datas.getOrCreateAttachedData<double>("uBad", ATTACH_UV, nullptr)->m_values.resize(4);
    // Kind 7 has no element count to compare with, so the layer stays whatever its length.
    datas.getOrCreateAttachedData<float>("other", 7, nullptr)->m_values.resize(100);
    datas.removeAllBadSizedDatas();
    EXPECT_EQ(std::vector<std::string>({"i:tOk", "f:vOk", "f:other", "v:uOk"}), ids(datas));
    EXPECT_TRUE(datas.m_colorsDirty);
    // Any change bracket opened during the removal has been closed again; a depth left above 0
    // would keep later changes from marking the colours.
    EXPECT_EQ(0, datas.m_modifDepth);
}

// startModif returns the container, so calls can be chained, and endModif returns the depth that
// remains. The colours are marked only when the depth is back at 0, so a group of changes costs
// one recomputation.
TEST(RVMesh3DAttachedDatasTest, ChangeBracketsNestAndMarkTheColoursOnce) {
    RVMesh3DAttachedDatas datas(nullptr);
    datas.startModif().startModif();
    EXPECT_EQ(1, datas.endModif());
    EXPECT_FALSE(datas.m_colorsDirty);
    EXPECT_EQ(0, datas.endModif());
    EXPECT_TRUE(datas.m_colorsDirty);
}

// The layers with the known ids are made current by priority: KColors wins over KMask for the
// vertices, and KPolyGroups is taken for the triangles only if some group is not 0.
TEST(RVMesh3DAttachedDatasTest, KarvixLayersBecomeCurrent) {
    struct Case {
        const char* name;
        bool colors, mask;
        std::vector<int> groups; // empty: no polygroup layer
        const char* vertexId;
        const char* triangleId;
    };
    const Case cases[] = {
        {"colours before mask", true, true, {0, 1}, "KColors", "KPolyGroups"},
        {"mask alone", false, true, {}, "KMask", ""},
        {"groups all zero", false, false, {0, 0}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3DAttachedDatas datas(nullptr);
        if (c.colors)
            datas.getOrCreateAttachedData<RVVector3f>("KColors", ATTACH_VERTEX, nullptr);
        if (c.mask)
            datas.getOrCreateAttachedData<float>("KMask", ATTACH_VERTEX, nullptr);
        if (!c.groups.empty())
            datas.getOrCreateAttachedData<int>("KPolyGroups", ATTACH_TRIANGLE, nullptr)
                ->m_values.assign(c.groups.begin(), c.groups.end());
        datas.colorizeWithKarvixDatas();
        EXPECT_STREQ(c.vertexId, datas.getCurrentVertexDataId().c_str());
        EXPECT_STREQ(c.triangleId, datas.getCurrentTriangleDataId().c_str());
        // Marked in each case, even in the last one, where no layer becomes current.
        EXPECT_TRUE(datas.m_colorsDirty);
    }
}

// setCurrentDataIdAuto finds the kind from the layer itself, makes the id current for that kind
// and empties the other two, so at most one kind is current afterwards. An id that no layer has
// changes nothing.
TEST(RVMesh3DAttachedDatasTest, CurrentIdsAutoAndCheck) {
    RVMesh3DAttachedDatas datas(nullptr);
    datas.getOrCreateAttachedData<float>("v", ATTACH_VERTEX, nullptr);
    datas.getOrCreateAttachedData<int>("t", ATTACH_TRIANGLE, nullptr);
    datas.getOrCreateAttachedData<int>("u", ATTACH_UV, nullptr);
    datas.setCurrentVertexDataId("v");
    datas.setCurrentDataIdAuto("t");
    EXPECT_STREQ("t", datas.getCurrentTriangleDataId().c_str());
    // The other two are the empty text, not ids without a buffer.
    EXPECT_NE(nullptr, datas.m_currentVertexDataId.m_data);
    EXPECT_STREQ("", datas.getCurrentVertexDataId().c_str());
    datas.setCurrentDataIdAuto("missing");
    EXPECT_STREQ("t", datas.getCurrentTriangleDataId().c_str());
    datas.setCurrentDataIdAuto("u");
    EXPECT_STREQ("u", datas.getCurrentUVsDataId().c_str());
    EXPECT_EQ(datas.getAttachedData<int>("u"), datas.getCurrentUVDataBase());
    EXPECT_EQ(nullptr, datas.getCurrentTriangleDataBase());

    // The fields are written directly, because the automatic setter would empty the other ids.
    // This leaves two ids with a layer and one without.
    datas.m_currentTriangleDataId = "t";
    datas.m_currentVertexDataId = "gone";
    // Cleared first, so that the mark seen below can only come from checkCurrentIds.
    datas.m_colorsDirty = false;
    datas.checkCurrentIds();
    EXPECT_TRUE(datas.m_colorsDirty);
    // Only the id without a layer was emptied; t and u still name layers of their kinds and are
    // kept.
    EXPECT_STREQ("t", datas.getCurrentTriangleDataId().c_str());
    EXPECT_STREQ("", datas.getCurrentVertexDataId().c_str());
    EXPECT_STREQ("u", datas.getCurrentUVsDataId().c_str());
}

TEST(RVMesh3DAttachedDatasTest, CurrentLayerForModifResetsItsRange) {
    RVMesh3DAttachedDatas datas(nullptr);
    RVMesh3DAttachedData<double>* d = datas.getOrCreateAttachedData<double>("v", ATTACH_VERTEX, nullptr);
    datas.getOrCreateAttachedData<int>("v", ATTACH_VERTEX, nullptr);
    d->m_values = RVArray<double>({1, 2});
    datas.setCurrentVertexDataId("v");
    // Fills the cached range; without this the reset checked below would prove nothing.
    EXPECT_EQ(2.f, datas.getCurrentVertexDataBase()->getRealMaxValue());
    // For the same id and kind the double layer is found before the int one.
    EXPECT_EQ(static_cast<RVMesh3DAttachedDataBase*>(d), datas.getCurrentVertexDataBaseForModif());
    EXPECT_EQ(0.f, d->m_realMaxValue);
}

// copy replaces the target's layers with its own duplicates, colour settings included, but does
// not take over the current ids. swap exchanges the layer lists and likewise leaves the current
// ids where they are.
TEST(RVMesh3DAttachedDatasTest, CopyIsDeepAndSwapExchangesTheLists) {
    RVMesh3DAttachedDatas a(nullptr), b(nullptr);
    RVMesh3DAttachedData<float>* mask = a.getOrCreateAttachedData<float>("KMask", ATTACH_VERTEX, nullptr);
    mask->m_values = RVArray<float>({1, 2});
    mask->m_colorMode = 4;
    mask->m_rampColors.push_back(RVVector3f(1, 0, 0));
    a.getOrCreateAttachedData<int>("KPolyGroups", ATTACH_TRIANGLE, nullptr);
    a.setCurrentVertexDataId("KMask");
    b.getOrCreateAttachedData<int>("old", ATTACH_VERTEX, nullptr);
    b.copy(a);
    // Equal lists also show that the layer named old is gone: copy does not merge.
    EXPECT_EQ(ids(a), ids(b));
    EXPECT_TRUE(b.getCurrentVertexDataId().isEmpty());
    const RVMesh3DAttachedData<float>* copied = b.getAttachedData<float>("KMask");
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(mask, copied);
    EXPECT_EQ(4, copied->m_colorMode);
    EXPECT_EQ(1, copied->m_rampColors.size());
    EXPECT_EQ(2.f, copied->m_values[1]);
    // Dropping the duplicate must leave the source's layer and its values intact.
    b.removeAttachedData("KMask");
    EXPECT_EQ(2.f, a.getAttachedData<float>("KMask")->m_values[1]);

    b.swap(a);
    EXPECT_EQ(std::vector<std::string>({"i:KPolyGroups", "f:KMask"}), ids(b));
    // b had lost KMask before the swap, so a receives KPolyGroups alone.
    EXPECT_EQ(std::vector<std::string>({"i:KPolyGroups"}), ids(a));
    // The id stays with a although the layer it names is now in b.
    EXPECT_STREQ("KMask", a.getCurrentVertexDataId().c_str());
}

// A copied mesh gets layers of its own, so writing to them, clearing the mesh and destroying it
// must not reach the source.
TEST(RVMesh3DAttachedDatasTest, MeshCopyAndClearTreatTheLayers) {
    RVMesh3D source;
    RVMeshFixtures::splitQuad(source);
    source.m_attachedDatas->getOrCreateAttachedData<float>("KMask", ATTACH_VERTEX, nullptr)->m_values.resize(4, 1);
    source.m_attachedDatas->getOrCreateAttachedData<float>("distmap", ATTACH_UV, nullptr);
    {
        // The inner block destroys the copy before the source is read again, so storage shared by
        // the two would show up here.
        RVMesh3D copy(source);
        copy.m_attachedDatas->getAttachedDataForModif<float>("KMask")->m_values[0] = 9;
        copy.clear();
        // Clearing the mesh drops the mask but keeps the UV layer, even though that layer has no
        // values.
        EXPECT_EQ(std::vector<std::string>({"f:distmap"}), ids(*copy.m_attachedDatas));
    }
    EXPECT_EQ(1.f, source.m_attachedDatas->getAttachedData<float>("KMask")->m_values[0]);
}

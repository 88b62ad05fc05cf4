/*
 * Checks how a bloc array keeps one flat data array beside an offsets array, where bloc i covers
 * the data from m_offsets[i] up to, but not including, m_offsets[i + 1]. There is thus one more
 * offset than there are blocs, and an array without blocs still holds a single 0. Many tests start
 * from the same three-bloc sample and compare both arrays directly after an operation.
 */
#include "RVArrayByBlocs.h"

#include <gtest/gtest.h>

namespace {

// Inner sizes 2, 0 and 1 give offsets {0, 2, 2, 3}; the empty middle bloc shows up as a repeated
// offset.
RVArrayByBlocs<int> sample() {
    RVArray<RVArray<int>> arrays{{4, 5}, {}, {7}};
    RVArrayByBlocs<int> b;
    b.setFromArrays(arrays);
    return b;
}

} // namespace

TEST(RVArrayByBlocsTest, EmptyStatesHoldOneOffset) {
    RVArrayByBlocs<int> a;
    EXPECT_EQ(RVArray<int>{0}, a.m_offsets);
    EXPECT_EQ(0, a.getNumBlocs());
    RVArrayByBlocs<int> b = sample();
    b.clear();
    EXPECT_EQ(RVArray<int>{0}, b.m_offsets);
    EXPECT_EQ(0, b.m_data.size());
    RVArrayByBlocs<int> c = sample();
    c.destroy();
    EXPECT_EQ(RVArray<int>{0}, c.m_offsets);
    EXPECT_EQ(0u, c.m_data.capacity());
    RVArrayByBlocs<int> d = sample();
    RVArrayByBlocs<int> e(std::move(d));
    // Moving must leave the source as a valid empty array, with its single offset in place.
    EXPECT_EQ(RVArray<int>{0}, d.m_offsets);
    EXPECT_EQ(3, e.getNumBlocs());
}

TEST(RVArrayByBlocsTest, ReinitAndConstruction) {
    RVArrayByBlocs<int> a(2, 3, 9);
    // The fill value 9 goes to the data only; two blocs need three offsets, which start at zero.
    EXPECT_EQ((RVArray<int>{0, 0, 0}), a.m_offsets);
    EXPECT_EQ((RVArray<int>{9, 9, 9}), a.m_data);
    a.reinit(3, 0, 0);
    EXPECT_EQ((RVArray<int>{0, 0, 0, 0}), a.m_offsets);
    EXPECT_EQ(0, a.m_data.size());
}

TEST(RVArrayByBlocsTest, SetFromArrays) {
    RVArrayByBlocs<int> b = sample();
    EXPECT_EQ((RVArray<int>{0, 2, 2, 3}), b.m_offsets);
    EXPECT_EQ((RVArray<int>{4, 5, 7}), b.m_data);
    b.setFromArrays(RVArray<RVArray<int>>());
    EXPECT_EQ(RVArray<int>{0}, b.m_offsets);
    EXPECT_EQ(0, b.m_data.size());
}

TEST(RVArrayByBlocsTest, Access) {
    const RVArrayByBlocs<int> b = sample();
    int s = -1, e = -1;
    b.getStartEndInd(s, e, 1);
    EXPECT_EQ(2, s);
    EXPECT_EQ(2, e);
    EXPECT_EQ(2, b.getNumIndices(0));
    EXPECT_EQ(0, b.getNumIndices(1));
    EXPECT_EQ(4, b.getFirstDataInBloc(0));
    EXPECT_EQ(5, b.getLastDataInBloc(0));
    EXPECT_EQ(b.getLastDataInBloc(0), b.getDataInBloc(0, -1));
    EXPECT_EQ(b.getFirstDataInBloc(0), b.getDataInBloc(0, 0));
    // A negative index counts back from the bloc's end: 2 - 2 = 0, which holds 4.
    EXPECT_EQ(4, b.getDataInBloc(0, -2));
    EXPECT_EQ(7, b.getDataInBloc(2, -1));
    RVArray<int> out{1};
    // Each call appends, so the initial 1 survives and the empty bloc adds nothing.
    b.getOneBlocDatas(out, 0);
    b.getOneBlocDatas(out, 1);
    b.getOneBlocDatas(out, 2);
    EXPECT_EQ((RVArray<int>{1, 4, 5, 7}), out);
    EXPECT_TRUE(b.containsData(0, 5));
    EXPECT_FALSE(b.containsData(0, 7));
    EXPECT_FALSE(b.containsData(1, 4));
}

TEST(RVArrayByBlocsTest, RemoveBloc) {
    struct Case {
        int bloc;
        RVArray<int> offsets;
        RVArray<int> data;
    };
    // Removing bloc 0 drops two data, so the remaining offsets {2, 2, 3} shift down to {0, 0, 1}.
    const Case cases[] = {
        {1, {0, 2, 3}, {4, 5, 7}},
        {0, {0, 0, 1}, {7}},
        {2, {0, 2, 2}, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bloc);
        RVArrayByBlocs<int> b = sample();
        b.removeBloc(c.bloc);
        EXPECT_EQ(c.offsets, b.m_offsets);
        EXPECT_EQ(c.data, b.m_data);
    }
}

TEST(RVArrayByBlocsTest, CopyAndSwap) {
    RVArrayByBlocs<int> a = sample(), b;
    RVArrayByBlocs<int> c(a);
    b = a;
    EXPECT_EQ(a.m_data, c.m_data);
    EXPECT_EQ(a.m_offsets, b.m_offsets);
    RVArrayByBlocs<int> d(1, 1, 8);
    d.swap(a);
    EXPECT_EQ((RVArray<int>{0, 0}), a.m_offsets);
    EXPECT_EQ((RVArray<int>{8}), a.m_data);
    EXPECT_EQ((RVArray<int>{4, 5, 7}), d.m_data);
}

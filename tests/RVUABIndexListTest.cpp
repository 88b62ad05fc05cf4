/*
 * Exercises lists that hold indices from a fixed range, each index queued at most once at a time.
 * Both kinds of push feed a single pop end, which yields -1 when the list is empty. The multi-list
 * variant extends the once-only rule across its lists, and the flagged array records distinct
 * indices in push order.
 */
#include "RVUABIndexList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Empties the list as it reads it, so the drained indices can be pushed again afterwards.
std::vector<int> drain(RVUABIndexList& l) {
    std::vector<int> out;
    for (int i = l.pop(); i != -1; i = l.pop())
        out.push_back(i);
    return out;
}

} // namespace

TEST(RVUABIndexListTest, FifoOrder) {
    RVUABIndexList l(6);
    EXPECT_EQ(-1, l.pop());
    EXPECT_TRUE(l.pushFIFO(3));
    EXPECT_TRUE(l.pushFIFO(1));
    EXPECT_EQ(std::vector<int>({3, 1}), drain(l));
    EXPECT_EQ(-1, l.pop());
}

TEST(RVUABIndexListTest, IndexQueuedOnceAtATime) {
    RVUABIndexList l(4);
    EXPECT_TRUE(l.pushFIFO(2));
    // Both pushes refuse an index that is still queued; popping it makes it acceptable again.
    EXPECT_FALSE(l.pushFIFO(2));
    EXPECT_FALSE(l.pushFILO(2));
    EXPECT_EQ(2, l.pop());
    EXPECT_TRUE(l.pushFIFO(2));
    EXPECT_EQ(std::vector<int>({2}), drain(l));
}

TEST(RVUABIndexListTest, FiloOrderAndMixing) {
    RVUABIndexList l(6);
    l.pushFILO(1);
    l.pushFILO(5);
    EXPECT_EQ(std::vector<int>({5, 1}), drain(l));
    // FIFO pushes go to the back and FILO pushes to the front: 0, then 4 0, then 4 0 2.
    l.pushFIFO(0);
    l.pushFILO(4);
    l.pushFIFO(2);
    EXPECT_EQ(std::vector<int>({4, 0, 2}), drain(l));
}

TEST(RVUABIndexListTest, ClearAndInitWithAll) {
    RVUABIndexList l(4);
    l.pushFIFO(1);
    l.pushFIFO(3);
    l.clear();
    EXPECT_EQ(-1, l.pop());
    EXPECT_EQ(4, l.getNumIndices());
    EXPECT_TRUE(l.pushFIFO(3));
    // Index 3 is still queued here, yet it must appear only once in the refilled list.
    l.initWithAll();
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), drain(l));
    RVUABIndexList none(0);
    EXPECT_EQ(-1, none.initWithAll().pop());
}

TEST(RVUABIndexListTest, MultiListsShareTheLinks) {
    RVMultiUABIndexList m(6, 2);
    EXPECT_EQ(-1, m.pop(0));
    m.pushFIFO(2, 0);
    // Index 2 already sits in list 0, so both pushes into list 1 are ignored and list 1 ends up as
    // 5, 4.
    m.pushFIFO(2, 1);
    m.pushFILO(2, 1);
    m.pushFIFO(4, 1);
    m.pushFILO(5, 1);
    m.pushFIFO(0, 0);
    EXPECT_EQ(5, m.pop(1));
    EXPECT_EQ(4, m.pop(1));
    EXPECT_EQ(-1, m.pop(1));
    EXPECT_EQ(2, m.pop(0));
    EXPECT_EQ(0, m.pop(0));
    EXPECT_EQ(-1, m.pop(0));
    m.pushFIFO(3, 1);
    m.initWithAll();
    EXPECT_EQ(1, m.getNumLists());
    std::vector<int> all;
    for (int i = m.pop(0); i != -1; i = m.pop(0))
        all.push_back(i);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), all);
}

TEST(RVUABIndexListTest, FlaggedArrayRecordsOnce) {
    RVFlaggedIndexArray f;
    f.reserve(4, 8);
    f.push(4);
    f.push(2);
    f.push(4);
    EXPECT_EQ(RVArray<int>({4, 2}), f.m_indices);
}

TEST(RVUABIndexListTest, FlaggedArrayGrowsItsFlags) {
    RVFlaggedIndexArray f;
    f.push(100);
    f.push(3);
    f.push(100);
    // A negative index is ignored, and the smaller reserve that follows must not drop what is
    // recorded.
    f.push(-1);
    f.reserve(2, 2);
    f.push(1000);
    EXPECT_EQ(RVArray<int>({100, 3, 1000}), f.m_indices);
    EXPECT_TRUE(f.contains(1000));
    // Clearing must reset the flags as well as the indices, or the next push of 100 would be lost.
    f.clear();
    EXPECT_FALSE(f.contains(100));
    f.push(100);
    EXPECT_EQ(RVArray<int>({100}), f.m_indices);
}

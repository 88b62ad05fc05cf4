/*
 * Checks a mark array that is cleared by raising a stamp instead of rewriting its entries: an
 * entry is marked when it equals the current stamp. It also checks the shared list of spare
 * arrays, sorted by size, from which one that is large enough can be taken.
 */
#include "RVHugeMarkArray.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RVHugeMarkArray, MarkAndClearByStamp) {
    RVHugeMarkArray marks(4);
    EXPECT_EQ(1u, marks.m_data.m_stamp);
    marks.mark(2);
    EXPECT_TRUE(marks.isMarked(2));
    EXPECT_FALSE(marks.isMarked(1));
    marks.clear();
    EXPECT_FALSE(marks.isMarked(2));
    EXPECT_EQ(2u, marks.m_data.m_stamp);
    // The old mark is still stored as 1, but it no longer equals the stamp 2.
    EXPECT_EQ(1u, marks.m_data.m_marks[2]);
    marks.mark(0);
    marks.unmark(0);
    EXPECT_FALSE(marks.isMarked(0));
}

TEST(RVHugeMarkArray, StampWrapRewritesTheMarks) {
    RVHugeMarkArray marks(3);
    // The next clear has no higher stamp to move to. It must zero the entries and restart at 1, or
    // marks left from earlier rounds would match again.
    marks.m_data.m_stamp = UINT_MAX;
    marks.mark(1);
    marks.clear();
    EXPECT_EQ(1u, marks.m_data.m_stamp);
    EXPECT_EQ(3, marks.size());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(0u, marks.m_data.m_marks[i]);
}

TEST(RVHugeMarkArray, SwapAndMemory) {
    RVHugeMarkArrayData a(2), b(5);
    b.clear();
    a.swap(b);
    EXPECT_EQ(5, a.size());
    EXPECT_EQ(2u, a.m_stamp);
    EXPECT_EQ(1u, b.m_stamp);
    RVHugeMarkArray marks(10);
    EXPECT_EQ(4 * marks.m_data.m_marks.capacity(), marks.getDynMemoryUsed());
    EXPECT_EQ(marks.getDynMemoryUsed() + sizeof(RVHugeMarkArrayData), marks.getMemoryUsed());
}

TEST(RVHugeMarkArray, PoolListStaysSorted) {
    RVHugeMarkArrayList n3, n1, n5, n3b;
    n3.m_data.reinit(3);
    n1.m_data.reinit(1);
    n5.m_data.reinit(5);
    n3b.m_data.reinit(3);
    RVHugeMarkArray::addToList(&n3);
    RVHugeMarkArray::addToList(&n1);
    RVHugeMarkArray::addToList(&n5);
    RVHugeMarkArray::addToList(&n3b);
    RVHugeMarkArray::addToList(nullptr);
    // Sizes ascend, and a new node goes in front of one of equal size, so n3b comes before n3.
    const RVHugeMarkArrayList* order[] = {&n1, &n3b, &n3, &n5};
    const RVHugeMarkArrayList* node = RVHugeMarkArray::m_availableData;
    for (const RVHugeMarkArrayList* expected : order) {
        EXPECT_EQ(expected, node);
        node = node ? node->m_next : nullptr;
    }
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(nullptr, RVHugeMarkArray::extractFromList(6));
    // Size 2 is not in the list, so the first node that is large enough is taken, n3b with size 3.
    EXPECT_EQ(&n3b, RVHugeMarkArray::extractFromList(2));
    EXPECT_EQ(&n5, RVHugeMarkArray::extractBiggerFromList());
    EXPECT_EQ(&n3, RVHugeMarkArray::extractBiggerFromList());
    EXPECT_EQ(&n1, RVHugeMarkArray::extractFromList(0));
    EXPECT_EQ(nullptr, RVHugeMarkArray::extractBiggerFromList());
    // The nodes are local variables, so the static list must be empty before they go out of scope.
    EXPECT_EQ(nullptr, RVHugeMarkArray::m_availableData);
}

/*
 * Checks the array's storage policy, editing by index, searches and remapping, mostly by comparing
 * the whole content after each call. Ranges are half-open, and emptying an array is distinct from
 * releasing its memory: reinit keeps the capacity, while destroy brings it to zero.
 */
#include "RVArray.h"

#include <gtest/gtest.h>

TEST(RVArrayTest, ReinitKeepsStorageAndDestroyReleasesIt) {
    RVArray<int> a(100, 3);
    const size_t cap = a.capacity();
    a.reinit(0, 5);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(cap, a.capacity());
    a.reinit(50, 7);
    EXPECT_EQ(RVArray<int>(50, 7), a);
    EXPECT_EQ(cap, a.capacity());
    a.destroy();
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0u, a.capacity());
}

TEST(RVArrayTest, ReserveMoreStaysAmortised) {
    RVArray<int> a;
    int reallocations = 0;
    for (int i = 0; i < 100000; i++) {
        const int* before = a.data();
        a.reserveMore(1);
        if (a.data() != before)
            reallocations++;
        a.push_back(i);
    }
    // Growing by one slot at a time would reallocate on nearly every pass. Doubling needs about 17
    // steps to reach 100000 and a factor of 1.5 about 29, so the bound accepts either.
    EXPECT_LT(reallocations, 40);
    a.reserveMore(1000);
    // The extra room is counted from the current size: 100000 + 1000.
    EXPECT_GE(a.capacity(), 101000u);
}

TEST(RVArrayTest, Appends) {
    RVArray<int> a{1, 2};
    a.push_back(RVArray<int>{3, 4});
    const int more[] = {5, 6, 7};
    // The end pointer is exclusive, so 7 is not appended.
    a.push_back(more, more + 2);
    a.push_back(8, 9, 10);
    a.push_back(11);
    EXPECT_EQ((RVArray<int>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11}), a);
}

TEST(RVArrayTest, EraseAndInsertByIndex) {
    RVArray<int> a{0, 1, 2, 3, 4, 5};
    a.erase(1);
    EXPECT_EQ((RVArray<int>{0, 2, 3, 4, 5}), a);
    // Removes indices 1 and 2 only; equal bounds, as in the next call, remove nothing.
    a.erase(1, 3);
    EXPECT_EQ((RVArray<int>{0, 4, 5}), a);
    a.erase(2, 2);
    EXPECT_EQ((RVArray<int>{0, 4, 5}), a);
    a.insert(1, 9);
    // The size is 4 at this point, so inserting at index 4 appends.
    a.insert(4, 8);
    EXPECT_EQ((RVArray<int>{0, 9, 4, 5, 8}), a);
}

TEST(RVArrayTest, Searches) {
    const RVArray<int> empty;
    EXPECT_EQ(-1, empty.find(3));
    RVArray<int> a{4, 7, 4};
    EXPECT_EQ(0, a.find(4));
    EXPECT_EQ(1, a.find(7));
    // The range [1, 1) is empty, while [1, 2) covers just index 1, where the 7 is.
    EXPECT_FALSE(a.contains(1, 1, 7));
    EXPECT_TRUE(a.contains(1, 2, 7));
    EXPECT_FALSE(a.contains(2, 3, 7));
    a.pushIfNotFound(7);
    a.pushIfNotFound(5);
    EXPECT_EQ((RVArray<int>{4, 7, 4, 5}), a);
}

TEST(RVArrayTest, FindMaxValueKeepsTheFirstOfEqualMaxima) {
    struct Case {
        const char* name;
        RVArray<float> values;
        int expected;
    };
    const Case cases[] = {
        {"equal maxima", {3, 5, 5}, 1},
        {"empty", {}, -1},
        {"first", {9, 1, 9}, 0},
        {"last", {-2, -1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 77 shows that the index is written even for an empty array, which yields
        // -1.
        int index = 77;
        c.values.findMaxValue(index);
        EXPECT_EQ(c.expected, index);
    }
}

TEST(RVArrayTest, ArithmeticalSuite) {
    RVArray<int> a{1, 2, 3};
    // The arguments are size, first value and step; a zero or negative size leaves the array
    // empty.
    a.assignArithmeticalSuite(0, 4, 1);
    EXPECT_EQ(0, a.size());
    a.assignArithmeticalSuite(-3, 4, 1);
    EXPECT_EQ(0, a.size());
    a.assignArithmeticalSuite(3, 2, -1);
    EXPECT_EQ((RVArray<int>{2, 1, 0}), a);
}

TEST(RVArrayTest, ReverseSortCompare) {
    RVArray<int> a{3, 1, 2}, e;
    a.reverse();
    EXPECT_EQ((RVArray<int>{2, 1, 3}), a);
    a.sort();
    EXPECT_EQ((RVArray<int>{1, 2, 3}), a);
    e.reverse();
    EXPECT_TRUE(e == RVArray<int>());
    EXPECT_FALSE(a == (RVArray<int>{1, 2}));
    EXPECT_FALSE(a == (RVArray<int>{1, 2, 4}));
}

TEST(RVArrayTest, MinimizeSpace) {
    RVArray<int> a{1, 2, 3};
    a.reserve(100);
    a.minimizeSpace();
    EXPECT_EQ(3u, a.capacity());
    EXPECT_EQ((RVArray<int>{1, 2, 3}), a);
    const int* data = a.data();
    a.minimizeSpace();
    // Once capacity equals size, another call must keep the same buffer, so pointers into it stay
    // valid.
    EXPECT_EQ(data, a.data());
}

TEST(RVArrayTest, ApplyToNew) {
    struct Case {
        const char* name;
        RVArray<int> values;
        RVArray<int> map;
        int newSize;
        RVArray<int> expected;
    };
    // The value at i moves to position map[i], and a negative entry drops it. With a new size of
    // -1 the result has the largest map entry plus one slots, and unfilled slots are 0: map {2,
    // -1, 0} gives three slots, with 10 in slot 2 and 30 in slot 0. Map entries beyond the array
    // still count towards the size, so {0, 5} gives six slots for one value.
    const Case cases[] = {
        {"scatter with a dropped element", {10, 20, 30}, {2, -1, 0}, -1, {30, 0, 10}},
        {"all dropped", {10, 20}, {-1, -1}, -1, {}},
        {"later wins", {10, 20, 30}, {1, 1, 0}, -1, {30, 20}},
        {"explicit size pads with zeros", {10}, {1}, 4, {0, 10, 0, 0}},
        {"longer map than array", {10}, {0, 5}, -1, {10, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<int> a = c.values;
        a.applyToNew(c.map, c.newSize);
        EXPECT_EQ(c.expected, a);
    }
}

/*
 * Checks a sort that leaves the values in place and fills an array with their indices in sorted
 * order. Equal values are ordered by index, which makes the result unique and lets it be compared
 * with std::stable_sort. Small values, large records, custom comparators and orders that
 * contradict themselves are all tried. For the last kind no exact order can be expected, so the
 * tests check that every index appears exactly once.
 */
#include "RVIndexedSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

struct Record {
    int key;
    char payload[40];
    bool operator<(const Record& o) const { return key < o.key; }
};

// Answers a pseudo-random order each call, the worst case for a sort's inner loops.
struct ChaoticComparator {
    // The state is held by pointer so that copies of the comparator made inside the sort continue
    // one sequence.
    uint32_t* state;
    int operator()(int, int) const {
        *state = *state * 1664525u + 1013904223u;
        // The top two bits give 0 to 3, and the remainder minus 1 turns them into -1, 0, 1 and -1.
        return int(*state >> 30) % 3 - 1;
    }
};

int s_descending(const float& a, const float& b) {
    return a > b ? -1 : (b > a ? 1 : 0);
}

} // namespace

TEST(RVIndexedSortTest, TiesGoToTheSmallerIndex) {
    RVArray<int> idx;
    indexedSort(idx, RVArray<float>{2.0f, 1.0f, 2.0f, 1.0f});
    EXPECT_EQ((RVArray<int>{1, 3, 0, 2}), idx);
    indexedSort(idx, RVArray<float>{});
    EXPECT_EQ(0, idx.size());
}

TEST(RVIndexedSortTest, NanComparesEqual) {
    RVArray<int> idx;
    // NaN is neither smaller nor greater than 1.0, so the pair counts as a tie and the smaller
    // index goes first.
    indexedSort(idx, RVArray<float>{std::nanf(""), 1.0f});
    EXPECT_EQ((RVArray<int>{0, 1}), idx);
}

TEST(RVIndexedSortTest, OverwritesThePreviousContent) {
    RVArray<int> idx{7, 7, 7, 7, 7, 7};
    // Six old entries shrink to three, and the same storage must be used again.
    const int* storage = idx.data();
    indexedSort(idx, RVArray<int>{5, -1, 3});
    EXPECT_EQ((RVArray<int>{1, 2, 0}), idx);
    EXPECT_EQ(storage, idx.data());
}

TEST(RVIndexedSortTest, CoreFormWithComparator) {
    const float values[] = {1.0f, 3.0f, 2.0f, 3.0f, 9.0f};
    RVArray<int> idx;
    // The count 4 keeps the last value, 9.0, out of the sort, although it would come first in
    // descending order.
    indexedSort(idx, 4, values, s_descending);
    EXPECT_EQ((RVArray<int>{1, 3, 2, 0}), idx);
    indexedSort(idx, 0, values, s_descending);
    EXPECT_EQ(0, idx.size());
}

TEST(RVIndexedSortTest, LargeValuesSortOnlyIndices) {
    RVArray<Record> recs(5);
    const int keys[] = {4, 2, 4, 0, 2};
    for (int k = 0; k < 5; k++)
        recs[k].key = keys[k];
    RVArray<int> idx;
    indexedSort(idx, recs);
    EXPECT_EQ((RVArray<int>{3, 1, 4, 0, 2}), idx);
}

// The tie rule makes the result that of a stable sort of the identity permutation.
TEST(RVIndexedSortTest, AgreesWithStableSort) {
    uint32_t seed = 12345;
    for (int n : {17, 100, 1000, 20000}) {
        // A range of 3 gives values from -1 to 1 and so very many ties, which puts the index rule
        // to work. The wide range tests the ordering of the values themselves.
        for (int range : {3, 1000000}) {
            SCOPED_TRACE(testing::Message() << n << "/" << range);
            RVArray<int> values(n);
            for (int& v : values) {
                seed = seed * 1664525u + 1013904223u;
                v = int((seed >> 8) % uint32_t(range)) - range / 2;
            }
            RVArray<int> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return values[a] < values[b]; });
            RVArray<int> idx;
            indexedSort(idx, values);
            EXPECT_EQ(expected, idx);
            // Records with the same keys must give the same indices, whatever the size of the
            // value being sorted.
            RVArray<Record> recs(n);
            for (int k = 0; k < n; k++)
                recs[k].key = values[k];
            indexedSort(idx, recs);
            EXPECT_EQ(expected, idx);
        }
    }
}

TEST(RVIndexedSortTest, SortedAndReversedInputs) {
    const int n = 5000;
    RVArray<int> up(n), down(n), flat(n, 1), expected(n);
    for (int k = 0; k < n; k++) {
        up[k] = k;
        down[k] = n - k;
        // The smallest value of down is at the end, so the indices run from n - 1 to 0. The array
        // up holds k at k, so it also serves as the expected result for sorted and for all-equal
        // input.
        expected[k] = n - 1 - k;
    }
    RVArray<int> idx;
    indexedSort(idx, up);
    EXPECT_EQ(up, idx);
    indexedSort(idx, down);
    EXPECT_EQ(expected, idx);
    indexedSort(idx, flat);
    EXPECT_EQ(up, idx);
}

TEST(RVIndexedSortTest, InconsistentComparatorStaysInsideTheArray) {
    uint32_t state = 1;
    for (int n : {2, 16, 17, 100, 5000}) {
        SCOPED_TRACE(n);
        RVArray<int> values(n, 0), idx;
        indexedSort(idx, values, ChaoticComparator{&state});
        ASSERT_EQ(n, idx.size());
        // Sorting the indices and comparing them with 0 to n - 1 reveals any that was lost,
        // repeated or out of range.
        std::sort(idx.begin(), idx.end());
        for (int k = 0; k < n; k++)
            ASSERT_EQ(k, idx[k]);
    }
    for (int n : {300, 6000}) {
        SCOPED_TRACE(n);
        RVArray<float> withNans(n);
        // NaN at every third place breaks the order: it ties with both 1 and 2, although 1 is less
        // than 2.
        for (int k = 0; k < n; k++)
            withNans[k] = (k % 3 == 0) ? std::nanf("") : float((k * 7919) % 101);
        RVArray<int> idx;
        indexedSort(idx, withNans);
        std::sort(idx.begin(), idx.end());
        for (int k = 0; k < n; k++)
            ASSERT_EQ(k, idx[k]);
    }
}

/*
 * Checks the static helpers that size, compact, renumber and invert index maps, where a position
 * is an item and its value a target. A count of -1 makes a helper derive it from the largest value
 * plus one; with an explicit count, values at or above it are skipped, as negative ones are.
 */
#include "RVArrayServer.h"

#include <gtest/gtest.h>

#include <vector>

static RVArray<int> arr(std::vector<int> v) {
    RVArray<int> a;
    a.assign(v.begin(), v.end());
    return a;
}

TEST(RVArrayServer, NumTargets) {
    EXPECT_EQ(0, RVArrayServer::getNumTargets(arr({}), -1));
    EXPECT_EQ(0, RVArrayServer::getNumTargets(arr({-1, -1}), -1));
    EXPECT_EQ(8, RVArrayServer::getNumTargets(arr({2, 7, -1}), -1));
    EXPECT_EQ(3, RVArrayServer::getNumTargets(arr({2, 7}), 3));
}

TEST(RVArrayServer, BuildItemToUsedItems) {
    int numUsed = -5;
    RVArray<int> itemToUsed;
    RVArrayServer::buildItemToUsedItems(numUsed, itemToUsed, arr({4, 1, 4}), -1);
    EXPECT_EQ(2, numUsed);
    // Used items are numbered by increasing value, not by first appearance: 1 gets 0 and 4 gets 1,
    // with the repeat counted once.
    EXPECT_EQ(arr({-1, 0, -1, -1, 1}), itemToUsed);
    RVArrayServer::buildItemToUsedItems(numUsed, itemToUsed, arr({4, 1, -1, 9}), 3);
    EXPECT_EQ(1, numUsed);
    EXPECT_EQ(arr({-1, 0, -1}), itemToUsed);
    RVArray<int> items = arr({4, 1, -1, 7, 0});
    RVArrayServer::transformItemIndicesToUsedItemIndices(items, arr({5, 6, 7, 8, 9}));
    // Both -1 and 7 fall outside the five-entry map and stay unchanged.
    EXPECT_EQ(arr({9, 6, -1, 7, 5}), items);
}

TEST(RVArrayServer, TransposeBothWays) {
    RVArrayByBlocs<int> blocs;
    RVArrayServer::transpose(blocs, arr({1, -1, 1, 0}), -1);
    // Item 3 goes to bloc 0, items 0 and 2 to bloc 1, and item 1 to none.
    EXPECT_EQ(arr({0, 1, 3}), blocs.m_offsets);
    EXPECT_EQ(arr({3, 0, 2}), blocs.m_data);
    RVArray<int> map;
    RVArrayServer::transpose(map, blocs, -1);
    EXPECT_EQ(arr({1, -1, 1, 0}), map);

    // A datum listed twice ends with the later bloc; out-of-range entries are skipped.
    RVArrayByBlocs<int> twice;
    twice.m_offsets = arr({0, 2, 4});
    twice.m_data = arr({0, 1, 1, -1});
    RVArrayServer::transpose(map, twice, -1);
    EXPECT_EQ(arr({0, 1}), map);
    RVArrayServer::transpose(map, twice, 1);
    EXPECT_EQ(arr({0}), map);
    RVArrayServer::transpose(blocs, arr({2, 5, 0}), 3);
    EXPECT_EQ(arr({0, 1, 1, 2}), blocs.m_offsets);
    EXPECT_EQ(arr({2, 0}), blocs.m_data);
}

#include "algo/RVUVLoopFixOverlapAlgo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int> listed(const RVList<int>& list) {
    std::vector<int> out;
    for (const RVListItem<int>* item = list.m_head; item; item = item->next)
        out.push_back(item->value);
    return out;
}

// Loop through the UV points in order.
RVArray<int> loopOf(int n) {
    RVArray<int> loop;
    for (int i = 0; i < n; i++)
        loop.push_back(i);
    return loop;
}

struct Record {
    int first, second;
    float firstFrom, firstTo, secondFrom, secondTo;
};

void expectRecords(const std::vector<Record>& expected, const RVUVLoopFixOverlapAlgo& algo) {
    ASSERT_EQ(int(expected.size()), algo.m_intersections.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        const RVLFOEdgeInter& r = algo.m_intersections[int(i)];
        EXPECT_EQ(expected[i].first, r.m_firstEdge);
        EXPECT_EQ(expected[i].second, r.m_secondEdge);
        EXPECT_FLOAT_EQ(expected[i].firstFrom, r.m_firstEdgeFrom);
        EXPECT_FLOAT_EQ(expected[i].firstTo, r.m_firstEdgeTo);
        EXPECT_FLOAT_EQ(expected[i].secondFrom, r.m_secondEdgeFrom);
        EXPECT_FLOAT_EQ(expected[i].secondTo, r.m_secondEdgeTo);
    }
}

} // namespace

TEST(RVUVLoopFixOverlapAlgo, CrossingsAndOverlapsOfLoops) {
    struct Case {
        const char* name;
        std::vector<RVVector2f> points;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}},
        // Edges 0 and 2 are the two diagonals; edges 1 and 3 are parallel but one unit apart.
        {"figure eight", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {{2, 0, 0.5f, 0.5f, 0.5f, 0.5f}}},
        // Edge 4 runs back along edge 0 over [1, 2]; edges 1 and 5 start on the other's line.
        {"overlap on one line",
         {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 0}, {1, 0}, {1, -1}},
         {{4, 0, 0.5f, 1.f, 1.f, 0.5f}, {4, 1, 0.5f, 0.5f, 0.f, 0.f}, {5, 0, 0.f, 0.f, 0.5f, 0.5f}}},
        // No extent in y: edge 3 runs back over the whole loop and holds edge 1 wholly.
        {"flat loop", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{3, 1, 1.f / 3.f, 2.f / 3.f, 1.f, 0.f}}},
        {"one point", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, {}},
        {"three points are not examined", {{0, 0}, {1, 1}, {1, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<RVVector2f> uvs;
        uvs.assign(c.points.begin(), c.points.end());
        RVUVLoopFixOverlapAlgo algo;
        EXPECT_TRUE(algo.apply(uvs, loopOf(uvs.size())));
        expectRecords(c.records, algo);
        EXPECT_EQ(std::vector<RVVector2f>(c.points.begin(), c.points.end()),
                  std::vector<RVVector2f>(uvs.begin(), uvs.end()));
    }
}

TEST(RVUVLoopFixOverlapAlgo, RecordsAreListedPerEdgeAndPairsTestedOnce) {
    RVArray<RVVector2f> uvs{{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 0}, {1, 0}, {1, -1}};
    RVUVLoopFixOverlapAlgo algo;
    ASSERT_TRUE(algo.apply(uvs, loopOf(7)));
    EXPECT_EQ(std::vector<int>({2, 0}), listed(algo.m_edgeIntersections[0]));
    EXPECT_EQ(std::vector<int>({1}), listed(algo.m_edgeIntersections[1]));
    EXPECT_EQ(std::vector<int>({1, 0}), listed(algo.m_edgeIntersections[4]));
    EXPECT_EQ(std::vector<int>({2}), listed(algo.m_edgeIntersections[5]));
    // Edges 0 and 4 share six cells of row 7 and were tested once.
    EXPECT_EQ(std::vector<int>({5, 4}), listed(algo.m_testedPairs[0]));
}

TEST(RVUVLoopFixOverlapAlgo, EdgesEnterEveryCellTheyCross) {
    // The square spans the whole grid: edge 0 runs along row 0, edge 1 up column 15, edge 2 back along
    // row 15, edge 3 down column 0.
    RVArray<RVVector2f> uvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    RVUVLoopFixOverlapAlgo algo;
    ASSERT_TRUE(algo.apply(uvs, loopOf(4)));
    struct Case {
        int cell;
        std::vector<int> edges;
    };
    const Case cases[] = {
        {0, {3, 0}}, {7, {0}}, {15, {1, 0}}, {15 + 16 * 8, {1}}, {255, {2, 1}}, {240, {3, 2}}, {16 * 8 + 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(c.edges, listed(algo.m_cells[c.cell]));
    }
}

TEST(RVUVLoopFixOverlapAlgo, PointsAtOnePositionAreMerged) {
    // UV points 2 and 5 lie at one position where the loop touches itself; UV 6 is not on the loop.
    RVArray<RVVector2f> uvs{{0, 0}, {1, 0}, {0.5f, 0.5f}, {1, 1}, {0, 1}, {0.5f, 0.5f}, {9, 9}};
    RVUVLoopFixOverlapAlgo algo;
    ASSERT_TRUE(algo.apply(uvs, loopOf(6)));
    EXPECT_EQ(std::vector<RVVector2f>({{0, 0}, {0, 1}, {0.5f, 0.5f}, {1, 0}, {1, 1}}),
              std::vector<RVVector2f>(algo.m_cleanUVs.begin(), algo.m_cleanUVs.end()));
    EXPECT_EQ(std::vector<int>({0, 3, 2, 4, 1, 2, -1}), std::vector<int>(algo.m_UVMap.begin(), algo.m_UVMap.end()));
    EXPECT_EQ(std::vector<int>({0, 3, 2, 4, 1, 2}), std::vector<int>(algo.m_loop.begin(), algo.m_loop.end()));
    EXPECT_TRUE(algo.m_intersections.empty());
}

TEST(RVUVLoopFixOverlapAlgo, BadLoopsAreRefusedAndObjectsReusable) {
    RVArray<RVVector2f> uvs{{0, 0}, {1, 1}, {1, 0}, {0, 1}, {std::nanf(""), 0}};
    RVUVLoopFixOverlapAlgo algo;
    EXPECT_FALSE(algo.apply(uvs, RVArray<int>{0, 1, 2, 4}));
    EXPECT_FALSE(algo.apply(uvs, RVArray<int>{0, 1, 2, 5}));
    EXPECT_FALSE(algo.apply(uvs, RVArray<int>{0, 1, 2, -1}));
    EXPECT_TRUE(algo.m_intersections.empty());
    // A longer loop first, then the figure eight: nothing of the first is left in the grid.
    RVArray<RVVector2f> other{{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 0}, {1, 0}, {1, -1}};
    ASSERT_TRUE(algo.apply(other, loopOf(7)));
    ASSERT_TRUE(algo.apply(uvs, RVArray<int>{0, 1, 2, 3}));
    expectRecords({{2, 0, 0.5f, 0.5f, 0.5f, 0.5f}}, algo);
    EXPECT_EQ(4, algo.m_testedPairs.size());
}

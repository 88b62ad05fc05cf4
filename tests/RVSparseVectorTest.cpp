/*
 * Checks sparse vectors, lists of index and value cells, by comparing them with plain lists of
 * pairs. One helper pushes a list cell by cell and the other reads the vector back, so whole
 * results compare in one step. Pushing keeps the given order, so the tests that push out of order
 * call a reorder method before reading. The merge, dot product and search tests push ascending
 * indices instead and go straight to the operation.
 */
#include "RVSparseVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, double>> Cells;

// The list order becomes the push order, so a case can hand in unsorted or repeated indices on
// purpose.
template <class T> RVSparseVector<T> makeVector(const Cells& cells) {
    RVSparseVector<T> v;
    for (const auto& c : cells)
        v.pushValue(c.first, T(c.second));
    return v;
}

// Values widen to double, which holds every float exactly, so one expected table serves both
// element types.
template <class T> Cells cellsOf(const RVSparseVector<T>& v) {
    Cells out;
    for (const auto& c : v)
        out.push_back({c.m_index, double(c.m_value)});
    return out;
}

} // namespace

TEST(RVSparseVectorTest, ReordersKeepOrSumRepeatedIndices) {
    Cells longPush, longSorted, longSummed;
    for (int i = 39; i >= 0; i--) {
        // Halving i gives each index twice, the larger value first: 39 and then 38 both land on
        // index 19.
        longPush.push_back({i / 2, double(i)});
    }
    for (int k = 0; k < 20; k++) {
        // The odd value was pushed first, so it has to come out first. The sum is (2k + 1) + 2k,
        // for example 39 + 38 = 77 for k = 19.
        longSorted.push_back({k, double(2 * k + 1)});
        longSorted.push_back({k, double(2 * k)});
        longSummed.push_back({k, double(4 * k + 1)});
    }
    struct Case {
        const char* name;
        Cells pushed, sorted, summed;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"two contributions", {{2, 1.5}, {2, 2.5}}, {{2, 1.5}, {2, 2.5}}, {{2, 4.0}}},
        {"cancelling contributions stay as a zero cell", {{1, 1.0}, {1, -1.0}}, {{1, 1.0}, {1, -1.0}}, {{1, 0.0}}},
        {"mixed",
         {{5, 1}, {0, 2}, {5, 3}, {3, 4}, {0, 5}},
         {{0, 2}, {0, 5}, {3, 4}, {5, 1}, {5, 3}},
         {{0, 7}, {3, 4}, {5, 4}}},
        {"long row keeps push order among equals", longPush, longSorted, longSummed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVSparseVector<float> f = makeVector<float>(c.pushed);
        f.reorderAfterSomePush();
        EXPECT_EQ(c.sorted, cellsOf(f));
        // Reordering works in place, so each call gets a freshly pushed vector.
        RVSparseVector<double> d = makeVector<double>(c.pushed);
        d.reorderAfterSomePush();
        EXPECT_EQ(c.sorted, cellsOf(d));
        RVSparseVector<double> s = makeVector<double>(c.pushed);
        s.reorderAndAddAfterSomePush();
        EXPECT_EQ(c.summed, cellsOf(s));
    }
}

TEST(RVSparseVectorTest, RunsAreSummedFromTheirEnd) {
    // (1e16 + (-1e16 + 1)) rounds the 1 away; summing from the front would keep it.
    RVSparseVector<double> v = makeVector<double>({{0, 1e16}, {0, -1e16}, {0, 1.0}});
    v.reorderAndAddAfterSomePush();
    EXPECT_EQ((Cells{{0, 0.0}}), cellsOf(v));
}

TEST(RVSparseVectorTest, MergesAppendTheSum) {
    const RVSparseVector<float> u = makeVector<float>({{0, 1}, {2, 2}});
    const RVSparseVector<float> v = makeVector<float>({{1, 3}, {2, 4}, {5, 1}});
    RVSparseVector<float> sum;
    sum.setAsSumOf(u, v);
    EXPECT_EQ((Cells{{0, 1}, {1, 3}, {2, 6}, {5, 1}}), cellsOf(sum));

    // The cell already present shows that the merge is appended and the target is not cleared. At
    // index 2 the terms cancel, 2 * 2 - 1 * 4 = 0, and the zero cell is kept.
    RVSparseVector<float> lin = makeVector<float>({{9, 9}});
    lin.setAsLinearSumOf(2.0f, u, -1.0f, v);
    EXPECT_EQ((Cells{{9, 9}, {0, 2}, {1, -3}, {2, 0}, {5, -1}}), cellsOf(lin));

    // Adding in place replaces the old cells with the merged ones, so nothing is left in front.
    RVSparseVector<float> acc = v;
    acc.addVector(u);
    EXPECT_EQ((Cells{{0, 1}, {1, 3}, {2, 6}, {5, 1}}), cellsOf(acc));

    RVSparseVector<float> empty, fromEmpty;
    fromEmpty.setAsSumOf(empty, u);
    EXPECT_EQ(cellsOf(u), cellsOf(fromEmpty));
}

TEST(RVSparseVectorTest, DotProducts) {
    const RVSparseVector<double> u = makeVector<double>({{0, 1}, {2, 2}, {4, 3}});
    const RVSparseVector<double> v = makeVector<double>({{1, 5}, {2, 7}, {4, -1}, {6, 100}});
    const RVSparseVector<double> empty;
    RVArray<double> x(7, 0.0);
    for (int i = 0; i < 7; i++)
        x[i] = i + 1;
    EXPECT_EQ(1 * 1 + 2 * 3 + 3 * 5, u.dot(x));
    // Just the shared indices 2 and 4 count: 14 - 3 = 11. The 100 at index 6 would show up at once
    // if cells were paired by position.
    EXPECT_EQ(2 * 7 - 3, u.dot(v));
    EXPECT_EQ(2 * 7 - 3, v.dot(u));
    EXPECT_EQ(0, u.dot(empty));
    EXPECT_EQ(0, empty.dot(u));
    EXPECT_EQ(2 * 7 * 3 - 3 * 5, u.weightedDot(v, x));
}

TEST(RVSparseVectorTest, SearchesAndSetValue) {
    RVSparseVector<float> v = makeVector<float>({{1, 10}, {4, 40}, {7, 70}});
    struct Find {
        int index;
        int exact;   // value found, -1 none
        int atLeast; // value of the first cell with index >= index, -1 none
    };
    // Index 5 falls between cells 4 and 7, so the exact search finds nothing and the other one
    // returns 70. Past the last cell both return null, shown as -1.
    const Find finds[] = {{0, -1, 10}, {1, 10, 10}, {4, 40, 40}, {5, -1, 70}, {7, 70, 70}, {8, -1, -1}};
    for (const Find& f : finds) {
        SCOPED_TRACE(f.index);
        const auto* e = v.findCellWhoseIndexIs(f.index);
        EXPECT_EQ(f.exact, e ? int(e->m_value) : -1);
        const auto* g = v.findFirstCellWhoseIndexIsGreaterOrEqualTo(f.index);
        EXPECT_EQ(f.atLeast, g ? int(g->m_value) : -1);
    }

    struct Set {
        const char* name;
        int index;
        float value;
        Cells expected;
    };
    const Set sets[] = {
        {"append", 9, 90, {{1, 10}, {4, 40}, {7, 70}, {9, 90}}},
        {"insert between", 5, 50, {{1, 10}, {4, 40}, {5, 50}, {7, 70}}},
        {"insert in front", 0, 5, {{0, 5}, {1, 10}, {4, 40}, {7, 70}}},
        {"overwrite", 4, -4, {{1, 10}, {4, -4}, {7, 70}}},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        RVSparseVector<float> w = v;
        w.setValue(s.index, s.value);
        EXPECT_EQ(s.expected, cellsOf(w));
    }
}

TEST(RVSparseVectorTest, RemoveZeroValuesKeepsNaN) {
    // Negative zero compares equal to zero and goes, while NaN compares unequal to everything and
    // stays. The surviving cells keep their order.
    RVSparseVector<float> v = makeVector<float>({{0, 0.0}, {1, 1.0}, {2, -0.0}, {3, NAN}, {4, 0.0}, {5, 2.0}});
    v.removeZeroValues();
    ASSERT_EQ(3, v.size());
    EXPECT_EQ(1, v[0].m_index);
    EXPECT_EQ(3, v[1].m_index);
    EXPECT_TRUE(std::isnan(v[1].m_value));
    EXPECT_EQ(5, v[2].m_index);
}

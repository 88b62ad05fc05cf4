/*
 * Checks sparse matrices stored by rows or by columns, from editing single cells to the compressed
 * column arrays built by prepareSuperLUData_ByCol. Matrices are filled from small dense tables,
 * and cells are compared as (column, value) or (row, value) pairs, so the stored pattern is tested
 * along with the numbers. Cells can be pushed in any order, and a reorder call then sorts them.
 * Sizes and cell positions are given with the column first.
 */
#include "RVSparseMatrix.h"
#include "fixtures/RVTestMatrices.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using RVTestMatrices::Dense;

// Cell pattern and values of every row, (column, value) pairs.
typedef std::vector<std::vector<std::pair<int, double>>> Rows;

// Values are widened to double so that float and double matrices share one expected type. Cells
// keep their stored order, which makes unsorted or repeated ones visible.
template <class T> Rows rowsOf(const RVArray<RVSparseVector<T>>& rows) {
    Rows out;
    for (const auto& row : rows) {
        out.emplace_back();
        for (const auto& c : row)
            out.back().push_back({c.m_index, double(c.m_value)});
    }
    return out;
}

// Builds an array for comparison with the compressed output, with T deduced from the listed values
// or given explicitly.
template <class T> RVArray<T> arr(std::initializer_list<T> values) {
    RVArray<T> a;
    for (T v : values)
        a.push_back(v);
    return a;
}

const Dense s_A = {{1, 0, 2}, {0, 3, 0}, {4, 0, 5}, {0, 0, 6}}; // 4 rows, 3 columns

} // namespace

TEST(RVSparseMatrixTest, SetSizeKeepsRowsAndGetValueTestsRange) {
    RVSparseMatrix_ByRow<float> m = RVTestMatrices::sparseByRows<float>(s_A, 3);
    // Shrinking from four rows to two drops the last two, and growing to three adds an empty row.
    // The surviving cells are kept both times, so the non-zero count ends at 3.
    m.setSize(3, 2);
    EXPECT_EQ((Rows{{{0, 1}, {2, 2}}, {{1, 3}}}), rowsOf(m.m_rows));
    m.setSize(4, 3);
    EXPECT_EQ((Rows{{{0, 1}, {2, 2}}, {{1, 3}}, {}}), rowsOf(m.m_rows));
    EXPECT_EQ(4, m.m_numColumns);
    EXPECT_EQ(3, m.getNumNonZero());

    struct Case {
        int column, row;
        float value;
    };
    // Rows outside the matrix read as 0, the same value as a cell that is not stored, such as
    // column 1 of row 0.
    const Case cases[] = {{0, 0, 1}, {2, 0, 2}, {1, 0, 0}, {1, 1, 3}, {0, 2, 0}, {0, -1, 0}, {0, 3, 0}, {0, 99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(c.value, m.getValue(c.column, c.row));
        // The variant with the underscore is called only for rows that exist.
        if (c.row >= 0 && c.row < 3) {
            EXPECT_EQ(c.value, m.getValue_(c.column, c.row));
        }
    }
}

TEST(RVSparseMatrixTest, ClearKeepsSizesAndRowStorage) {
    RVSparseMatrix_ByRow<double> m = RVTestMatrices::sparseByRows<double>(s_A, 3);
    // Clearing empties the rows but keeps their capacity, so refilling a matrix of similar shape
    // need not allocate again. Releasing drops the rows and the sizes as well.
    const size_t capacity = m.m_rows[0].capacity();
    m.clear();
    EXPECT_EQ(4, m.m_rows.size());
    EXPECT_EQ(0, m.getNumNonZero());
    EXPECT_EQ(capacity, m.m_rows[0].capacity());
    m.releaseMemory();
    EXPECT_EQ(0, m.m_rows.size());
    EXPECT_EQ(0, m.m_numColumns);
    EXPECT_EQ(0, m.m_numRows);
}

TEST(RVSparseMatrixTest, RowEditing) {
    RVSparseMatrix_ByRow<float> m(3, 3);
    EXPECT_EQ(3, m.m_rows.size());
    // Column 2 is pushed before column 0, so the row is out of order until it is sorted. The swap
    // then moves it to row 2.
    m.pushValue(2, 0, 5);
    m.pushValue(0, 0, 7);
    m.reorderAfterSomePush(0);
    m.swapLines(0, 2);
    EXPECT_EQ((Rows{{}, {}, {{0, 7}, {2, 5}}}), rowsOf(m.m_rows));
    m.setIdentity();
    EXPECT_EQ((Rows{{{0, 1}}, {{1, 1}}, {{2, 1}}}), rowsOf(m.m_rows));

    RVSparseMatrix_ByRow<double> d;
    d.setSize(3, 1);
    d.reserveBeforePushingValues(0, 3);
    d.pushValue(2, 0, 1.5);
    d.pushValue(2, 0, 2.5);
    d.pushValue(1, 0, 1.0);
    // The copy is taken before the repeated cells are added together, so both ways of tidying
    // start from the same pushes.
    RVSparseMatrix_ByRow<double> kept = d;
    // Sorts and also sums equal columns: 1.5 + 2.5 gives a single 4.0 in column 2. Sorting alone,
    // as done on the copy below, keeps both cells in the order they were pushed.
    d.reorderAndAddAfterSomePush();
    EXPECT_EQ((Rows{{{1, 1.0}, {2, 4.0}}}), rowsOf(d.m_rows));
    kept.m_rows[0].reorderAfterSomePush();
    EXPECT_EQ((Rows{{{1, 1.0}, {2, 1.5}, {2, 2.5}}}), rowsOf(kept.m_rows));

    // A diagonal matrix on the right scales by column; with 2 everywhere, 1 and 4 become 2 and 8.
    d.multRightByDiagMatrix(RVArray<double>(3, 2.0));
    EXPECT_EQ((Rows{{{1, 2.0}, {2, 8.0}}}), rowsOf(d.m_rows));
}

TEST(RVSparseMatrixTest, MultVec) {
    const RVSparseMatrix_ByRow<double> m = RVTestMatrices::sparseByRows<double>(s_A, 3);
    RVVectorN<double> x(3), out;
    x[0] = 1;
    x[1] = 2;
    x[2] = 3;
    // The output starts empty and is sized to the four rows. Row 2, for example, gives 4 x 1 + 5 x
    // 3 = 19.
    m.multVec(out, x);
    ASSERT_EQ(4, out.size());
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(6, out[1]);
    EXPECT_EQ(19, out[2]);
    EXPECT_EQ(18, out[3]);

    // Two entries do not match three columns, so the product is refused and the output keeps its
    // size and contents.
    RVVectorN<double> wrong(2), untouched(5);
    untouched[4] = 42;
    m.multVec(untouched, wrong);
    EXPECT_EQ(5, untouched.size());
    EXPECT_EQ(42, untouched[4]);
}

TEST(RVSparseMatrixTest, CopyAndTranspose) {
    const RVSparseMatrix_ByRow<float> m = RVTestMatrices::sparseByRows<float>(s_A, 3);
    // The target begins with another size and a stray cell, both of which the copy must replace.
    RVSparseMatrix_ByColumn<float> byColumns(7, 7);
    byColumns.m_columns[0].pushValue(6, 1);
    m.copy(byColumns);
    EXPECT_EQ(3, byColumns.m_numColumns);
    EXPECT_EQ(4, byColumns.m_numRows);
    EXPECT_EQ((Rows{{{0, 1}, {2, 4}}, {{1, 3}}, {{0, 2}, {2, 5}, {3, 6}}}), rowsOf(byColumns.m_columns));
    EXPECT_EQ(6, byColumns.getNumNonZero());

    RVSparseMatrix_ByRow<float> t;
    m.getTranspose(t);
    EXPECT_EQ(4, t.m_numColumns);
    EXPECT_EQ(3, t.m_numRows);
    // Rows of the transpose hold the same cells as columns of the original, so the column copy
    // serves as the reference.
    EXPECT_EQ(rowsOf(byColumns.m_columns), rowsOf(t.m_rows));

    // Source and destination are the same object here, so the result must not overwrite rows that
    // are still to be read.
    RVSparseMatrix_ByRow<float> self = m;
    self.getTranspose(self);
    EXPECT_EQ(4, self.m_numColumns);
    EXPECT_EQ(3, self.m_numRows);
    EXPECT_EQ(rowsOf(byColumns.m_columns), rowsOf(self.m_rows));
}

TEST(RVSparseMatrixTest, NormalEquationProductsMatchDense) {
    const Dense a = {{1, 0, 2, 0}, {0, 3, 0, 0}, {4, 0, 5, 0}, {0, -1, 6, 0}, {2, 0, 0, 0}}; // column 3 empty
    const int m = 5, n = 4;
    // The weights are negative or fractional in places, but all are exact in float, as are the
    // products, so the float results can be compared for equality.
    const double w[m] = {1, 2, -1, 3, 0.5};
    Rows mtm(n), mtwm(n), mmt(m);
    for (int j = 0; j < n; j++)
        for (int c = 0; c < n; c++) {
            double s = 0, sw = 0;
            bool shared = false;
            for (int r = 0; r < m; r++) {
                // A cell belongs to the product when some row has entries in both columns,
                // whatever the sum comes to. The pattern is thus decided separately from the
                // value. For column 0 with itself, the weighted sum is 1 - 16 + 2 = -13.
                shared |= a[r][j] != 0 && a[r][c] != 0;
                s += a[r][j] * a[r][c];
                sw += a[r][j] * a[r][c] * w[r];
            }
            if (shared) {
                mtm[j].push_back({c, s});
                mtwm[j].push_back({c, sw});
            }
        }
    for (int i = 0; i < m; i++)
        for (int k = 0; k < m; k++) {
            double s = 0;
            bool shared = false;
            for (int c = 0; c < n; c++) {
                shared |= a[i][c] != 0 && a[k][c] != 0;
                s += a[i][c] * a[k][c];
            }
            if (shared)
                mmt[i].push_back({k, s});
        }
    // Column 3 of the matrix has no entries, so the product must still have a row for it, but an
    // empty one.
    EXPECT_TRUE(mtm[3].empty());

    const RVSparseMatrix_ByRow<float> af = RVTestMatrices::sparseByRows<float>(a, n);
    RVSparseMatrix_ByColumn<float> byColumns;
    af.copy(byColumns);
    RVSparseMatrix_ByRow<float> p = RVTestMatrices::sparseByRows<float>(a, n); // stale content must go
    p.setAsMtM(byColumns);
    EXPECT_EQ(n, p.m_numRows);
    EXPECT_EQ(n, p.m_numColumns);
    EXPECT_EQ(mtm, rowsOf(p.m_rows));
    RVArray<float> wf;
    for (double v : w)
        wf.push_back(float(v));
    p.setAsMtWM(byColumns, wf);
    EXPECT_EQ(mtwm, rowsOf(p.m_rows));

    const RVSparseMatrix_ByRow<double> ad = RVTestMatrices::sparseByRows<double>(a, n);
    RVSparseMatrix_ByColumn<double> byColumnsD;
    ad.copy(byColumnsD);
    RVSparseMatrix_ByRow<double> q;
    q.setAsMtM(byColumnsD);
    EXPECT_EQ(mtm, rowsOf(q.m_rows));
    // The same object changes from 4 x 4 to 5 x 5 here, so both its size and its old cells have to
    // be replaced.
    q.setAsMMt(ad);
    EXPECT_EQ(m, q.m_numRows);
    EXPECT_EQ(mmt, rowsOf(q.m_rows));
}

TEST(RVSparseMatrixTest, CompressedColumns) {
    RVSparseMatrix_ByRow<double> m = RVTestMatrices::sparseByRows<double>(s_A, 3);
    m.pushValue(1, 3, 0.0); // explicit zero stays
    RVArrayByBlocs<int> pattern;
    RVArray<double> values;
    int nnz = -1;
    // Offsets mark where each column begins, and the data holds row numbers. Column 1 occupies
    // positions 2 and 3, rows 1 and 3, and the second is the explicit zero, which raises the count
    // from 6 to 7.
    ASSERT_TRUE(prepareSuperLUData_ByCol(pattern, values, nnz, m));
    EXPECT_EQ(7, nnz);
    EXPECT_EQ(arr<int>({0, 2, 4, 7}), pattern.m_offsets);
    EXPECT_EQ(arr<int>({0, 2, 1, 3, 0, 2, 3}), pattern.m_data);
    EXPECT_EQ(arr<double>({1, 4, 3, 0, 2, 5, 6}), values);

    // From columns, each column in its stored order.
    RVSparseMatrix_ByColumn<double> c(2, 3);
    // Row 2 is pushed before row 0 and stays first in the output: the column version copies cells
    // without sorting them.
    c.m_columns[0].pushValue(2, 1.0);
    c.m_columns[0].pushValue(0, 2.0);
    c.m_columns[1].pushValue(1, 3.0);
    ASSERT_TRUE(prepareSuperLUData_ByCol(pattern, values, nnz, c));
    EXPECT_EQ(3, nnz);
    EXPECT_EQ(arr<int>({0, 2, 3}), pattern.m_offsets);
    EXPECT_EQ(arr<int>({2, 0, 1}), pattern.m_data);
    EXPECT_EQ(arr<double>({1, 2, 3}), values);

    RVSparseMatrix_ByRow<float> empty;
    empty.setSize(3, 2);
    RVArrayByBlocs<int> p;
    RVArray<float> v(4, 1.0f);
    // Three columns need four offsets even when there are no cells. The four values prepared by
    // the caller must be removed.
    ASSERT_TRUE(prepareSuperLUData_ByCol(p, v, nnz, empty));
    EXPECT_EQ(0, nnz);
    EXPECT_EQ(RVArray<int>(4, 0), p.m_offsets);
    EXPECT_EQ(0, p.m_data.size());
    EXPECT_EQ(0, v.size());
}

TEST(RVSparseMatrixTest, CompressedColumnsRefuseCellsOutsideTheMatrix) {
    struct Case {
        const char* name;
        int column, row;
        int numRowsDeclared;
    };
    const Case cases[] = {
        {"column past the end", 3, 0, 2},
        {"negative column", -1, 1, 2},
        {"row array longer than the row count", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVSparseMatrix_ByRow<double> m;
        m.setSize(3, 2);
        // A valid cell comes first, so a refusal also has to discard whatever was counted or
        // placed before the bad cell was met.
        m.pushValue(0, 0, 1.0);
        m.pushValue(c.column, c.row, 2.0);
        // Lowering the declared row count to 1 leaves two stored rows, which puts the cell in row
        // 1 outside the matrix.
        m.m_numRows = c.numRowsDeclared;
        RVArrayByBlocs<int> pattern;
        RVArray<double> values;
        int nnz = -1;
        EXPECT_FALSE(prepareSuperLUData_ByCol(pattern, values, nnz, m));
        // After a refusal the outputs describe an empty matrix of three columns instead of keeping
        // partial data.
        EXPECT_EQ(0, nnz);
        EXPECT_EQ(RVArray<int>(4, 0), pattern.m_offsets);
        EXPECT_EQ(0, values.size());
    }
    RVSparseMatrix_ByColumn<float> c(1, 2);
    // Rows run from 0 to 1 here, so row 2 is the first one outside. The column version must test
    // rows as the row version tests columns.
    c.m_columns[0].pushValue(2, 1.0f);
    RVArrayByBlocs<int> pattern;
    RVArray<float> values;
    int nnz = -1;
    EXPECT_FALSE(prepareSuperLUData_ByCol(pattern, values, nnz, c));
}

TEST(RVSparseMatrixDeathTest, RepeatedCellsAreCaughtInDebugBuilds) {
    RVSparseMatrix_ByRow<double> m;
    m.setSize(2, 2);
    m.pushValue(1, 0, 1.0);
    m.pushValue(1, 0, 2.0);
    // Sorting leaves the two cells of column 1 side by side without adding them, so the repeat
    // reaches the conversion.
    m.reorderAfterSomePush();
    RVArrayByBlocs<int> pattern;
    RVArray<double> values;
    int nnz = 0;
    // In debug builds the call must end the process with a message that matches this text. When
    // NDEBUG is defined the macro just runs the statement and expects no death.
    EXPECT_DEBUG_DEATH(prepareSuperLUData_ByCol(pattern, values, nnz, m), "hasRepeatedRowInAColumn");
}

// Sparse matrices of the flattening systems: stored by rows for assembly (cells pushed as (column, row,
// value), each row sorted once when complete), by columns for the normal-equation products and the
// compressed-column arrays that the sparse LU solver reads. Sizes are always given as (columns, rows).
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVSparseVector.h"
#include "RVVectorN.h"

template <class T> class RVSparseMatrix_ByColumn;

// Invariant expected by the products and the solver: m_rows holds m_numRows rows, every column lies in
// 0..m_numColumns-1 and each row is sorted without repeated column.
template <class T> class RVSparseMatrix_ByRow {
public:
    RVArray<RVSparseVector<T>> m_rows;
    int m_numColumns;
    int m_numRows;

    RVSparseMatrix_ByRow() : m_numColumns(0), m_numRows(0) {}
    RVSparseMatrix_ByRow(int numColumns, int numRows);
    ~RVSparseMatrix_ByRow() {}

    // Existing rows keep their cells; added rows are empty.
    void setSize(int numColumns, int numRows);
    // Empties every row but keeps the sizes and each row's storage, so the next system of the same shape
    // is assembled without allocating.
    void clear();
    // Frees every row; both sizes become 0.
    void releaseMemory();

    void reserveBeforePushingValues(int row, int n) { m_rows[row].reserve(size_t(n)); }
    void pushValue(int column, int row, T value) { m_rows[row].pushValue(column, value); }
    void reorderAfterSomePush(int row) { m_rows[row].reorderAfterSomePush(); }
    void reorderAfterSomePush();
    void reorderAndAddAfterSomePush();

    // 0 outside the row array or where the row has no cell at that column.
    T getValue(int column, int row) const;
    // The same without the range test on the row.
    T getValue_(int column, int row) const;
    int getNumNonZero() const;
    void swapLines(int a, int b) { m_rows[a].swap(m_rows[b]); }
    // Each row below m_numRows becomes the single cell (i, 1).
    void setIdentity();

    // out = M x; when |x| differs from m_numColumns out is left exactly as it was.
    void multVec(RVVectorN<T>& out, const RVVectorN<T>& x) const;
    // Each column of out lists its cells by ascending row.
    void copy(RVSparseMatrix_ByColumn<T>& out) const;
    // out may be this matrix.
    void getTranspose(RVSparseMatrix_ByRow<T>& out) const;
    // Normal-equation products; the columns of M must be sorted by row, as copy() makes them. Values that
    // come out 0 stay as cells; an empty column j gives an empty row j.
    void setAsMtM(const RVSparseMatrix_ByColumn<T>& M);
    // w is indexed by M's rows.
    void setAsMtWM(const RVSparseMatrix_ByColumn<T>& M, const RVArray<T>& w);
    void setAsMMt(const RVSparseMatrix_ByRow<T>& M);
    // Every cell of column c multiplied by d[c].
    void multRightByDiagMatrix(const RVArray<T>& d);
};

template <class T> class RVSparseMatrix_ByColumn {
public:
    RVArray<RVSparseVector<T>> m_columns;
    int m_numColumns;
    int m_numRows;

    RVSparseMatrix_ByColumn() : m_numColumns(0), m_numRows(0) {}
    RVSparseMatrix_ByColumn(int numColumns, int numRows);

    int getNumNonZero() const;
};

// Compressed-column form of A: pattern.m_offsets receives the m_numColumns + 1 column starts, pattern.m_data
// the row index of every cell and values the cell values in the same order. From rows, each column lists
// its rows ascending; from columns, each column keeps its stored order. Cells are copied one for one
// (repeated cells stay repeated, explicit zeros stay). False, with the arrays of an empty matrix, when a
// cell lies outside the matrix or the row (column) array does not hold m_numRows (m_numColumns) entries.
template <class T>
bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>& pattern, RVArray<T>& values, int& numNonZero,
                              const RVSparseMatrix_ByRow<T>& A);
template <class T>
bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>& pattern, RVArray<T>& values, int& numNonZero,
                              const RVSparseMatrix_ByColumn<T>& A);

extern template class RVSparseMatrix_ByRow<float>;
extern template class RVSparseMatrix_ByRow<double>;
extern template class RVSparseMatrix_ByColumn<float>;
extern template class RVSparseMatrix_ByColumn<double>;

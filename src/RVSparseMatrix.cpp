/*
 * Stores sparse matrices by rows or by columns, forms their products and fills the arrays a sparse
 * LU solver reads. Cells are pushed into rows and each row is then sorted; copy() turns the rows
 * into columns that are already sorted by row. The three products end in setAsColumnProducts,
 * which first works out which columns of M meet in a common row and only then computes those
 * coefficients as dot products of two columns. prepareSuperLUData_ByCol flattens either storage
 * into contiguous arrays and rejects a cell outside the matrix.
 */
#include "RVSparseMatrix.h"

#include <cassert>

namespace {

// Row-to-columns index of a matrix stored by columns: bloc r lists, ascending, the columns that have a cell
// in row r. The column count goes first so that each bloc is filled in one pass.
template <class T> void buildRowToColumns(RVArrayByBlocs<int>& rowToCols, const RVSparseMatrix_ByColumn<T>& M) {
    const int n = M.m_numColumns, m = M.m_numRows;
    RVArray<int>& start = rowToCols.m_offsets;
    start.reinit(m + 1, 0);
    // The count of row r goes one slot further on, so that the running sum below leaves the first
    // position of row r in start[r] and the total in start[m]. Rows of 2, 0 and 3 cells give 0, 2,
    // 0, 3 and then 0, 2, 2, 5.
    for (int c = 0; c < n; c++)
        for (const RVIndexAndValueCell<T>& cell : M.m_columns[c])
            start[cell.m_index + 1]++;
    for (int r = 0; r < m; r++)
        start[r + 1] += start[r];
    rowToCols.m_data.reinit(start[m], 0);
    // The write positions advance in a copy, because start is the offsets array itself and must
    // still hold the bloc starts at the end.
    RVArray<int> fill(start);
    // Taking the columns in ascending order is what makes each bloc ascending, as mergeUnique
    // needs.
    for (int c = 0; c < n; c++)
        for (const RVIndexAndValueCell<T>& cell : M.m_columns[c])
            rowToCols.m_data[fill[cell.m_index]++] = c;
}

// Sorted union of a[0..na) and b[0..nb) into out; returns its length.
int mergeUnique(int* out, const int* a, int na, const int* b, int nb) {
    // Both inputs must be ascending without repeats, and out must overlap neither of them. {1, 4}
    // and {2, 4} give {1, 2, 4} and the length 3.
    int i = 0, j = 0, k = 0;
    while (i < na && j < nb) {
        // A value in both lists advances both cursors, so it is written once.
        if (a[i] == b[j]) {
            out[k++] = a[i++];
            j++;
        } else if (a[i] < b[j]) {
            out[k++] = a[i++];
        } else {
            out[k++] = b[j++];
        }
    }
    // At most one of these two loops runs, since the loop above ends when one list is used up.
    while (i < na)
        out[k++] = a[i++];
    while (j < nb)
        out[k++] = b[j++];
    return k;
}

// Row j of the product lists every column sharing a row with column j; value(j, c) gives its coefficient.
template <class T, class ValueOf>
void setAsColumnProducts(RVSparseMatrix_ByRow<T>& P, const RVSparseMatrix_ByColumn<T>& M, ValueOf value) {
    const int n = M.m_numColumns;
    P.m_numColumns = n;
    P.m_numRows = n;
    P.m_rows.resize(size_t(n));
    // The rows are filled by pushing, so cells left from an earlier product have to go first.
    for (int j = 0; j < n; j++)
        P.m_rows[j].clear();

    RVArrayByBlocs<int> rowToCols;
    buildRowToColumns(rowToCols, M);

    // Upper bound of the pattern length over all columns, so that two buffers serve the whole
    // product. Column j itself counts once and each of its rows adds at most its other columns: a
    // column with cells in two rows of 3 and 4 columns gives 1 + 2 + 3 = 6.
    int maxPattern = 0;
    for (int j = 0; j < n; j++) {
        int len = 1;
        for (const RVIndexAndValueCell<T>& cell : M.m_columns[j])
            len += rowToCols.getNumIndices(cell.m_index) - 1;
        maxPattern = std::max(maxPattern, len);
    }
    RVArray<int> pattern(maxPattern, 0), merged(maxPattern, 0);

    for (int j = 0; j < n; j++) {
        // The pattern restarts empty for each column; only its first len entries are meaningful,
        // the rest is left over from earlier columns.
        int len = 0;
        for (const RVIndexAndValueCell<T>& cell : M.m_columns[j]) {
            const int r = cell.m_index;
            const int* bloc = rowToCols.m_data.data() + rowToCols.m_offsets[r];
            len = mergeUnique(merged.data(), pattern.data(), len, bloc, rowToCols.getNumIndices(r));
            // The merge cannot write over its own input, so the result goes to the second buffer
            // and the swap makes it the input of the next merge.
            pattern.swap(merged);
        }
        RVSparseVector<T>& row = P.m_rows[j];
        row.reserve(size_t(len));
        // The pattern is ascending and free of repeats, so the row comes out sorted and needs no
        // reordering.
        for (int k = 0; k < len; k++)
            row.pushValue(pattern[k], value(j, pattern[k]));
    }
}

#ifndef NDEBUG
// Repeated cells would make the factorisation silently wrong: they are a caller's bug.
bool hasRepeatedRowInAColumn(const RVArrayByBlocs<int>& pattern, int numRows) {
    // Each entry holds the last column in which that row was met. Comparing with the current
    // column avoids a reset between columns, and -1 matches no column.
    RVArray<int> seenInColumn(numRows, -1);
    const int n = pattern.getNumBlocs();
    for (int c = 0; c < n; c++)
        for (int k = pattern.m_offsets[c]; k < pattern.m_offsets[c + 1]; k++) {
            int& seen = seenInColumn[pattern.m_data[k]];
            if (seen == c)
                return true;
            seen = c;
        }
    return false;
}
#endif

// Leaves the arrays of a matrix with n empty columns, and returns false so that callers can return
// its result directly. It also wipes whatever was written before a bad cell was met. A negative n
// leaves the single offset 0.
template <class T> bool setEmptyColumnData(RVArrayByBlocs<int>& pattern, RVArray<T>& values, int& numNonZero, int n) {
    pattern.m_offsets.reinit(n >= 0 ? n + 1 : 1, 0);
    pattern.m_data.clear();
    values.clear();
    numNonZero = 0;
    return false;
}

} // namespace

template <class T>
RVSparseMatrix_ByRow<T>::RVSparseMatrix_ByRow(int numColumns, int numRows) : m_numColumns(0), m_numRows(0) {
    setSize(numColumns, numRows);
}

// Only the row array is resized. Cells stored at columns beyond a smaller numColumns remain, and
// prepareSuperLUData_ByCol would refuse them.
template <class T> void RVSparseMatrix_ByRow<T>::setSize(int numColumns, int numRows) {
    m_numColumns = numColumns;
    m_numRows = numRows;
    m_rows.resize(size_t(numRows));
}

template <class T> void RVSparseMatrix_ByRow<T>::clear() {
    for (RVSparseVector<T>& row : m_rows)
        row.clear();
}

template <class T> void RVSparseMatrix_ByRow<T>::releaseMemory() {
    m_rows.destroy();
    m_numColumns = 0;
    m_numRows = 0;
}

template <class T> void RVSparseMatrix_ByRow<T>::reorderAfterSomePush() {
    for (RVSparseVector<T>& row : m_rows)
        row.reorderAfterSomePush();
}

// For an assembly that pushes the same column of a row several times. The other reordering leaves
// such cells side by side, which breaks the no-repeat rule of the products.
template <class T> void RVSparseMatrix_ByRow<T>::reorderAndAddAfterSomePush() {
    for (RVSparseVector<T>& row : m_rows)
        row.reorderAndAddAfterSomePush();
}

template <class T> T RVSparseMatrix_ByRow<T>::getValue(int column, int row) const {
    if (row < 0 || row >= m_rows.size())
        return T(0);
    return getValue_(column, row);
}

// The lookup is a binary search, so the row must have been reordered since its last push.
template <class T> T RVSparseMatrix_ByRow<T>::getValue_(int column, int row) const {
    const RVIndexAndValueCell<T>* cell = m_rows[row].findCellWhoseIndexIs(column);
    return cell ? cell->m_value : T(0);
}

// Counts stored cells, so explicit zeros and repeated cells are included.
template <class T> int RVSparseMatrix_ByRow<T>::getNumNonZero() const {
    int n = 0;
    for (const RVSparseVector<T>& row : m_rows)
        n += row.size();
    return n;
}

template <class T> void RVSparseMatrix_ByRow<T>::setIdentity() {
    const int n = std::min(m_numRows, m_rows.size());
    for (int i = 0; i < n; i++) {
        m_rows[i].clear();
        m_rows[i].pushValue(i, T(1));
    }
}

template <class T> void RVSparseMatrix_ByRow<T>::multVec(RVVectorN<T>& out, const RVVectorN<T>& x) const {
    // out must be another vector than x, because it is reset to 0 before the rows read x.
    if (x.size() != m_numColumns)
        return;
    out.reinit(m_numRows, T(0));
    for (int r = 0; r < m_numRows; r++)
        out[r] = m_rows[r].dot(x);
}

template <class T> void RVSparseMatrix_ByRow<T>::copy(RVSparseMatrix_ByColumn<T>& out) const {
    const int n = m_numColumns;
    out.m_numColumns = m_numColumns;
    out.m_numRows = m_numRows;
    out.m_columns.resize(size_t(n));
    // Counting first lets each column reserve its exact size once. The column index is used
    // untested, so every cell must lie in 0..m_numColumns-1.
    RVArray<int> count(n, 0);
    for (const RVSparseVector<T>& row : m_rows)
        for (const RVIndexAndValueCell<T>& cell : row)
            count[cell.m_index]++;
    for (int c = 0; c < n; c++) {
        out.m_columns[c].clear();
        out.m_columns[c].reserve(size_t(count[c]));
    }
    const int m = m_rows.size();
    // Rows are visited in ascending order, so each column receives its cells sorted by row without
    // a sort.
    for (int r = 0; r < m; r++)
        for (const RVIndexAndValueCell<T>& cell : m_rows[r])
            out.m_columns[cell.m_index].pushValue(r, cell.m_value);
}

template <class T> void RVSparseMatrix_ByRow<T>::getTranspose(RVSparseMatrix_ByRow<T>& out) const {
    // Sizes read before out is written: out may be this matrix.
    const int numColumns = m_numColumns, numRows = m_numRows;
    RVSparseMatrix_ByColumn<T> byColumns;
    copy(byColumns);
    // Column c of this matrix is row c of the transpose, so exchanging the arrays completes the
    // job without moving cells one by one.
    out.m_rows.swap(byColumns.m_columns);
    out.m_numRows = numColumns;
    out.m_numColumns = numRows;
}

template <class T> void RVSparseMatrix_ByRow<T>::setAsMtM(const RVSparseMatrix_ByColumn<T>& M) {
    // Coefficient (j, c) is the dot product of columns j and c over the rows they share.
    setAsColumnProducts(*this, M, [&M](int j, int c) { return M.m_columns[j].dot(M.m_columns[c]); });
}

template <class T> void RVSparseMatrix_ByRow<T>::setAsMtWM(const RVSparseMatrix_ByColumn<T>& M, const RVArray<T>& w) {
    // Coefficient (j, c) sums M(r, j) * M(r, c) * w[r] over the shared rows, so w needs an entry
    // for each of them.
    setAsColumnProducts(*this, M, [&M, &w](int j, int c) { return M.m_columns[j].weightedDot(M.m_columns[c], w); });
}

template <class T> void RVSparseMatrix_ByRow<T>::setAsMMt(const RVSparseMatrix_ByRow<T>& M) {
    // The rows of M are the columns of its transpose, and M Mt is the normal product of that
    // transpose. The rows of M must therefore be sorted, and the result is square with M.m_numRows
    // rows.
    RVSparseMatrix_ByColumn<T> transposed;
    transposed.m_columns = M.m_rows;
    transposed.m_numColumns = M.m_numRows;
    transposed.m_numRows = M.m_numColumns;
    setAsMtM(transposed);
}

template <class T> void RVSparseMatrix_ByRow<T>::multRightByDiagMatrix(const RVArray<T>& d) {
    for (int r = 0; r < m_numRows; r++)
        for (RVIndexAndValueCell<T>& cell : m_rows[r])
            cell.m_value *= d[cell.m_index];
}

template <class T>
RVSparseMatrix_ByColumn<T>::RVSparseMatrix_ByColumn(int numColumns, int numRows)
    : m_columns(numColumns), m_numColumns(numColumns), m_numRows(numRows) {}

template <class T> int RVSparseMatrix_ByColumn<T>::getNumNonZero() const {
    int n = 0;
    for (const RVSparseVector<T>& column : m_columns)
        n += column.size();
    return n;
}

template <class T>
bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>& pattern, RVArray<T>& values, int& numNonZero,
                              const RVSparseMatrix_ByRow<T>& A) {
    const int n = A.m_numColumns, m = A.m_numRows;
    // The loops below trust m as the length of the row array, so a mismatch is refused before
    // anything is read.
    if (n < 0 || m < 0 || A.m_rows.size() != m)
        return setEmptyColumnData(pattern, values, numNonZero, n);
    RVArray<int>& start = pattern.m_offsets;
    start.reinit(n + 1, 0);
    int nnz = 0;
    for (int r = 0; r < m; r++)
        for (const RVIndexAndValueCell<T>& cell : A.m_rows[r]) {
            const int c = cell.m_index;
            // Tested before the count is written, since c is used as an index into start.
            if (c < 0 || c >= n)
                return setEmptyColumnData(pattern, values, numNonZero, n);
            start[c + 1]++;
            nnz++;
        }
    // start[c + 1] becomes the first position of column c, then moves to its end while the column fills.
    int running = 0;
    // Counts 2, 0, 1 turn start into 0, 0, 2, 2, and the fill brings it to 0, 2, 2, 3. The shift
    // by one slot makes a separate array of write positions unnecessary.
    for (int c = 0; c < n; c++) {
        const int count = start[c + 1];
        start[c + 1] = running;
        running += count;
    }
    pattern.m_data.reinit(nnz, 0);
    values.reinit(nnz, T(0));
    for (int r = 0; r < m; r++)
        for (const RVIndexAndValueCell<T>& cell : A.m_rows[r]) {
            const int pos = start[cell.m_index + 1]++;
            pattern.m_data[pos] = r;
            values[pos] = cell.m_value;
        }
    numNonZero = nnz;
    // Runs after the range tests because the check indexes an array by row. It disappears with
    // NDEBUG, as does the function it calls.
    assert(!hasRepeatedRowInAColumn(pattern, m));
    return true;
}

template <class T>
bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>& pattern, RVArray<T>& values, int& numNonZero,
                              const RVSparseMatrix_ByColumn<T>& A) {
    const int n = A.m_numColumns, m = A.m_numRows;
    if (n < 0 || m < 0 || A.m_columns.size() != n)
        return setEmptyColumnData(pattern, values, numNonZero, n);
    const int nnz = A.getNumNonZero();
    RVArray<int>& start = pattern.m_offsets;
    start.reinit(n + 1, 0);
    pattern.m_data.reinit(nnz, 0);
    values.reinit(nnz, T(0));
    int pos = 0;
    for (int c = 0; c < n; c++) {
        for (const RVIndexAndValueCell<T>& cell : A.m_columns[c]) {
            // A bad cell may turn up after several columns are written, so the outputs are reset
            // as a whole.
            if (cell.m_index < 0 || cell.m_index >= m)
                return setEmptyColumnData(pattern, values, numNonZero, n);
            pattern.m_data[pos] = cell.m_index;
            values[pos] = cell.m_value;
            pos++;
        }
        // The end of column c is also the start of the next; an empty column repeats the previous
        // offset.
        start[c + 1] = pos;
    }
    numNonZero = nnz;
    assert(!hasRepeatedRowInAColumn(pattern, m));
    return true;
}

// The template bodies live in this source file, so another scalar type needs its own lines here.
template class RVSparseMatrix_ByRow<float>;
template class RVSparseMatrix_ByRow<double>;
template class RVSparseMatrix_ByColumn<float>;
template class RVSparseMatrix_ByColumn<double>;
template bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>&, RVArray<float>&, int&, const RVSparseMatrix_ByRow<float>&);
template bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>&, RVArray<double>&, int&,
                                       const RVSparseMatrix_ByRow<double>&);
template bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>&, RVArray<float>&, int&,
                                       const RVSparseMatrix_ByColumn<float>&);
template bool prepareSuperLUData_ByCol(RVArrayByBlocs<int>&, RVArray<double>&, int&,
                                       const RVSparseMatrix_ByColumn<double>&);

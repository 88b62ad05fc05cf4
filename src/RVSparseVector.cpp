/*
 * Sorts, merges, multiplies and searches lists of cells ordered by index. A vector is filled by
 * pushes, then reordered once, and after that the other operations can rely on its order. Sums and
 * dot products walk two sorted vectors with one cursor each: pushMergedCells visits the union of
 * the indices, sumOverCommonIndices their intersection. On an unsorted vector these walks and the
 * binary searches miss cells without any error.
 */
#include "RVSparseVector.h"

#include <algorithm>

namespace {

// Rows of the flattening systems hold a handful of cells: insertion sort needs no buffer and keeps equal
// indices in push order, so sums of repeated cells do not depend on the sort.
const int s_insertionSortMax = 32;

template <class T> void sortCellsByIndex(RVArray<RVIndexAndValueCell<T>>& cells) {
    const int n = cells.size();
    // Both branches are stable, so crossing the limit of 32 cells changes the cost and not the
    // resulting order.
    if (n > s_insertionSortMax) {
        std::stable_sort(cells.begin(), cells.end(), RVSparseVector_Comparator<T>());
        return;
    }
    for (int i = 1; i < n; i++) {
        // The cell is copied out because the shift below overwrites its slot.
        const RVIndexAndValueCell<T> c = cells[i];
        int j = i;
        // The strict comparison stops at an equal index, which keeps repeated cells in push order.
        // A row pushed in ascending order costs one comparison per cell.
        for (; j > 0 && c.m_index < cells[j - 1].m_index; j--)
            cells[j] = cells[j - 1];
        cells[j] = c;
    }
}

// Pushes the cells of u and v merged by index: both(x, y) where the index is in both, fromU(x) or
// fromV(y) where it is in one only.
template <class T, class Both, class FromU, class FromV>
void pushMergedCells(RVSparseVector<T>& out, const RVSparseVector<T>& u, const RVSparseVector<T>& v, Both both,
                     FromU fromU, FromV fromV) {
    typedef RVIndexAndValueCell<T> Cell;
    const int nu = u.size(), nv = v.size();
    // nu + nv cells is the most the merge can add, reached when no index is shared. out must be
    // neither u nor v, since it grows while both are being read.
    out.reserveMore(nu + nv);
    int i = 0, j = 0;
    while (i < nu && j < nv) {
        const Cell& cu = u[i];
        const Cell& cv = v[j];
        if (cu.m_index == cv.m_index) {
            out.push_back(Cell(cu.m_index, both(cu.m_value, cv.m_value)));
            i++;
            j++;
        } else if (cu.m_index < cv.m_index) {
            out.push_back(Cell(cu.m_index, fromU(cu.m_value)));
            i++;
        } else {
            out.push_back(Cell(cv.m_index, fromV(cv.m_value)));
            j++;
        }
    }
    // One vector is used up here, so what is left of the other has no partner and goes through its
    // one-sided function.
    for (; i < nu; i++)
        out.push_back(Cell(u[i].m_index, fromU(u[i].m_value)));
    for (; j < nv; j++)
        out.push_back(Cell(v[j].m_index, fromV(v[j].m_value)));
}

// The sum, in index order, of term(index, x, y) over the indices that u and v share.
template <class T, class Term>
T sumOverCommonIndices(const RVSparseVector<T>& u, const RVSparseVector<T>& v, Term term) {
    T sum = 0;
    const int nu = u.size(), nv = v.size();
    int i = 0, j = 0;
    // The walk ends with the shorter range of indices, because nothing beyond it can match. With
    // indices {1, 4} and {4, 7} only index 4 contributes.
    while (i < nu && j < nv) {
        const int a = u[i].m_index, b = v[j].m_index;
        if (a == b) {
            sum += term(a, u[i].m_value, v[j].m_value);
            i++;
            j++;
        } else if (a < b) {
            i++;
        } else {
            j++;
        }
    }
    return sum;
}

} // namespace

template <class T> void RVSparseVector<T>::reorderAfterSomePush() {
    sortCellsByIndex<T>(*this);
}

template <class T> void RVSparseVector<T>::reorderAndAddAfterSomePush() {
    sortCellsByIndex<T>(*this);
    const int n = this->size();
    int out = 0;
    // Compacts in place: s starts each run of equal indices, e is one past its end, and out never
    // overtakes s, so no unread cell is overwritten. (3, 1), (3, 2), (5, 4) become (3, 3), (5, 4).
    for (int s = 0; s < n;) {
        int e = s + 1;
        while (e < n && (*this)[e].m_index == (*this)[s].m_index)
            e++;
        // Summed from the run's end towards its first cell.
        T sum = (*this)[e - 1].m_value;
        // Rounding depends on the order of a floating-point sum, so another direction could change
        // the last bits of the result.
        for (int k = e - 2; k >= s; k--)
            sum = (*this)[k].m_value + sum;
        (*this)[out] = Cell((*this)[s].m_index, sum);
        out++;
        s = e;
    }
    // Drops the cells left behind the compacted ones.
    this->resize(size_t(out));
}

template <class T>
void RVSparseVector<T>::setAsLinearSumOf(T a, const RVSparseVector& u, T b, const RVSparseVector& v) {
    // An index found in one vector only is still scaled, by a or by b.
    pushMergedCells(
        *this, u, v, [a, b](T x, T y) { return a * x + b * y; }, [a](T x) { return a * x; },
        [b](T y) { return b * y; });
}

template <class T> void RVSparseVector<T>::setAsSumOf(const RVSparseVector& u, const RVSparseVector& v) {
    pushMergedCells(
        *this, u, v, [](T x, T y) { return x + y; }, [](T x) { return x; }, [](T y) { return y; });
}

template <class T> void RVSparseVector<T>::addVector(const RVSparseVector& v) {
    // The merge appends to its target while reading its inputs, so the sum is built in a temporary
    // and then swapped in.
    RVSparseVector sum;
    sum.setAsSumOf(*this, v);
    this->swap(sum);
}

template <class T> T RVSparseVector<T>::dot(const RVArray<T>& x) const {
    T sum = 0;
    const int n = this->size();
    for (int k = 0; k < n; k++)
        sum += (*this)[k].m_value * x[(*this)[k].m_index];
    return sum;
}

template <class T> T RVSparseVector<T>::dot(const RVSparseVector& v) const {
    return sumOverCommonIndices(*this, v, [](int, T x, T y) { return x * y; });
}

template <class T> T RVSparseVector<T>::weightedDot(const RVSparseVector& v, const RVArray<T>& w) const {
    // w is read at shared indices only. Multiplying x by y first gives the same term when the two
    // vectors change places.
    return sumOverCommonIndices(*this, v, [&w](int i, T x, T y) { return (x * y) * w[i]; });
}

template <class T> typename RVSparseVector<T>::Cell* RVSparseVector<T>::findCellWhoseIndexIs(int i) {
    // The search gives the first cell whose index is not below i, which may be a larger one, hence
    // the equality test. The 0 in the probe cell is ignored by the comparator.
    auto it = std::lower_bound(this->begin(), this->end(), Cell(i, T(0)), RVSparseVector_Comparator<T>());
    return it != this->end() && it->m_index == i ? &*it : nullptr;
}

template <class T> const typename RVSparseVector<T>::Cell* RVSparseVector<T>::findCellWhoseIndexIs(int i) const {
    // The cast is sound because the other overload changes nothing, and the pointer becomes const
    // again on return.
    return const_cast<RVSparseVector*>(this)->findCellWhoseIndexIs(i);
}

template <class T>
typename RVSparseVector<T>::Cell* RVSparseVector<T>::findFirstCellWhoseIndexIsGreaterOrEqualTo(int i) {
    // On a sorted vector the first hit is also the smallest index that is at least i.
    const int n = this->size();
    for (int k = 0; k < n; k++)
        if ((*this)[k].m_index >= i)
            return &(*this)[k];
    return nullptr;
}

template <class T>
const typename RVSparseVector<T>::Cell* RVSparseVector<T>::findFirstCellWhoseIndexIsGreaterOrEqualTo(int i) const {
    return const_cast<RVSparseVector*>(this)->findFirstCellWhoseIndexIsGreaterOrEqualTo(i);
}

template <class T> void RVSparseVector<T>::setValue(int i, T v) {
    // The position found is also where a new cell belongs: setting index 5 among 2 and 7 inserts
    // between them. An insertion moves cells, so pointers from the find methods must not be kept
    // across it.
    auto it = std::lower_bound(this->begin(), this->end(), Cell(i, T(0)), RVSparseVector_Comparator<T>());
    if (it != this->end() && it->m_index == i)
        it->m_value = v;
    else
        Base::insert(it, Cell(i, v));
}

template <class T> void RVSparseVector<T>::removeZeroValues() {
    // The remaining cells keep their relative order, so a sorted vector stays sorted.
    this->erase(std::remove_if(this->begin(), this->end(), [](const Cell& c) { return c.m_value == T(0); }),
                this->end());
}

template class RVSparseVector<float>;
template class RVSparseVector<double>;

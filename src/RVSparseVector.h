// One sparse row or column of a linear system: a list of (index, value) cells. Filled by appending in any
// order, then sorted once by index; the searches, dot products and merges expect a sorted vector whose
// indices occur at most once.
#pragma once

#include "RVArray.h"

template <class T> struct RVIndexAndValueCell {
    int m_index;
    T m_value;

    RVIndexAndValueCell() : m_index(0), m_value(0) {}
    RVIndexAndValueCell(int index, T value) : m_index(index), m_value(value) {}
    bool operator==(const RVIndexAndValueCell& o) const { return m_index == o.m_index && m_value == o.m_value; }
};

// Orders cells by index only; the value plays no part.
template <class T> struct RVSparseVector_Comparator {
    bool operator()(const RVIndexAndValueCell<T>& a, const RVIndexAndValueCell<T>& b) const {
        return a.m_index < b.m_index;
    }
};

template <class T> class RVSparseVector : public RVArray<RVIndexAndValueCell<T>> {
public:
    typedef RVIndexAndValueCell<T> Cell;
    typedef RVArray<Cell> Base;

    RVSparseVector() {}
    RVSparseVector(const RVSparseVector& other) : Base(other) {}
    RVSparseVector(RVSparseVector&& other) noexcept : Base(std::move(other)) {}
    RVSparseVector& operator=(const RVSparseVector& other) {
        Base::operator=(other);
        return *this;
    }
    RVSparseVector& operator=(RVSparseVector&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }

    // Filling: duplicates allowed until the vector is reordered.
    void pushValue(int index, T value) { Base::push_back(Cell(index, value)); }
    // Sorts by index; cells of equal index stay adjacent, in push order.
    void reorderAfterSomePush();
    // Sorts, then collapses each run of equal index into its first cell holding the run's sum (0 stays a cell).
    void reorderAndAddAfterSomePush();

    // Merges append to this vector; callers pass an empty one.
    void setAsSumOf(const RVSparseVector& u, const RVSparseVector& v);
    void setAsLinearSumOf(T a, const RVSparseVector& u, T b, const RVSparseVector& v);
    void addVector(const RVSparseVector& v);

    // x must hold every index used.
    T dot(const RVArray<T>& x) const;
    T dot(const RVSparseVector& v) const;
    // Sum of u[i] * v[i] * w[i] over the indices present in both.
    T weightedDot(const RVSparseVector& v, const RVArray<T>& w) const;

    // Binary search; null when absent.
    const Cell* findCellWhoseIndexIs(int i) const;
    Cell* findCellWhoseIndexIs(int i);
    // Linear scan from the front; null when every index is below i.
    const Cell* findFirstCellWhoseIndexIsGreaterOrEqualTo(int i) const;
    Cell* findFirstCellWhoseIndexIsGreaterOrEqualTo(int i);
    // Overwrites the cell of index i, else inserts it in order.
    void setValue(int i, T v);
    // Drops cells equal to 0 (+0 and -0); NaN cells stay.
    void removeZeroValues();
};

extern template class RVSparseVector<float>;
extern template class RVSparseVector<double>;

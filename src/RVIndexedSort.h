// Sorting of an index permutation by the values it points to, leaving the values in place. Items that compare
// equal keep increasing index order, so the result is one determined permutation whatever the sort visits first.
// Comparators are three-way function objects returning -1, 0 or 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "RVArray.h"

// Only operator< is used, so a NaN compares equal to anything.
template <class T> struct RVBasicComparator {
    int operator()(const T& a, const T& b) const { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Places i before j when cmp says so, or when cmp calls them equal and i < j.
template <class T, class Cmp> struct RVIndexedComparator {
    const T* m_values;
    Cmp m_cmp;

    RVIndexedComparator(const T* values, Cmp cmp) : m_values(values), m_cmp(cmp) {}
    bool operator()(int i, int j) const {
        const int c = m_cmp(m_values[i], m_values[j]);
        return c < 0 || (c == 0 && i < j);
    }
};

namespace RVIndexedSortDetail {

// A key copied next to its index, so that the sort reads neighbouring memory instead of chasing indices.
template <class T> struct KeyIndex {
    T key;
    int index;
};

template <class T, class Cmp> struct KeyIndexLess {
    Cmp m_cmp;
    bool operator()(const KeyIndex<T>& a, const KeyIndex<T>& b) const {
        const int c = m_cmp(a.key, b.key);
        return c < 0 || (c == 0 && a.index < b.index);
    }
};

const std::ptrdiff_t s_insertionLimit = 16;

// Every scan below tests its bounds: a comparator that is no consistent order (NaN values, a tolerant comparison)
// then gives some order but never a read or write outside the array.
template <class E, class Less> void insertionSort(E* a, std::ptrdiff_t n, Less& less) {
    for (std::ptrdiff_t i = 1; i < n; i++) {
        E v = std::move(a[i]);
        std::ptrdiff_t j = i;
        while (j > 0 && less(v, a[j - 1])) {
            a[j] = std::move(a[j - 1]);
            j--;
        }
        a[j] = std::move(v);
    }
}

template <class E, class Less> void moveMedianToFront(E* a, std::ptrdiff_t n, Less& less) {
    std::ptrdiff_t lo = 1, mid = n / 2, hi = n - 1;
    if (less(a[mid], a[lo]))
        std::swap(lo, mid);
    if (less(a[hi], a[mid]))
        mid = less(a[hi], a[lo]) ? lo : hi;
    std::swap(a[0], a[mid]);
}

// Hoare partition around a[0]; returns j with [0, j] and [j + 1, n) both non-empty.
template <class E, class Less> std::ptrdiff_t partition(E* a, std::ptrdiff_t n, Less& less) {
    const E pivot = a[0];
    std::ptrdiff_t i = -1, j = n;
    for (;;) {
        do
            i++;
        while (i < n && less(a[i], pivot));
        do
            j--;
        while (j > 0 && less(pivot, a[j]));
        if (i >= j)
            return j < n - 1 ? j : n - 2;
        std::swap(a[i], a[j]);
    }
}

template <class E, class Less> void introSort(E* a, std::ptrdiff_t n, int depth, Less& less) {
    while (n > s_insertionLimit) {
        if (depth-- == 0) {
            std::make_heap(a, a + n, less);
            std::sort_heap(a, a + n, less);
            return;
        }
        moveMedianToFront(a, n, less);
        const std::ptrdiff_t j = partition(a, n, less);
        // Recurse into the smaller part so that the stack stays logarithmic.
        if (j + 1 < n - j - 1) {
            introSort(a, j + 1, depth, less);
            a += j + 1;
            n -= j + 1;
        } else {
            introSort(a + j + 1, n - j - 1, depth, less);
            n = j + 1;
        }
    }
    insertionSort(a, n, less);
}

template <class E, class Less> void sort(E* a, std::ptrdiff_t n, Less less) {
    if (n < 2)
        return;
    int depth = 0;
    for (std::ptrdiff_t m = n; m > 1; m >>= 1)
        depth += 2;
    introSort(a, n, depth, less);
}

// Small plain keys are sorted next to their indices once the values no longer sit in cache; below that size, and
// for larger values, only the indices move and a re-sort into the same index array allocates nothing.
template <class T> struct SortsKeyPairs {
    static const bool value = std::is_trivially_copyable<T>::value && sizeof(T) <= 16;
};
const int s_pairSortMinSize = 4096;

} // namespace RVIndexedSortDetail

template <class T, class Cmp> void indexedSort(RVArray<int>& indices, int n, const T* values, Cmp cmp) {
    using namespace RVIndexedSortDetail;
    if (n <= 0) {
        indices.clear();
        return;
    }
    indices.resize(size_t(n));
    if constexpr (SortsKeyPairs<T>::value) {
        if (n >= s_pairSortMinSize) {
            RVArray<KeyIndex<T>> pairs;
            pairs.resize(size_t(n));
            for (int k = 0; k < n; k++)
                pairs[k] = KeyIndex<T>{values[k], k};
            RVIndexedSortDetail::sort(pairs.data(), n, KeyIndexLess<T, Cmp>{cmp});
            for (int k = 0; k < n; k++)
                indices[k] = pairs[k].index;
            return;
        }
    }
    for (int k = 0; k < n; k++)
        indices[k] = k;
    RVIndexedSortDetail::sort(indices.data(), n, RVIndexedComparator<T, Cmp>(values, cmp));
}

template <class T> void indexedSort(RVArray<int>& indices, const RVArray<T>& values) {
    indexedSort(indices, values.size(), values.data(), RVBasicComparator<T>());
}

template <class T, class Cmp> void indexedSort(RVArray<int>& indices, const RVArray<T>& values, Cmp cmp) {
    indexedSort(indices, values.size(), values.data(), cmp);
}

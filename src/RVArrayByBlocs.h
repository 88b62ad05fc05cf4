// A list of variable-length blocs in two flat arrays: bloc b holds m_data[m_offsets[b], m_offsets[b + 1]).
// The library's format for every one-to-many adjacency. m_offsets is never empty: the empty bloc array is {0}.
#pragma once

#include "RVArray.h"

// m_offsets starts at 0 and never decreases, and its last entry is the length of m_data. Blocs of
// lengths 2, 0 and 1 are stored as m_offsets {0, 2, 2, 3}, so an empty bloc is simply two equal
// neighbours.
template <class T> class RVArrayByBlocs {
public:
    RVArray<int> m_offsets;
    RVArray<T> m_data;

    // Only sizes the arrays: every offset is 0, so all blocs are empty until the caller writes the
    // offsets, even when numData is positive.
    RVArrayByBlocs(int numBlocs = 0, int numData = 0, const T& v = T())
        : m_offsets(numBlocs + 1, 0), m_data(numData, v) {}
    RVArrayByBlocs(const RVArrayByBlocs& other) = default;
    RVArrayByBlocs(RVArrayByBlocs&& other) noexcept
        : m_offsets(std::move(other.m_offsets)), m_data(std::move(other.m_data)) {
        // The moved-from offsets must go back to {0}, otherwise getNumBlocs on other would return
        // -1.
        other.m_offsets.assign(1, 0);
    }
    RVArrayByBlocs& operator=(const RVArrayByBlocs& other) = default;
    RVArrayByBlocs& operator=(RVArrayByBlocs&& other) noexcept {
        // Without this guard a self-move would swap nothing and then clear its own content.
        if (this != &other) {
            m_offsets.swap(other.m_offsets);
            m_data.swap(other.m_data);
            other.clear();
        }
        return *this;
    }
    ~RVArrayByBlocs() {
        m_data.destroy();
        m_offsets.destroy();
    }

    void swap(RVArrayByBlocs& other) {
        m_offsets.swap(other.m_offsets);
        m_data.swap(other.m_data);
    }
    void reinit(int numBlocs, int numData, const T& v) {
        m_offsets.reinit(numBlocs + 1, 0);
        m_data.reinit(numData, v);
    }
    void reserve(int numBlocs, int numData) {
        m_offsets.reserve(size_t(numBlocs + 1));
        m_data.reserve(size_t(numData));
    }
    // Keeps the capacity of both arrays for refilling, whereas destroy gives the storage back;
    // both end at {0}.
    void clear() {
        m_offsets.clear();
        m_data.clear();
        m_offsets.push_back(0);
    }
    void destroy() {
        m_offsets.destroy();
        m_data.destroy();
        m_offsets.push_back(0);
    }
    void setFromArrays(const RVArray<RVArray<T>>& arrays) {
        const int n = arrays.size();
        m_offsets.reinit(n + 1, 0);
        for (int b = 0; b < n; b++)
            m_offsets[b + 1] = m_offsets[b] + arrays[b].size();
        m_data.clear();
        m_data.reserve(size_t(m_offsets[n]));
        for (int b = 0; b < n; b++)
            m_data.push_back(arrays[b]);
    }

    int getNumBlocs() const { return m_offsets.size() - 1; }
    void getStartEndInd(int& start, int& end, int bloc) const {
        start = m_offsets[bloc];
        end = m_offsets[bloc + 1];
    }
    int getNumIndices(int bloc) const { return m_offsets[bloc + 1] - m_offsets[bloc]; }
    const T& getFirstDataInBloc(int bloc) const { return m_data[m_offsets[bloc]]; }
    T& getFirstDataInBloc(int bloc) { return m_data[m_offsets[bloc]]; }
    // The bloc must not be empty: with two equal offsets the index falls on the datum before the
    // bloc.
    const T& getLastDataInBloc(int bloc) const { return m_data[m_offsets[bloc + 1] - 1]; }
    T& getLastDataInBloc(int bloc) { return m_data[m_offsets[bloc + 1] - 1]; }
    // A negative i counts from the bloc's end: -1 is the last datum.
    const T& getDataInBloc(int bloc, int i) const {
        return i >= 0 ? m_data[m_offsets[bloc] + i] : m_data[m_offsets[bloc + 1] + i];
    }
    T& getDataInBloc(int bloc, int i) { return i >= 0 ? m_data[m_offsets[bloc] + i] : m_data[m_offsets[bloc + 1] + i]; }
    // Appends to out without clearing it, so several blocs can be gathered by repeated calls.
    void getOneBlocDatas(RVArray<T>& out, int bloc) const {
        out.push_back(m_data.data() + m_offsets[bloc], m_data.data() + m_offsets[bloc + 1]);
    }
    bool containsData(int bloc, const T& v) const { return m_data.contains(m_offsets[bloc], m_offsets[bloc + 1], v); }

    // The data go first, while the offsets still describe them; then each later offset moves down
    // one place and drops by len. Removing bloc 1 from {0, 2, 5, 6} has len 3 and leaves {0, 2,
    // 3}.
    RVArrayByBlocs& removeBloc(int bloc) {
        const int n = getNumBlocs();
        const int len = m_offsets[bloc + 1] - m_offsets[bloc];
        m_data.erase(m_offsets[bloc], m_offsets[bloc + 1]);
        for (int k = bloc + 1; k < n; k++)
            m_offsets[k] = m_offsets[k + 1] - len;
        m_offsets.pop_back();
        return *this;
    }
};

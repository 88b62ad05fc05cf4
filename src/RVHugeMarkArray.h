// Mark arrays that unmark every entry in constant time: entry i is marked while its stamp equals the
// current one, and clear() only moves the stamp on. Walks over mesh-sized index ranges keep one per
// walk. Emptied arrays can wait for reuse in a pool list kept sorted by size.
#pragma once

#include "RVArray.h"

#include <cstddef>

class RVHugeMarkArrayData {
public:
    explicit RVHugeMarkArrayData(int n = 0);

    void reinit(int n);
    void clear();
    void swap(RVHugeMarkArrayData& other);

    int size() const { return m_marks.size(); }
    bool isMarked(int i) const { return m_marks[i] == m_stamp; }
    void mark(int i) { m_marks[i] = m_stamp; }
    void unmark(int i) { m_marks[i] = 0; }

    unsigned int m_stamp;
    RVArray<unsigned int> m_marks;
};

struct RVHugeMarkArrayList;

class RVHugeMarkArray {
public:
    explicit RVHugeMarkArray(int n = 0);
    ~RVHugeMarkArray();

    void reinit(int n) { m_data.reinit(n); }
    void clear() { m_data.clear(); }
    int size() const { return m_data.size(); }
    bool isMarked(int i) const { return m_data.isMarked(i); }
    void mark(int i) { m_data.mark(i); }
    void unmark(int i) { m_data.unmark(i); }

    size_t getDynMemoryUsed() const;
    size_t getMemoryUsed() const;

    // The pool list of spare mark arrays, sorted by increasing entry count.
    static void addToList(RVHugeMarkArrayList* node);
    static RVHugeMarkArrayList* extractFromList(int n);
    static RVHugeMarkArrayList* extractBiggerFromList();

    RVHugeMarkArrayData m_data;
    static RVHugeMarkArrayList* m_availableData;
};

struct RVHugeMarkArrayList {
    RVHugeMarkArrayData m_data;
    RVHugeMarkArrayList* m_next = nullptr;
};

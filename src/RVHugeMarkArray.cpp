/*
 * Manages mark arrays whose stamps make clearing cheap, and a shared pool of spare ones linked in
 * order of size. Nodes enter at their sorted place and leave either as the smallest that is big
 * enough or as the largest of all, so a node's array must keep its size while it waits.
 */
#include "RVHugeMarkArray.h"

RVHugeMarkArrayList* RVHugeMarkArray::m_availableData = nullptr;

// Entries hold 0 when unmarked, so the current stamp starts at 1.
RVHugeMarkArrayData::RVHugeMarkArrayData(int n) : m_stamp(1), m_marks(n, 0u) {}

void RVHugeMarkArrayData::reinit(int n) {
    m_marks.reinit(n, 0u);
    m_stamp = 1;
}

void RVHugeMarkArrayData::clear() {
    m_stamp++;
    // After 2^32 - 1 clears old stamps could match again: only then is every entry rewritten.
    if (m_stamp == 0)
        reinit(m_marks.size());
}

void RVHugeMarkArrayData::swap(RVHugeMarkArrayData& other) {
    const unsigned int s = m_stamp;
    m_stamp = other.m_stamp;
    other.m_stamp = s;
    m_marks.swap(other.m_marks);
}

RVHugeMarkArray::RVHugeMarkArray(int n) : m_data(n) {}

RVHugeMarkArray::~RVHugeMarkArray() {
    m_data.reinit(0);
}

size_t RVHugeMarkArray::getDynMemoryUsed() const {
    return sizeof(unsigned int) * m_data.m_marks.capacity();
}

size_t RVHugeMarkArray::getMemoryUsed() const {
    return getDynMemoryUsed() + sizeof(RVHugeMarkArrayData);
}

void RVHugeMarkArray::addToList(RVHugeMarkArrayList* node) {
    if (!node)
        return;
    RVHugeMarkArrayList** link = &m_availableData;
    while (*link && (*link)->m_data.size() < node->m_data.size())
        link = &(*link)->m_next;
    node->m_next = *link;
    *link = node;
}

// Returns null when no spare array has n entries; the marks come back as the node last held them.
RVHugeMarkArrayList* RVHugeMarkArray::extractFromList(int n) {
    RVHugeMarkArrayList** link = &m_availableData;
    while (*link && (*link)->m_data.size() < n)
        link = &(*link)->m_next;
    RVHugeMarkArrayList* node = *link;
    if (node) {
        *link = node->m_next;
        node->m_next = nullptr;
    }
    return node;
}

RVHugeMarkArrayList* RVHugeMarkArray::extractBiggerFromList() {
    if (!m_availableData)
        return nullptr;
    // The list ascends, so the last node is the largest.
    RVHugeMarkArrayList** link = &m_availableData;
    while ((*link)->m_next)
        link = &(*link)->m_next;
    RVHugeMarkArrayList* node = *link;
    *link = nullptr;
    return node;
}

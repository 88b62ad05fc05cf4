/*
 * Pushes and pops touch only the ends of a list, because one link entry per index serves both as
 * the next pointer and as the queued mark. A push can therefore refuse a duplicate without
 * searching. An empty list has head and tail both at -1, and the operations keep the two in step.
 * The queues do not check the range of an index, while the flagged array skips negative ones.
 */
#include "RVUABIndexList.h"

RVUABIndexList::RVUABIndexList(int n) : m_next(n > 0 ? n : 0, -1), m_head(-1), m_tail(-1) {}

bool RVUABIndexList::pushFIFO(int i) {
    if (m_next[i] != -1)
        return false;
    m_next[i] = -2;
    if (m_tail == -1)
        m_head = i;
    else
        m_next[m_tail] = i;
    // Pushing 3 and then 5 into an empty list leaves m_next[3] = 5, m_next[5] = -2, head 3 and
    // tail 5.
    m_tail = i;
    return true;
}

bool RVUABIndexList::pushFILO(int i) {
    if (m_next[i] != -1)
        return false;
    if (m_head == -1) {
        m_next[i] = -2;
        m_tail = i;
    } else {
        m_next[i] = m_head;
    }
    m_head = i;
    return true;
}

int RVUABIndexList::pop() {
    if (m_head == -1)
        return -1;
    const int a = m_head;
    m_head = m_next[a];
    m_next[a] = -1;
    // The popped index was the last one. The tail must be reset too, or the next pushFIFO would
    // link behind an index no longer queued and leave the head at -1.
    if (m_head == -2)
        m_head = m_tail = -1;
    return a;
}

RVUABIndexList& RVUABIndexList::initWithAll() {
    const int n = m_next.size();
    if (n == 0) {
        m_head = m_tail = -1;
        return *this;
    }
    for (int i = 0; i < n - 1; i++)
        m_next[i] = i + 1;
    m_next[n - 1] = -2;
    m_head = 0;
    m_tail = n - 1;
    return *this;
}

void RVUABIndexList::clear() {
    m_next.reinit(m_next.size(), -1);
    m_head = m_tail = -1;
}

RVMultiUABIndexList::RVMultiUABIndexList(int numIndices, int numLists)
    : m_next(numIndices > 0 ? numIndices : 0, -1), m_heads(numLists > 0 ? numLists : 0, -1),
      m_tails(numLists > 0 ? numLists : 0, -1) {}

void RVMultiUABIndexList::pushFIFO(int i, int l) {
    if (m_next[i] != -1)
        return;
    m_next[i] = -2;
    if (m_tails[l] == -1)
        m_heads[l] = i;
    else
        m_next[m_tails[l]] = i;
    m_tails[l] = i;
}

void RVMultiUABIndexList::pushFILO(int i, int l) {
    if (m_next[i] != -1)
        return;
    if (m_heads[l] == -1) {
        m_next[i] = -2;
        m_tails[l] = i;
    } else {
        m_next[i] = m_heads[l];
    }
    m_heads[l] = i;
}

int RVMultiUABIndexList::pop(int l) {
    const int a = m_heads[l];
    if (a == -1)
        return -1;
    m_heads[l] = m_next[a];
    m_next[a] = -1;
    if (m_heads[l] == -2)
        m_heads[l] = m_tails[l] = -1;
    return a;
}

void RVMultiUABIndexList::initWithAll() {
    const int n = m_next.size();
    // The previous lists are dropped and their number becomes one, so afterwards only l = 0 is a
    // valid list.
    m_heads.clear();
    m_tails.clear();
    if (n == 0) {
        m_heads.push_back(-1);
        m_tails.push_back(-1);
        return;
    }
    for (int i = 0; i < n - 1; i++)
        m_next[i] = i + 1;
    m_next[n - 1] = -2;
    m_heads.push_back(0);
    m_tails.push_back(n - 1);
}

void RVMultiUABIndexList::clear() {
    m_next.reinit(m_next.size(), -1);
    m_heads.reinit(m_heads.size(), -1);
    m_tails.reinit(m_tails.size(), -1);
}

void RVFlaggedIndexArray::reserve(int numIndices, int numFlags) {
    if (numIndices > 0)
        m_indices.reserve(size_t(numIndices));
    // Flags are only ever added here; a smaller numFlags leaves the array as it is.
    if (m_flags.size() < numFlags)
        m_flags.resize(numFlags, false);
}

void RVFlaggedIndexArray::push(int i) {
    if (i < 0 || m_flags.get(i))
        return;
    m_indices.push_back(i);
    m_flags.setAutoResize(i);
}

void RVFlaggedIndexArray::clear() {
    // The recorded indices tell which flags are set, so this loop has to run before the list is
    // emptied.
    for (int i : m_indices)
        m_flags.clear(i);
    m_indices.clear();
}

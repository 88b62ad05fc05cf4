// Work lists of item indices for breadth-first sweeps: each index is queued at most once at a time.
// RVUABIndexList links the queued indices through one int per index (-1 not queued, -2 last);
// RVMultiUABIndexList keeps several such lists over one link array; RVFlaggedIndexArray records each index once.
#pragma once

#include "RVArray.h"
#include "RVBoolArray.h"

class RVUABIndexList {
public:
    explicit RVUABIndexList(int n = 0);

    // False, with nothing changed, when i is already queued.
    bool pushFIFO(int i);
    bool pushFILO(int i);
    // The head index, which may then be queued again; -1 when the list is empty.
    int pop();
    RVUABIndexList& initWithAll();
    void clear();

    bool isEmpty() const { return m_head == -1; }
    bool isQueued(int i) const { return m_next[i] != -1; }
    int getNumIndices() const { return m_next.size(); }

private:
    RVArray<int> m_next;
    int m_head;
    int m_tail;
};

// Several lists over the indices 0..n-1; an index is in at most one of them at a time.
class RVMultiUABIndexList {
public:
    RVMultiUABIndexList(int numIndices = 0, int numLists = 1);

    // Nothing happens when i is queued in any list.
    void pushFIFO(int i, int l);
    void pushFILO(int i, int l);
    int pop(int l);
    // A single list 0 holding every index in increasing order.
    void initWithAll();
    void clear();

    bool isEmpty(int l) const { return m_heads[l] == -1; }
    bool isQueued(int i) const { return m_next[i] != -1; }
    int getNumLists() const { return m_heads.size(); }

private:
    RVArray<int> m_next;
    RVArray<int> m_heads;
    RVArray<int> m_tails;
};

// Append-only list of indices, each recorded once; the flags grow with the pushed indices.
class RVFlaggedIndexArray {
public:
    RVArray<int> m_indices;

    RVFlaggedIndexArray() {}
    void reserve(int numIndices, int numFlags);
    void push(int i);
    bool contains(int i) const { return i >= 0 && m_flags.get(i); }
    // Empties the list and clears only the flags it set, so reuse costs the number of pushed indices.
    void clear();

private:
    RVBoolArray m_flags;
};

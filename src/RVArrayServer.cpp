/*
 * Inverts index maps in both directions and renumbers items so that the used ones are consecutive.
 * The functions that build an output size it through getNumTargets, so an n of -1 takes the range
 * from the data, and entries outside the range are skipped. buildItemToUsedItems produces the
 * table that transformItemIndicesToUsedItemIndices then applies to index lists.
 */
#include "RVArrayServer.h"

int RVArrayServer::getNumTargets(const RVArray<int>& map, int n) {
    if (n != -1)
        return n;
    int mx = -1;
    for (int i = 0; i < map.size(); i++)
        if (map[i] > mx)
            mx = map[i];
    return mx + 1;
}

// Works in place. An entry outside the table keeps its value, while an item the table marks unused
// becomes -1.
void RVArrayServer::transformItemIndicesToUsedItemIndices(RVArray<int>& items, const RVArray<int>& itemToUsed) {
    const int n = itemToUsed.size();
    for (int i = 0; i < items.size(); i++) {
        const int e = items[i];
        if (e >= 0 && e < n)
            items[i] = itemToUsed[e];
    }
}

// The first pass marks used items with 0, the second replaces the marks by running numbers, so
// duplicates collapse and numbering follows item order. usedItems {4, 1, 4} with n = -1 gives {-1,
// 0, -1, -1, 1} and numUsed 2.
void RVArrayServer::buildItemToUsedItems(int& numUsed, RVArray<int>& itemToUsed, const RVArray<int>& usedItems, int n) {
    const int numTargets = getNumTargets(usedItems, n);
    itemToUsed.reinit(numTargets > 0 ? numTargets : 0, -1);
    for (int i = 0; i < usedItems.size(); i++) {
        const int e = usedItems[i];
        if (e >= 0 && e < numTargets)
            itemToUsed[e] = 0;
    }
    numUsed = 0;
    for (int i = 0; i < itemToUsed.size(); i++)
        if (itemToUsed[i] == 0)
            itemToUsed[i] = numUsed++;
}

// Entries outside the target range are skipped, so a stale map cannot write out of bounds.
void RVArrayServer::transpose(RVArray<int>& out, const RVArrayByBlocs<int>& blocs, int n) {
    // A target in no bloc stays -1; one listed in several blocs keeps the last of them.
    const int numTargets = getNumTargets(blocs.m_data, n);
    out.reinit(numTargets > 0 ? numTargets : 0, -1);
    const int numBlocs = blocs.m_offsets.size() - 1;
    for (int b = 0; b < numBlocs; b++)
        for (int k = blocs.m_offsets[b]; k < blocs.m_offsets[b + 1]; k++) {
            const int d = blocs.m_data[k];
            if (d >= 0 && d < out.size())
                out[d] = b;
        }
}

// Counting sort: counts into the offset after each target, running sum, then placement by cursors.
void RVArrayServer::transpose(RVArrayByBlocs<int>& out, const RVArray<int>& map, int n) {
    int numTargets = getNumTargets(map, n);
    if (numTargets < 0)
        numTargets = 0;
    out.m_offsets.reinit(numTargets + 1, 0);
    const int numItems = map.size();
    for (int i = 0; i < numItems; i++) {
        const int t = map[i];
        if (t >= 0 && t < numTargets)
            out.m_offsets[t + 1]++;
    }
    // For map {1, 0, 1} the counts {0, 1, 2} become the offsets {0, 1, 3}, and the data end as {1,
    // 0, 2}.
    for (int t = 0; t < numTargets; t++)
        out.m_offsets[t + 1] += out.m_offsets[t];
    out.m_data.reinit(out.m_offsets[numTargets], -1);
    // Placement advances the cursors, so they must be a copy: out.m_offsets has to keep the bloc
    // starts. Items are visited in order, which leaves each bloc ascending.
    RVArray<int> cursor(out.m_offsets);
    for (int i = 0; i < numItems; i++) {
        const int t = map[i];
        if (t >= 0 && t < numTargets)
            out.m_data[cursor[t]++] = i;
    }
}

// Static helpers for index maps (one target per item, -1 for none): counting targets, numbering the
// used items, and turning a map into its inverse blocs and back.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"

class RVArrayServer {
public:
    // n itself unless it is -1; then the largest entry plus one (0 for an empty map).
    static int getNumTargets(const RVArray<int>& map, int n);
    static void transformItemIndicesToUsedItemIndices(RVArray<int>& items, const RVArray<int>& itemToUsed);
    static void buildItemToUsedItems(int& numUsed, RVArray<int>& itemToUsed, const RVArray<int>& usedItems, int n);
    static void transpose(RVArray<int>& out, const RVArrayByBlocs<int>& blocs, int n);
    static void transpose(RVArrayByBlocs<int>& out, const RVArray<int>& map, int n);
};

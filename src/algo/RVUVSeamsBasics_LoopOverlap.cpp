#include "algo/RVUVLoopFixOverlapAlgo.h"
#include "algo/RVUVSeamsBasics.h"

#include "RVMesh3DUVs.h"

// The records stay in the algorithm, which lives for this call only; no UV moves.
bool RVUVSeamsBasics::removeUVLoopSelfIntersections(RVArray<int>& loop, RVMesh3DUVs& uvs) {
    RVUVLoopFixOverlapAlgo algo;
    return algo.apply(uvs.coordsUV, loop);
}

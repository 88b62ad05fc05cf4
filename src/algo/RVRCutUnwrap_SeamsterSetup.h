// Internal to the driver's cut sources: the seam tool set up for one sub-mesh and run through given nodes.
#pragma once

#include "RVArray.h"

class RVRCutUnwrap;

namespace RVRCutUnwrapSeamster {

// Sets up the driver's seam tool for the loaded sub-mesh (edge weights, real loops, symmetry, protection)
// and lays the seams through the nodes. With cutting true the protection may block the seams (when it does
// not split the unprotected surface); the opening cut never blocks. Answers the seam tool's result.
bool run(RVRCutUnwrap& driver, int subMesh, const RVArray<int>& nodes, bool cutting);

} // namespace RVRCutUnwrapSeamster

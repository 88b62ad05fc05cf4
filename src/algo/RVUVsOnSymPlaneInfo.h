// The symmetry line of each chart as the flattening solvers hand it to each other: per chart (in the
// numbering of the UV charts cache it was traced on) the chart's UV indices whose mesh vertex lies on
// the symmetry plane, each once, in the order of the two traced half paths; empty without a line.
#pragma once

#include "RVArray.h"

typedef RVArray<RVArray<int>> UVsOnSymPlaneInfo;

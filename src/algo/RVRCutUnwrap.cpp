#include "algo/RVRCutUnwrap.h"

bool RVRCutUnwrap::m_useInfiniteRegionCenter_default = true;
bool RVRCutUnwrap::m_useLessSmoothAndMinDisto_default = true;

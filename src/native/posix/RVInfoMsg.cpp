/*
 * Drops both texts and returns at once, so callers never block.
 */
#include "native/posix/RVInfoMsg.h"

void RVInfoMsg::display(const char*, const char*) {}

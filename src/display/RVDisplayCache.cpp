/*
 * Gives the base's virtual destructor its one out-of-line definition.
 */
#include "display/RVDisplayCache.h"

RVDisplayCache::~RVDisplayCache() {}

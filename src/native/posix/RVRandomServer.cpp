/*
 * Calls srand under a static flag, so later calls leave the running sequence undisturbed.
 */
#include "native/posix/RVRandomServer.h"

#include <cstdlib>
#include <ctime>

bool RVRandomServer::s_initialized = false;

bool RVRandomServer::init() {
    if (!s_initialized) {
        srand((unsigned int)clock());
        s_initialized = true;
    }
    return s_initialized;
}

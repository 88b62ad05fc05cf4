#include "native/posix/RVTimeService.h"

#include <cerrno>
#include <cstdint>

// The duration is split in 64 bits: ms * 1000 microseconds overflows 32 bits past about 71 minutes.
struct timespec RVTimeService::durationOf(unsigned int ms) {
    struct timespec t;
    t.tv_sec = time_t(uint64_t(ms) / 1000u);
    t.tv_nsec = long((uint64_t(ms) % 1000u) * 1000000u);
    return t;
}

void RVTimeService::sleep(unsigned int ms) {
    if (ms == 0)
        return;
    struct timespec wanted = durationOf(ms), left;
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR)
        wanted = left;
}

clock_t RVTimeService::clock() {
    return ::clock();
}

// Sleeping and the processor clock for the plug-in's exported sleep and the timing code.
#pragma once

#include <ctime>

class RVTimeService {
public:
    // Suspends the calling thread for ms milliseconds; any unsigned value, resumed after signals.
    static void sleep(unsigned int ms);
    static clock_t clock();
    // The sleep duration of ms milliseconds.
    static struct timespec durationOf(unsigned int ms);
};

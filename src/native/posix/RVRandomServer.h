// Seeds the standard pseudo-random generator once per process, for the solver self-check and the
// diagnostics' noise.
#pragma once

class RVRandomServer {
public:
    // Seeds with the processor clock on the first call only; answers whether seeding was done.
    static bool init();

    static bool s_initialized;
};

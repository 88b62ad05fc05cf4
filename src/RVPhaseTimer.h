// Adds the processor seconds spent in a scope to an accumulated timer, on every way out of the scope,
// so phases with early failure returns are timed like complete ones.
#pragma once

#include "RVChrono.h"

class RVPhaseTimer {
public:
    explicit RVPhaseTimer(double& timer) : m_timer(timer), m_start(RVChrono::GetSystemTime()) {}
    ~RVPhaseTimer() { m_timer += RVChrono::GetSystemTime() - m_start; }
    RVPhaseTimer(const RVPhaseTimer&) = delete;
    RVPhaseTimer& operator=(const RVPhaseTimer&) = delete;

private:
    double& m_timer;
    double m_start;
};

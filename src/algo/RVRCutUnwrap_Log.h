// Log helpers that the unwrap driver's files share: the hand-over of the driver's log switches to an
// embedded algorithm, and the flag words of its banner lines.
#pragma once

// Banner from the driver's sub-algorithm switch, errors from its own log switch.
template <class Algo> void handOverLogSwitches(Algo& algo, bool banner, bool errors, bool verbose, bool timings) {
    algo.m_log = banner;
    algo.m_logErrors = errors;
    algo.m_logVerbose = verbose;
    algo.m_logTimings = timings;
}

inline const char* trueFalse(bool b) {
    return b ? "TRUE" : "FALSE";
}

/*
 * Holds the state behind the logging interface, while the output calls have empty bodies. Each
 * change of the margin level rebuilds the margin string, so the two stay in step.
 */
#include "log/RVLogServer.h"

#include <ctime>

static clock_t s_startclock = 0;

bool RVLogServer::m_initialized = false;
int RVLogServer::m_curMarginOffset = 0;
RVString RVLogServer::m_curMarginOffsetString;

void RVLogServer::init(bool) {
    m_initialized = true;
    (void)time(nullptr);
    s_startclock = clock();
}

void RVLogServer::setLogFile(RVString) {}

void RVLogServer::printLine(RVString, ...) {}

void RVLogServer::printLine(const char*, ...) {}

void RVLogServer::clear() {}

void RVLogServer::showLogWindow(bool) {}

void RVLogServer::enableLogWindow(bool) {}

void RVLogServer::updateMarginString() {
    m_curMarginOffsetString.create(2 * m_curMarginOffset, ' ');
}

// A negative level is taken as 0.
void RVLogServer::setMarginOffset(int n) {
    m_curMarginOffset = n < 0 ? 0 : n;
    updateMarginString();
}

// No lower bound here: a negative level is kept so that a matching increment restores it.
void RVLogServer::incrMarginOffset(int n) {
    m_curMarginOffset += n;
    updateMarginString();
}

void RVLogServer::decrMarginOffset(int n) {
    m_curMarginOffset -= n;
    // Stops at 0, so the lost part is not remembered: level 1 lowered by 3 gives 0, and raising it
    // by 3 then gives 3.
    if (m_curMarginOffset < 0)
        m_curMarginOffset = 0;
    updateMarginString();
}

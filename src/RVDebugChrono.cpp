/*
 * Records the time elapsed since start as laps and turns the laps into text. A lap sits at the
 * same position in three parallel arrays: its elapsed time, the label pointer that the reports
 * read, and an owned string that is null when the label is borrowed. start reads the clock and
 * empties the arrays, the pushTime forms append to them, and the reports get durations by
 * subtracting neighbouring laps. Borrowed names and labels must outlive their use here.
 */
#include "RVDebugChrono.h"

#include "RVChrono.h"
#include "log/RVLogServer.h"

#include <cstring>

RVDebugChronoOutFunction RVDebugChrono::s_outFunction = nullptr;

// Takes the lap index, label, elapsed time, lap duration and share in percent, in that order.
// getReportLine and printInLog both use it, so an edit here changes both alike.
static const char* s_reportFormat = "%d: %s \t= %.5f   [%.5f]   [%.2f%%] \n";

RVDebugChrono::RVDebugChrono() : m_start(0), m_name(nullptr) {
    RVChrono::InitTimingTools();
}

RVDebugChrono::RVDebugChrono(const RVDebugChrono& other) : m_start(0), m_name(nullptr) {
    copyFrom(other);
}

RVDebugChrono::~RVDebugChrono() {
    m_labels.destroy();
    m_times.destroy();
}

RVDebugChrono& RVDebugChrono::operator=(const RVDebugChrono& other) {
    if (this != &other)
        copyFrom(other);
    return *this;
}

// Borrowed labels are shared as pointers; the other timer's own copies are copied again, so each timer
// frees only what it owns.
void RVDebugChrono::copyFrom(const RVDebugChrono& other) {
    m_start = other.m_start;
    m_times = other.m_times;
    m_labels = other.m_labels;
    m_labelCopies = other.m_labelCopies;
    // The assignment above left m_labels pointing into the other timer's strings; owned entries
    // are redirected to the copies just made, or they would dangle once that timer goes.
    for (int i = 0; i < m_labels.size(); i++)
        if (m_labelCopies[i].m_data)
            m_labels[i] = m_labelCopies[i].m_data;
    m_nameCopy = other.m_nameCopy;
    m_name = other.m_nameCopy.m_data ? m_nameCopy.m_data : other.m_name;
}

void RVDebugChrono::releaseCopies() {
    m_labelCopies.clear();
    m_nameCopy.set(nullptr);
}

bool RVDebugChrono::ownsText(const char* text) const {
    if (!text)
        return false;
    if (text == m_nameCopy.m_data)
        return true;
    for (int i = 0; i < m_labelCopies.size(); i++)
        if (text == m_labelCopies[i].m_data)
            return true;
    return false;
}

// A name that is one of this timer's own copies (restarting under the current name) is kept alive.
void RVDebugChrono::start(const char* name) {
    // The text is saved before the clears below free the string that name may point into, be it
    // the current name or a lap label. For a borrowed name kept stays null, which empties
    // m_nameCopy.
    RVString kept;
    if (ownsText(name))
        kept.set(name);
    m_start = RVChrono::GetSystemTime();
    m_times.clear();
    m_labels.clear();
    m_labelCopies.clear();
    m_times.reserve(15);
    m_labels.reserve(15);
    m_nameCopy = std::move(kept);
    m_name = m_nameCopy.m_data ? m_nameCopy.m_data : name;
}

void RVDebugChrono::startC(const char* name) {
    // Copied first because start releases the owned strings, and name may be one of them.
    RVString copy(name);
    start(nullptr);
    m_nameCopy = std::move(copy);
    m_name = m_nameCopy.m_data;
}

void RVDebugChrono::start(const RVString& name) {
    startC(name.m_data);
}

void RVDebugChrono::pushTime(const char* label) {
    // Stores the time since start, not since the previous lap.
    m_times.push_back(RVChrono::GetSystemTime() - m_start);
    m_labels.push_back(label);
    // The null entry marks the label as borrowed and keeps the arrays the same length.
    m_labelCopies.push_back(RVString());
}

void RVDebugChrono::pushTimeC(const char* label) {
    RVString copy(label);
    m_times.push_back(RVChrono::GetSystemTime() - m_start);
    m_labelCopies.push_back(std::move(copy));
    // The pointer is taken from the stored string, after the move, so that it refers to the text
    // the timer owns.
    m_labels.push_back(m_labelCopies.back().m_data);
}

void RVDebugChrono::pushTime(const RVString& label) {
    pushTimeC(label.m_data);
}

void RVDebugChrono::clearDebug() {
    m_times.clear();
    m_labels.clear();
    m_name = nullptr;
    releaseCopies();
}

// A lap can itself have time 0, so test index rather than the result to learn whether the label
// was found.
double RVDebugChrono::findTime(const char* label, int& index, int) const {
    for (int i = 0; i < m_labels.size(); i++)
        if (RVString::cmp(m_labels[i], label, 0) == 0) {
            index = i;
            return m_times[i];
        }
    index = -1;
    return 0;
}

// The index must be that of an existing lap. With laps at 2, 5 and 10, lap 1 shows time 5,
// duration 3 and share 100 * 3 / 10 = 30%; lap 0 is measured from 0.
RVString RVDebugChrono::getReportLine(int i) const {
    const double t = m_times[i];
    const double prev = i > 0 ? m_times[i - 1] : 0.0;
    const double last = m_times.back();
    return RVString::format(s_reportFormat, i, m_labels[i] ? m_labels[i] : "", t, t - prev, 100.0 * (t - prev) / last);
}

void RVDebugChrono::printInLog() const {
    for (int i = 0; i < m_times.size(); i++) {
        const double t = m_times[i];
        const double prev = i > 0 ? m_times[i - 1] : 0.0;
        RVLogServer::printLine(s_reportFormat, i, m_labels[i] ? m_labels[i] : "", t, t - prev,
                               100.0 * (t - prev) / m_times.back());
    }
}

void RVDebugChrono::print() const {
    if (!s_outFunction)
        return;
    for (int i = 0; i < m_times.size(); i++) {
        const double t = m_times[i];
        const double prev = i > 0 ? m_times[i - 1] : 0.0;
        // This shorter form has no share and no line break. The output function gets a pointer
        // into a local string, so it must copy the text to keep it.
        RVString line = RVString::format(" %d: %s = %.5f  [%.5f]", i, m_labels[i] ? m_labels[i] : "", t, t - prev);
        s_outFunction(line.c_str());
    }
}

void RVDebugChrono::printFile(const char*) const {}

// A labelled lap timer: started once per measured run, one lap per phase, reported as the timing report
// (one log line per lap with its time, duration and share of the run). The C forms and the RVString forms
// keep a private copy of their text, owned by the timer, so copies of a timer never share one.
#pragma once

#include "RVArray.h"
#include "RVString.h"

typedef void (*RVDebugChronoOutFunction)(const char* text);

class RVDebugChrono {
public:
    RVDebugChrono();
    RVDebugChrono(const RVDebugChrono& other);
    ~RVDebugChrono();
    RVDebugChrono& operator=(const RVDebugChrono& other);

    void start(const char* name);
    void startC(const char* name);
    void start(const RVString& name);
    void pushTime(const char* label);
    void pushTimeC(const char* label);
    void pushTime(const RVString& label);
    void clearDebug();

    // The time of the first lap labelled label (exact text), index its position; index -1 and 0 when none.
    double findTime(const char* label, int& index, int) const;

    void printInLog() const;
    // The timing report line of lap i, as printInLog hands it to the log.
    RVString getReportLine(int i) const;
    void print() const;
    void printFile(const char* path) const;

    static void setOutFunction(RVDebugChronoOutFunction fn) { s_outFunction = fn; }
    static RVDebugChronoOutFunction getOutFunction() { return s_outFunction; }

    double m_start;
    RVArray<double> m_times;
    RVArray<const char*> m_labels;
    const char* m_name;

private:
    void copyFrom(const RVDebugChrono& other);
    void releaseCopies();
    bool ownsText(const char* text) const;

    // Private copies of the texts given to the copying forms; a null entry means the label is borrowed.
    RVArray<RVString> m_labelCopies;
    RVString m_nameCopy;

    static RVDebugChronoOutFunction s_outFunction;
};

// The library's single log interface. Every diagnostic line goes to printLine, which writes nothing: no log
// file, window or stream output is ever produced, and logging never fails. The server keeps only an
// initialised flag, a start clock and an indentation level with its margin text (two blanks per level).
#pragma once

#include "RVString.h"

class RVLogServer {
public:
    static void init(bool);
    static void setLogFile(RVString path);
    // A printf-style format followed by its values; has no effect.
    static void printLine(RVString format, ...);
    // The same for a plain text format, which spares building a string on every call.
    static void printLine(const char* format, ...);
    static void clear();
    static void showLogWindow(bool);
    static void enableLogWindow(bool);

    static void setMarginOffset(int n);
    static void incrMarginOffset(int n);
    static void decrMarginOffset(int n);

    static bool m_initialized;
    static int m_curMarginOffset;
    static RVString m_curMarginOffsetString;

private:
    static void updateMarginString();
};

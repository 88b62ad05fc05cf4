// The library's text type: owns one zero-terminated heap buffer (null when empty), with searches, comparisons,
// path helpers and bounded printf-style formatting. Every change builds a fresh buffer before freeing the old
// one, so a string may be changed from a pointer into its own text. Text is 8-bit bytes; lengths are ints.
#pragma once

#include <cstddef>

class RVString {
public:
    // Folds 'a'..'z' to 'A'..'Z' and maps every other byte to itself; indexed by the unsigned byte value.
    static const unsigned char s_toUpper[256];

    // constexpr so that static strings are ready before any other static initialiser runs.
    constexpr RVString() : m_data(nullptr) {}
    RVString(const char* s);
    RVString(const RVString& s);
    RVString(RVString&& s) noexcept : m_data(s.m_data) { s.m_data = nullptr; }
    ~RVString();
    RVString& operator=(const RVString& s) { return set(s.m_data); }
    RVString& operator=(RVString&& s) noexcept;
    RVString& operator=(const char* s) { return set(s); }

    int length() const;
    bool isEmpty() const { return !m_data || !m_data[0]; }
    // The text, or "" when empty: convenient for "%s".
    const char* c_str() const { return m_data ? m_data : ""; }

    // Text building.
    RVString& set(const char* s);
    RVString& create(int len, char c);
    RVString operator+(const RVString& s) const;
    RVString& operator+=(const RVString& s);
    RVString& cutTo(int n);
    RVString subString(int start, int end) const;
    RVString& toUpper();
    // Keeps at most 511 characters of the formatted text.
    void print(RVString format, ...);
    static RVString format(RVString format, ...);
    static RVString int2String(int n);
    void printShortCount(int n);
    void printTime(unsigned long ms, bool compact);
    void fileNameAdvance();

    // Comparison and search; positions are byte indices, -1 means none.
    static int cmp(const char* a, const char* b, int len);
    static int cmpNoCase(const char* a, const char* b, int len);
    bool operator==(const RVString& s) const { return cmp(m_data, s.m_data, 0) == 0; }
    bool operator!=(const RVString& s) const { return cmp(m_data, s.m_data, 0) != 0; }
    bool startsWith(const RVString& s, bool noCase) const;
    bool endsWith(const RVString& s, bool noCase) const;
    int findFirst(const RVString& s, bool noCase) const;
    int findNext(const RVString& s, int from, bool noCase) const;
    int findLast(const RVString& s, bool noCase) const;
    int findPrev(const RVString& s, int from, bool noCase) const;
    bool findFirstTag(const RVString& open, const RVString& close, int& start, int& end, bool noCase) const;
    bool findLastTag(const RVString& open, const RVString& close, int& start, int& end, bool noCase) const;
    int findFirstCharOf(const RVString& set) const;
    int findLastCharOf(const RVString& set) const;
    int findNextCharOf(const RVString& set, int from) const;
    int findPrevCharOf(const RVString& set, int from) const;
    int findFirstCharNotOf(const RVString& set) const;
    int findLastCharNotOf(const RVString& set) const;
    int findNextCharNotOf(const RVString& set, int from) const;
    int findPrevCharNotOf(const RVString& set, int from) const;

    // Paths. getValidFilePath points into this string's own text: past a leading host volume prefix
    // ("Volume:" holding no '/'), otherwise the whole text; null when no buffer is held.
    const char* getValidFilePath() const;
    RVString getFileName() const;

    size_t getMemoryUsed() const { return sizeof(RVString); }
    size_t getDynMemoryUsed() const;

    char* m_data;

private:
    void adopt(char* buffer);
    int findCharIn(const RVString& set, int from, int to, bool inSet, bool backwards) const;
};

RVString operator+(const char* a, const RVString& s);

// Bounded formatting into the caller's buffer, always terminated; returns the full text's length.
int rvSprintf_s(char* buffer, int size, const char* format, ...);
// Kept for callers of the unbounded form; writes nothing.
void rvSprintf(char* buffer, const char* format, ...);

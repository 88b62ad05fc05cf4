/*
 * Manages text held as a zero-terminated heap buffer in m_data, where null stands for no text.
 * Most edits build a complete new buffer and hand it to adopt(), which frees the previous one, so
 * their input may lie inside the string being changed. The length is not stored but measured by
 * length(), which gives 0 for null and so lets many methods skip the pointer. Substring searches
 * meet in findNext and sameBytes, character-set searches in findCharIn, and formatted text passes
 * through one fixed-size buffer.
 */
#include "RVString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

// Durations in milliseconds, used by printTime.
static const unsigned long s_oneSecond = 1000;
static const unsigned long s_oneMinute = 60000;
static const unsigned long s_oneHour = 3600000;
static const unsigned long s_oneDay = 86400000;

// Formatted text is cut to 511 characters plus the terminator.
static const int s_printBufferSize = 512;

// One entry for each byte value. toUpper, cmpNoCase and the noCase searches all read it through
// foldChar, so they agree on which characters match.
const unsigned char RVString::s_toUpper[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,
    44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,
    66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,
    88,  89,  90,  91,  92,  93,  94,  95,  96,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,
    78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  123, 124, 125, 126, 127, 128, 129, 130, 131,
    132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153,
    154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219,
    220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241,
    242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255};

static inline unsigned char foldChar(char c) {
    // Plain char may be signed; without the cast a byte above 127 would give a negative index.
    return RVString::s_toUpper[(unsigned char)c];
}

// Returns a new[] buffer that the caller owns. s needs len readable bytes but no terminator, and
// it may be null when len is 0.
static char* copyText(const char* s, int len) {
    char* buffer = new char[size_t(len) + 1];
    if (len > 0)
        memcpy(buffer, s, size_t(len));
    buffer[len] = 0;
    return buffer;
}

// m_data must be null before set(), because adopt() deletes whatever it holds.
RVString::RVString(const char* s) : m_data(nullptr) {
    set(s);
}

RVString::RVString(const RVString& s) : m_data(nullptr) {
    set(s.m_data);
}

RVString::~RVString() {
    delete[] m_data;
}

RVString& RVString::operator=(RVString&& s) noexcept {
    // Without this test a self-move would free the text and then keep null. After a move the
    // source holds null, which is a valid empty string.
    if (this != &s) {
        delete[] m_data;
        m_data = s.m_data;
        s.m_data = nullptr;
    }
    return *this;
}

// Takes ownership of buffer, which must be null or come from new[].
void RVString::adopt(char* buffer) {
    char* old = m_data;
    m_data = buffer;
    delete[] old;
}

// Walks the whole text at each call, which is why the loops in this file keep the result in a
// local.
int RVString::length() const {
    return m_data ? int(strlen(m_data)) : 0;
}

RVString& RVString::set(const char* s) {
    // The copy is complete before adopt() frees the old text, so s may point into this very
    // string. A null s gives null, while an empty one gives a buffer holding just the terminator.
    adopt(s ? copyText(s, int(strlen(s))) : nullptr);
    return *this;
}

RVString& RVString::create(int len, char c) {
    // A length of 0 or less gives null rather than an empty buffer.
    if (len <= 0) {
        adopt(nullptr);
        return *this;
    }
    char* buffer = new char[size_t(len) + 1];
    memset(buffer, c, size_t(len));
    buffer[len] = 0;
    adopt(buffer);
    return *this;
}

// A null a or b is accepted as long as its length is 0, since nothing is then copied from it. The
// result has a buffer even when both parts are empty.
static RVString concat(const char* a, int la, const char* b, int lb) {
    RVString r;
    char* buffer = new char[size_t(la) + size_t(lb) + 1];
    if (la > 0)
        memcpy(buffer, a, size_t(la));
    if (lb > 0)
        memcpy(buffer + la, b, size_t(lb));
    buffer[la + lb] = 0;
    r.m_data = buffer;
    return r;
}

RVString RVString::operator+(const RVString& s) const {
    return concat(m_data, length(), s.m_data, s.length());
}

RVString operator+(const char* a, const RVString& s) {
    return concat(a, a ? int(strlen(a)) : 0, s.m_data, s.length());
}

RVString& RVString::operator+=(const RVString& s) {
    RVString r = concat(m_data, length(), s.m_data, s.length());
    // The buffer moves from r to this string, and r must then forget it or its destructor would
    // free it. Because the join is finished first, s may be this string.
    adopt(r.m_data);
    r.m_data = nullptr;
    return *this;
}

// Removes the first n characters and keeps the rest: "abcdef" with n = 2 becomes "cdef". An n of 0
// or less changes nothing.
RVString& RVString::cutTo(int n) {
    if (n <= 0)
        return *this;
    const int len = length();
    if (n >= len)
        adopt(nullptr);
    else
        adopt(copyText(m_data + n, len - n));
    return *this;
}

RVString RVString::subString(int start, int end) const {
    RVString r;
    const int len = length();
    if (start < 0)
        start = 0;
    if (start >= len)
        return r;
    // end is exclusive, and an end that is negative, too large or before start means the end of
    // the text. In "abcdef", (1, 3) gives "bc" and (4, 2) gives "ef".
    if (end < 0 || end > len || end < start)
        end = len;
    r.m_data = copyText(m_data + start, end - start);
    return r;
}

RVString& RVString::toUpper() {
    if (m_data)
        for (char* p = m_data; *p; p++)
            *p = char(foldChar(*p));
    return *this;
}

static RVString formatList(const char* format, va_list args) {
    char buffer[s_printBufferSize];
    // Keeps the buffer a valid empty text when the format is null.
    buffer[0] = 0;
    if (format)
        vsnprintf(buffer, sizeof(buffer), format, args);
    return RVString(buffer);
}

void RVString::print(RVString format, ...) {
    va_list args;
    va_start(args, format);
    // The result is built apart from this string and assigned last, so an argument may point to
    // the text being replaced.
    RVString r = formatList(format.m_data, args);
    va_end(args);
    *this = std::move(r);
}

RVString RVString::format(RVString format, ...) {
    va_list args;
    va_start(args, format);
    RVString r = formatList(format.m_data, args);
    va_end(args);
    return r;
}

RVString RVString::int2String(int n) {
    return format("%d", n);
}

void RVString::printShortCount(int n) {
    // The decimal is cut, not rounded: 1234567 gives "1.2m", 15999 gives "15.9k" and 999 stays
    // "999".
    const int m = n / 1000000;
    const int k = (n % 1000000) / 1000;
    const int u = n % 1000;
    if (m > 0)
        print("%d.%dm", m, k / 100);
    else if (k > 0)
        print("%d.%dk", k, u / 100);
    else
        print("%d", u);
}

// Units from the largest non-zero one down to seconds; the first written with its natural width, the
// following ones on two digits. Days are not written (hours wrap at 24); a duration under a second is "0s".
void RVString::printTime(unsigned long ms, bool compact) {
    // 3723000 ms gives 1, 2 and 3, written "1h02m03s", or "1h" when compact.
    const unsigned long values[3] = {(ms / s_oneHour) % (s_oneDay / s_oneHour), (ms / s_oneMinute) % 60,
                                     (ms / s_oneSecond) % 60};
    const char units[3] = {'h', 'm', 's'};
    char buffer[64];
    int used = 0;
    bool written = false;
    for (int i = 0; i < 3; i++) {
        // Leading zero units are skipped, except seconds, so that something is written for 0. Once
        // a unit is out, later zeros stay: 3605000 ms gives "1h00m05s".
        if (!written && values[i] == 0 && i < 2)
            continue;
        used +=
            snprintf(buffer + used, sizeof(buffer) - size_t(used), written ? "%02lu%c" : "%lu%c", values[i], units[i]);
        written = true;
        if (compact)
            break;
    }
    set(buffer);
}

// Adds one to the number that ends the file name, before its extension: "img07.png" becomes
// "img08.png". A name without such a number gets a 1, and empty text becomes "1".
void RVString::fileNameAdvance() {
    const int len = length();
    if (len == 0) {
        set("1");
        return;
    }
    int lastSep = -1;
    int lastDot = -1;
    for (int i = 0; i < len; i++) {
        if (m_data[i] == '/' || m_data[i] == '\\')
            lastSep = i;
        else if (m_data[i] == '.')
            lastDot = i;
    }
    // A dot counts as the start of the extension only after the last separator, so "v1.2/shot"
    // becomes "v1.2/shot1".
    const int nameEnd = (lastDot > lastSep) ? lastDot : len;
    // Trailing nines are passed over because the carry turns them into zeros; c stops at the
    // character that takes the carry, or at -1.
    int c = nameEnd - 1;
    while (c >= 0 && m_data[c] == '9')
        c--;
    // Everything before the extension is nines, so the number grows by a digit: "99.txt" becomes
    // "100.txt".
    if (c < 0) {
        RVString rest(m_data);
        for (char* p = rest.m_data; *p == '9'; p++)
            *p = '0';
        *this = "1" + rest;
        return;
    }
    // A digit below 9 absorbs the carry and the length is unchanged: "img199" becomes "img200".
    if (m_data[c] >= '0' && m_data[c] <= '8') {
        RVString r(m_data);
        r.m_data[c]++;
        for (int i = c + 1; i < nameEnd; i++)
            r.m_data[i] = '0';
        *this = std::move(r);
        return;
    }
    // The character at c is not a digit, so a 1 is inserted after it and the nines that follow
    // become zeros: "shot99" gives "shot100" and "shot.png" gives "shot1.png".
    RVString rest(m_data + c + 1);
    if (rest.m_data)
        for (char* p = rest.m_data; *p == '9'; p++)
            *p = '0';
    *this = subString(0, c + 1) + "1" + rest;
}

// A null text compares as an empty one. A len of 0 or less compares whole texts, otherwise at most
// len characters.
int RVString::cmp(const char* a, const char* b, int len) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (int i = 0; len <= 0 || i < len; i++) {
        // Bytes are compared as signed, so those above 127 come before ASCII; cmpNoCase places
        // them after it.
        const signed char ca = (signed char)a[i];
        const signed char cb = (signed char)b[i];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The characters are equal at this point, so a zero means both texts end here. This also
        // stops the loop when len sets no limit.
        if (ca == 0)
            return 0;
    }
    return 0;
}

int RVString::cmpNoCase(const char* a, const char* b, int len) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (int i = 0; len <= 0 || i < len; i++) {
        const unsigned char ca = foldChar(a[i]);
        const unsigned char cb = foldChar(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Both pointers must have n readable bytes; the callers check the lengths first.
static bool sameBytes(const char* a, const char* b, int n, bool noCase) {
    if (!noCase)
        return memcmp(a, b, size_t(n)) == 0;
    for (int i = 0; i < n; i++)
        if (foldChar(a[i]) != foldChar(b[i]))
            return false;
    return true;
}

bool RVString::startsWith(const RVString& s, bool noCase) const {
    const int ls = s.length();
    // An empty prefix matches any text. Leaving here also keeps a null pointer away from the byte
    // comparison.
    if (ls == 0)
        return true;
    if (ls > length())
        return false;
    return sameBytes(m_data, s.m_data, ls, noCase);
}

bool RVString::endsWith(const RVString& s, bool noCase) const {
    const int ls = s.length();
    if (ls == 0)
        return true;
    const int len = length();
    if (ls > len)
        return false;
    // Compares the last ls characters: for a text of 9 and an ending of 4, those from position 5.
    return sameBytes(m_data + len - ls, s.m_data, ls, noCase);
}

int RVString::findFirst(const RVString& s, bool noCase) const {
    const int len = length();
    const int ls = s.length();
    // Tested before the empty pattern, so an empty text gives -1 whatever s is. An empty s in a
    // non-empty text is found at 0, a case findNext would answer with -1.
    if (len == 0 || len < ls)
        return -1;
    if (ls == 0)
        return 0;
    return findNext(s, 0, noCase);
}

// Candidate positions stop where s would run past the terminator, so the scan never reads beyond the text.
int RVString::findNext(const RVString& s, int from, bool noCase) const {
    const int ls = s.length();
    const int len = length();
    if (ls == 0 || ls > len)
        return -1;
    if (from < 0)
        from = 0;
    for (int p = from; p <= len - ls; p++)
        if (sameBytes(m_data + p, s.m_data, ls, noCase))
            return p;
    return -1;
}

int RVString::findLast(const RVString&, bool) const {
    return -1;
}

int RVString::findPrev(const RVString&, int, bool) const {
    return -1;
}

// start and end are the search window on entry and, on success, the bounds of the text between the
// tags, with end exclusive. For "<b>hi</b>" with the tags "<b>" and "</b>", the window 0, 9
// becomes 3, 5.
bool RVString::findFirstTag(const RVString& open, const RVString& close, int& start, int& end, bool noCase) const {
    const int len = length();
    if (len == 0 || open.isEmpty() || close.isEmpty())
        return false;
    if (start < 0)
        start = 0;
    if (start >= len)
        return false;
    if (end > len)
        end = len;
    else if (start >= end)
        return false;
    // start is overwritten even when the search fails later, so callers may use both positions
    // only after true is returned.
    start = findNext(open, start, noCase);
    if (start == -1)
        return false;
    start += open.length();
    if (start >= end)
        return false;
    const int p = findNext(close, start, noCase);
    // The closing tag must lie entirely inside the window, not just begin there.
    if (p == -1 || p + close.length() > end)
        return false;
    end = p;
    return true;
}

bool RVString::findLastTag(const RVString&, const RVString&, int&, int&, bool) const {
    return false;
}

// Scans [from, to) forwards or backwards for the first character whose membership in set equals inSet.
int RVString::findCharIn(const RVString& set, int from, int to, bool inSet, bool backwards) const {
    // A table of all byte values makes each membership test one lookup, whatever the size of the
    // set.
    bool member[256] = {};
    if (set.m_data)
        for (const char* p = set.m_data; *p; p++)
            member[(unsigned char)*p] = true;
    const int len = length();
    if (from < 0)
        from = 0;
    if (to > len)
        to = len;
    if (backwards) {
        // to is exclusive, so the backward scan begins one character before it.
        for (int i = to - 1; i >= from; i--)
            if (member[(unsigned char)m_data[i]] == inSet)
                return i;
    } else {
        for (int i = from; i < to; i++)
            if (member[(unsigned char)m_data[i]] == inSet)
                return i;
    }
    return -1;
}

int RVString::findFirstCharOf(const RVString& set) const {
    return findCharIn(set, 0, length(), true, false);
}
int RVString::findLastCharOf(const RVString& set) const {
    return findCharIn(set, 0, length(), true, true);
}
// The character at from is examined, so a search continues from the last result plus 1.
int RVString::findNextCharOf(const RVString& set, int from) const {
    return findCharIn(set, from, length(), true, false);
}
// The character at from is not examined, so the last result can be passed back unchanged to
// continue leftwards.
int RVString::findPrevCharOf(const RVString& set, int from) const {
    return findCharIn(set, 0, from, true, true);
}
// With an empty set every character qualifies, so a non-empty text gives 0.
int RVString::findFirstCharNotOf(const RVString& set) const {
    return findCharIn(set, 0, length(), false, false);
}
int RVString::findLastCharNotOf(const RVString& set) const {
    return findCharIn(set, 0, length(), false, true);
}
int RVString::findNextCharNotOf(const RVString& set, int from) const {
    return findCharIn(set, from, length(), false, false);
}
int RVString::findPrevCharNotOf(const RVString& set, int from) const {
    return findCharIn(set, 0, from, false, true);
}

// Only a host volume name is dropped: a relative path stays relative and a ':' inside a folder or file
// name is kept, so the path keeps its meaning on this file system.
const char* RVString::getValidFilePath() const {
    // The result points into this string's buffer and is valid only until the text changes or the
    // string is destroyed.
    if (!m_data)
        return nullptr;
    for (const char* p = m_data; *p; p++) {
        // A colon counts only before the first slash: "disk:a/b" gives "a/b", while "a/b:c" is
        // returned whole.
        if (*p == '/')
            break;
        if (*p == ':')
            return p + 1;
    }
    return m_data;
}

RVString RVString::getFileName() const {
    const int len = length();
    int begin = 0;
    for (int i = 0; i < len; i++)
        if (m_data[i] == '/' || m_data[i] == '\\')
            begin = i + 1;
    int end = len;
    // Searching from the right removes only the last extension: "dir/a.b.txt" gives "a.b". A name
    // whose only dot comes first, such as ".cfg", leaves nothing and gives an empty result.
    for (int i = len - 1; i >= begin; i--)
        if (m_data[i] == '.') {
            end = i;
            break;
        }
    RVString r;
    if (end > begin)
        r.m_data = copyText(m_data + begin, end - begin);
    return r;
}

size_t RVString::getDynMemoryUsed() const {
    // The terminator is part of the allocation, hence the extra byte.
    return m_data ? size_t(length()) + 1 : 0;
}

int rvSprintf_s(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n;
    // Without a usable buffer nothing is written and the call only measures. Either way the result
    // is the length the full text needs without its terminator, so a value of size or more means
    // the text was cut; a negative value is a formatting error.
    if (!buffer || size <= 0)
        n = vsnprintf(nullptr, 0, format, args);
    else
        n = vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    return n;
}

void rvSprintf(char*, const char*, ...) {}

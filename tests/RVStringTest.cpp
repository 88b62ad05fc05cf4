/*
 * Exercises a string that owns its character buffer or holds none at all, from assignment and
 * joining to formatting, comparing, searching and splitting paths. Most tests run a table of
 * inputs and turn the result into a standard string, so that characters are compared and not
 * pointers. Several look at the raw buffer as well, because an unset string and an empty one read
 * the same but are stored differently.
 */
#include "RVString.h"

#include <gtest/gtest.h>

#include <string>

// A standard string must not be built from null, so this relies on c_str() giving readable text
// even when the string holds no buffer.
static std::string text(const RVString& s) {
    return s.c_str();
}

TEST(RVString, SetNullAndEmptyAreBothEmpty) {
    RVString a;
    a.set(nullptr);
    EXPECT_EQ(nullptr, a.m_data);
    EXPECT_EQ(0, a.length());
    EXPECT_EQ(0u, a.getDynMemoryUsed());
    RVString b;
    // Empty text still owns one byte for its terminator, whereas null leaves no buffer. The two
    // compare equal all the same.
    b.set("");
    ASSERT_NE(nullptr, b.m_data);
    EXPECT_EQ(0, b.length());
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(1u, b.getDynMemoryUsed());
    EXPECT_EQ(sizeof(void*), b.getMemoryUsed());
    EXPECT_TRUE(a == b);
}

TEST(RVString, CopiesOwnTheirText) {
    RVString a("abc");
    RVString b(a);
    // Writing through one buffer would change the other string too if the copy shared it.
    b.m_data[0] = 'x';
    EXPECT_EQ("abc", text(a));
    RVString c;
    c = a;
    EXPECT_NE(a.m_data, c.m_data);
    EXPECT_EQ("abc", text(c));
}

TEST(RVString, SetFromOwnText) {
    RVString a("abcdef");
    // The source points into the string's own buffer, so its text has to be read before that
    // buffer is given up. Appending the string to itself has the same hazard.
    a.set(a.m_data + 2);
    EXPECT_EQ("cdef", text(a));
    a += a;
    EXPECT_EQ("cdefcdef", text(a));
}

TEST(RVString, CreateConcatAndCut) {
    RVString a;
    a.create(3, 'z');
    EXPECT_EQ("zzz", text(a));
    // A length of zero leaves no buffer, unlike setting "".
    a.create(0, 'z');
    EXPECT_EQ(nullptr, a.m_data);

    RVString empty;
    EXPECT_EQ("ab", text(RVString("a") + RVString("b")));
    EXPECT_EQ("a", text(RVString("a") + empty));
    EXPECT_EQ("b", text(empty + RVString("b")));
    EXPECT_EQ("xyb", text("xy" + RVString("b")));
    // The cast picks the operator taking a C string, and a null left side counts as empty text.
    EXPECT_EQ("b", text((const char*)nullptr + RVString("b")));

    struct Case {
        int n;
        const char* expected;
    };
    // The count says how many characters go from the front: 2 turns "abc" into "c". Zero or less
    // changes nothing, and a count past the end leaves empty text.
    const Case cases[] = {{-1, "abc"}, {0, "abc"}, {2, "c"}, {3, ""}, {5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        RVString s("abc");
        s.cutTo(c.n);
        EXPECT_EQ(c.expected, text(s));
    }
    RVString s("abc");
    s.cutTo(5);
    EXPECT_EQ(nullptr, s.m_data);
}

TEST(RVString, SubString) {
    struct Case {
        int start, end;
        const char* expected;
    };
    // The end is exclusive, so 1 to 3 gives "bc". An end before the start, as in -1 or 4 to 2,
    // means up to the end of the text, and one past the text is clipped. Equal bounds give empty
    // text.
    const Case cases[] = {{1, 3, "bc"}, {4, -1, "ef"}, {6, -1, ""}, {2, 100, "cdef"}, {4, 2, "ef"}, {0, 0, ""}};
    const RVString s("abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.end);
        EXPECT_EQ(c.expected, text(s.subString(c.start, c.end)));
    }
}

TEST(RVString, ToUpperFoldsOnlyAsciiLetters) {
    // The literal is split because a hex escape swallows every hex digit after it, so the 1 would
    // join the e9. The brace and the backquote sit right next to the letters z and a in ASCII.
    RVString s("a\xe9"
               "1z{`");
    s.toUpper();
    EXPECT_EQ("A\xe9"
              "1Z{`",
              text(s));
    // The cast keeps the table index from going negative for bytes above 127 where char is signed.
    EXPECT_EQ('A', RVString::s_toUpper[(unsigned char)'a']);
    EXPECT_EQ(0xe9, RVString::s_toUpper[0xe9]);
}

TEST(RVString, FormatIsCutAt511) {
    RVString s;
    s.print("%d-%s", 42, "x");
    EXPECT_EQ("42-x", text(s));
    std::string big(600, 'q');
    s.print("%s", big.c_str());
    EXPECT_EQ(big.substr(0, 511), text(s));
    // The argument lies in the string being printed to, so the result must be complete before the
    // old text goes. From 505 to the cut at 511 there are six characters left.
    s.print("<%s>", s.m_data + 505);
    EXPECT_EQ("<qqqqqq>", text(s));
    EXPECT_EQ("7", text(RVString::int2String(7)));
    EXPECT_EQ("-3 b", text(RVString::format("%d %s", -3, "b")));
}

TEST(RVString, PrintShortCount) {
    struct Case {
        int n;
        const char* expected;
    };
    // The units start at exactly 1000 with one decimal: 12345 / 1000 gives 12.3k, while 999 is
    // printed as it is.
    const Case cases[] = {{1234567, "1.2m"}, {12345, "12.3k"}, {999, "999"}, {1000, "1.0k"}, {0, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        RVString s;
        s.printShortCount(c.n);
        EXPECT_EQ(c.expected, text(s));
    }
}

TEST(RVString, PrintTime) {
    struct Case {
        unsigned long ms;
        bool compact;
        const char* expected;
    };
    // 3725000 ms are 3725 s, which is 3600 + 2 * 60 + 5, hence 1h02m05s. Whole days are dropped,
    // so a day and 12 seconds prints 12s. Units after the first are padded to two digits.
    const Case cases[] = {
        {0, false, "0s"},
        {5000, false, "5s"},
        {65000, false, "1m05s"},
        {3725000, false, "1h02m05s"},
        {3725000, true, "1h"},
        {3600000, false, "1h00m00s"},
        {86400000UL + 12000, false, "12s"},
        {600000, false, "10m00s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        RVString s;
        s.printTime(c.ms, c.compact);
        EXPECT_EQ(c.expected, text(s));
    }
}

TEST(RVString, FileNameAdvance) {
    struct Case {
        const char* in;
        const char* expected;
    };
    // The number right before the last dot of the file name goes up by one and may gain a digit,
    // as 99 becomes 100. Without a number a 1 is added. A dot in a folder name does not count, so
    // "a.b/c" becomes "a.b/c1".
    const Case cases[] = {
        {"", "1"},           {"99.txt", "100.txt"},     {"a18.txt", "a19.txt"},      {"a19.txt", "a20.txt"},
        {"a.txt", "a1.txt"}, {"a9.txt", "a10.txt"},     {"dir/9.txt", "dir/10.txt"}, {"file", "file1"},
        {"a.b/c", "a.b/c1"}, {"x.tar.gz", "x.tar1.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        RVString s(c.in);
        s.fileNameAdvance();
        EXPECT_EQ(c.expected, text(s));
    }
}

TEST(RVString, Cmp) {
    // The last argument limits how many characters are compared, and 0 means the whole text. Null
    // equals the empty text.
    EXPECT_EQ(1, RVString::cmp("a", nullptr, 0));
    EXPECT_EQ(0, RVString::cmp(nullptr, "", 0));
    EXPECT_EQ(-1, RVString::cmp("ab", "ac", 0));
    EXPECT_EQ(0, RVString::cmp("ab", "ac", 1));
    EXPECT_EQ(1, RVString::cmp("abc", "ab", 0));
    // Signed bytes: a high byte sorts before ASCII.
    EXPECT_EQ(-1, RVString::cmp("\xe9", "a", 0));
    // Two characters match after folding. Over the whole text C against D decides, giving -1.
    EXPECT_EQ(0, RVString::cmpNoCase("abc", "ABD", 2));
    EXPECT_EQ(-1, RVString::cmpNoCase("abc", "ABD", 0));
    // Folded bytes compare unsigned.
    EXPECT_EQ(1, RVString::cmpNoCase("\xe9", "a", 0));
}

TEST(RVString, StartsAndEndsWith) {
    EXPECT_TRUE(RVString("mesh.obj").endsWith(".OBJ", true));
    EXPECT_FALSE(RVString("mesh.obj").endsWith(".OBJ", false));
    EXPECT_TRUE(RVString("mesh.obj").endsWith(RVString(), false));
    // The suffix is longer than the text, so there is no position where it could start.
    EXPECT_FALSE(RVString("obj").endsWith("a.obj", false));
    EXPECT_FALSE(RVString("abc").startsWith("abcd", false));
    EXPECT_TRUE(RVString("abc").startsWith("AB", true));
    EXPECT_TRUE(RVString().startsWith("", false));
}

TEST(RVString, FindSubstrings) {
    const RVString abcb("abcb");
    EXPECT_EQ(1, abcb.findFirst("b", false));
    EXPECT_EQ(-1, RVString().findFirst("b", false));
    EXPECT_EQ(0, abcb.findFirst("", false));
    EXPECT_EQ(-1, RVString("ab").findFirst("abc", false));
    EXPECT_EQ(3, abcb.findNext("b", 2, false));
    EXPECT_EQ(1, RVString("xab").findNext("ab", 0, false));
    // The try at 0 fails on its second character, and the search must resume at 1, not behind the
    // mismatch, or it would miss the match.
    EXPECT_EQ(1, RVString("aab").findNext("ab", 0, false));
    EXPECT_EQ(2, RVString("xAb").findFirst("b", true));
    EXPECT_EQ(1, RVString("xAb").findFirst("aB", true));
    // An empty pattern is found at 0 by findFirst but not at all by findNext.
    EXPECT_EQ(-1, abcb.findNext("", 0, false));
    EXPECT_EQ(-1, abcb.findLast("b", false));
    EXPECT_EQ(-1, abcb.findPrev("b", 3, false));
}

// A match that would run past the terminator is never tried, whatever the start.
TEST(RVString, FindNextStaysInsideText) {
    const RVString s("abab");
    EXPECT_EQ(-1, s.findNext("ba", 3, false));
    EXPECT_EQ(-1, s.findNext("b", 4, false));
    EXPECT_EQ(-1, s.findNext("b", 1000, false));
    EXPECT_EQ(2, s.findNext("ab", 1, false));
    EXPECT_EQ(-1, s.findNext("abx", 2, true));
}

TEST(RVString, FindTags) {
    const RVString s("x<ab>y");
    // Both bounds are inputs and outputs. On success they enclose the text between the tags, from
    // 2 up to but not including 4.
    int start = 0, end = 100;
    EXPECT_TRUE(s.findFirstTag("<", ">", start, end, false));
    EXPECT_EQ(2, start);
    EXPECT_EQ(4, end);

    start = 0;
    end = 4;
    // The end is exclusive, so the closing tag at 4 is out of reach. The start has already moved
    // to 2 by then, so a caller can't count on it being unchanged after a failure.
    EXPECT_FALSE(s.findFirstTag("<", ">", start, end, false));
    EXPECT_EQ(2, start);

    start = 3;
    end = 3;
    EXPECT_FALSE(s.findFirstTag("<", ">", start, end, false));

    start = 0;
    end = 100;
    EXPECT_FALSE(s.findLastTag("<", ">", start, end, false));
    EXPECT_EQ(0, start);
    EXPECT_EQ(100, end);
}

TEST(RVString, FindCharSets) {
    const RVString s("a/b/c");
    // The search looks strictly before the position: the slash at 3 itself is passed over and the
    // one at 1 is found.
    EXPECT_EQ(1, s.findPrevCharOf("/", 3));
    EXPECT_EQ(-1, s.findPrevCharOf("/", 1));
    EXPECT_EQ(1, s.findFirstCharOf("/"));
    EXPECT_EQ(3, s.findLastCharOf("/"));
    EXPECT_EQ(3, s.findNextCharOf("/", 2));
    EXPECT_EQ(-1, s.findNextCharOf("/", 5));
    EXPECT_EQ(1, RVString("a\\b").findLastCharOf("/\\"));
    EXPECT_EQ(0, s.findFirstCharNotOf("/"));
    EXPECT_EQ(4, s.findLastCharNotOf("/"));
    EXPECT_EQ(2, s.findNextCharNotOf("/", 1));
    EXPECT_EQ(2, s.findPrevCharNotOf("/", 4));
    EXPECT_EQ(-1, RVString("//").findFirstCharNotOf("/"));
    EXPECT_EQ(1, RVString("a\xe9").findFirstCharOf("\xe9"));
}

TEST(RVString, GetValidFilePath) {
    struct Case {
        const char* name;
        const char* path;
        const char* expected;
    };
    // Text up to the first colon is dropped if no slash comes before it. "Disk:name" gives "name",
    // but the colon in "/data/a:b/m.Tav" follows a slash and stays.
    const Case cases[] = {
        {"relative stays relative", "dir/file", "dir/file"},
        {"colon inside a name", "/data/a:b/m.Tav", "/data/a:b/m.Tav"},
        {"host volume prefix", "Volume:/Users/me/file.txt", "/Users/me/file.txt"},
        {"volume without folder", "Disk:name", "name"},
        {"absolute", "/tmp/a", "/tmp/a"},
        {"plain name", "file.txt", "file.txt"},
        {"only the first volume", "a:b:c", "b:c"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVString path(c.path);
        EXPECT_STREQ(c.expected, path.getValidFilePath());
    }
    EXPECT_EQ(nullptr, RVString().getValidFilePath());
    // The result points into the string's own text, here past the five characters of "Disk:". It
    // is valid only while that buffer lives.
    RVString own("Disk:name");
    EXPECT_EQ(own.m_data + 5, own.getValidFilePath());
}

TEST(RVString, GetFileName) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The folder goes first, up to the last slash or backslash, and then everything from the last
    // dot. In that order the dot in "a.d/mesh" does no harm, and ".profile" is left empty.
    const Case cases[] = {{"dir/mesh.tar.gz", "mesh.tar"},
                          {"dir/.profile", ""},
                          {"mesh", "mesh"},
                          {"a\\b.c", "b"},
                          {"a.d/mesh", "mesh"},
                          {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, text(RVString(c.path).getFileName()));
    }
}

TEST(RVString, BoundedSprintf) {
    char buffer[8];
    // The return value is the full length, 9, even though the buffer has room for 7 characters and
    // the terminator. A null buffer of size 0 can therefore be used to measure.
    EXPECT_EQ(9, rvSprintf_s(buffer, sizeof(buffer), "hello %s", "you"));
    EXPECT_STREQ("hello y", buffer);
    EXPECT_EQ(3, rvSprintf_s(nullptr, 0, "%d", 123));
    char untouched[4] = "abc";
    rvSprintf(untouched, "%d", 5);
    EXPECT_STREQ("abc", untouched);
}

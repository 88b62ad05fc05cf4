// The script utilities as the host's scripts call them: the library loaded with dlopen, files in a private
// folder, the host's model records built in memory below 4 GB as the host lays them out.
#include "PluginLoader.h"
#include "fixtures/RVAddressLimit.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string currentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

class MiscUtilsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_plugin.open(MW_PLUGIN_PATH)) << m_plugin.lastError();
        m_startFolder = currentFolder();
    }
    // The working folder is the process's: every test leaves it where it found it.
    void TearDown() override { ASSERT_EQ(0, chdir(m_startFolder.c_str())); }

    float call(const char* name, const std::string& text) { return m_plugin.call(name, text.c_str()); }
    float callWithContext(const char* name, const char* text, void* context) {
        PluginFunction f = m_plugin.find(name);
        return f ? f(text, 0.0, nullptr, 0, nullptr, nullptr, context) : NAN;
    }

    PluginLoader m_plugin;
    TavTestFolder m_folder;
    std::string m_startFolder;
};

// The host's records: context -> tool record -> two group descriptors -> storage -> per-face elements,
// every field a 32-bit word, so the records must lie below 4 GB.
class HostModel {
public:
    static const size_t s_bytes = 1 << 16;
    enum : uint32_t { CONTEXT = 0, TOOL = 0x100, FIRST = 0x400, SECOND = 0x480, STORAGE = 0x500, ELEMENTS = 0x600 };

    HostModel() {
        void* p = mmap(nullptr, s_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        m_base = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~HostModel() {
        if (m_base)
            munmap(m_base, s_bytes);
    }
    bool ok() const { return m_base && uintptr_t(m_base) + s_bytes <= (uintptr_t(1) << 32); }
    void* context() { return m_base + CONTEXT; }

    // A valid chain for faces whose elements hold the given words; both the apply and the add descriptors
    // of the tool record lead to it.
    void build(const std::vector<uint32_t>& elements) {
        memset(m_base, 0, s_bytes);
        link(CONTEXT + 0x10, TOOL);
        for (uint32_t slot : {0x22cu, 0x214u})
            link(TOOL + slot, FIRST);
        for (uint32_t slot : {0x224u, 0x20cu})
            link(TOOL + slot, SECOND);
        link(FIRST + 0x28, STORAGE);
        put(FIRST + 0x5c, 4);
        put(FIRST + 0x2c, uint32_t(elements.size()));
        put(SECOND + 0x2c, uint32_t(elements.size()));
        link(STORAGE + 0x28, ELEMENTS);
        for (size_t i = 0; i < elements.size(); ++i)
            put(ELEMENTS + 4 * uint32_t(i), elements[i]);
    }
    void put(uint32_t at, uint32_t word) { memcpy(m_base + at, &word, 4); }
    void link(uint32_t at, uint32_t record) { put(at, uint32_t(uintptr_t(m_base + record))); }
    std::vector<uint32_t> elements(int n) const {
        std::vector<uint32_t> out(static_cast<size_t>(n));
        memcpy(out.data(), m_base + ELEMENTS, 4 * size_t(n));
        return out;
    }

private:
    unsigned char* m_base;
};

std::string bytesOf(const std::vector<unsigned char>& b) {
    return std::string(b.begin(), b.end());
}

// A small mesh file with its end block; the polygroup block goes where the end block stands.
TavTestFile meshWithoutEnd() {
    TavTestFile f;
    f.header().points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}).blockHeader(25000, 999, 0);
    f.face4({0, 1, 2, -1, 1, 3, 2, -1, 0, 1, 3, 2});
    return f;
}

TavTestFile polyGroupBlock(const std::vector<uint16_t>& ids) {
    TavTestFile f;
    const int size = int(((2 * ids.size() + 3) & ~size_t(3)) + 16);
    f.blockHeader(40001, size, int(ids.size()));
    std::vector<unsigned char> payload(size_t(size - 16), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        payload[2 * i] = (unsigned char)(ids[i] & 0xFF);
        payload[2 * i + 1] = (unsigned char)(ids[i] >> 8);
    }
    return f.raw(bytesOf(payload));
}

} // namespace

TEST_F(MiscUtilsTest, ToolFileStackMovesTheUsersFileAsideAndBack) {
    const std::string a = m_folder.path("a.KVF");
    m_folder.write("a.KVF", "user");
    m_folder.write("a1.KVF", "older");
    EXPECT_EQ(0.f, call("PushKVFFile", a));
    EXPECT_FALSE(m_folder.exists("a.KVF"));
    EXPECT_EQ("user", m_folder.read("a2.KVF"));
    // Nested: the host's first save is moved aside in its turn.
    m_folder.write("a.KVF", "host 1");
    EXPECT_EQ(0.f, call("PushKVFFile", a));
    EXPECT_EQ("host 1", m_folder.read("a3.KVF"));
    m_folder.write("a.KVF", "host 2");
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ("host 1", m_folder.read("a.KVF"));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ("user", m_folder.read("a.KVF"));
    EXPECT_EQ((std::vector<std::string>{"a.KVF", "a1.KVF"}), m_folder.list());

    // Nothing at the path: nothing moves, and the pop deletes what the host wrote meanwhile.
    EXPECT_EQ(0.f, call("PushKVFFile", m_folder.path("b.KVF")));
    m_folder.write("b.KVF", "host");
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_FALSE(m_folder.exists("b.KVF"));

    // A path of two characters is all extension: the numbers come first.
    ASSERT_EQ(0, chdir(m_folder.dir().c_str()));
    m_folder.write("xy", "user");
    EXPECT_EQ(0.f, call("PushKVFFile", "xy"));
    EXPECT_EQ("user", m_folder.read("1xy"));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ("user", m_folder.read("xy"));
    EXPECT_FALSE(m_folder.exists("1xy"));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
}

TEST_F(MiscUtilsTest, RefusedToolFilePushesLeaveTheUsersFile) {
    // The user's file sits aside from an outer push, with the host's save at the path.
    const std::string c = m_folder.path("c.KVF");
    m_folder.write("c.KVF", "user");
    EXPECT_EQ(0.f, call("PushKVFFile", c));
    m_folder.write("c.KVF", "host");

    // A free name that is a folder: the move fails, so the pop must not delete the file at the path.
    m_folder.write("d.KVF", "user d");
    ASSERT_EQ(0, mkdir(m_folder.path("d1.KVF").c_str(), 0777));
    m_folder.write("d1.KVF/inside", "x");
    EXPECT_EQ(0.f, call("PushKVFFile", m_folder.path("d.KVF")));
    EXPECT_EQ("user d", m_folder.read("d.KVF"));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ("user d", m_folder.read("d.KVF"));

    // Too long a path for the numbered names, and no path at all.
    std::string deep = m_folder.dir();
    while (deep.size() < 1100) {
        deep += "/" + std::string(200, 'f');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0777));
    }
    const std::string longPath = deep + "/e.KVF";
    FILE* f = fopen(longPath.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
    EXPECT_EQ(0.f, call("PushKVFFile", longPath));
    EXPECT_EQ(0.f, m_plugin.call("PushKVFFile", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    struct stat info;
    EXPECT_EQ(0, stat(longPath.c_str(), &info));
    EXPECT_EQ("host", m_folder.read("c.KVF"));

    // The refusals took their places on the stack: the outer pop still restores the user's file.
    EXPECT_EQ(0.f, m_plugin.call("PopKVFFile"));
    EXPECT_EQ("user", m_folder.read("c.KVF"));
    EXPECT_FALSE(m_folder.exists("c1.KVF"));
}

TEST_F(MiscUtilsTest, FolderStackChangesAndRestoresTheWorkingFolder) {
    TavTestFolder other;
    EXPECT_EQ(1.f, call("PushCurrentFolder", m_folder.dir()));
    EXPECT_EQ(m_folder.dir(), currentFolder());
    EXPECT_EQ(1.f, call("PushCurrentFolder", other.dir()));
    // A failed change or no folder keeps the working folder, and still pushes it.
    EXPECT_EQ(0.f, call("PushCurrentFolder", m_folder.path("missing")));
    EXPECT_EQ(0.f, m_plugin.call("PushCurrentFolder", nullptr));
    EXPECT_EQ(other.dir(), currentFolder());
    EXPECT_EQ(1.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(1.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(other.dir(), currentFolder());

    // A working folder that cannot be read (removed, or longer than the 512-byte buffer) pushes the empty
    // entry, whose pop changes nothing; the change to the text's folder is still made.
    const std::string gone = other.path("gone");
    ASSERT_EQ(0, mkdir(gone.c_str(), 0777));
    EXPECT_EQ(1.f, call("PushCurrentFolder", gone));
    ASSERT_EQ(0, rmdir(gone.c_str()));
    EXPECT_EQ(1.f, call("PushCurrentFolder", m_folder.dir()));
    EXPECT_EQ(m_folder.dir(), currentFolder());
    EXPECT_EQ(0.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(m_folder.dir(), currentFolder());
    std::string deep = other.dir();
    while (deep.size() < 600) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0777));
    }
    ASSERT_EQ(0, chdir(deep.c_str()));
    EXPECT_EQ(1.f, call("PushCurrentFolder", other.dir()));
    EXPECT_EQ(other.dir(), currentFolder());
    EXPECT_EQ(0.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(other.dir(), currentFolder());

    EXPECT_EQ(1.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(other.dir(), currentFolder());
    EXPECT_EQ(1.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(m_folder.dir(), currentFolder());
    EXPECT_EQ(1.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(m_startFolder, currentFolder());
    EXPECT_EQ(0.f, m_plugin.call("PopCurrentFolder"));
    EXPECT_EQ(m_startFolder, currentFolder());
}

TEST_F(MiscUtilsTest, CleanUpDeletesOnlyFilesWithTheEnding) {
    for (const char* name : {"a.Tav", "b.TAV", "c.tav", "x:y.tav", "d.Tavx", "Tav", "e.txt", "f.Tav.bak"})
        m_folder.write(name, "x");
    ASSERT_EQ(0, mkdir(m_folder.path("sub.Tav").c_str(), 0777));
    TavTestFolder other;
    other.write("o.Tav", "x");
    ASSERT_EQ(0, symlink(other.path("o.Tav").c_str(), m_folder.path("link.Tav").c_str()));

    EXPECT_EQ(0.f, call("RemoveAllFilesWithFilterAndFolder", m_folder.dir() + "/*.Tav"));
    EXPECT_EQ((std::vector<std::string>{"Tav", "d.Tavx", "e.txt", "f.Tav.bak", "link.Tav", "sub.Tav"}),
              m_folder.list());
    EXPECT_TRUE(other.exists("o.Tav"));

    // A file-name part without a dot is the ending itself: a lone asterisk takes only names ending in one.
    m_folder.write("star*", "x");
    EXPECT_EQ(0.f, call("RemoveAllFilesWithFilterAndFolder", m_folder.dir() + "/*"));
    EXPECT_FALSE(m_folder.exists("star*"));
    EXPECT_EQ(6u, m_folder.list().size());

    // An empty ending, a folder that does not exist, no pattern: nothing is deleted.
    for (const std::string& pattern : {m_folder.dir() + "/", m_folder.path("missing/*.txt")})
        EXPECT_EQ(0.f, call("RemoveAllFilesWithFilterAndFolder", pattern));
    EXPECT_EQ(0.f, m_plugin.call("RemoveAllFilesWithFilterAndFolder", nullptr));
    EXPECT_EQ(6u, m_folder.list().size());
}

TEST_F(MiscUtilsTest, FilesAreCreatedCopiedAndDeleted) {
    const std::string made = m_folder.write("made.txt", "old text");
    EXPECT_EQ(0.f, call("FileCreateEmpty", made));
    EXPECT_EQ("", m_folder.read("made.txt"));
    EXPECT_EQ(-1.f, call("FileCreateEmpty", m_folder.path("missing/x.txt")));
    EXPECT_EQ(-1.f, m_plugin.call("FileCreateEmpty", nullptr));

    m_folder.write("src.bin", std::string("a\0b", 3));
    EXPECT_EQ(0.f, call("SetCopySrc", m_folder.path("src.bin")));
    EXPECT_EQ(0.f, call("DoCopyTo", m_folder.path("dst.bin")));
    EXPECT_EQ(std::string("a\0b", 3), m_folder.read("dst.bin"));
    // Failed copies answer 0 too.
    EXPECT_EQ(0.f, m_plugin.call("DoCopyTo", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("SetCopySrc", nullptr));
    EXPECT_EQ(0.f, call("DoCopyTo", m_folder.path("other.bin")));
    EXPECT_FALSE(m_folder.exists("other.bin"));

    EXPECT_EQ(0.f, call("FileDelete", made));
    EXPECT_FALSE(m_folder.exists("made.txt"));
    EXPECT_EQ(-1.f, call("FileDelete", made));
    EXPECT_EQ(-1.f, m_plugin.call("FileDelete", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("PrintInLog", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("PrintInLog", "%s%s%n"));
}

TEST_F(MiscUtilsTest, SystemRunsItsTextWithTheShell) {
    ASSERT_EQ(0, chdir(m_folder.dir().c_str()));
    EXPECT_EQ(0.f, m_plugin.call("System", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("System", ""));
    EXPECT_EQ(0.f, m_plugin.call("System", "echo ran > out.txt && exit 3"));
    EXPECT_EQ("ran\n", m_folder.read("out.txt"));
    EXPECT_EQ(0.f, m_plugin.call("System", "exit 0"));
    EXPECT_EQ((std::vector<std::string>{"out.txt"}), m_folder.list());
}

TEST_F(MiscUtilsTest, UndoNumberFollowsTheFirstBlank) {
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"Undo 12", 12}, {"Undo", -1},    {"Undo x", -1},           {"Undo  7", 7},
        {"Undo ", -1},   {nullptr, -1},   {"Undo -3", -3},          {"Undo 4b", 4},
        {"A b 5", -1},   {"Undo\t5", -1}, {"Undo 99999999999", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(c.expected, m_plugin.call("GetUndoNumberFromButtonName", c.text));
    }
}

TEST_F(MiscUtilsTest, SleepProcessorsAndFiniteTest) {
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(0.f, m_plugin.call("KSleep", nullptr, 29.85));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    // Nothing to wait, or nothing sensible: each answers 0 (one that kept the thread would meet the test's timeout).
    for (double ms : {0.7, 0.0, -5.0, double(NAN), double(INFINITY), -double(INFINITY)})
        EXPECT_EQ(0.f, m_plugin.call("KSleep", nullptr, ms));

    EXPECT_EQ(0.f, m_plugin.call("IsFiniteValue", nullptr, -INFINITY));
    EXPECT_EQ(1.f, m_plugin.call("IsFiniteValue", nullptr, -0.0));
}

TEST_F(MiscUtilsTest, ExtractedPolyGroupsReachTheHostFaces) {
    HostModel host;
    ASSERT_TRUE(host.ok());
    TavTestFile file = meshWithoutEnd();
    file.raw(polyGroupBlock({5, 7, 65535}).bytes).end();
    const std::string path = m_folder.write("groups.Tav", file.bytes);

    host.build({0xAAAA0001u, 0xBBBB0002u, 0xCCCC0003u});
    EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", path.c_str()));
    EXPECT_EQ(1.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
    // The ids take the low halves; the host's upper halves stay.
    EXPECT_EQ((std::vector<uint32_t>{0xAAAA0005u, 0xBBBB0007u, 0xCCCCFFFFu}), host.elements(3));
    // The list is used up.
    EXPECT_EQ(0.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));

    // Counts that differ: nothing is written, and the list is emptied all the same.
    host.build({1, 2, 3, 4});
    EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", path.c_str()));
    EXPECT_EQ(0.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
    host.build({1, 2, 3});
    EXPECT_EQ(0.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), host.elements(3));
}

TEST_F(MiscUtilsTest, DamagedPolyGroupBlocksGiveNoGroups) {
    HostModel host;
    ASSERT_TRUE(host.ok());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const TavTestFile mesh = meshWithoutEnd();
    const std::string ids3 = polyGroupBlock({5, 7, 9}).bytes;
    const Case cases[] = {
        {"no polygroup block", TavTestFile(mesh).end().bytes},
        {"size below a header", TavTestFile(mesh).blockHeader(40001, 8, 3).raw(std::string(8, '\0')).end().bytes},
        {"negative count", TavTestFile(mesh).blockHeader(40001, 24, -1).raw(std::string(8, '\0')).end().bytes},
        {"count beyond the size", TavTestFile(mesh).blockHeader(40001, 20, 3).raw(std::string(4, '\0')).end().bytes},
        {"block past the end of the file", TavTestFile(mesh).blockHeader(40001, 24, 3).raw("\5\0").bytes},
        {"after the end block", TavTestFile(mesh).end().raw(ids3).bytes},
        {"shorter than a file header", std::string("Tavb", 4)},
        {"missing file", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? m_folder.path("none.Tav") : m_folder.write("bad.Tav", c.bytes);
        host.build({1, 2, 3});
        EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", path.c_str()));
        EXPECT_EQ(0.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), host.elements(3));
    }
    EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", nullptr));
}

TEST_F(MiscUtilsTest, HostModelChainIsCheckedBeforeAnyWrite) {
    HostModel host;
    ASSERT_TRUE(host.ok());
    const std::string file = TavTestFile(meshWithoutEnd()).raw(polyGroupBlock({5, 7}).bytes).end().bytes;
    const std::string path = m_folder.write("groups.Tav", file);
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t word;
    };
    // Each breaks one link or field of a valid chain of two faces.
    const Case cases[] = {
        {"null tool record", HostModel::CONTEXT + 0x10, 0},
        {"null apply descriptor", HostModel::TOOL + 0x22c, 0},
        {"null second apply descriptor", HostModel::TOOL + 0x224, 0},
        {"null add descriptor", HostModel::TOOL + 0x214, 0},
        {"null second add descriptor", HostModel::TOOL + 0x20c, 0},
        {"null storage", HostModel::FIRST + 0x28, 0},
        {"null elements", HostModel::STORAGE + 0x28, 0},
        {"elements of 8 bytes", HostModel::FIRST + 0x5c, 8},
        {"unequal counts", HostModel::SECOND + 0x2c, 3},
        {"no faces", HostModel::FIRST + 0x2c, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.build({0x10000u, 0x20000u});
        if (c.name == std::string("no faces"))
            host.put(HostModel::SECOND + 0x2c, 0);
        host.put(c.at, c.word);
        const bool applyBroken = c.at != HostModel::TOOL + 0x214 && c.at != HostModel::TOOL + 0x20c;
        const bool addBroken = c.at != HostModel::TOOL + 0x22c && c.at != HostModel::TOOL + 0x224;
        EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", path.c_str()));
        EXPECT_EQ(applyBroken ? 0.f : 1.f,
                  callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
        if (applyBroken) {
            EXPECT_EQ((std::vector<uint32_t>{0x10000u, 0x20000u}), host.elements(2));
        }
        host.build({0x10000u, 0x20000u});
        if (c.name == std::string("no faces"))
            host.put(HostModel::SECOND + 0x2c, 0);
        host.put(c.at, c.word);
        EXPECT_EQ(addBroken ? 0.f : 1.f,
                  callWithContext("KarvixOSX32AddPolyGroupsToTavFile", path.c_str(), host.context()));
        if (addBroken) {
            EXPECT_EQ(file, m_folder.read("groups.Tav"));
        }
        m_folder.write("groups.Tav", file);
    }
    EXPECT_EQ(0.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, nullptr));
    EXPECT_EQ(0.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", path.c_str(), nullptr));
}

TEST_F(MiscUtilsTest, HostPolyGroupsAreWrittenIntoTheFile) {
    HostModel host;
    ASSERT_TRUE(host.ok());
    const std::string path = m_folder.write("mesh.Tav", TavTestFile(meshWithoutEnd()).end().bytes);
    host.build({0xFFFF0005u, 0x00000007u, 0x1234FFFFu});
    EXPECT_EQ(1.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", path.c_str(), host.context()));
    // Three ids take 24 bytes: the header, six id bytes and two zero bytes.
    const std::string expected = TavTestFile(meshWithoutEnd()).raw(polyGroupBlock({5, 7, 65535}).bytes).end().bytes;
    EXPECT_EQ(expected, m_folder.read("mesh.Tav"));
    EXPECT_EQ(std::string("\x41\x9c\0\0\x18\0\0\0\3\0\0\0\0\0\0\0\5\0\7\0\xff\xff\0\0", 24),
              expected.substr(expected.size() - 40, 24));

    // A second add replaces the block instead of adding another.
    host.build({1, 2, 3});
    EXPECT_EQ(1.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", path.c_str(), host.context()));
    EXPECT_EQ(TavTestFile(meshWithoutEnd()).raw(polyGroupBlock({1, 2, 3}).bytes).end().bytes,
              m_folder.read("mesh.Tav"));
    // And the extract reads it back.
    EXPECT_EQ(0.f, m_plugin.call("KarvixOSX32ExtractPolyGroupsFromTavFile", path.c_str()));
    host.build({0, 0, 0});
    EXPECT_EQ(1.f, callWithContext("KarvixOSX32ApplyExtractedPolyGroups", nullptr, host.context()));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), host.elements(3));

    // The block takes the end block's fourth word; the new end block is {0, 16, 0, 0}.
    const std::string marked =
        m_folder.write("marked.Tav", TavTestFile(meshWithoutEnd()).word(0).word(16).word(0).word(7).bytes);
    EXPECT_EQ(1.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", marked.c_str(), host.context()));
    EXPECT_EQ(TavTestFile(meshWithoutEnd())
                  .word(40001)
                  .word(24)
                  .word(3)
                  .word(7)
                  .raw(std::string("\1\0\2\0\3\0\0\0", 8))
                  .end()
                  .bytes,
              m_folder.read("marked.Tav"));
    ASSERT_EQ(0, unlink(marked.c_str()));

    // Files that cannot be rewritten stay as they were, and no temporary file is left beside them.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no end block", TavTestFile(meshWithoutEnd()).bytes},
        {"damaged block", TavTestFile(meshWithoutEnd()).blockHeader(10001, 4, 1).end().bytes},
        {"not a Tav file", std::string("Text") + std::string(40, 'x')},
        {"short header", std::string("Tavb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = m_folder.write("bad.Tav", c.bytes);
        EXPECT_EQ(-1.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", bad.c_str(), host.context()));
        EXPECT_EQ(c.bytes, m_folder.read("bad.Tav"));
    }
    EXPECT_EQ(-1.f,
              callWithContext("KarvixOSX32AddPolyGroupsToTavFile", m_folder.path("none.Tav").c_str(), host.context()));
    EXPECT_EQ(-1.f, callWithContext("KarvixOSX32AddPolyGroupsToTavFile", nullptr, host.context()));
    EXPECT_EQ((std::vector<std::string>{"bad.Tav", "mesh.Tav"}), m_folder.list());
}

// The processors the process may run on, not those online: under an affinity of one processor, 1.
TEST_F(MiscUtilsTest, ProcessorCountFollowsTheAffinity) {
    cpu_set_t own;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(own), &own));
    EXPECT_EQ(float(CPU_COUNT(&own)), m_plugin.call("GetNumProcs"));
    int first = 0;
    while (!CPU_ISSET(first, &own))
        ++first;
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0)
            _exit(2);
        _exit(m_plugin.call("GetNumProcs") == 1.f ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

#ifndef MW_SANITIZE_BUILD
// The sanitizer reserves far more address space than the limit below allows.
// A name the library cannot even copy for lack of memory is a failure of the call, not an exception that
// crosses into the host.
TEST_F(MiscUtilsTest, FileCallsKeepAShortageInside) {
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        alarm(30);
        const std::string name(size_t(64) << 20, 'n');
        if (const int refused = limitAddressSpace(size_t(4) << 20))
            _exit(9 + refused);
        int code = 0;
        try {
            if (m_plugin.call("FileCreateEmpty", name.c_str()) != -1.f)
                code = 1;
            if (m_plugin.call("FileDelete", name.c_str()) != -1.f)
                code = 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

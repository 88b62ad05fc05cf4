// The exports as the host sees them (the library loaded with dlopen and called through the host's frame),
// and, where a test must read the option state back, the same code linked statically.
#include "KPlug/MapweavePlugin.h"
#include "HostMesh.h"
#include "PluginLoader.h"
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "io/TavTestFile.h"
#include "log/RVLogServer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class MapweavePluginTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_plugin.open(MW_PLUGIN_PATH)) << m_plugin.lastError(); }
    PluginLoader m_plugin;
};

typedef float (*Export)(const char*, double, char*, int, void*, void*, void*);

// A statically linked export, with a buffer of size bytes first filled with 0x7f.
struct StaticCall {
    std::vector<char> buffer;
    float operator()(Export e, const char* text = nullptr, double number = 0.0, int size = 0) {
        buffer.assign(size_t(size) + 16, '\x7f');
        return e(text, number, size > 0 ? buffer.data() : nullptr, size, nullptr, nullptr, nullptr);
    }
};

float option(const char* name) {
    return MapweavePluginState::getOptionValue(name);
}

// A text option as it comes into a buffer of size bytes.
std::string textOption(const char* name, int size = 1024) {
    std::vector<char> buffer(size_t(size) + 16, '\x7f');
    MapweavePluginState::getOptionValue(name, buffer.data(), size);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

} // namespace

TEST_F(MapweavePluginTest, EveryExportIsThere) {
    const char* names[] = {"InitMapweave",
                           "ResetRCutOptions",
                           "SetSymmetryOption",
                           "SetUsePolyPaintingOption",
                           "SetUsePolyGroupsOption",
                           "SetPixelDensityMinValue",
                           "SetPixelDensityMaxValue",
                           "SetUVMapSize",
                           "SetUVMapBorder",
                           "SetUseInfiniteDistoRegionCenter",
                           "GetUseInfiniteDistoRegionCenter",
                           "SetUseMinDistoSmoothDisto",
                           "GetUseMinDistoSmoothDisto",
                           "SetInputFileName",
                           "SetOutputFileName",
                           "SetProtectNDriveMapFileName",
                           "SetPixelDensityMapFileName",
                           "GetGlobalNumHandles",
                           "GetColorFromDensityValue",
                           "GetPourcentValueFromDensityValue",
                           "GenerateNANValueForHarnel",
                           "DoUnwrap_StartSteps",
                           "DoUnwrap_NextStep",
                           "DoUnwrap_StepsFinished",
                           "GetProgressBarValueAndString",
                           "DoUnwrap_EndSteps",
                           "DoUnwrap_NoCut",
                           "FlattenMesh",
                           "UnFlattenedMesh",
                           "GenMeshWithUVTopo",
                           "TransferUVs",
                           "DoSaveControlMaps",
                           "DoLoadControlMaps",
                           "TestBaryMapping",
                           "ColorizeSeams",
                           "ComputeAO",
                           "System",
                           "GetNumProcs",
                           "KSleep",
                           "IsFiniteValue",
                           "SetCopySrc",
                           "DoCopyTo",
                           "PushCurrentFolder",
                           "PopCurrentFolder",
                           "PushKVFFile",
                           "PopKVFFile",
                           "FileCreateEmpty",
                           "FileDelete",
                           "PrintInLog",
                           "RemoveAllFilesWithFilterAndFolder",
                           "GetUndoNumberFromButtonName",
                           "KarvixOSX32ExtractPolyGroupsFromTavFile",
                           "KarvixOSX32ApplyExtractedPolyGroups",
                           "KarvixOSX32AddPolyGroupsToTavFile",
                           "flipU"};
    for (const char* name : names)
        EXPECT_NE(nullptr, m_plugin.find(name)) << name;
    // Nothing beyond them: the option state is not read back through an export.
    EXPECT_EQ(nullptr, m_plugin.find("GetOptionValue"));
    // The library's own classes stay inside it.
    EXPECT_EQ(nullptr, m_plugin.find("_ZN7RVTavIOC1Ev"));
}

// SuperLU reaches the library's allocator and abort hook through the dynamic symbol table; hidden, SuperLU
// would use its own and a failed allocation would end the host's process.
TEST_F(MapweavePluginTest, SuperLUHooksStayVisible) {
    for (const char* name : {"superlu_malloc", "superlu_free", "superlu_abort_and_exit", "sp_ienv"})
        EXPECT_NE(nullptr, m_plugin.findSymbol(name)) << name;
}

TEST(MapweavePluginStateTest, OptionsStartAtTheirDefaultsAndConvertTheNumber) {
    // The only test that changes these options of the statically linked code: the load-time values.
    StaticCall call;
    EXPECT_EQ(0.f, option("UseSymmetry"));
    EXPECT_EQ(0.f, option("UsePolyPainting"));
    EXPECT_EQ(0.f, option("UsePolyGroups"));
    EXPECT_EQ(0.25f, option("PixelDensityMin"));
    EXPECT_EQ(4.f, option("PixelDensityMax"));
    EXPECT_EQ(1024.f, option("UVMapSize"));
    EXPECT_EQ(4.f, option("UVMapBorder"));
    EXPECT_EQ(1.f, call(GetUseInfiniteDistoRegionCenter));
    EXPECT_EQ(1.f, call(GetUseMinDistoSmoothDisto));
    EXPECT_EQ(0.f, call(GetGlobalNumHandles));
    EXPECT_TRUE(std::isnan(option("NoSuchOption")));

    struct Case {
        const char* name;
        Export setter;
        double number;
        const char* option;
        float expected;
    };
    const Case cases[] = {
        {"symmetry NaN", SetSymmetryOption, NAN, "UseSymmetry", 1.f},
        {"symmetry -0", SetSymmetryOption, -0.0, "UseSymmetry", 0.f},
        {"polypainting", SetUsePolyPaintingOption, 0.5, "UsePolyPainting", 1.f},
        {"polygroups", SetUsePolyGroupsOption, -3.0, "UsePolyGroups", 1.f},
        {"map size", SetUVMapSize, 511.9, "UVMapSize", 511.f},
        {"border", SetUVMapBorder, -2.7, "UVMapBorder", -2.f},
        {"map size beyond int", SetUVMapSize, 1e12, "UVMapSize", 2147483647.f},
        {"border beyond int", SetUVMapBorder, -1e12, "UVMapBorder", -2147483648.f},
        {"border NaN", SetUVMapBorder, NAN, "UVMapBorder", 0.f},
        {"density min", SetPixelDensityMinValue, 0.1, "PixelDensityMin", 0.1f},
        {"density max beyond float", SetPixelDensityMaxValue, 1e300, "PixelDensityMax", INFINITY},
        {"density max", SetPixelDensityMaxValue, 2.0, "PixelDensityMax", 2.f},
        {"density min again", SetPixelDensityMinValue, 0.5, "PixelDensityMin", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0.f, call(c.setter, nullptr, c.number));
        EXPECT_EQ(c.expected, option(c.option));
    }
    // The reset touches only the three switches.
    EXPECT_EQ(0.f, call(ResetRCutOptions));
    EXPECT_EQ(1.f, option("UseSymmetry"));
    EXPECT_EQ(0.f, option("UsePolyPainting"));
    EXPECT_EQ(0.f, option("UsePolyGroups"));
    EXPECT_EQ(0.5f, option("PixelDensityMin"));
    EXPECT_EQ(2.f, option("PixelDensityMax"));

    EXPECT_EQ(0.f, call(SetUseMinDistoSmoothDisto, nullptr, 0.0));
    EXPECT_EQ(0.f, call(GetUseMinDistoSmoothDisto));
    EXPECT_EQ(0.f, call(SetUseInfiniteDistoRegionCenter, nullptr, 0.0));
    EXPECT_EQ(0.f, call(GetUseInfiniteDistoRegionCenter));
    // Both are the driver's class statics, shared with every other test of this process.
    call(SetUseMinDistoSmoothDisto, nullptr, 1.0);
    call(SetUseInfiniteDistoRegionCenter, nullptr, 1.0);
}

TEST(MapweavePluginStateTest, FileNamesAreStoredAndCutToTheBuffer) {
    StaticCall call;
    EXPECT_EQ(0.f, call(SetInputFileName, "/data/in.Tav"));
    std::vector<char> buffer(16, '\x7f');
    EXPECT_EQ(12.f, MapweavePluginState::getOptionValue("InputFileName", buffer.data(), 6));
    EXPECT_STREQ("/data", buffer.data());
    EXPECT_EQ('\x7f', buffer[6]);
    EXPECT_EQ(0.f, call(SetInputFileName, nullptr));
    EXPECT_EQ(0.f, option("InputFileName"));
    EXPECT_EQ(0.f, call(SetOutputFileName, "out.Tav"));
    EXPECT_EQ(0.f, call(SetProtectNDriveMapFileName, "p.Tav"));
    EXPECT_EQ(0.f, call(SetPixelDensityMapFileName, "d.Tav"));
    EXPECT_EQ("out.Tav", textOption("OutputFileName"));
    EXPECT_EQ("p.Tav", textOption("ProtectNDriveMapFileName"));
    EXPECT_EQ("d.Tav", textOption("PixelDensityMapFileName"));
}

// With no input file set, both unwraps fail at the read, before any unwrap starts, and their error text is
// cut to the host's buffer; with nothing started, finishing and asking for progress answer 0 and write nothing.
TEST_F(MapweavePluginTest, UnwrapsWithoutAnInputFileFailWithTheErrorTextCutToTheBuffer) {
    ASSERT_EQ(0.f, m_plugin.call("SetInputFileName", nullptr));
    const std::string errorText = "An error occured during the process!";
    struct Case {
        const char* name;
        int bufferSize;
        std::string expected;
    };
    const Case cases[] = {
        {"whole text", 255, errorText},
        {"cut to ten bytes", 10, errorText.substr(0, 9)},
    };
    for (const char* operation : {"DoUnwrap_StartSteps", "DoUnwrap_NoCut"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(operation) + ", " + c.name);
            EXPECT_EQ(-1.f, m_plugin.call(operation, nullptr, 0.0, c.bufferSize));
            EXPECT_EQ(c.expected, m_plugin.message());
            EXPECT_EQ('\x7f', m_plugin.buffer()[size_t(c.bufferSize)]);
        }
    EXPECT_EQ(0.f, m_plugin.call("DoUnwrap_StepsFinished"));
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255));
    EXPECT_EQ('\x7f', m_plugin.buffer()[0]);
}

// The density legend's colours and percentages, worked out by hand from the default range 0.25 .. 4.
TEST_F(MapweavePluginTest, DensityLegendThroughTheExports) {
    struct Case {
        const char* text;
        double number;
        float red, green, blue;
    };
    // Defaults 0.25 .. 4: density 1 and 0 % are white; 4 and 100 % the top colour; 0.25 and -100 % cyan.
    const Case cases[] = {
        {nullptr, 1.0, 255, 255, 255}, {"", 4.0, 155, 255, 25},      {"x", 0.25, 0, 255, 255},
        {"P", 0.0, 255, 255, 255},     {"Pct", 100.0, 155, 255, 25}, {"P", -100.0, 0, 255, 255},
        {"P", 4.0, 251, 255, 245},     {nullptr, 0.0, 0, 255, 255},  {nullptr, -2.0, 0, 255, 255},
        {nullptr, NAN, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "null") + " " + std::to_string(c.number));
        EXPECT_EQ(0.f, m_plugin.call("GetColorFromDensityValue", c.text, c.number, 12));
        float rgb[3];
        memcpy(rgb, m_plugin.buffer().data(), 12);
        EXPECT_EQ(c.red, rgb[0]);
        EXPECT_EQ(c.green, rgb[1]);
        EXPECT_EQ(c.blue, rgb[2]);
        EXPECT_EQ('\x7f', m_plugin.buffer()[12]);
    }
    // Too small a buffer gets nothing.
    EXPECT_EQ(-1.f, m_plugin.call("GetColorFromDensityValue", nullptr, 1.0, 11));
    EXPECT_EQ('\x7f', m_plugin.buffer()[0]);

    EXPECT_EQ(0.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 1.0));
    EXPECT_EQ(100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 4.0));
    EXPECT_EQ(-100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 0.25));
    EXPECT_EQ(-100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 0.0));
    EXPECT_EQ(-100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, -7.0));
    // A maximum of 1 leaves no scale above 1: no division by zero.
    m_plugin.call("SetPixelDensityMaxValue", nullptr, 1.0);
    EXPECT_EQ(100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 3.0));
    EXPECT_EQ(-100.f, m_plugin.call("GetPourcentValueFromDensityValue", nullptr, 0.5));
    m_plugin.call("SetPixelDensityMaxValue", nullptr, 4.0);
}

TEST_F(MapweavePluginTest, NaNAndFiniteTest) {
    const float nan = m_plugin.call("GenerateNANValueForHarnel");
    EXPECT_NE(nan, nan);
    EXPECT_EQ(0.f, m_plugin.call("IsFiniteValue", nullptr, nan));
    EXPECT_EQ(0.f, m_plugin.call("IsFiniteValue", nullptr, INFINITY));
    EXPECT_EQ(1.f, m_plugin.call("IsFiniteValue", nullptr, 1e308));
}

TEST(MapweavePluginStateTest, InitMapweaveCleansOnlyTavFilesOfItsFolder) {
    StaticCall call;
    TavTestFolder folder;
    for (const char* name : {"a.Tav", "b.TAV", "c.tav", "d.Tavx", "Tav", "e.txt"})
        folder.write(name, "x");
    mkdir(folder.path("sub.Tav").c_str(), 0777);
    TavTestFolder other;
    other.write("o.Tav", "x");
    // Empty and null folders clean nothing; a null folder is what the library starts with.
    EXPECT_EQ(0.f, call(InitMapweave, nullptr));
    EXPECT_EQ(0.f, call(InitMapweave, ""));
    EXPECT_EQ("", textOption("DataFolder"));

    EXPECT_EQ(0.f, call(InitMapweave, folder.dir().c_str()));
    EXPECT_EQ((std::vector<std::string>{"Tav", "d.Tavx", "e.txt", "sub.Tav"}), folder.list());
    EXPECT_EQ((std::vector<std::string>{"o.Tav"}), other.list());
    EXPECT_EQ(folder.dir(), textOption("DataFolder"));

    // The same folder again only logs; a file made since stays.
    folder.write("f.Tav", "x");
    EXPECT_EQ(0.f, call(InitMapweave, folder.dir().c_str()));
    EXPECT_TRUE(folder.exists("f.Tav"));
    // A folder that does not exist is stored and deletes nothing.
    EXPECT_EQ(0.f, call(InitMapweave, (folder.dir() + "/missing").c_str()));

    // The clean-up export with a pattern that has no dot deletes names ending with that text only.
    folder.write("g*", "x");
    EXPECT_EQ(0.f, call(RemoveAllFilesWithFilterAndFolder, (folder.dir() + "/*").c_str()));
    EXPECT_FALSE(folder.exists("g*"));
    EXPECT_TRUE(folder.exists("f.Tav"));
    EXPECT_EQ(0.f, call(RemoveAllFilesWithFilterAndFolder, (folder.dir() + "/").c_str()));
    EXPECT_TRUE(folder.exists("e.txt"));
    EXPECT_EQ(0.f, call(RemoveAllFilesWithFilterAndFolder, nullptr));
}

TEST_F(MapweavePluginTest, FlipUTurnsEveryU) {
    typedef void (*FlipU)(RVMesh3D&);
    const FlipU flip = reinterpret_cast<FlipU>(m_plugin.findSymbol("flipU"));
    ASSERT_NE(nullptr, flip);
    RVMesh3D mesh;
    mesh.m_UVs.coordsUV.push_back(RVVector2f(0.25f, 0.5f));
    mesh.m_UVs.coordsUV.push_back(RVVector2f(1.f, -2.f));
    flip(mesh);
    EXPECT_TRUE(mesh.m_UVs.coordsUV[0] == RVVector2f(0.75f, 0.5f));
    EXPECT_TRUE(mesh.m_UVs.coordsUV[1] == RVVector2f(0.f, -2.f));
}

namespace {

// One stepped unwrap of the sample through the statically linked exports, which share the test's clock and
// log server; the end's status, its message in summary.
float staticUnwrap(const TavTestFolder& folder, std::string& summary, bool waitForClockWrap = false) {
    StaticCall call;
    if (!makeSampleMesh().writeTav(folder.path("input.Tav")))
        return NAN;
    call(SetInputFileName, folder.path("input.Tav").c_str());
    call(SetOutputFileName, folder.path("output.Tav").c_str());
    call(SetUVMapSize, nullptr, 1024.0);
    call(SetUVMapBorder, nullptr, 4.0);
    float status = call(DoUnwrap_StartSteps, nullptr, 0.0, 256);
    for (int steps = 0; status == 0.f && steps < 1000; steps++) {
        status = call(DoUnwrap_NextStep, nullptr, 0.0, 256);
        if (status == 0.f && call(DoUnwrap_StepsFinished) == 1.f)
            break;
    }
    volatile double sink = 0.0;
    while (waitForClockWrap && RVChrono::GetSystemTime() > 4000.0)
        sink = sink + 1.0;
    status = call(DoUnwrap_EndSteps, nullptr, status, 256);
    summary = std::string(call.buffer.data());
    // Back to the load values, which the option test expects whatever the order of the tests.
    call(SetInputFileName, nullptr);
    call(SetOutputFileName, nullptr);
    return status;
}

} // namespace

// The summary's seconds come from the clock's own interval: a run that spans the wrap of the 32-bit tick
// counter takes a few seconds, not minus a whole counter period.
TEST(MapweavePluginStateTest, SummarySecondsAcrossTheClockWrap) {
    TavTestFolder folder;
    const uint32_t saved = RVChrono::startclock;
    // The counter wraps 20 ms of processor time after the start.
    RVChrono::startclock = uint32_t(clock()) + 20000u;
    std::string summary;
    const float status = staticUnwrap(folder, summary, true);
    RVChrono::startclock = saved;
    ASSERT_EQ(0.f, status) << summary;
    const size_t at = summary.find(" generated in ");
    ASSERT_NE(std::string::npos, at) << summary;
    double seconds = -1.0;
    ASSERT_EQ(1, sscanf(summary.c_str() + at, " generated in %lf sec!", &seconds)) << summary;
    EXPECT_GE(seconds, 0.0) << summary;
    // Far below one counter period (about 4295 s), which a difference of readings would add or take away.
    EXPECT_LT(seconds, 2000.0) << summary;
}

// The driver indents its log per phase; every run gives the margin back, so runs do not indent each other.
TEST(MapweavePluginStateTest, UnwrapsLeaveTheLogMarginAsTheyFoundIt) {
    TavTestFolder folder;
    RVLogServer::setMarginOffset(2);
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        std::string summary;
        EXPECT_EQ(0.f, staticUnwrap(folder, summary)) << summary;
        EXPECT_EQ(2, RVLogServer::m_curMarginOffset);
    }
    // A run ended after its first step.
    StaticCall call;
    call(SetInputFileName, folder.path("input.Tav").c_str());
    ASSERT_EQ(0.f, call(DoUnwrap_StartSteps, nullptr, 0.0, 256));
    call(DoUnwrap_NextStep, nullptr, 0.0, 256);
    call(DoUnwrap_EndSteps, nullptr, -1.0, 256);
    EXPECT_EQ(2, RVLogServer::m_curMarginOffset);
    call(SetInputFileName, nullptr);
    RVLogServer::setMarginOffset(0);
}

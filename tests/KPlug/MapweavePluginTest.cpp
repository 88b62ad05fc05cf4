// The exports as the host sees them: the library loaded with dlopen and called through the host's frame.
#include "PluginLoader.h"
#include "RVMesh3D.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

class MapweavePluginTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_plugin.open(MW_PLUGIN_PATH)) << m_plugin.lastError(); }
    float option(const char* name) { return m_plugin.call("GetOptionValue", name); }
    PluginLoader m_plugin;
};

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
                           "flipU",
                           "GetOptionValue"};
    for (const char* name : names)
        EXPECT_NE(nullptr, m_plugin.find(name)) << name;
    // The library's own classes stay inside it.
    EXPECT_EQ(nullptr, m_plugin.find("_ZN7RVTavIOC1Ev"));
}

TEST_F(MapweavePluginTest, OptionsStartAtTheirDefaultsAndConvertTheNumber) {
    // Each test process loads the library afresh, so these are the load-time values.
    EXPECT_EQ(0.f, option("UseSymmetry"));
    EXPECT_EQ(0.f, option("UsePolyPainting"));
    EXPECT_EQ(0.f, option("UsePolyGroups"));
    EXPECT_EQ(0.25f, option("PixelDensityMin"));
    EXPECT_EQ(4.f, option("PixelDensityMax"));
    EXPECT_EQ(1024.f, option("UVMapSize"));
    EXPECT_EQ(4.f, option("UVMapBorder"));
    EXPECT_EQ(1.f, m_plugin.call("GetUseInfiniteDistoRegionCenter"));
    EXPECT_EQ(1.f, m_plugin.call("GetUseMinDistoSmoothDisto"));
    EXPECT_EQ(0.f, m_plugin.call("GetGlobalNumHandles"));
    EXPECT_TRUE(std::isnan(option("NoSuchOption")));

    struct Case {
        const char* setter;
        double number;
        const char* option;
        float expected;
    };
    const Case cases[] = {
        {"SetSymmetryOption", NAN, "UseSymmetry", 1.f},
        {"SetSymmetryOption", -0.0, "UseSymmetry", 0.f},
        {"SetUsePolyPaintingOption", 0.5, "UsePolyPainting", 1.f},
        {"SetUsePolyGroupsOption", -3.0, "UsePolyGroups", 1.f},
        {"SetUVMapSize", 511.9, "UVMapSize", 511.f},
        {"SetUVMapBorder", -2.7, "UVMapBorder", -2.f},
        {"SetUVMapSize", 1e12, "UVMapSize", 2147483647.f},
        {"SetUVMapBorder", -1e12, "UVMapBorder", -2147483648.f},
        {"SetUVMapBorder", NAN, "UVMapBorder", 0.f},
        {"SetPixelDensityMinValue", 0.1, "PixelDensityMin", 0.1f},
        {"SetPixelDensityMaxValue", 1e300, "PixelDensityMax", INFINITY},
        {"SetPixelDensityMaxValue", 2.0, "PixelDensityMax", 2.f},
        {"SetPixelDensityMinValue", 0.5, "PixelDensityMin", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(0.f, m_plugin.call(c.setter, nullptr, c.number));
        EXPECT_EQ(c.expected, option(c.option));
    }
    // The reset touches only the three switches.
    EXPECT_EQ(0.f, m_plugin.call("ResetRCutOptions"));
    EXPECT_EQ(1.f, option("UseSymmetry"));
    EXPECT_EQ(0.f, option("UsePolyPainting"));
    EXPECT_EQ(0.f, option("UsePolyGroups"));
    EXPECT_EQ(0.5f, option("PixelDensityMin"));
    EXPECT_EQ(2.f, option("PixelDensityMax"));

    EXPECT_EQ(0.f, m_plugin.call("SetUseMinDistoSmoothDisto", nullptr, 0.0));
    EXPECT_EQ(0.f, m_plugin.call("GetUseMinDistoSmoothDisto"));
    EXPECT_EQ(0.f, m_plugin.call("SetUseInfiniteDistoRegionCenter", nullptr, 0.0));
    EXPECT_EQ(0.f, m_plugin.call("GetUseInfiniteDistoRegionCenter"));
}

TEST_F(MapweavePluginTest, FileNamesAreStoredAndMessagesCutToTheBuffer) {
    EXPECT_EQ(0.f, m_plugin.call("SetInputFileName", "/data/in.Tav"));
    EXPECT_EQ(12.f, m_plugin.call("GetOptionValue", "InputFileName", 0.0, 6));
    EXPECT_EQ("/data", m_plugin.message());
    EXPECT_EQ('\x7f', m_plugin.buffer()[6]);
    EXPECT_EQ(0.f, m_plugin.call("SetInputFileName", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("GetOptionValue", "InputFileName"));
    EXPECT_EQ(0.f, m_plugin.call("SetOutputFileName", "out.Tav"));
    EXPECT_EQ(0.f, m_plugin.call("SetProtectNDriveMapFileName", "p.Tav"));
    EXPECT_EQ(0.f, m_plugin.call("SetPixelDensityMapFileName", "d.Tav"));
    m_plugin.call("GetOptionValue", "PixelDensityMapFileName");
    EXPECT_EQ("d.Tav", m_plugin.message());
    // Operations that are not built yet fail with a message that respects the buffer size.
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 10));
    EXPECT_EQ(9u, m_plugin.message().size());
    EXPECT_EQ('\x7f', m_plugin.buffer()[10]);
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 0));
    EXPECT_EQ(0.f, m_plugin.call("DoUnwrap_StepsFinished"));
    EXPECT_EQ(0.f, m_plugin.call("GetProgressBarValueAndString", nullptr, 0.0, 255));
    EXPECT_EQ('\x7f', m_plugin.buffer()[0]);
}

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

TEST_F(MapweavePluginTest, InitMapweaveCleansOnlyTavFilesOfItsFolder) {
    TavTestFolder folder;
    for (const char* name : {"a.Tav", "b.TAV", "c.tav", "d.Tavx", "Tav", "e.txt"})
        folder.write(name, "x");
    mkdir(folder.path("sub.Tav").c_str(), 0777);
    TavTestFolder other;
    other.write("o.Tav", "x");
    // Empty and null folders clean nothing; a null folder is what the library starts with.
    EXPECT_EQ(0.f, m_plugin.call("InitMapweave", nullptr));
    EXPECT_EQ(0.f, m_plugin.call("InitMapweave", ""));
    m_plugin.call("GetOptionValue", "DataFolder");
    EXPECT_EQ("", m_plugin.message());

    EXPECT_EQ(0.f, m_plugin.call("InitMapweave", folder.dir().c_str()));
    EXPECT_EQ((std::vector<std::string>{"Tav", "d.Tavx", "e.txt", "sub.Tav"}), folder.list());
    EXPECT_EQ((std::vector<std::string>{"o.Tav"}), other.list());
    m_plugin.call("GetOptionValue", "DataFolder", 0.0, 1024);
    EXPECT_EQ(folder.dir(), m_plugin.message());

    // The same folder again only logs; a file made since stays.
    folder.write("f.Tav", "x");
    EXPECT_EQ(0.f, m_plugin.call("InitMapweave", folder.dir().c_str()));
    EXPECT_TRUE(folder.exists("f.Tav"));
    // A folder that does not exist is stored and deletes nothing.
    EXPECT_EQ(0.f, m_plugin.call("InitMapweave", (folder.dir() + "/missing").c_str()));

    // The clean-up export with a pattern that has no dot deletes names ending with that text only.
    folder.write("g*", "x");
    EXPECT_EQ(0.f, m_plugin.call("RemoveAllFilesWithFilterAndFolder", (folder.dir() + "/*").c_str()));
    EXPECT_FALSE(folder.exists("g*"));
    EXPECT_TRUE(folder.exists("f.Tav"));
    EXPECT_EQ(0.f, m_plugin.call("RemoveAllFilesWithFilterAndFolder", (folder.dir() + "/").c_str()));
    EXPECT_TRUE(folder.exists("e.txt"));
    EXPECT_EQ(0.f, m_plugin.call("RemoveAllFilesWithFilterAndFolder", nullptr));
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

#include "KPlug/MapweavePlugin.h"

#include "KPlug/MapweavePluginFrame.h"
#include "RVArray.h"
#include "RVChrono.h"
#include "RVMesh3D.h"
#include "RVString.h"
#include "RVVector.h"
#include "algo/RVRCutUnwrap.h"
#include "log/RVLogServer.h"

#include <cmath>
#include <cstring>

using namespace MapweaveFrame;

namespace {

RVString s_mapweaveDataFolder;
RVString s_inputFileName;
RVString s_outputFileName;
RVString s_protectNDriveMap_FileName;
RVString s_pixelDensityMap_FileName;
bool s_useSymmetryOption = false;
bool s_usePolyPaintingOption = false;
bool s_usePolyGroupsOption = false;
float s_pixelDensityMinValue = 0.25f;
float s_pixelDensityMaxValue = 4.0f;
int s_UVMapSize = 1024;
int s_UVMapBorder = 4;
RVRCutUnwrap* s_RCut = nullptr;
bool s_stepping_mustStop = false;
int s_globalNumHandles = 0;

// Constructed after the statics above, so the timing service runs before any export is called.
struct TimingStart {
    TimingStart() { RVChrono::InitTimingTools(); }
} s_timingStart;

const char* const s_notAvailable = "This operation is not available in this build of Mapweave.";

// Null text and a held text differ; two held texts are the same when equal byte for byte.
bool sameFolder(const RVString& stored, const char* text) {
    if (!stored.m_data || !text)
        return !stored.m_data && !text;
    return strcmp(stored.m_data, text) == 0;
}

float setText(RVString& target, const char* text, const char* name) {
    return guarded(name, -1.f, [&] {
        target.set(text);
        return 0.f;
    });
}

float notAvailable(const char* name, char* buffer, int size) {
    return guarded(name, -1.f, [&] {
        RVLogServer::printLine("*** ERROR: %s is not available in this build ***", name);
        writeMessage(buffer, size, s_notAvailable);
        return -1.f;
    });
}

} // namespace

MW_PLUGIN_EXPORT float InitMapweave(MW_PLUGIN_FRAME) {
    return guarded("InitMapweave", -1.f, [&] {
        if (sameFolder(s_mapweaveDataFolder, text)) {
            RVLogServer::printLine("...AlreadyInitialized!");
            return 0.f;
        }
        s_mapweaveDataFolder.set(text);
        RVLogServer::setLogFile(s_mapweaveDataFolder + RVString("/DebugLog_Dll.txt"));
        RVLogServer::init(true);
        RVLogServer::printLine("RVLogServer::init in InitMapweave");
        // Without a folder the pattern would name the root folder.
        if (!s_mapweaveDataFolder.isEmpty())
            removeFilesWithEnding(s_mapweaveDataFolder + RVString("/*.Tav"));
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float ResetRCutOptions(MW_PLUGIN_FRAME) {
    s_useSymmetryOption = true;
    s_usePolyPaintingOption = false;
    s_usePolyGroupsOption = false;
    return 0.f;
}

MW_PLUGIN_EXPORT float SetSymmetryOption(MW_PLUGIN_FRAME) {
    s_useSymmetryOption = toBool(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetUsePolyPaintingOption(MW_PLUGIN_FRAME) {
    s_usePolyPaintingOption = toBool(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetUsePolyGroupsOption(MW_PLUGIN_FRAME) {
    s_usePolyGroupsOption = toBool(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetPixelDensityMinValue(MW_PLUGIN_FRAME) {
    s_pixelDensityMinValue = toFloat(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetPixelDensityMaxValue(MW_PLUGIN_FRAME) {
    s_pixelDensityMaxValue = toFloat(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetUVMapSize(MW_PLUGIN_FRAME) {
    s_UVMapSize = toInt(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetUVMapBorder(MW_PLUGIN_FRAME) {
    s_UVMapBorder = toInt(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float SetUseInfiniteDistoRegionCenter(MW_PLUGIN_FRAME) {
    RVRCutUnwrap::m_useInfiniteRegionCenter_default = toBool(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float GetUseInfiniteDistoRegionCenter(MW_PLUGIN_FRAME) {
    return RVRCutUnwrap::m_useInfiniteRegionCenter_default ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float SetUseMinDistoSmoothDisto(MW_PLUGIN_FRAME) {
    RVRCutUnwrap::m_useLessSmoothAndMinDisto_default = toBool(number);
    return 0.f;
}

MW_PLUGIN_EXPORT float GetUseMinDistoSmoothDisto(MW_PLUGIN_FRAME) {
    return RVRCutUnwrap::m_useLessSmoothAndMinDisto_default ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float SetInputFileName(MW_PLUGIN_FRAME) {
    return setText(s_inputFileName, text, "SetInputFileName");
}

MW_PLUGIN_EXPORT float SetOutputFileName(MW_PLUGIN_FRAME) {
    return setText(s_outputFileName, text, "SetOutputFileName");
}

MW_PLUGIN_EXPORT float SetProtectNDriveMapFileName(MW_PLUGIN_FRAME) {
    return setText(s_protectNDriveMap_FileName, text, "SetProtectNDriveMapFileName");
}

MW_PLUGIN_EXPORT float SetPixelDensityMapFileName(MW_PLUGIN_FRAME) {
    return setText(s_pixelDensityMap_FileName, text, "SetPixelDensityMapFileName");
}

MW_PLUGIN_EXPORT float GetGlobalNumHandles(MW_PLUGIN_FRAME) {
    return float(s_globalNumHandles);
}

MW_PLUGIN_EXPORT float GetColorFromDensityValue(MW_PLUGIN_FRAME) {
    return guarded("GetColorFromDensityValue", -1.f, [&] {
        // Three floats: the host's buffer must hold them all, or nothing is written.
        if (!buffer || size < int(3 * sizeof(float))) {
            RVLogServer::printLine("*** ERROR: GetColorFromDensityValue needs a buffer of 12 bytes ***");
            return -1.f;
        }
        uint32_t word = 0;
        if (text && text[0] == 'P')
            RVRCutUnwrap::pourcentizedDensityValueToColor(word, toFloat(number));
        else
            RVRCutUnwrap::densityValueToColor(word, toFloat(number), s_pixelDensityMinValue, s_pixelDensityMaxValue);
        const float rgb[3] = {float((word >> 16) & 0xFF), float((word >> 8) & 0xFF), float(word & 0xFF)};
        memcpy(buffer, rgb, sizeof(rgb));
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float GetPourcentValueFromDensityValue(MW_PLUGIN_FRAME) {
    return RVRCutUnwrap::realDensityValueToPourcentizedValue(toFloat(number), s_pixelDensityMinValue,
                                                             s_pixelDensityMaxValue);
}

MW_PLUGIN_EXPORT float GenerateNANValueForHarnel(MW_PLUGIN_FRAME) {
    volatile float minusFour = -4.f;
    return std::sqrt(float(minusFour));
}

float MapweavePluginState::getOptionValue(const char* name, char* buffer, int size) {
    return guarded("getOptionValue", NAN, [&]() -> float {
        const RVString option(name);
        struct Number {
            const char* name;
            float value;
        };
        const Number numbers[] = {
            {"UseSymmetry", s_useSymmetryOption ? 1.f : 0.f},
            {"UsePolyPainting", s_usePolyPaintingOption ? 1.f : 0.f},
            {"UsePolyGroups", s_usePolyGroupsOption ? 1.f : 0.f},
            {"PixelDensityMin", s_pixelDensityMinValue},
            {"PixelDensityMax", s_pixelDensityMaxValue},
            {"UVMapSize", float(s_UVMapSize)},
            {"UVMapBorder", float(s_UVMapBorder)},
        };
        for (const Number& n : numbers)
            if (option == RVString(n.name))
                return n.value;
        struct Text {
            const char* name;
            const RVString* value;
        };
        const Text texts[] = {
            {"DataFolder", &s_mapweaveDataFolder},
            {"InputFileName", &s_inputFileName},
            {"OutputFileName", &s_outputFileName},
            {"ProtectNDriveMapFileName", &s_protectNDriveMap_FileName},
            {"PixelDensityMapFileName", &s_pixelDensityMap_FileName},
        };
        for (const Text& t : texts) {
            if (option == RVString(t.name)) {
                writeMessage(buffer, size, t.value->c_str());
                return float(t.value->length());
            }
        }
        return NAN;
    });
}

MW_PLUGIN_EXPORT float DoUnwrap_StartSteps(MW_PLUGIN_FRAME) {
    return notAvailable("DoUnwrap_StartSteps", buffer, size);
}

MW_PLUGIN_EXPORT float DoUnwrap_NextStep(MW_PLUGIN_FRAME) {
    return notAvailable("DoUnwrap_NextStep", buffer, size);
}

MW_PLUGIN_EXPORT float DoUnwrap_StepsFinished(MW_PLUGIN_FRAME) {
    return s_stepping_mustStop ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float GetProgressBarValueAndString(MW_PLUGIN_FRAME) {
    // Without a running unwrap there is no progress: 0 and nothing written.
    if (!s_RCut)
        return 0.f;
    return notAvailable("GetProgressBarValueAndString", nullptr, 0);
}

MW_PLUGIN_EXPORT float DoUnwrap_EndSteps(MW_PLUGIN_FRAME) {
    return notAvailable("DoUnwrap_EndSteps", buffer, size);
}

MW_PLUGIN_EXPORT float DoUnwrap_NoCut(MW_PLUGIN_FRAME) {
    return notAvailable("DoUnwrap_NoCut", buffer, size);
}

MW_PLUGIN_EXPORT float FlattenMesh(MW_PLUGIN_FRAME) {
    return notAvailable("FlattenMesh", nullptr, 0);
}

MW_PLUGIN_EXPORT float UnFlattenedMesh(MW_PLUGIN_FRAME) {
    return notAvailable("UnFlattenedMesh", nullptr, 0);
}

MW_PLUGIN_EXPORT float GenMeshWithUVTopo(MW_PLUGIN_FRAME) {
    return notAvailable("GenMeshWithUVTopo", nullptr, 0);
}

MW_PLUGIN_EXPORT float TransferUVs(MW_PLUGIN_FRAME) {
    return notAvailable("TransferUVs", nullptr, 0);
}

MW_PLUGIN_EXPORT float DoSaveControlMaps(MW_PLUGIN_FRAME) {
    return notAvailable("DoSaveControlMaps", nullptr, 0);
}

MW_PLUGIN_EXPORT float DoLoadControlMaps(MW_PLUGIN_FRAME) {
    return notAvailable("DoLoadControlMaps", nullptr, 0);
}

MW_PLUGIN_EXPORT float TestBaryMapping(MW_PLUGIN_FRAME) {
    return notAvailable("TestBaryMapping", nullptr, 0);
}

MW_PLUGIN_EXPORT float ColorizeSeams(MW_PLUGIN_FRAME) {
    return notAvailable("ColorizeSeams", nullptr, 0);
}

MW_PLUGIN_EXPORT float ComputeAO(MW_PLUGIN_FRAME) {
    return notAvailable("ComputeAO", nullptr, 0);
}

MW_PLUGIN_EXPORT void flipU(RVMesh3D& mesh) {
    RVArray<RVVector2f>& uvs = mesh.m_UVs.coordsUV;
    for (int i = 0; i < uvs.size(); ++i)
        uvs[i].x = 1.f - uvs[i].x;
}

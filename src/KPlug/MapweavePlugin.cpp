#include "KPlug/MapweavePlugin.h"

#include "KPlug/MapweavePluginFrame.h"
#include "RVArray.h"
#include "RVChrono.h"
#include "RVLinearSolver.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3D.h"
#include "RVString.h"
#include "RVVector.h"
#include "algo/RVRCutUnwrap.h"
#include "io/RVTavIO.h"
#include "scene/RVMesh3DAttachedDatas.h"
#include "log/RVLogServer.h"

#include <cmath>
#include <cstring>
#include <new>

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
// The mesh being unwrapped and the copy of its imported vertices and triangles that goes back before the
// export; owned by the stepped unwrap from its start to its end.
RVMesh3D* s_mesh = nullptr;
RVMesh3D* s_meshSave3DPart = nullptr;
bool s_stepping_mustStop = false;
double s_unwrapChrono = 0.0;
int s_globalNumHandles = 0;
RVArray<RVVector3f> s_lastFlattenVertices;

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

MW_PLUGIN_EXPORT float GetOptionValue(MW_PLUGIN_FRAME) {
    return guarded("GetOptionValue", NAN, [&]() -> float {
        const RVString name(text);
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
            {"UnwrapSeconds", float(s_unwrapChrono)},
            {"LastFlattenVertices", float(s_lastFlattenVertices.size())},
        };
        for (const Number& n : numbers)
            if (name == RVString(n.name))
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
            if (name == RVString(t.name)) {
                writeMessage(buffer, size, t.value->c_str());
                return float(t.value->length());
            }
        }
        return NAN;
    });
}

namespace {

const char* const s_errorText = "An error occured during the process!";
const char* const s_unwrapErrorText = "Error: An error occured during the unwrap!";
const char* const s_memoryText = "Not enough memory to complete this unwrap. Split your model into different "
                                 "SubPieces in order to reduce the polycount.";

// A step that threw leaves the machine where the exception left it: it is not stepped again.
bool s_steppingBroken = false;

void freeStepping() {
    delete s_RCut;
    s_RCut = nullptr;
    delete s_mesh;
    s_mesh = nullptr;
    delete s_meshSave3DPart;
    s_meshSave3DPart = nullptr;
}

const char* messageOfResult(float result) {
    if (result == -3.f)
        return s_memoryText;
    if (result == -1.f)
        return s_errorText;
    if (result == -2.f)
        return s_unwrapErrorText;
    return nullptr;
}

// A colour-only exchange file as one word per vertex of the mesh; empty when missing or of another count.
void readVertexColours(RVArray<uint32_t>& words, const RVString& path, const RVMesh3D& mesh) {
    RVTavIO io;
    io.m_useQuadFormat = true;
    words.clear();
    if (!io.readMRGBBloc(path, words))
        words.clear();
    mesh.m_originalMeshData->updateVertexDatasBecauseOfClean(words);
    if (words.size() != mesh.getNumVertices())
        words.clear();
}

float importForUnwrap() {
    try {
        RVTavIO io;
        io.m_useQuadFormat = true;
        RVString text;
        io.importMesh(s_inputFileName, *s_mesh, text);
        s_meshSave3DPart->m_triangles = s_mesh->m_triangles;
        s_meshSave3DPart->m_vertices = s_mesh->m_vertices;
        if (s_mesh->m_triangles.size() < 3) {
            RVLogServer::printLine("*** ERROR: DoUnwrap_StartSteps: the input mesh has no triangle ***");
            return -1.f;
        }
        return 0.f;
    } catch (const std::bad_alloc&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR : when reading the Tav file !!! *****");
        return -3.f;
    } catch (...) {
        RVLogServer::printLine(" *** Catched error (unknown) !!! *****");
        return -1.f;
    }
}

void configureUnwrap() {
    RVRCutUnwrap& rcut = *s_RCut;
    rcut.setMesh(s_mesh);
    rcut.configForMapweave();
    if (s_usePolyPaintingOption) {
        RVArray<uint32_t> words;
        readVertexColours(words, s_protectNDriveMap_FileName, *s_mesh);
        if (!words.empty())
            rcut.buildAndStore_WeightsAndProtection_FromColors(words);
        readVertexColours(words, s_pixelDensityMap_FileName, *s_mesh);
        if (!words.empty()) {
            rcut.buildAndStore_PixelDensity_FromColors(words);
            rcut.setPixelDensityMinValue(s_pixelDensityMinValue);
            rcut.setPixelDensityMaxValue(s_pixelDensityMaxValue);
        }
    }
    if (s_usePolyGroupsOption) {
        const RVMesh3DAttachedData<int>* groups =
            s_mesh->m_attachedDatas->getAttachedData<int>(RVString("KPolyGroups"));
        if (groups && groups->m_attachType == RVMesh3DAttachedDatas::ATTACH_TRIANGLE) {
            // A short layer would be read past its end; the unwrap then runs without polygroups.
            if (groups->m_values.size() >= s_mesh->getNumTriangles())
                rcut.setUserCharts(&groups->m_values);
            else
                RVLogServer::printLine("*** ERROR: DoUnwrap_StartSteps: %d polygroup ids for %d triangles, "
                                       "polygroups ignored ***",
                                       groups->m_values.size(), s_mesh->getNumTriangles());
        }
    }
    rcut.m_symmetryEnabled = s_useSymmetryOption;
    if (s_UVMapSize > 0)
        rcut.m_packer.m_margin = float(s_UVMapBorder) / float(s_UVMapSize);
    rcut.m_useInfiniteRegionCenter = RVRCutUnwrap::m_useInfiniteRegionCenter_default;
    rcut.m_useLessSmoothAndMinDisto = RVRCutUnwrap::m_useLessSmoothAndMinDisto_default;
    rcut.startStepping();
}

// Runs one phase of the unwrap; the exceptions become the host's codes.
template <class Body> float guardedRCut(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR : when performing RCut !!! *****");
        return -3.f;
    } catch (const RVSuperLUMemoryAllocError&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR for SuperLU: when performing RCut !!! *****");
        return -3.f;
    } catch (...) {
        RVLogServer::printLine(" *** Catched error (unknown) !!! *****");
        return -1.f;
    }
}

float writeUnwrapResult(int& polygroups, int& islands) {
    RVRCutUnwrap& rcut = *s_RCut;
    RVMesh3D& mesh = *s_mesh;
    rcut.printChronosInLog();
    s_globalNumHandles = rcut.m_numHandlesTotal;
    flipU(mesh);
    mesh.m_vertices = s_meshSave3DPart->m_vertices;
    mesh.m_triangles = s_meshSave3DPart->m_triangles;
    // The preprocessing's caches describe its own vertices and triangles; nothing here needs them rebuilt.
    mesh.clearAllCaches();
    mesh.m_attachedDatas->clear();
    RVTavIO io;
    io.m_useQuadFormat = true;
    if (!io.exportMesh(s_outputFileName, mesh, true, true, true, true, false, false)) {
        RVLogServer::printLine("*** ERROR: DoUnwrap_EndSteps: cannot write %s ***", s_outputFileName.c_str());
        return -1.f;
    }
    polygroups = rcut.m_subMeshes.size();
    islands = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    return 0.f;
}

} // namespace

MW_PLUGIN_EXPORT float DoUnwrap_StartSteps(MW_PLUGIN_FRAME) {
    try {
        freeStepping();
        s_steppingBroken = false;
        s_mesh = new RVMesh3D();
        s_meshSave3DPart = new RVMesh3D();
        s_RCut = new RVRCutUnwrap();
        s_unwrapChrono = RVChrono::GetSystemTime();
    } catch (...) {
        try {
            freeStepping();
        } catch (...) {
        }
        writeMessage(buffer, size, s_memoryText);
        return -3.f;
    }
    float result = importForUnwrap();
    if (result == 0.f)
        result = guardedRCut([] {
            configureUnwrap();
            return 0.f;
        });
    writeMessage(buffer, size, result == 0.f ? "" : messageOfResult(result));
    return result;
}

MW_PLUGIN_EXPORT float DoUnwrap_NextStep(MW_PLUGIN_FRAME) {
    // Only an armed machine steps: no driver, a failed start or a step that threw answer -1.
    if (!s_RCut || s_RCut->m_step < 0 || s_steppingBroken) {
        RVLogServer::printLine("*** ERROR: DoUnwrap_NextStep without an unwrap running ***");
        writeMessage(buffer, size, s_errorText);
        return -1.f;
    }
    bool error = false;
    const float result = guardedRCut([&] {
        s_RCut->goToNextRCutStep(s_stepping_mustStop, error);
        return error ? -1.f : 0.f;
    });
    if (result == 0.f || error)
        return result;
    s_steppingBroken = true;
    s_stepping_mustStop = true;
    writeMessage(buffer, size, messageOfResult(result));
    return result;
}

MW_PLUGIN_EXPORT float DoUnwrap_StepsFinished(MW_PLUGIN_FRAME) {
    return s_stepping_mustStop ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float GetProgressBarValueAndString(MW_PLUGIN_FRAME) {
    // Without a running unwrap there is no progress: 0 and nothing written.
    if (!s_RCut)
        return 0.f;
    return guarded("GetProgressBarValueAndString", 0.f,
                   [&] { return s_RCut->getProgressBarValueAndString(buffer, size); });
}

MW_PLUGIN_EXPORT float DoUnwrap_EndSteps(MW_PLUGIN_FRAME) {
    const float status = float(number);
    float result = status;
    int polygroups = 0, islands = 0;
    try {
        // A run that did not reach its end has nothing whole to export: ending it with success is a cancel.
        const bool finished = s_RCut && s_RCut->m_step == 5 && !s_steppingBroken;
        if (status >= 0.f && !finished) {
            RVLogServer::printLine("*** ERROR: DoUnwrap_EndSteps: no finished unwrap to export ***");
            result = -1.f;
        } else if (status >= 0.f && writeUnwrapResult(polygroups, islands) != 0.f) {
            result = -1.f;
            polygroups = islands = 0;
        }
        freeStepping();
    } catch (const std::bad_alloc&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR : when performing RCut !!! *****");
        result = -3.f;
    } catch (...) {
        RVLogServer::printLine(" *** Catched errors! *****");
        result = -1.f;
    }
    s_unwrapChrono = RVChrono::GetSystemTime() - s_unwrapChrono;
    const char* message = messageOfResult(result);
    if (message)
        writeMessage(buffer, size, message);
    else {
        const RVString summary =
            RVString::format("Current Sub Piece Unwrapped (%d polygroups) :  %d islands generated in %.2f sec!",
                             polygroups, islands, s_unwrapChrono);
        writeMessage(buffer, size, summary.c_str());
    }
    return result;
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

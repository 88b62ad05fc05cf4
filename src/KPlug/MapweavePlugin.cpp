/*
 * Lets a host program drive a mesh unwrapping engine through exported calls that share one
 * parameter frame, from which they use a text, a number and a buffer with its size, and that
 * answer with a float. Setters only park file names and options in file-level statics; the working
 * calls read them later, so they must be set beforehand. The main unwrap is stepped: the start
 * call imports the mesh and arms the driver, the step call is repeated while the host polls a stop
 * flag, and the end call exports and frees the shared objects. The other operations run in one
 * call on local objects. Meshes, UVs and colours travel through files on disk, and failures come
 * back as negative codes with a text in the buffer or a line in the log.
 */
#include "KPlug/MapweavePlugin.h"

#include "KPlug/MapweavePluginFrame.h"
#include "RVArray.h"
#include "RVChrono.h"
#include "RVLinearSolver.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVMesh3D.h"
#include "RVString.h"
#include "RVVector.h"
#include "RVColorServer.h"
#include "RVMesh3DUVs.h"
#include "algo/RVAmbientOcclusionAlgo.h"
#include "algo/RVBarycentricMapping.h"
#include "algo/RVRCutUnwrap.h"
#include "algo/RVUVAnalysisBasics.h"
#include "algo/RVUVPackingAlgo.h"
#include "algo/RVUVSeamsBasics.h"
#include "native/posix/RVDiskServer.h"
#include "io/RVTavIO.h"
#include "io/RVTavStreams.h"
#include "scene/RVMesh3DAttachedDatas.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace MapweaveFrame;

namespace {

// Settings made by the host. They are read when an operation runs, not when they are set, and stay
// in force for later runs until a setter changes them again.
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
// Both in pixels, but only their ratio reaches the packer: 4 / 1024 is 0.00390625 of the square's
// side. The setters store what they get, and packingMargin judges the pair when an operation needs
// it.
int s_UVMapSize = 1024;
int s_UVMapBorder = 4;
RVRCutUnwrap* s_RCut = nullptr;
// The mesh being unwrapped and the copy of its imported triangles that goes back before the export; owned by
// the stepped unwrap from its start to its end. The unwrap only appends vertices to the mesh (the sub-meshes
// move their own copy), so the imported ones come back by cutting the array at the imported count.
RVMesh3D* s_mesh = nullptr;
RVMesh3D* s_meshSave3DPart = nullptr;
int s_importedNumVertices = 0;
// Handed to the driver at each step and polled by the host through DoUnwrap_StepsFinished. A step
// that throws raises it here as well, so that a polling host leaves its loop.
bool s_stepping_mustStop = false;
// Has two meanings in turn: the start time while an unwrap runs, then the elapsed seconds once
// DoUnwrap_EndSteps has overwritten it for its summary.
double s_unwrapChrono = 0.0;
// Outlives the driver it was read from, so the host can still ask for it after the unwrap objects
// are freed.
int s_globalNumHandles = 0;
// The vertex positions the last flattening wrote, so the unflattening can tell which ones the user moved.
RVArray<RVVector3f> s_lastFlattenVertices;

// Constructed after the statics above, so the timing service runs before any export is called.
struct TimingStart {
    TimingStart() {
        RVChrono::InitTimingTools();
        // At load, while the host's memory is plentiful: see reserveDenseKernelWorkspace.
        RVLinearSolver::reserveDenseKernelWorkspace();
    }
} s_timingStart;

// Null text and a held text differ; two held texts are the same when equal byte for byte.
bool sameFolder(const RVString& stored, const char* text) {
    // strcmp must not receive a null pointer, so each case with a null is settled before it: two
    // nulls match, a single one does not.
    if (!stored.m_data || !text)
        return !stored.m_data && !text;
    return strcmp(stored.m_data, text) == 0;
}

// Shared by the file name setters. The assignment runs under the guard because an exception must
// not cross the exported call into the host; -1 is the answer for that case. The name only
// identifies the export to the guard.
float setText(RVString& target, const char* text, const char* name) {
    return guarded(name, -1.f, [&] {
        target.set(text);
        return 0.f;
    });
}

} // namespace

// The stored folder doubles as the mark of a finished initialisation. A repeated call with the
// same folder returns early, so the log is not set up again and the exchange files in the folder
// are not deleted a second time. Another folder runs the whole setup again.
MW_PLUGIN_EXPORT float InitMapweave(MW_PLUGIN_FRAME) {
    return guarded("InitMapweave", -1.f, [&] {
        if (sameFolder(s_mapweaveDataFolder, text)) {
            RVLogServer::printLine("...AlreadyInitialized!");
            return 0.f;
        }
        s_mapweaveDataFolder.set(text);
        // The log path is built from the stored folder, so the folder has to be set first, and the
        // log gets its file name before it is started.
        RVLogServer::setLogFile(s_mapweaveDataFolder + RVString("/DebugLog_Dll.txt"));
        RVLogServer::init(true);
        RVLogServer::printLine("RVLogServer::init in InitMapweave");
        // Without a folder the pattern would name the root folder.
        if (!s_mapweaveDataFolder.isEmpty())
            removeFilesWithEnding(s_mapweaveDataFolder + RVString("/*.Tav"));
        return 0.f;
    });
}

// Symmetry comes back on here although its static starts off, so the state after a reset differs
// from the state at load. The file names, density limits, map size and border are left alone.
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

// Gates the control maps of an unwrap: while it is off, neither the protection map nor the density
// map is read, whatever file names are set.
MW_PLUGIN_EXPORT float SetUsePolyPaintingOption(MW_PLUGIN_FRAME) {
    s_usePolyPaintingOption = toBool(number);
    return 0.f;
}

// Read only when a stepped unwrap is configured; the no-cut unwrap does not look at polygroups.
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

// Changes a default held by the driver class itself. applyHostUnwrapOptions copies it into a
// driver while an unwrap is being configured, so a new value counts from the next unwrap on.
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

// The count of the last unwrap that got far enough to store one. The stepped unwrap stores it
// before its layout check, the no-cut unwrap only after its file is written, so the former can
// change it even when it fails.
MW_PLUGIN_EXPORT float GetGlobalNumHandles(MW_PLUGIN_FRAME) {
    return float(s_globalNumHandles);
}

// The colour goes into the buffer as three floats from 0 to 255 in the order red, green, blue; the
// return value only tells success from failure.
MW_PLUGIN_EXPORT float GetColorFromDensityValue(MW_PLUGIN_FRAME) {
    return guarded("GetColorFromDensityValue", -1.f, [&] {
        // Three floats: the host's buffer must hold them all, or nothing is written.
        if (!buffer || size < int(3 * sizeof(float))) {
            RVLogServer::printLine("*** ERROR: GetColorFromDensityValue needs a buffer of 12 bytes ***");
            return -1.f;
        }
        // A text that begins with 'P' says the number is already on the percentage scale.
        // Otherwise it is a real density, which needs the two limits to be placed on the colour
        // scale.
        uint32_t word = 0;
        if (text && text[0] == 'P')
            RVRCutUnwrap::pourcentizedDensityValueToColor(word, toFloat(number));
        else
            RVRCutUnwrap::densityValueToColor(word, toFloat(number), s_pixelDensityMinValue, s_pixelDensityMaxValue);
        // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: the word 0xFF8000 gives
        // 255, 128, 0.
        const float rgb[3] = {float((word >> 16) & 0xFF), float((word >> 8) & 0xFF), float(word & 0xFF)};
        // The buffer is a plain char pointer with no promise of float alignment, so the bytes are
        // copied rather than stored through a float pointer.
        memcpy(buffer, rgb, sizeof(rgb));
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float GetPourcentValueFromDensityValue(MW_PLUGIN_FRAME) {
    return RVRCutUnwrap::realDensityValueToPourcentizedValue(toFloat(number), s_pixelDensityMinValue,
                                                             s_pixelDensityMaxValue);
}

MW_PLUGIN_EXPORT float GenerateNANValueForHarnel(MW_PLUGIN_FRAME) {
    // The volatile read keeps the operand unknown to the compiler, so the root of -4 is taken at
    // run time, where it yields NaN.
    volatile float minusFour = -4.f;
    return std::sqrt(float(minusFour));
}

// Looks the name up among the numbers first, then among the texts. A number is returned directly;
// a text is written to the buffer and the return value is the length of the stored text, not the
// count of characters written. An unknown name gives NaN, since an ordinary number could be a real
// value; test for it with isnan, because NaN compares unequal even to itself.
float MapweavePluginState::getOptionValue(const char* name, char* buffer, int size) {
    return guarded("getOptionValue", NAN, [&]() -> float {
        const RVString option(name);
        struct Number {
            const char* name;
            float value;
        };
        // Filled anew on each call because the values are copied in; a static table would freeze
        // the settings of the first call.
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

namespace {

const char* const s_errorText = "An error occured during the process!";
const char* const s_unwrapErrorText = "Error: An error occured during the unwrap!";
const char* const s_memoryText = "Not enough memory to complete this unwrap. Split your model into different "
                                 "SubPieces in order to reduce the polycount.";
const char* const s_invalidLayoutText = "The unwrap produced an invalid layout; nothing was written.";

// A step that threw leaves the machine where the exception left it: it is not stepped again.
bool s_steppingBroken = false;

// The log margin when the running unwrap started; the driver indents its lines per phase and a run that
// fails or ends early would leave the host's log indented for every later run.
const int s_noUnwrapMargin = INT_MIN;
// INT_MIN stands for no saved margin. freeStepping puts it back after restoring, so one saved
// margin is never applied twice.
int s_logMarginBeforeUnwrap = s_noUnwrapMargin;

// Ends the stepped unwrap in whatever state it is. It may be called repeatedly: deleting a null
// pointer does nothing, and each pointer is nulled after its delete. The driver goes first because
// setMesh pointed it at s_mesh, which must not vanish under it.
void freeStepping() {
    delete s_RCut;
    s_RCut = nullptr;
    delete s_mesh;
    s_mesh = nullptr;
    delete s_meshSave3DPart;
    s_meshSave3DPart = nullptr;
    if (s_logMarginBeforeUnwrap != s_noUnwrapMargin) {
        RVLogServer::setMarginOffset(s_logMarginBeforeUnwrap);
        s_logMarginBeforeUnwrap = s_noUnwrapMargin;
    }
}

// A host that unloads the plug-in in the middle of an unwrap gets the stepping objects back.
struct SteppingReleaseAtUnload {
    ~SteppingReleaseAtUnload() { freeStepping(); }
} s_steppingReleaseAtUnload;

// Null means there is no standard text: for a success, and for a code such as -5 whose caller
// supplies its own. Comparing floats with == is exact here, as small whole numbers have an exact
// float form.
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
    // Brings the colours read from the file in line with the vertices the mesh has after its
    // import. The count test below is only meaningful after this step.
    mesh.m_originalMeshData->updateVertexDatasBecauseOfClean(words);
    if (words.size() != mesh.getNumVertices())
        words.clear();
}

// Fills s_mesh and sets aside the triangles and the vertex count that writeUnwrapResult restores.
// Both must be taken before the driver sees the mesh, because its preprocessing changes them.
// Running out of memory gives -3, so the host can advise splitting the model; an empty mesh or
// another exception gives -1.
float importForUnwrap() {
    try {
        RVTavIO io;
        io.m_useQuadFormat = true;
        RVString text;
        io.importMesh(s_inputFileName, *s_mesh, text);
        s_meshSave3DPart->m_triangles = s_mesh->m_triangles;
        s_importedNumVertices = s_mesh->getNumVertices();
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

// The pixel-density map, when the host paints control maps.
void readPixelDensityMap(RVRCutUnwrap& rcut, const RVMesh3D& mesh) {
    if (!s_usePolyPaintingOption)
        return;
    RVArray<uint32_t> words;
    readVertexColours(words, s_pixelDensityMap_FileName, mesh);
    if (!words.empty()) {
        // The limits are set only along with a usable map; without one the driver keeps the
        // settings it already has.
        rcut.buildAndStore_PixelDensity_FromColors(words);
        rcut.setPixelDensityMinValue(s_pixelDensityMinValue);
        rcut.setPixelDensityMaxValue(s_pixelDensityMaxValue);
    }
}

// The packing margin, border / size, of every export that lays UVs into the unit square. False, with one
// log line, when the border is negative or leaves no room inside the map (2 x border >= size): the UVs
// would collapse to the centre, turn over or leave the square.
bool packingMargin(float& margin, const char* caller) {
    // The doubling is done in 64 bits because a border above 1073741823 would overflow an int.
    // With a size of 1024, a border of 512 is refused, since 1024 >= 1024, while 511 leaves 2
    // pixels and passes.
    if (s_UVMapBorder < 0 || s_UVMapSize <= 0 || int64_t(s_UVMapBorder) * 2 >= int64_t(s_UVMapSize)) {
        RVLogServer::printLine("*** ERROR: %s: a border of %d pixels leaves no room in a UV map of %d ***", caller,
                               s_UVMapBorder, s_UVMapSize);
        return false;
    }
    // Written only on success; after a refusal the caller's margin still holds its previous value.
    margin = float(s_UVMapBorder) / float(s_UVMapSize);
    return true;
}

// The load-time reservation may have been skipped under a tight address-space limit; without it no
// factorisation can run, so the unwrap ends at once as out of memory.
void requireDenseKernels() {
    // guardedRCut knows this exception type and turns it into -3, so the host shows the memory
    // text and not the general error.
    if (!RVLinearSolver::reserveDenseKernelWorkspace())
        throw RVSuperLUMemoryAllocError();
}

// The host's options that the stepped and the no-cut unwrap both take; false when the margin is unusable.
bool applyHostUnwrapOptions(RVRCutUnwrap& rcut, const char* caller) {
    rcut.m_symmetryEnabled = s_useSymmetryOption;
    rcut.m_useInfiniteRegionCenter = RVRCutUnwrap::m_useInfiniteRegionCenter_default;
    rcut.m_useLessSmoothAndMinDisto = RVRCutUnwrap::m_useLessSmoothAndMinDisto_default;
    return packingMargin(rcut.m_packer.m_margin, caller);
}

// Prepares the driver for stepping and must run inside guardedRCut, as it may throw. The host's
// maps, polygroups and options are applied after configForMapweave, so that the preset cannot
// overwrite them, and startStepping comes last, when all settings are in place.
void configureUnwrap() {
    requireDenseKernels();
    RVRCutUnwrap& rcut = *s_RCut;
    rcut.setMesh(s_mesh);
    rcut.configForMapweave();
    if (s_usePolyPaintingOption) {
        RVArray<uint32_t> words;
        // Colours that are missing or do not match the vertex count come back as an empty list.
        // The unwrap then goes on without protection and does not fail.
        readVertexColours(words, s_protectNDriveMap_FileName, *s_mesh);
        if (!words.empty())
            rcut.buildAndStore_WeightsAndProtection_FromColors(words);
    }
    readPixelDensityMap(rcut, *s_mesh);
    if (s_usePolyGroupsOption) {
        const RVMesh3DAttachedData<int>* groups =
            s_mesh->m_attachedDatas->getAttachedData<int>(RVString("KPolyGroups"));
        // No layer, or one attached to something other than triangles, is passed over silently.
        // The driver receives the address of the layer's own array, which belongs to s_mesh, not
        // that of a temporary.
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
    // The margin was checked before the import; it cannot fail here.
    applyHostUnwrapOptions(rcut, "DoUnwrap_StartSteps");
    rcut.startStepping();
}

// Runs one phase of the unwrap; the exceptions become the host's codes.
template <class Body> float guardedRCut(Body body) {
    // The solver reports its lack of memory with its own exception type, so it needs its own catch
    // to end up at -3 like bad_alloc. Whatever else is thrown becomes -1.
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

// The message of a failure in *message, null for the text of the result code.
float writeUnwrapResult(int& polygroups, int& islands, const char*& message) {
    // Puts the imported geometry back under the new UVs, checks the result and writes it. The
    // order counts: vertices and triangles are restored and the caches dropped before the check,
    // so the check and the export see the same mesh.
    RVRCutUnwrap& rcut = *s_RCut;
    RVMesh3D& mesh = *s_mesh;
    rcut.printChronosInLog();
    s_globalNumHandles = rcut.m_numHandlesTotal;
    // Must happen once per export, since a second call would mirror the layout back.
    flipU(mesh);
    // Only ever shortens the array. With 1000 imported vertices and 1040 after the unwrap, the
    // last 40 go; without the test, a mesh with fewer vertices would be filled up with invented
    // ones.
    if (mesh.getNumVertices() > s_importedNumVertices)
        mesh.m_vertices.resize(size_t(s_importedNumVertices));
    mesh.m_triangles = s_meshSave3DPart->m_triangles;
    // The preprocessing's caches describe its own vertices and triangles; nothing here needs them rebuilt.
    mesh.clearAllCaches();
    mesh.m_attachedDatas->clear();
    // Judged as it will be written: the input's vertices and triangles with the new UVs.
    if (!rcut.checkFinalLayout()) {
        RVLogServer::printLine("*** ERROR: DoUnwrap_EndSteps: the layout failed its check, nothing written ***");
        message = s_invalidLayoutText;
        return -1.f;
    }
    RVTavIO io;
    io.m_useQuadFormat = true;
    if (!io.exportMesh(s_outputFileName, mesh, true, true, true, true, false, false)) {
        RVLogServer::printLine("*** ERROR: DoUnwrap_EndSteps: cannot write %s ***", s_outputFileName.c_str());
        return -1.f;
    }
    // The figures for the summary are taken only after the file is written, so a failure leaves
    // both at the caller's zero.
    polygroups = rcut.m_subMeshes.size();
    islands = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
    return 0.f;
}

} // namespace

// Lends the mesh without giving it away. It is null when no unwrap is held, and the pointer dies
// with the next freeStepping: at a new start, at the end call or when the plug-in is unloaded.
RVMesh3D* MapweavePluginState::steppingMesh() {
    return s_mesh;
}

// Starts a stepped unwrap and drops one that is still held, so starting again in the middle of a
// run cancels that run. When the import or the configuration fails, the objects stay allocated
// until the end call, the next start or the unload frees them.
MW_PLUGIN_EXPORT float DoUnwrap_StartSteps(MW_PLUGIN_FRAME) {
    try {
        freeStepping();
        s_steppingBroken = false;
        // Saved after freeStepping, which may just have restored the margin of an earlier run;
        // saved before it, the indented value would be taken for the normal one.
        s_logMarginBeforeUnwrap = RVLogServer::m_curMarginOffset;
        s_mesh = new RVMesh3D();
        s_meshSave3DPart = new RVMesh3D();
        s_RCut = new RVRCutUnwrap();
        s_unwrapChrono = RVChrono::GetSystemTime();
    } catch (...) {
        // This handler needs its own guard: an exception thrown while cleaning up would otherwise
        // leave the export and reach the host.
        try {
            freeStepping();
        } catch (...) {
        }
        writeMessage(buffer, size, s_memoryText);
        return -3.f;
    }
    float margin = 0.f;
    // Only the verdict on the margin is used here, the value itself is dropped. Asking first
    // spares the import of a mesh whose layout could not be packed, and configureUnwrap computes
    // the margin again for the driver.
    float result = packingMargin(margin, "DoUnwrap_StartSteps") ? importForUnwrap() : -1.f;
    if (result == 0.f)
        result = guardedRCut([] {
            configureUnwrap();
            return 0.f;
        });
    // A success writes an empty text, so the host does not pick up a message left in its buffer by
    // an earlier call.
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
    // A failure the driver reports through its error flag is handed on as it is, without a text
    // from here. Only an exception gets past this test; it marks the run as broken, so later steps
    // are refused, and raises the stop flag.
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

// The number is the host's verdict on the run. Zero or more asks for the export; a negative code
// skips it and only frees the objects and reports. With -3, for instance, no file is written, the
// buffer gets the memory text and -3 is returned.
MW_PLUGIN_EXPORT float DoUnwrap_EndSteps(MW_PLUGIN_FRAME) {
    const float status = float(number);
    float result = status;
    int polygroups = 0, islands = 0;
    const char* failureMessage = nullptr;
    try {
        // A run that did not reach its end has nothing whole to export: ending it with success is a cancel.
        const bool finished = s_RCut && s_RCut->m_step == 5 && !s_steppingBroken;
        if (status >= 0.f && !finished) {
            RVLogServer::printLine("*** ERROR: DoUnwrap_EndSteps: no finished unwrap to export ***");
            result = -1.f;
        } else if (status >= 0.f && writeUnwrapResult(polygroups, islands, failureMessage) != 0.f) {
            result = -1.f;
            polygroups = islands = 0;
        }
        // Comes after the export because writeUnwrapResult reads the driver and both meshes. It
        // also restores the log margin.
        freeStepping();
    } catch (const std::bad_alloc&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR : when performing RCut !!! *****");
        result = -3.f;
    } catch (...) {
        RVLogServer::printLine(" *** Catched errors! *****");
        result = -1.f;
    }
    s_unwrapChrono = RVChrono::GetElapsedTime(s_unwrapChrono);
    // The specific text counts only while the result is still -1. If an exception changed the
    // result to -3 after that text was chosen, the memory text is the one to show.
    const char* message = failureMessage && result == -1.f ? failureMessage : messageOfResult(result);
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

namespace {

// The companion operations' guard: any exception is a failure, with the one line they share.
template <class Body> float guardedCompanion(Body body) {
    try {
        return body();
    } catch (...) {
        // Writing the log line may throw as well; swallowing that lets the -1 still reach the
        // host.
        try {
            RVLogServer::printLine(" *** Catched error in GenFlattenedMesh !!! *****");
        } catch (...) {
        }
        return -1.f;
    }
}

// m_triangles is a flat list with three vertex indices per triangle, so fewer than three entries
// cannot make one.
bool hasCompleteTriangle(const RVMesh3D& mesh) {
    return mesh.m_triangles.size() >= 3;
}

// UV indices that name one coordinate per triangle corner.
bool uvIndicesMatchTriangles(const RVMesh3D& mesh) {
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    if (!uvs.hasUVs() || uvs.indicesUV.size() != mesh.m_triangles.size())
        return false;
    // Callers index coordsUV with these values or turn them into the triangles of a new mesh, so a
    // single index out of range would lead to reads outside the array.
    for (int i : uvs.indicesUV)
        if (i < 0 || i >= uvs.coordsUV.size())
            return false;
    return true;
}

// The top byte is cleared so that white has the same form as the words of rgbWord, whose top byte
// is zero.
uint32_t whiteWord() {
    uint32_t word = 0;
    RVTavIO::color3fToKColor(word, RVColorServer::WHITE);
    return word & 0x00FFFFFFu;
}

// Packs 250, 93, 0 into 0xFA5D00. Each part must lie between 0 and 255; a larger one would spill
// into its neighbour.
uint32_t rgbWord(int r, int g, int b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// A colour the occlusion does not overwrite: red below green + 10 and above blue + 10.
bool keepsItsColour(uint32_t word) {
    const int r = int((word >> 16) & 0xFF), g = int((word >> 8) & 0xFF), b = int(word & 0xFF);
    // The word for 100, 100, 50 is kept: 100 < 110 and 100 > 60. White and neutral greys fail the
    // second test, since red is not more than 10 above blue, and so they are overwritten.
    return r < g + 10 && r > b + 10;
}

// Runs a whole unwrap in one call on a local mesh and driver, so a stepped unwrap held at the same
// time keeps its objects. Success is 0, or 1 when the driver set m_uvsCreatedFromTopology. Closed
// charts give -5, and the remaining failures use the codes of messageOfResult.
float unwrapNoCut(char* buffer, int size) {
    RVMesh3D mesh;
    try {
        RVTavIO io;
        io.m_useQuadFormat = true;
        RVString text;
        io.importMesh(s_inputFileName, mesh, text);
    } catch (const std::bad_alloc&) {
        RVLogServer::printLine(" *** NOT_ENOUGH_MEMORY ERROR : when reading the Tav file !!! *****");
        writeMessage(buffer, size, s_memoryText);
        return -3.f;
    } catch (...) {
        RVLogServer::printLine(" *** Catched error (unknown) !!! *****");
        writeMessage(buffer, size, s_errorText);
        return -1.f;
    }
    if (!hasCompleteTriangle(mesh)) {
        RVLogServer::printLine("*** ERROR: DoUnwrap_NoCut: the input mesh has no triangle ***");
        writeMessage(buffer, size, s_errorText);
        return -1.f;
    }
    const char* message = nullptr;
    const float result = guardedRCut([&]() -> float {
        requireDenseKernels();
        RVRCutUnwrap rcut;
        rcut.setMesh(&mesh);
        rcut.configForMapweave();
        readPixelDensityMap(rcut, mesh);
        if (!applyHostUnwrapOptions(rcut, "DoUnwrap_NoCut"))
            return -1.f;
        if (!rcut.doUnwrapNoCut()) {
            // Separates the refusal the user can cure, by opening the shells, from the others,
            // which get only the general text.
            if (rcut.m_numClosedCharts > 0) {
                message = "Unwrap not performed because the mesh contains closed shells! Open them or disable "
                          "'UseExistingSeams'";
                return -5.f;
            }
            // A mesh the driver refused was never flattened: writing its old UVs would pass for a success.
            return -1.f;
        }
        if (!mesh.m_UVs.hasUVs()) {
            message = s_unwrapErrorText;
            return -2.f;
        }
        if (!rcut.checkFinalLayout()) {
            RVLogServer::printLine("*** ERROR: DoUnwrap_NoCut: the layout failed its check, nothing written ***");
            message = s_invalidLayoutText;
            return -1.f;
        }
        rcut.printChronosInLog();
        flipU(mesh);
        RVTavIO io;
        io.m_useQuadFormat = true;
        if (!io.exportMesh(s_outputFileName, mesh, true, false, false)) {
            RVLogServer::printLine("*** ERROR: DoUnwrap_NoCut: cannot write %s ***", s_outputFileName.c_str());
            message = s_errorText;
            return -1.f;
        }
        s_globalNumHandles = rcut.m_numHandlesTotal;
        return rcut.m_uvsCreatedFromTopology ? 1.f : 0.f;
    });
    // A text chosen inside the lambda wins over the standard one for its code. A success has
    // neither, and the buffer is then left untouched.
    if (!message)
        message = messageOfResult(result);
    if (message)
        writeMessage(buffer, size, message);
    return result;
}

// The flat sheet of one UV: the x-y plane up to 0.5, the x-z plane above with v = 1 at z = -1.
RVVector3f flatPosition(const RVVector2f& uv, bool horizontal) {
    // The square from 0 to 1 is stretched to -1 to 1. The UV (0.25, 0.75) becomes (-0.5, 0.5, 0)
    // upright and (-0.5, 0, -0.5) lying flat. unFlattenedMesh reads back (x, y) or (x, -z), which
    // is (-0.5, 0.5) in both cases.
    if (!horizontal)
        return RVVector3f(2.f * uv.x - 1.f, 2.f * uv.y - 1.f, 0.f);
    return RVVector3f(2.f * uv.x - 1.f, 0.f, 1.f - 2.f * uv.y);
}

// Writes the UV layout as a mesh, with one vertex per UV coordinate and the UV indices as
// triangles, so that the layout can be edited as geometry. The positions are also remembered for
// unFlattenedMesh, which is the second half of this round trip.
float flattenMesh(double number) {
    RVMesh3D mesh;
    RVTavIO io;
    io.m_useQuadFormat = true;
    // The vertices written below are UV coordinates and not the input's vertices, so the input's
    // numbering has no meaning for them.
    io.m_useOriginalIndexing = false;
    RVString text;
    io.importMesh(s_inputFileName, mesh, text);
    if (!hasCompleteTriangle(mesh) || !uvIndicesMatchTriangles(mesh)) {
        RVLogServer::printLine("*** ERROR: FlattenMesh: %s has no triangle or no UVs on every corner ***",
                               s_inputFileName.c_str());
        return -1.f;
    }
    const bool horizontal = number > 0.5;
    const RVArray<RVVector2f>& uvs = mesh.m_UVs.coordsUV;
    RVArray<RVVector3f> flat;
    flat.reserve(uvs.size());
    for (const RVVector2f& uv : uvs)
        flat.push_back(flatPosition(uv, horizontal));
    // Has to precede the swap, after which flat holds the mesh's old 3D vertices.
    s_lastFlattenVertices = flat;
    mesh.m_vertices.swap(flat);
    mesh.m_triangles = mesh.m_UVs.indicesUV;
    // Caches built from the replaced vertices and triangles would describe a mesh that is gone.
    mesh.clearAllCaches();
    if (!io.exportMesh(s_outputFileName, mesh, true, false, false)) {
        RVLogServer::printLine("*** ERROR: FlattenMesh: cannot write %s ***", s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Turns the edited flat sheet back into UVs, one per face corner with four corners to a face, and
// puts them into the existing output file. Corners are matched by position alone, so both files
// must list their faces in the same order. The number has to select the same plane as it did for
// flattenMesh, or the wrong axis is read.
float unFlattenedMesh(double number) {
    RVTavIO io;
    RVArray<RVVector3f> vertices;
    RVArray<int> faces;
    if (!io.readVertexAndFace4Blocs(s_inputFileName, vertices, faces)) {
        RVLogServer::printLine("*** ERROR: UnFlattenedMesh: cannot read %s ***", s_inputFileName.c_str());
        return -1.f;
    }
    const int numVertices = vertices.size();
    // Every corner names a vertex; only the fourth may be -1, for a triangle.
    for (int i = 0; i < faces.size(); i++) {
        const int k = faces[i];
        if ((k == -1 && i % 4 == 3) || (k >= 0 && k < numVertices))
            continue;
        RVLogServer::printLine("*** ERROR: UnFlattenedMesh: face %d names vertex %d of %d ***", i / 4, k, numVertices);
        return -1.f;
    }
    // The comparison needs the same number of vertices on both sides. With another count, or with
    // no flattening remembered, the layout is treated as changed and written.
    if (s_lastFlattenVertices.size() == numVertices) {
        bool moved = false;
        for (int i = 0; i < numVertices && !moved; i++) {
            const RVVector3f d = vertices[i] - s_lastFlattenVertices[i];
            // The bound applies to the squared distance, so a shift of up to about 0.000001 counts
            // as unmoved. The negated form makes a NaN coordinate count as moved, since any
            // comparison with NaN is false.
            moved = !(d.x * d.x + d.y * d.y + d.z * d.z <= 1e-12f);
        }
        // The remembered sheet serves once: a second call without a new flattening writes the UVs
        // even if nothing moved. When nothing moved this time, the output file is not touched, and
        // its UVs keep their exact values without going through the fit.
        s_lastFlattenVertices.clear();
        if (!moved)
            return 0.f;
    }
    const bool horizontal = number > 0.5;
    // The fit sees the corners that name a vertex; the unused fourth corner of a triangle stays at (0, 0).
    RVArray<RVVector2f> used;
    used.reserve(faces.size());
    for (int k : faces) {
        if (k < 0)
            continue;
        const RVVector3f& p = vertices[k];
        // The minus sign undoes the lying sheet, on which v grows towards negative z.
        used.push_back(horizontal ? RVVector2f(p.x, -p.z) : RVVector2f(p.x, p.y));
    }
    float b = 0.f;
    if (!packingMargin(b, "UnFlattenedMesh"))
        return -1.f;
    // The box is the unit square drawn in by the margin on each side: for a border of 4 in 1024 it
    // runs from 0.00390625 to 0.99609375. The fit also absorbs the stretch to -1 to 1 made by the
    // flattening.
    if (!RVUVPackingAlgo::fitUVsInBox(used, BBox2D(RVVector2f(b, b), RVVector2f(1.f - b, 1.f - b)), true, nullptr)) {
        RVLogServer::printLine("*** ERROR: UnFlattenedMesh: the flat layout cannot be fitted into the UV square ***");
        return -1.f;
    }
    RVArray<RVVector2f> uvs(faces.size(), RVVector2f(0.f, 0.f));
    // j advances only on corners that name a vertex, in the order in which used was filled. For
    // the faces 0 1 2 -1 and 2 1 3 0, used has 7 entries: uvs[3] stays at (0, 0) and uvs[4] takes
    // used[3].
    for (int i = 0, j = 0; i < faces.size(); i++)
        if (faces[i] >= 0)
            uvs[i] = used[j++];
    if (!io.replaceUV4BlocInFile(s_outputFileName, uvs)) {
        RVLogServer::printLine("*** ERROR: UnFlattenedMesh: cannot replace the UVs of %s ***",
                               s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Keeps the positions in space but takes over the connections of the UVs: each UV coordinate
// becomes a vertex placed where its mesh vertex lies. Where a mesh vertex has several UV
// coordinates, as along a seam, the written mesh comes apart.
float genMeshWithUVTopo() {
    RVMesh3D mesh;
    RVTavIO io;
    RVString text;
    io.importMesh(s_inputFileName, mesh, text);
    if (!hasCompleteTriangle(mesh) || !uvIndicesMatchTriangles(mesh)) {
        RVLogServer::printLine("*** ERROR: GenMeshWithUVTopo: %s has no triangle or no UVs on every corner ***",
                               s_inputFileName.c_str());
        return -1.f;
    }
    // Each UV coordinate needs exactly one position. One that is shared by several mesh vertices
    // would have to be in several places, so such a mesh is refused.
    const RVArray<int>& uvToVertex = mesh.m_UVs.getUVsToVerticesCache(true);
    if (!mesh.m_UVs.m_UVsToVerticesMappable || uvToVertex.size() != mesh.m_UVs.coordsUV.size()) {
        RVLogServer::printLine("*** ERROR: GenMeshWithUVTopo: a UV vertex of %s lies on several vertices ***",
                               s_inputFileName.c_str());
        return -1.f;
    }
    RVArray<RVVector3f> positions;
    positions.reserve(uvToVertex.size());
    // A coordinate without a vertex gets the origin and is not skipped, because leaving it out
    // would shift the numbering that indicesUV relies on.
    for (int v : uvToVertex)
        positions.push_back(v >= 0 ? mesh.m_vertices[v] : RVVector3f(0.f, 0.f, 0.f));
    mesh.m_vertices.swap(positions);
    mesh.m_triangles = mesh.m_UVs.indicesUV;
    mesh.clearAllCaches();
    if (!io.exportMesh(s_outputFileName, mesh, true, false, false)) {
        RVLogServer::printLine("*** ERROR: GenMeshWithUVTopo: cannot write %s ***", s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Copies the block of UVs per face corner from the input file into the output file without loading
// a mesh. The output must already exist, as its own UVs are replaced in place, and the corners are
// paired by position only.
float transferUVs() {
    RVLogServer::printLine(" -- TransferUVs : --");
    RVLogServer::printLine("input: %s", s_inputFileName.c_str());
    RVLogServer::printLine("output: %s", s_outputFileName.c_str());
    RVTavIO io;
    RVArray<RVVector2f> uvs;
    if (!io.readUV4Bloc(s_inputFileName, uvs) || uvs.empty()) {
        RVLogServer::printLine("*** ERROR: TransferUVs: no UV4 block in %s ***", s_inputFileName.c_str());
        return -1.f;
    }
    if (!io.replaceUV4BlocInFile(s_outputFileName, uvs)) {
        RVLogServer::printLine("*** ERROR: TransferUVs: cannot replace the UVs of %s ***", s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Unlike readVertexColours, returns the words exactly as the file holds them, without fitting them
// to a mesh. An empty list stands for a file that could not be read.
void readFirstColours(RVArray<uint32_t>& words, const RVString& path) {
    RVTavIO io;
    if (!io.readMRGBBloc(path, words))
        words.clear();
}

// Joins both control maps into one file that loadControlMaps can take apart again. One readable
// map is enough; it fails only when both are empty. The file carries no separate lengths, which is
// why the halves must be equal.
float saveControlMaps(const char* text) {
    if (!text || !text[0]) {
        RVLogServer::printLine("*** ERROR: DoSaveControlMaps without a file name ***");
        return -1.f;
    }
    RVArray<uint32_t> protect, density;
    readFirstColours(protect, s_protectNDriveMap_FileName);
    readFirstColours(density, s_pixelDensityMap_FileName);
    RVLogServer::printLine("DoSaveControlMaps():");
    RVLogServer::printLine("  Reading %s : %d", s_protectNDriveMap_FileName.c_str(), protect.size());
    RVLogServer::printLine("  Reading %s : %d", s_pixelDensityMap_FileName.c_str(), density.size());
    if (protect.empty() && density.empty())
        return -1.f;
    // The loader splits at half the count: both maps get the same length, the shorter padded with white.
    const int n = std::max(protect.size(), density.size());
    const uint32_t white = whiteWord();
    // With 100 protection colours and no density colours, the density map becomes 100 white words
    // and the file holds 200.
    protect.resize(size_t(n), white);
    density.resize(size_t(n), white);
    RVArray<uint32_t> both;
    both.reserve(2 * size_t(n));
    // Protection first, density second: loadControlMaps assigns the halves in this order.
    both.push_back(protect);
    both.push_back(density);
    RVTavIO io;
    if (!io.writeMRGBBloc(RVString(text), both)) {
        RVLogServer::printLine("  Error while writing %s file", text);
        return -1.f;
    }
    return 0.f;
}

// True only when the complete file was read. An empty file counts as read, with no bytes; a
// negative size counts as a failure.
bool readWholeFile(const RVString& path, RVArray<unsigned char>& bytes) {
    FILE* file = RVDiskServer::fileOpen(path, "rb");
    if (!file)
        return false;
    const int size = RVDiskServer::fileSize(file);
    bytes.resize(size > 0 ? size_t(size) : 0);
    const bool read = size >= 0 && fread(bytes.data(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    fclose(file);
    return read;
}

// Splits a file made by saveControlMaps and puts the halves into the two existing map files. It
// aims at all or nothing: both targets are tested first, and the first is restored if the second
// cannot be written.
float loadControlMaps(const char* text) {
    if (!text || !text[0]) {
        RVLogServer::printLine("*** ERROR: DoLoadControlMaps without a file name ***");
        return -1.f;
    }
    RVArray<uint32_t> words;
    readFirstColours(words, RVString(text));
    if (words.empty())
        return -1.f;
    // An odd count leaves the extra word to the second half, 5 words giving 2 and 3. The test
    // against the two map files then decides whether those sizes are acceptable.
    const int half = words.size() / 2;
    RVArray<uint32_t> first, second;
    first.reserve(size_t(half));
    second.reserve(size_t(words.size() - half));
    for (int i = 0; i < words.size(); i++) {
        if (i < half)
            first.push_back(words[i]);
        else
            second.push_back(words[i]);
    }
    RVTavIO io;
    // Both maps must take their colours before either is changed.
    if (!io.hasColorBlocToReplace(s_protectNDriveMap_FileName, first.size()) ||
        !io.hasColorBlocToReplace(s_pixelDensityMap_FileName, second.size())) {
        RVLogServer::printLine("*** ERROR: DoLoadControlMaps: %d + %d colours do not fit the two map files ***",
                               first.size(), second.size());
        return -1.f;
    }
    // Should the second file still fail, the first gets its old bytes back (the replacement keeps its size).
    RVArray<unsigned char> firstBefore;
    if (!readWholeFile(s_protectNDriveMap_FileName, firstBefore) ||
        !io.replaceColorBlocInFile(s_protectNDriveMap_FileName, first))
        return -1.f;
    if (!io.replaceColorBlocInFile(s_pixelDensityMap_FileName, second)) {
        // The mode "rb+" overwrites from the start without emptying the file. As the size has not
        // changed, the old bytes cover the whole of it.
        FILE* file = RVDiskServer::fileOpen(s_protectNDriveMap_FileName, "rb+");
        if (file) {
            fwrite(firstBefore.data(), 1, size_t(firstBefore.size()), file);
            fclose(file);
        }
        RVLogServer::printLine("*** ERROR: DoLoadControlMaps: cannot write %s ***", s_pixelDensityMap_FileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Tries the barycentric mapping on the mesh named in the text and reports through the log only; no
// file is written. The answer 0 says that the mesh had a triangle and the mapping was run, not
// that the mapping gave a good layout.
float testBaryMapping(const char* text) {
    if (!text) {
        RVLogServer::printLine("*** ERROR: TestBaryMapping without a file name ***");
        return -1.f;
    }
    RVMesh3D mesh;
    RVTavIO io;
    RVString message;
    io.importMesh(RVString(text), mesh, message);
    if (!hasCompleteTriangle(mesh)) {
        RVLogServer::printLine("*** ERROR: TestBaryMapping: %s has no triangle ***", text);
        return -1.f;
    }
    // Removes the UVs that came with the file, so those counted afterwards can only stem from the
    // mapping.
    mesh.m_UVs.clear();
    RVBarycentricMapping mapping;
    mapping.setBoundaryMappingType(0);
    mapping.setBoundaryShapeType(1);
    mapping.setInteriorMappingType(2);
    mapping.m_log = true;
    mapping.m_logErrors = true;
    mapping.m_logVerbose = true;
    mapping.m_logTimings = false;
    mapping.setMesh(&mesh);
    mapping.doUnwrap(-1);
    // One fixed line per UV: the log costs the same for every coordinate.
    const int numUVs = mesh.m_UVs.coordsUV.size();
    for (int i = 0; i < numUVs; i++)
        RVLogServer::printLine(" LES UVs !!!");
    if (!uvIndicesMatchTriangles(mesh))
        return 0.f;
    const int n = mesh.getNumTriangles();
    RVArray<double> ratios(n, 1.0);
    double total3D = 0.0, totalUV = 0.0;
    for (int t = 0; t < n; t++) {
        double a3 = 0.0, auv = 0.0;
        RVUVAnalysisBasics::calcTriangleTwiceArea3D(a3, mesh, t);
        RVUVAnalysisBasics::calcTriangleTwiceAreaUV(auv, mesh, t);
        total3D += a3;
        totalUV += auv;
        if (auv != 0.0)
            ratios[t] = a3 / auv;
        else
            ratios[t] = a3 != 0.0 ? 3.4028234663852886e37 : 1.0;
    }
    if (total3D != 0.0)
        for (double& r : ratios)
            r *= totalUV / total3D;
    return 0.f;
}

// Reads the output file as a mesh, marks the end vertices of its seam and border edges, and writes
// the colours back into the colour block of the same file. The input file name plays no part.
float colorizeSeams() {
    RVLogServer::printLine(" -- colorizeSeams : --");
    RVLogServer::printLine("file: %s", s_outputFileName.c_str());
    RVMesh3D mesh;
    RVTavIO io;
    RVString text;
    io.importMesh(s_outputFileName, mesh, text);
    if (!hasCompleteTriangle(mesh) || !mesh.m_UVs.m_UVsToVerticesMappable) {
        RVLogServer::printLine("*** ERROR: ColorizeSeams: %s has no triangle or UVs that do not follow its "
                               "vertices ***",
                               s_outputFileName.c_str());
        return -1.f;
    }
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    RVArray<int> seams, borders, edgesUV;
    if (mesh.m_UVs.hasUVs()) {
        RVUVSeamsBasics::computeSeamEdgesFromMeshUVs(seams, edgesUV, mesh);
        RVUVSeamsBasics::computeBorderEdgesFromMeshUVs(borders, edgesUV, mesh);
    } else {
        // An edge with a single corner entry belongs to one triangle only, so it lies on the open
        // border. Without UVs there are no seams to find and the borders must come from the mesh
        // itself.
        for (int e = 0; e < topo.getNumEdges(); e++)
            if (topo.m_edgeCorners.getNumIndices(e) == 1)
                borders.push_back(e);
    }
    RVArray<uint32_t> words(mesh.getNumVertices(), whiteWord());
    // Border after seam, so a border vertex keeps the border colour.
    for (int e : seams) {
        // m_edges stores two vertex indices per edge, so edge 3 has its ends at entries 6 and 7.
        words[topo.m_edges[2 * e]] = rgbWord(250, 93, 0);
        words[topo.m_edges[2 * e + 1]] = rgbWord(250, 93, 0);
    }
    for (int e : borders) {
        words[topo.m_edges[2 * e]] = rgbWord(54, 28, 13);
        words[topo.m_edges[2 * e + 1]] = rgbWord(54, 28, 13);
    }
    // The block in the file is sized by the original vertices, so the list is brought to that
    // length before the replacement; entries added by this are 0.
    words.resize(size_t(mesh.getNumOriginalVertices()), 0u);
    if (!io.replaceColorBlocInFile(s_outputFileName, words)) {
        RVLogServer::printLine("*** ERROR: ColorizeSeams: no colour block of %d colours in %s ***", words.size(),
                               s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

// Computes the occlusion of the input mesh and sends it where the number says: 0 writes the mesh
// with a mask layer, 1 writes grey levels into a copy of the input file that becomes the output.
// Another number answers 0 without computing, but only after the input has proved to hold a
// triangle.
float computeAO(double number) {
    RVMesh3D mesh;
    RVTavIO io;
    io.m_useQuadFormat = true;
    RVString text;
    io.importMesh(s_inputFileName, mesh, text);
    if (!hasCompleteTriangle(mesh)) {
        RVLogServer::printLine("*** ERROR: ComputeAO: %s has no triangle ***", s_inputFileName.c_str());
        return -1.f;
    }
    const int target = toInt(number);
    // Nothing reads the occlusion for another target.
    if (target != 0 && target != 1)
        return 0.f;
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ao.buildAmbientOcclusion();
    if (ao.m_vertexAO.empty() || ao.m_vertexAO.size() != mesh.getNumVertices()) {
        RVLogServer::printLine("*** ERROR: ComputeAO: no occlusion computed on %s ***", s_inputFileName.c_str());
        return -1.f;
    }
    // Both targets count on this range: the mask declares 0 and 1 as its colour limits, and the
    // colours multiply the value by 255.
    ao.remapVertexAO(0.f, 1.f);
    const RVArray<float>& values = ao.m_vertexAO;

    if (target == 0) {
        RVMesh3DAttachedData<float>* mask = mesh.m_attachedDatas->getOrCreateAttachedData<float>(
            RVString("KMask"), RVMesh3DAttachedDatas::ATTACH_VERTEX, nullptr);
        mask->m_values = values;
        mask->m_colorMode = 4;
        mask->m_minValueForColors = 0.f;
        mask->m_maxValueForColors = 1.f;
        if (!io.exportMesh(s_outputFileName, mesh, false, true, false)) {
            RVLogServer::printLine("*** ERROR: ComputeAO: cannot write %s ***", s_outputFileName.c_str());
            return -1.f;
        }
        return 0.f;
    }

    RVArray<uint32_t> words;
    // The existing colours come from the previous output and not from the input, so the ones that
    // keepsItsColour protects survive a new run. If their count does not fit the mesh, all start
    // at 0, which that test does not protect, and every vertex takes the occlusion.
    readFirstColours(words, s_outputFileName);
    mesh.m_originalMeshData->updateVertexDatasBecauseOfClean(words);
    if (words.size() != mesh.getNumVertices())
        words.reinit(mesh.getNumVertices(), 0u);
    for (int i = 0; i < words.size(); i++) {
        if (keepsItsColour(words[i]))
            continue;
        // Written so that a NaN fails the comparison and becomes 0, because converting NaN to an
        // int is undefined.
        const float value = values[i] > 0.f ? std::min(values[i], 1.f) : 0.f;
        const uint32_t grey = uint32_t(int(255.f * value));
        // A value of 0.5 gives 127 and the low bytes 0x7F7FFF; the top byte is carried over. With
        // blue at 255 the word can never pass keepsItsColour, so the next run may replace it.
        words[i] = (words[i] & 0xFF000000u) | (grey << 16) | (grey << 8) | 0xFFu;
    }
    words.resize(size_t(mesh.getNumOriginalVertices()), 0u);
    // The copy of the input is patched before it replaces the output, by the rule of every writer, so a
    // failure leaves the output as it was.
    RVTavFileWriter out;
    // The chain stops at the first failure, and commit is reached only when the whole copy is
    // ready. The flush is needed because the colours are patched by opening the temporary file by
    // its path, where buffered bytes would not be seen yet.
    const bool built = out.open(s_outputFileName) && out.writeFileBytes(s_inputFileName) && out.flush() &&
                       io.replaceColorBlocInFile(out.temporaryPath(), words) && out.commit();
    if (!built) {
        out.abandon();
        RVLogServer::printLine("*** ERROR: ComputeAO: cannot write the occlusion colours into %s ***",
                               s_outputFileName.c_str());
        return -1.f;
    }
    return 0.f;
}

} // namespace

MW_PLUGIN_EXPORT float DoUnwrap_NoCut(MW_PLUGIN_FRAME) {
    try {
        return unwrapNoCut(buffer, size);
    } catch (...) {
        // Only a failure to write the message itself gets here.
        return -1.f;
    }
}

MW_PLUGIN_EXPORT float FlattenMesh(MW_PLUGIN_FRAME) {
    return guardedCompanion([&] { return flattenMesh(number); });
}

MW_PLUGIN_EXPORT float UnFlattenedMesh(MW_PLUGIN_FRAME) {
    return guardedCompanion([&] { return unFlattenedMesh(number); });
}

MW_PLUGIN_EXPORT float GenMeshWithUVTopo(MW_PLUGIN_FRAME) {
    return guarded("GenMeshWithUVTopo", -1.f, [] { return genMeshWithUVTopo(); });
}

MW_PLUGIN_EXPORT float TransferUVs(MW_PLUGIN_FRAME) {
    return guardedCompanion([] { return transferUVs(); });
}

MW_PLUGIN_EXPORT float DoSaveControlMaps(MW_PLUGIN_FRAME) {
    return guardedCompanion([&] { return saveControlMaps(text); });
}

MW_PLUGIN_EXPORT float DoLoadControlMaps(MW_PLUGIN_FRAME) {
    return guardedCompanion([&] { return loadControlMaps(text); });
}

MW_PLUGIN_EXPORT float TestBaryMapping(MW_PLUGIN_FRAME) {
    return guarded("TestBaryMapping", -1.f, [&] { return testBaryMapping(text); });
}

MW_PLUGIN_EXPORT float ColorizeSeams(MW_PLUGIN_FRAME) {
    return guardedCompanion([] { return colorizeSeams(); });
}

MW_PLUGIN_EXPORT float ComputeAO(MW_PLUGIN_FRAME) {
    return guardedCompanion([&] { return computeAO(number); });
}

// Mirrors the layout about u = 0.5 in place, so 0.25 becomes 0.75, which also reverses the winding
// of the UV triangles. It walks the coordinates and not the corners; going by corners would flip a
// shared coordinate several times.
MW_PLUGIN_EXPORT void flipU(RVMesh3D& mesh) {
    RVArray<RVVector2f>& uvs = mesh.m_UVs.coordsUV;
    for (int i = 0; i < uvs.size(); ++i)
        uvs[i].x = 1.f - uvs[i].x;
}

// The functions the host's scripts call. Every one has the host's frame: a text, a number, an output buffer
// and its size, two words no function reads and the host's context; each answers one float. Plain C names;
// no exception ever leaves them.
#pragma once

#define MW_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define MW_PLUGIN_FRAME                                                                                                \
    [[maybe_unused]] const char *text, [[maybe_unused]] double number, [[maybe_unused]] char *buffer,                  \
        [[maybe_unused]] int size, void *, void *, [[maybe_unused]] void *context

class RVMesh3D;

// Options, file names and queries.
MW_PLUGIN_EXPORT float InitMapweave(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float ResetRCutOptions(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetSymmetryOption(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUsePolyPaintingOption(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUsePolyGroupsOption(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetPixelDensityMinValue(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetPixelDensityMaxValue(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUVMapSize(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUVMapBorder(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUseInfiniteDistoRegionCenter(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetUseInfiniteDistoRegionCenter(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetUseMinDistoSmoothDisto(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetUseMinDistoSmoothDisto(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetInputFileName(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetOutputFileName(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetProtectNDriveMapFileName(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetPixelDensityMapFileName(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetGlobalNumHandles(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetColorFromDensityValue(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetPourcentValueFromDensityValue(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GenerateNANValueForHarnel(MW_PLUGIN_FRAME);

// Stepped unwrap.
MW_PLUGIN_EXPORT float DoUnwrap_StartSteps(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoUnwrap_NextStep(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoUnwrap_StepsFinished(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetProgressBarValueAndString(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoUnwrap_EndSteps(MW_PLUGIN_FRAME);

// Companion mesh operations.
MW_PLUGIN_EXPORT float DoUnwrap_NoCut(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float FlattenMesh(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float UnFlattenedMesh(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GenMeshWithUVTopo(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float TransferUVs(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoSaveControlMaps(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoLoadControlMaps(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float TestBaryMapping(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float ColorizeSeams(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float ComputeAO(MW_PLUGIN_FRAME);

// Script file utilities.
MW_PLUGIN_EXPORT float System(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetNumProcs(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float KSleep(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float IsFiniteValue(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float SetCopySrc(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float DoCopyTo(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float PushCurrentFolder(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float PopCurrentFolder(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float PushKVFFile(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float PopKVFFile(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float FileCreateEmpty(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float FileDelete(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float PrintInLog(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float RemoveAllFilesWithFilterAndFolder(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float GetUndoNumberFromButtonName(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float KarvixOSX32ExtractPolyGroupsFromTavFile(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float KarvixOSX32ApplyExtractedPolyGroups(MW_PLUGIN_FRAME);
MW_PLUGIN_EXPORT float KarvixOSX32AddPolyGroupsToTavFile(MW_PLUGIN_FRAME);

// Outside the host's frame: u := 1 - u on every UV of the mesh, for unwrap results about to be written.
MW_PLUGIN_EXPORT void flipU(RVMesh3D& mesh);

// Not exported: the host reads no option back. For code linked with the plug-in's sources (its tests).
namespace MapweavePluginState {
// The current value of a named option ("UVMapSize", "UseSymmetry", "PixelDensityMin" ...); a file name or
// the data folder goes into the buffer, cut to its size, and its length is answered. NaN for an unknown name.
float getOptionValue(const char* name, char* buffer = nullptr, int size = 0);
// The mesh of the stepped unwrap under way, null when none: its tests spoil a finished layout through it
// before DoUnwrap_EndSteps judges it.
RVMesh3D* steppingMesh();
} // namespace MapweavePluginState

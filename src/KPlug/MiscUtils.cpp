#include "KPlug/MapweavePlugin.h"

#include "KPlug/MapweavePluginFrame.h"
#include "RVArray.h"
#include "RVString.h"
#include "log/RVLogServer.h"

#include <cmath>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace MapweaveFrame;

namespace {

float notAvailable(const char* name) {
    return guarded(name, -1.f, [&] {
        RVLogServer::printLine("*** ERROR: %s is not available in this build ***", name);
        return -1.f;
    });
}

} // namespace

namespace MapweaveFrame {

int removeFilesWithEnding(const RVString& pattern) {
    const char* clean = pattern.getValidFilePath();
    if (!clean)
        return 0;
    const std::string path(clean);
    const size_t nameStart = path.find_last_of("/\\");
    const std::string fileName = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
    const size_t dot = fileName.rfind('.');
    const RVString ending((dot == std::string::npos ? fileName : fileName.substr(dot)).c_str());
    const size_t slash = path.rfind('/');
    // An empty ending would select every file, and a pattern without a folder would name the root.
    if (ending.isEmpty() || slash == std::string::npos)
        return 0;
    const std::string folder = path.substr(0, slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    RVArray<RVString> selected;
    while (const dirent* entry = readdir(dir)) {
        const RVString name(entry->d_name);
        if (!name.endsWith(ending, true))
            continue;
        const std::string full = folder + "/" + entry->d_name;
        // Only regular files of this folder: never a folder, nor what a link points at.
        struct stat info;
        if (lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            selected.push_back(RVString(full.c_str()));
    }
    closedir(dir);
    int removed = 0;
    for (int i = 0; i < selected.size(); ++i) {
        RVLogServer::printLine("Clean : RemovingFile:%s", selected[i].c_str());
        if (unlink(selected[i].c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace MapweaveFrame

MW_PLUGIN_EXPORT float RemoveAllFilesWithFilterAndFolder(MW_PLUGIN_FRAME) {
    return guarded("RemoveAllFilesWithFilterAndFolder", -1.f, [&] {
        removeFilesWithEnding(RVString(text));
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float IsFiniteValue(MW_PLUGIN_FRAME) {
    return std::isfinite(number) ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float System(MW_PLUGIN_FRAME) {
    return notAvailable("System");
}

MW_PLUGIN_EXPORT float GetNumProcs(MW_PLUGIN_FRAME) {
    return notAvailable("GetNumProcs");
}

MW_PLUGIN_EXPORT float KSleep(MW_PLUGIN_FRAME) {
    return notAvailable("KSleep");
}

MW_PLUGIN_EXPORT float SetCopySrc(MW_PLUGIN_FRAME) {
    return notAvailable("SetCopySrc");
}

MW_PLUGIN_EXPORT float DoCopyTo(MW_PLUGIN_FRAME) {
    return notAvailable("DoCopyTo");
}

MW_PLUGIN_EXPORT float PushCurrentFolder(MW_PLUGIN_FRAME) {
    return notAvailable("PushCurrentFolder");
}

MW_PLUGIN_EXPORT float PopCurrentFolder(MW_PLUGIN_FRAME) {
    return notAvailable("PopCurrentFolder");
}

MW_PLUGIN_EXPORT float PushKVFFile(MW_PLUGIN_FRAME) {
    return notAvailable("PushKVFFile");
}

MW_PLUGIN_EXPORT float PopKVFFile(MW_PLUGIN_FRAME) {
    return notAvailable("PopKVFFile");
}

MW_PLUGIN_EXPORT float FileCreateEmpty(MW_PLUGIN_FRAME) {
    return notAvailable("FileCreateEmpty");
}

MW_PLUGIN_EXPORT float FileDelete(MW_PLUGIN_FRAME) {
    return notAvailable("FileDelete");
}

MW_PLUGIN_EXPORT float PrintInLog(MW_PLUGIN_FRAME) {
    return notAvailable("PrintInLog");
}

MW_PLUGIN_EXPORT float GetUndoNumberFromButtonName(MW_PLUGIN_FRAME) {
    return notAvailable("GetUndoNumberFromButtonName");
}

MW_PLUGIN_EXPORT float KarvixOSX32ExtractPolyGroupsFromTavFile(MW_PLUGIN_FRAME) {
    return notAvailable("KarvixOSX32ExtractPolyGroupsFromTavFile");
}

MW_PLUGIN_EXPORT float KarvixOSX32ApplyExtractedPolyGroups(MW_PLUGIN_FRAME) {
    return notAvailable("KarvixOSX32ApplyExtractedPolyGroups");
}

MW_PLUGIN_EXPORT float KarvixOSX32AddPolyGroupsToTavFile(MW_PLUGIN_FRAME) {
    return notAvailable("KarvixOSX32AddPolyGroupsToTavFile");
}

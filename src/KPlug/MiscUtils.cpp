#include "KPlug/MapweavePlugin.h"

#include "KPlug/MapweavePluginFrame.h"
#include "RVArray.h"
#include "RVString.h"
#include "io/RVTavIO.h"
#include "io/RVTavStreams.h"
#include "log/RVLogServer.h"
#include "native/posix/RVDiskServer.h"

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace MapweaveFrame;

namespace {

RVArray<RVString> s_currentFolderHeap;
RVArray<RVString> s_fileHeap1;
RVArray<RVString> s_fileHeap2;
RVArray<unsigned short> s_extractedPolyGroups;
RVString s_fileCopySrc;

// Names are formatted into 1024 bytes, cut to 1023 characters and a terminator.
typedef char NameBuffer[1024];
int formatName(NameBuffer& buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int formatName(NameBuffer& buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof(NameBuffer), format, args);
    va_end(args);
    return n;
}

// A refused push leaves an empty entry, so that the pop the host pairs with it does nothing instead of
// undoing an older push.
const RVString s_refusedPush;

// ---------------------------------------------------------------------------------------------------------
// The host's model memory. Every field of its records is a 32-bit little-endian word, pointers included;
// nothing else in the library looks into the host's memory.

const uint32_t s_contextToolRecord = 0x10;
const uint32_t s_toolApplyGroups = 0x22c;
const uint32_t s_toolApplyGroupsSecond = 0x224;
const uint32_t s_toolAddGroups = 0x214;
const uint32_t s_toolAddGroupsSecond = 0x20c;
const uint32_t s_groupsStorage = 0x28;
const uint32_t s_groupsCount = 0x2c;
const uint32_t s_groupsElementSize = 0x5c;
const uint32_t s_storageElements = 0x28;

// The per-face elements of the host's current model: 4 bytes each, the group id in the first two.
struct HostGroupArray {
    unsigned char* elements = nullptr;
    int count = 0;
};

uint32_t hostWord(uintptr_t record, uint32_t offset) {
    uint32_t word;
    memcpy(&word, reinterpret_cast<const void*>(record + offset), sizeof(word));
    return word;
}

// Follows context -> tool record -> the two group descriptors -> storage -> elements, checking every link,
// the element size and that both descriptors count the same faces.
bool findHostGroups(const void* context, uint32_t groupsOffset, uint32_t secondOffset, HostGroupArray& groups) {
    groups = HostGroupArray();
    if (!context)
        return false;
    const uintptr_t tool = hostWord(reinterpret_cast<uintptr_t>(context), s_contextToolRecord);
    if (!tool)
        return false;
    const uintptr_t first = hostWord(tool, groupsOffset);
    const uintptr_t second = hostWord(tool, secondOffset);
    if (!first || !second)
        return false;
    const uintptr_t storage = hostWord(first, s_groupsStorage);
    if (!storage || hostWord(first, s_groupsElementSize) != 4)
        return false;
    const uint32_t count = hostWord(first, s_groupsCount);
    if (count != hostWord(second, s_groupsCount) || count > uint32_t(INT32_MAX))
        return false;
    const uintptr_t elements = hostWord(storage, s_storageElements);
    if (!elements)
        return false;
    groups.elements = reinterpret_cast<unsigned char*>(elements);
    groups.count = int(count);
    return true;
}

uint16_t hostGroupId(const HostGroupArray& groups, int face) {
    const unsigned char* e = groups.elements + 4 * size_t(face);
    return uint16_t(e[0] | (e[1] << 8));
}

void setHostGroupId(const HostGroupArray& groups, int face, uint16_t id) {
    unsigned char* e = groups.elements + 4 * size_t(face);
    e[0] = (unsigned char)(id & 0xFF);
    e[1] = (unsigned char)(id >> 8);
}

// ---------------------------------------------------------------------------------------------------------
// Polygroup blocks of exchange files.

// Ids are 16-bit, zero padded to 4 bytes. Callers keep count small enough for the int32 size field.
int polyGroupBlockSize(int count) {
    return ((2 * count + 3) & ~3) + 16;
}

bool polyGroupBlockIsSound(const Tav_Header& header) {
    if (header.size < 16 || header.count < 0 || 2 * int64_t(header.count) > int64_t(header.size) - 16) {
        RVLogServer::printLine("*** ERROR: Tav polygroup block: count %d does not fit its size %d ***", header.count,
                               header.size);
        return false;
    }
    return true;
}

// The 32-byte file header, magic included; false for a file cut short.
bool readRawFileHeader(FILE* file, unsigned char (&header)[32]) {
    return file && fread(header, 1, sizeof(header), file) == sizeof(header);
}

bool readPolyGroupsFromFile(const char* path, RVArray<unsigned short>& ids) {
    FILE* file = RVDiskServer::fileOpen(RVString(path), "rb");
    unsigned char fileHeader[32];
    if (!readRawFileHeader(file, fileHeader)) {
        if (file)
            fclose(file);
        return false;
    }
    RVTavBlockReader reader(file);
    Tav_Header header;
    bool found = false;
    while (reader.next(header) == RVTavBlockReader::STEP_BLOCK) {
        if (header.tag != TAV_BLOCK_POLYGROUPS)
            continue;
        if (polyGroupBlockIsSound(header)) {
            ids.resize(header.count);
            found = header.count == 0 || reader.readHalfWords(reinterpret_cast<uint16_t*>(ids.data()), header.count);
            if (!found)
                ids.clear();
        }
        break;
    }
    fclose(file);
    return found;
}

bool copyPayload(RVTavBlockReader& reader, RVTavFileWriter& writer, int64_t bytes) {
    unsigned char chunk[65536];
    while (bytes > 0) {
        const size_t n = bytes < int64_t(sizeof(chunk)) ? size_t(bytes) : sizeof(chunk);
        if (!reader.readBytes(chunk, n) || !writer.writeBytes(chunk, n))
            return false;
        bytes -= int64_t(n);
    }
    return true;
}

// Copies every block but an older polygroup block, then the host's ids where the end block stood and a new
// end block; the file is replaced only once the whole copy is written.
bool writePolyGroupsIntoFile(const char* path, const HostGroupArray& groups) {
    const RVString target(path);
    FILE* file = RVDiskServer::fileOpen(target, "rb");
    unsigned char fileHeader[32];
    if (!readRawFileHeader(file, fileHeader) || memcmp(fileHeader, "Tavb", 4) != 0) {
        if (file)
            fclose(file);
        RVLogServer::printLine("*** ERROR: AddPolyGroups: %s is not a readable Tav file ***", path);
        return false;
    }
    RVTavFileWriter writer;
    bool ok = writer.open(target) && writer.writeBytes(fileHeader, sizeof(fileHeader));
    RVTavBlockReader reader(file);
    Tav_Header header;
    RVTavBlockReader::Step step = RVTavBlockReader::STEP_BLOCK;
    while (ok && (step = reader.next(header)) == RVTavBlockReader::STEP_BLOCK) {
        if (header.tag == TAV_BLOCK_POLYGROUPS)
            continue;
        const uint32_t words[4] = {uint32_t(header.tag), uint32_t(header.size), uint32_t(header.count),
                                   uint32_t(header.reserved)};
        ok = writer.writeWords(words, 4);
        if (ok && !RVTavBlockReader::isHeaderOnlyTag(header.tag))
            ok = copyPayload(reader, writer, int64_t(header.size) - 16);
    }
    fclose(file);
    if (!ok || step != RVTavBlockReader::STEP_END) {
        writer.abandon();
        RVLogServer::printLine("*** ERROR: AddPolyGroups: cannot rewrite %s ***", path);
        return false;
    }
    const int size = polyGroupBlockSize(groups.count);
    RVArray<unsigned char> payload;
    payload.reinit(size - 16, 0);
    for (int i = 0; i < groups.count; ++i) {
        const uint16_t id = hostGroupId(groups, i);
        payload[2 * i] = (unsigned char)(id & 0xFF);
        payload[2 * i + 1] = (unsigned char)(id >> 8);
    }
    // The new block takes the end block's place, its fourth word included.
    const uint32_t blockHeader[4] = {uint32_t(TAV_BLOCK_POLYGROUPS), uint32_t(size), uint32_t(groups.count),
                                     uint32_t(header.reserved)};
    ok = writer.writeWords(blockHeader, 4) && writer.writeBytes(payload.data(), size_t(payload.size())) &&
         writer.writeBlockHeader(TAV_BLOCK_END, 16, 0) && writer.commit();
    if (!ok)
        RVLogServer::printLine("*** ERROR: AddPolyGroups: writing %s FAILED ***", path);
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// The tool-file stack.

// Numbered names stop here: a folder holding that many copies is a fault, not a reason to loop.
const int s_maxToolFileCopies = 9999;

// A free name for the file at path: the path itself, or the stem numbered before the 4-character extension.
bool findFreeToolFileName(const RVString& path, RVString& chosen) {
    const int len = path.length();
    const RVString stem = len > 4 ? path.subString(0, len - 4) : RVString();
    const RVString ext = len > 4 ? path.subString(len - 4, len) : path;
    NameBuffer name;
    formatName(name, "%s%s", stem.c_str(), ext.c_str());
    for (int k = 1; RVDiskServer::fileExists(RVString(name)); ++k) {
        if (k > s_maxToolFileCopies)
            return false;
        formatName(name, "%s%d%s", stem.c_str(), k, ext.c_str());
    }
    chosen.set(name);
    return true;
}

void pushToolFile(const RVString& path, const RVString& moved) {
    s_fileHeap1.push_back(path);
    s_fileHeap2.push_back(moved);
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
    // Deleted by the very path listed: a name holding ':' must not pass through the volume rule again.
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
    return guarded("RemoveAllFilesWithFilterAndFolder", 0.f, [&] {
        removeFilesWithEnding(RVString(text));
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float IsFiniteValue(MW_PLUGIN_FRAME) {
    return std::isfinite(number) ? 1.f : 0.f;
}

MW_PLUGIN_EXPORT float System(MW_PLUGIN_FRAME) {
    if (!text || !text[0]) {
        RVLogServer::printLine("*** ERROR: System: no command to run ***");
        return 0.f;
    }
    // Output the host buffered must not come after the command's own.
    fflush(nullptr);
    const int status = system(text);
    if (status == -1)
        RVLogServer::printLine("*** ERROR: System: cannot run \"%s\" ***", text);
    else if (WIFEXITED(status))
        RVLogServer::printLine("System: \"%s\" exit status %d", text, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        RVLogServer::printLine("System: \"%s\" ended by signal %d", text, WTERMSIG(status));
    return 0.f;
}

// The processors the process may be scheduled on (its affinity set), not every processor online: a host
// started on one core gets 1.
MW_PLUGIN_EXPORT float GetNumProcs(MW_PLUGIN_FRAME) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return float(CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? float(n) : 1.f;
}

MW_PLUGIN_EXPORT float KSleep(MW_PLUGIN_FRAME) {
    // An infinity or a NaN would become a wait of weeks.
    if (!std::isfinite(number)) {
        RVLogServer::printLine("*** ERROR: KSleep: the time is not a number ***");
        return 0.f;
    }
    const int ms = toInt(number + 0.2);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0.f;
}

MW_PLUGIN_EXPORT float SetCopySrc(MW_PLUGIN_FRAME) {
    return guarded("SetCopySrc", 0.f, [&] {
        s_fileCopySrc.set(text);
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float DoCopyTo(MW_PLUGIN_FRAME) {
    return guarded("DoCopyTo", 0.f, [&] {
        const RVString destination(text);
        if (RVDiskServer::copyFile(s_fileCopySrc, destination)) {
            RVLogServer::printLine("Copy done : %s", s_fileCopySrc.c_str());
            RVLogServer::printLine("  -> %s", destination.c_str());
        } else {
            RVLogServer::printLine("*** Copy ERROR *** : %s", s_fileCopySrc.c_str());
            RVLogServer::printLine("   -> %s", destination.c_str());
        }
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float PushCurrentFolder(MW_PLUGIN_FRAME) {
    return guarded("PushCurrentFolder", 0.f, [&] {
        // The old folder is pushed even when the change fails: the paired pop then brings it back. One that
        // cannot be read (removed, or too long for the buffer) leaves the empty entry, whose pop changes
        // nothing, and the change is still made.
        const RVString current = RVDiskServer::getCurrentPath();
        if (current.isEmpty())
            RVLogServer::printLine("*** ERROR: PushCurrentFolder: the working folder cannot be read ***");
        s_currentFolderHeap.push_back(current.isEmpty() ? s_refusedPush : current);
        if (!text) {
            RVLogServer::printLine("*** ERROR: PushCurrentFolder: no folder ***");
            return 0.f;
        }
        return RVDiskServer::openFolder(RVString(text)) ? 1.f : 0.f;
    });
}

MW_PLUGIN_EXPORT float PopCurrentFolder(MW_PLUGIN_FRAME) {
    return guarded("PopCurrentFolder", 0.f, [&] {
        if (s_currentFolderHeap.empty())
            return 0.f;
        const RVString folder = s_currentFolderHeap.back();
        s_currentFolderHeap.pop_back();
        if (folder.isEmpty())
            return 0.f;
        return RVDiskServer::openFolder(folder) ? 1.f : 0.f;
    });
}

MW_PLUGIN_EXPORT float PushKVFFile(MW_PLUGIN_FRAME) {
    return guarded("PushKVFFile", 0.f, [&] {
        const RVString path(text);
        // Room for the largest number within the 1023 characters a name may have.
        if (path.isEmpty() || path.length() > 1023 - 4) {
            RVLogServer::printLine("*** ERROR: PushKVFFile: no usable path ***");
            pushToolFile(s_refusedPush, s_refusedPush);
            return 0.f;
        }
        RVString moved;
        if (!findFreeToolFileName(path, moved)) {
            RVLogServer::printLine("*** ERROR: PushKVFFile: no free name beside %s ***", path.c_str());
            pushToolFile(s_refusedPush, s_refusedPush);
            return 0.f;
        }
        // Unless the user's file is safely aside, the pop must not delete what stands at the path.
        if (moved != path && !RVDiskServer::renameFile(path, moved)) {
            RVLogServer::printLine("*** ERROR: PushKVFFile: cannot move %s aside ***", path.c_str());
            pushToolFile(s_refusedPush, s_refusedPush);
            return 0.f;
        }
        pushToolFile(path, moved);
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float PopKVFFile(MW_PLUGIN_FRAME) {
    return guarded("PopKVFFile", 0.f, [&] {
        if (s_fileHeap1.empty())
            return 0.f;
        const RVString path = s_fileHeap1.back();
        const RVString moved = s_fileHeap2.back();
        s_fileHeap1.pop_back();
        s_fileHeap2.pop_back();
        if (path.isEmpty())
            return 0.f;
        // The host's file may be missing: it need not have saved one. Only a file goes, never a folder.
        if (RVDiskServer::fileExists(path))
            RVDiskServer::deleteFile(path);
        if (moved != path && !RVDiskServer::renameFile(moved, path))
            RVLogServer::printLine("*** ERROR: PopKVFFile: cannot move %s back to %s ***", moved.c_str(), path.c_str());
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float FileCreateEmpty(MW_PLUGIN_FRAME) {
    return guarded("FileCreateEmpty", -1.f, [&] {
        FILE* file = RVDiskServer::fileOpen(RVString(text), "w");
        if (!file) {
            RVLogServer::printLine("*** ERROR: FileCreateEmpty: cannot create %s ***", text ? text : "(no name)");
            return -1.f;
        }
        return fclose(file) == 0 ? 0.f : -1.f;
    });
}

MW_PLUGIN_EXPORT float FileDelete(MW_PLUGIN_FRAME) {
    return guarded("FileDelete", -1.f, [&] {
        if (!RVDiskServer::deleteFile(RVString(text))) {
            RVLogServer::printLine("*** ERROR: FileDelete: cannot delete %s ***", text ? text : "(no name)");
            return -1.f;
        }
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float PrintInLog(MW_PLUGIN_FRAME) {
    RVLogServer::printLine("Script: %s", text ? text : "");
    return 0.f;
}

MW_PLUGIN_EXPORT float GetUndoNumberFromButtonName(MW_PLUGIN_FRAME) {
    if (!text)
        return -1.f;
    const char* blank = strchr(text, ' ');
    if (!blank)
        return -1.f;
    errno = 0;
    char* end = nullptr;
    const long n = strtol(blank + 1, &end, 10);
    if (end == blank + 1 || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return -1.f;
    return float(n);
}

MW_PLUGIN_EXPORT float KarvixOSX32ExtractPolyGroupsFromTavFile(MW_PLUGIN_FRAME) {
    return guarded("KarvixOSX32ExtractPolyGroupsFromTavFile", 0.f, [&] {
        s_extractedPolyGroups.clear();
        if (text)
            readPolyGroupsFromFile(text, s_extractedPolyGroups);
        return 0.f;
    });
}

MW_PLUGIN_EXPORT float KarvixOSX32ApplyExtractedPolyGroups(MW_PLUGIN_FRAME) {
    return guarded("KarvixOSX32ApplyExtractedPolyGroups", 0.f, [&] {
        HostGroupArray groups;
        const bool usable = findHostGroups(context, s_toolApplyGroups, s_toolApplyGroupsSecond, groups) &&
                            groups.count != 0 && groups.count == s_extractedPolyGroups.size();
        if (usable)
            for (int i = 0; i < groups.count; ++i)
                setHostGroupId(groups, i, s_extractedPolyGroups[i]);
        s_extractedPolyGroups.clear();
        return usable ? 1.f : 0.f;
    });
}

MW_PLUGIN_EXPORT float KarvixOSX32AddPolyGroupsToTavFile(MW_PLUGIN_FRAME) {
    return guarded("KarvixOSX32AddPolyGroupsToTavFile", -1.f, [&] {
        HostGroupArray groups;
        if (!findHostGroups(context, s_toolAddGroups, s_toolAddGroupsSecond, groups) || groups.count == 0)
            return 0.f;
        // The block's size field is an int32.
        if (groups.count > (INT32_MAX - 19) / 2) {
            RVLogServer::printLine("*** ERROR: AddPolyGroups: %d faces do not fit one block ***", groups.count);
            return -1.f;
        }
        if (!text)
            return -1.f;
        return writePolyGroupsIntoFile(text, groups) ? 1.f : -1.f;
    });
}

// Files, folders and file names for the exchange-file code and the host's script utilities. Every path
// first goes through RVString::getValidFilePath, which drops a host volume prefix; bool results are true
// on success, and a failed operation leaves no partial file behind.
#pragma once

#include "RVString.h"

#include <cstdio>

class RVDiskServer {
public:
    static FILE* const s_invalidFile;

    // Opens regular files only, and never waits in the open: a FIFO, a device or a folder gives null.
    static FILE* fileOpen(const RVString& path, const RVString& mode);
    static bool fileExists(const RVString& path);
    static bool deleteFile(const RVString& path);
    static bool renameFile(const RVString& from, const RVString& to);
    static bool openFolder(const RVString& path);
    static RVString getCurrentPath();
    static bool copyFile(const RVString& source, const RVString& destination);
    // The size in bytes with the position kept; 0 for a null file, -1 when it cannot be told in an int.
    static int fileSize(FILE* file);

    static bool removePathFromFilename(RVString& name);
    static bool extractPathFromFilename(RVString& path);
    static bool extractPathFromFilename(RVString& out, const RVString& file);
    // Extensions are compared with exact case and may be given with or without their leading '.'.
    static bool fileNameHasExtension(const RVString& name, const RVString& ext);
    static bool makeFilenameWithExt(RVString& name, const RVString& ext);
    static bool makeFilenameWithoutExt(RVString& name, const RVString& ext);

    // Starts the program at application as a new process (no shell: argument, when not empty, is handed
    // over as its single argument); with wait, returns once it has ended. True when it was started.
    static bool launchApplication(const RVString& application, const RVString& argument, bool wait);
};

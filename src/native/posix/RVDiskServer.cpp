#include "native/posix/RVDiskServer.h"

#include "log/RVLogServer.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

FILE* const RVDiskServer::s_invalidFile = nullptr;

static const size_t s_copyBufferSize = 1048576;

// An empty path names no file.
static const char* validPath(const RVString& path) {
    const char* p = path.getValidFilePath();
    return (p && p[0]) ? p : nullptr;
}

FILE* RVDiskServer::fileOpen(const RVString& path, const RVString& mode) {
    const char* p = validPath(path);
    if (!p || mode.isEmpty())
        return nullptr;
    return fopen(p, mode.m_data);
}

bool RVDiskServer::fileExists(const RVString& path) {
    const char* p = validPath(path);
    if (!p || access(p, F_OK) != 0)
        return false;
    struct stat st;
    return stat(p, &st) == 0 && S_ISREG(st.st_mode);
}

bool RVDiskServer::deleteFile(const RVString& path) {
    const char* p = validPath(path);
    return p && remove(p) == 0;
}

bool RVDiskServer::renameFile(const RVString& from, const RVString& to) {
    const char* a = validPath(from);
    const char* b = validPath(to);
    return a && b && rename(a, b) == 0;
}

bool RVDiskServer::openFolder(const RVString& path) {
    const char* p = validPath(path);
    return p && chdir(p) == 0;
}

// An unreadable or too long current folder gives the empty string.
RVString RVDiskServer::getCurrentPath() {
    char buffer[512];
    if (!getcwd(buffer, sizeof(buffer)))
        return RVString();
    return RVString(buffer);
}

static bool closeBoth(FILE* in, FILE* out) {
    fclose(in);
    return fclose(out) == 0;
}

// Copying onto the source itself would truncate it before reading, a directory reads as an error, and
// buffered data may only fail to reach the disk at the final close: all are failures, and a failed
// copy removes what it wrote.
bool RVDiskServer::copyFile(const RVString& source, const RVString& destination) {
    const char* src = validPath(source);
    const char* dst = validPath(destination);
    if (!src || !dst)
        return false;
    FILE* in = fopen(src, "rb");
    if (!in)
        return false;
    struct stat sst, dstStat;
    if (fstat(fileno(in), &sst) != 0 || S_ISDIR(sst.st_mode)) {
        fclose(in);
        RVLogServer::printLine("*** ERROR: copyFile, source %s is not a file ***", src);
        return false;
    }
    if (stat(dst, &dstStat) == 0 && dstStat.st_dev == sst.st_dev && dstStat.st_ino == sst.st_ino) {
        fclose(in);
        RVLogServer::printLine("*** ERROR: copyFile, %s is its own destination ***", src);
        return false;
    }
    FILE* out = fopen(dst, "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    // Only a regular file that this copy wrote is removed on failure, never a device or a link target.
    struct stat outStat;
    const bool removable = fstat(fileno(out), &outStat) == 0 && S_ISREG(outStat.st_mode);
    std::unique_ptr<char[]> buffer(new char[s_copyBufferSize]);
    for (;;) {
        const size_t n = fread(buffer.get(), 1, s_copyBufferSize, in);
        if (n == 0) {
            const bool readFailed = ferror(in) != 0;
            const bool closed = closeBoth(in, out);
            if (!readFailed && closed)
                return true;
            break;
        }
        if (fwrite(buffer.get(), 1, n, out) < n) {
            closeBoth(in, out);
            break;
        }
    }
    if (removable)
        remove(dst);
    RVLogServer::printLine("*** ERROR: copyFile from %s to %s FAILED ***", src, dst);
    return false;
}

int RVDiskServer::fileSize(FILE* file) {
    if (!file)
        return 0;
    const long here = ftell(file);
    if (here < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = ftell(file);
    fseek(file, here, SEEK_SET);
    if (end < 0 || end > long(INT_MAX))
        return -1;
    return int(end);
}

bool RVDiskServer::removePathFromFilename(RVString& name) {
    const int p = name.findLastCharOf("/\\");
    if (p >= 0)
        name.cutTo(p + 1);
    return true;
}

bool RVDiskServer::extractPathFromFilename(RVString& path) {
    const int p = path.findLastCharOf("/");
    if (p < 0)
        path.set(nullptr);
    else if (p + 1 < path.length())
        path = path.subString(0, p + 1);
    return true;
}

bool RVDiskServer::extractPathFromFilename(RVString& out, const RVString& file) {
    out = file;
    return extractPathFromFilename(out);
}

static RVString dottedExtension(const RVString& ext) {
    return ext.startsWith(".", false) ? ext : "." + ext;
}

bool RVDiskServer::fileNameHasExtension(const RVString& name, const RVString& ext) {
    return name.endsWith(dottedExtension(ext), false);
}

bool RVDiskServer::makeFilenameWithExt(RVString& name, const RVString& ext) {
    const RVString dotted = dottedExtension(ext);
    if (name.endsWith(dotted, false))
        return false;
    name += dotted;
    return true;
}

bool RVDiskServer::makeFilenameWithoutExt(RVString& name, const RVString& ext) {
    const RVString dotted = dottedExtension(ext);
    if (!name.endsWith(dotted, false))
        return false;
    name = name.subString(0, name.length() - dotted.length());
    return true;
}

// A program started without waiting is still reaped, so it leaves no zombie process behind.
static void* reapChild(void* pid) {
    int status = 0;
    while (waitpid(pid_t(intptr_t(pid)), &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

bool RVDiskServer::launchApplication(const RVString& application, const RVString& argument, bool wait) {
    const char* app = validPath(application);
    if (!app || access(app, X_OK) != 0)
        return false;
    RVString program(app);
    RVString arg(argument);
    char* argv[3] = {program.m_data, arg.isEmpty() ? nullptr : arg.m_data, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, app, nullptr, nullptr, argv, environ) != 0)
        return false;
    if (wait) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                break;
        }
        return true;
    }
    pthread_attr_t attr;
    pthread_t reaper;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&reaper, &attr, reapChild, (void*)intptr_t(pid));
    pthread_attr_destroy(&attr);
    return true;
}

#include "native/posix/RVDiskServer.h"

#include "log/RVLogServer.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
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

// Only regular files are opened: a FIFO would hold the caller in the open itself until a writer comes, and
// a device or a folder is no exchange file. The open does not wait, and the type is that of the very file
// opened, so nothing can be swapped in between.
FILE* RVDiskServer::fileOpen(const RVString& path, const RVString& mode) {
    const char* p = validPath(path);
    if (!p || mode.isEmpty())
        return nullptr;
    const char* m = mode.m_data;
    const bool update = strchr(m, '+') != nullptr;
    int flags = update ? O_RDWR : O_WRONLY;
    if (m[0] == 'r')
        flags = update ? O_RDWR : O_RDONLY;
    else if (m[0] == 'w' || m[0] == 'a')
        flags |= O_CREAT | (m[0] == 'a' ? O_APPEND : 0);
    else
        return nullptr;
    const int fd = open(p, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        RVLogServer::printLine("*** ERROR: %s is not a regular file ***", p);
        return nullptr;
    }
    const int status = fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (status != -1 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 && (m[0] != 'w' || ftruncate(fd, 0) == 0))
        file = fdopen(fd, m);
    if (!file)
        close(fd);
    return file;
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

// Copying onto the source itself would truncate it before reading, only a regular file is a source, and
// buffered data may only fail to reach the disk at the final close: all are failures, and a failed
// copy removes what it wrote.
bool RVDiskServer::copyFile(const RVString& source, const RVString& destination) {
    const char* src = validPath(source);
    const char* dst = validPath(destination);
    if (!src || !dst)
        return false;
    FILE* in = fileOpen(source, "rb");
    if (!in) {
        RVLogServer::printLine("*** ERROR: copyFile, cannot read the file %s ***", src);
        return false;
    }
    struct stat sst, dstStat;
    if (fstat(fileno(in), &sst) != 0) {
        fclose(in);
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

// What the benchmarks that drive the loaded plug-in share: their mesh lists and one child process a mesh,
// so that a crash or a hang costs that mesh's line only.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace BenchHost {

inline bool isFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Every OBJ file of a folder, in name order.
inline void addFolderMeshes(const std::string& dir, std::vector<std::string>& list) {
    std::vector<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0)
                found.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

// Runs `program --one spec` (named `name`) in a child limited to `timeout` seconds and gathers its standard
// output; `status` is the child's wait status. False when no child could be started.
inline bool runOneInChild(const char* program, const char* name, const std::string& spec, int timeout, std::string& out,
                          int& status) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        alarm(unsigned(timeout));
        execl(program, name, "--one", spec.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    status = 0;
    waitpid(child, &status, 0);
    return true;
}

} // namespace BenchHost

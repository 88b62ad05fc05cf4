/*
 * Creates a uniquely named temporary folder and removes it with all its contents on destruction.
 * In between, names relative to that folder are turned into paths for writing, reading, listing
 * and testing files.
 */
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

TavTestFolder::TavTestFolder() {
    std::string pattern = testing::TempDir() + "mwtavXXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
    // zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    m_dir = made ? made : "";
}

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

} // namespace

// FTW_DEPTH visits the contents before their folder, since remove fails on a folder that is not
// empty. FTW_PHYS keeps the walk from following links out of the folder.
TavTestFolder::~TavTestFolder() {
    if (!m_dir.empty())
        nftw(m_dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TavTestFolder::write(const std::string& name, const std::string& bytes) const {
    const std::string p = path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return p;
}

std::string TavTestFolder::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> TavTestFolder::list() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(m_dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no fixed order, so sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

bool TavTestFolder::exists(const std::string& name) const {
    struct stat info;
    return lstat(path(name).c_str(), &info) == 0;
}

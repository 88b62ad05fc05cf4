// Byte-exact Tav files for tests: a file header, blocks with any size and count (also wrong ones), raw
// bytes and an end block, written into a private folder of the test.
#pragma once

#include "fixtures/RVTestFolder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TavTestFile {
    std::string bytes;

    TavTestFile& header(const char* magic = "Tavb") {
        bytes.append(magic, 4);
        bytes.append(28, '\0');
        return *this;
    }
    TavTestFile& word(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char((v >> (8 * k)) & 0xFF));
        return *this;
    }
    TavTestFile& real(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return word(v);
    }
    TavTestFile& blockHeader(int tag, int size, int count) {
        return word(uint32_t(tag)).word(uint32_t(size)).word(uint32_t(count)).word(0);
    }
    // A block of 32-bit payload words with the size they imply.
    TavTestFile& block(int tag, int count, const std::vector<uint32_t>& payload) {
        blockHeader(tag, int(16 + 4 * payload.size()), count);
        for (uint32_t v : payload)
            word(v);
        return *this;
    }
    TavTestFile& points(const std::vector<float>& xyz) {
        blockHeader(10001, int(16 + 4 * xyz.size()), int(xyz.size() / 3));
        for (float f : xyz)
            real(f);
        return *this;
    }
    TavTestFile& face4(const std::vector<int>& indices) {
        std::vector<uint32_t> w(indices.begin(), indices.end());
        return block(20001, int(indices.size() / 4), w);
    }
    TavTestFile& uv4(const std::vector<float>& uv) {
        blockHeader(25001, int(16 + 4 * uv.size()), int(uv.size() / 8));
        for (float f : uv)
            real(f);
        return *this;
    }
    TavTestFile& uv3(const std::vector<uint32_t>& words) { return block(25002, int(words.size() / 6), words); }
    TavTestFile& raw(const std::string& b) {
        bytes += b;
        return *this;
    }
    TavTestFile& end() { return blockHeader(0, 16, 0); }
};

// Tav tests write into a private folder of the shared fixture.
typedef RVTestFolder TavTestFolder;

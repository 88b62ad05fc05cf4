/*
 * Moves a small polygon mesh between memory, OBJ text and binary Tav files, and builds a sample
 * mesh. The arrays run in parallel: face i owns slots 4i to 4i + 3 of faces, and the same slots
 * hold its UV pairs. A Tav file is a 32-byte start followed by blocks, each with a 16-byte header
 * giving tag, size and count, up to a block with tag 0. A read that fails midway leaves the mesh
 * partly filled, so callers must go by the returned bool.
 */
#include "HostMesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Shifting the value out byte by byte puts the lowest byte first on every machine. The tag 10001,
// 0x2711, is stored as 11 27 00 00.
void putWord(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(char((v >> (8 * k)) & 0xFF));
}

void putFloat(std::string& out, float f) {
    uint32_t v;
    // Copying the bytes keeps the float's exact bits; reading it through a cast pointer would
    // break the aliasing rules.
    memcpy(&v, &f, 4);
    putWord(out, v);
}

void putHeader(std::string& out, int tag, size_t payload, int count) {
    putWord(out, uint32_t(tag));
    // The size word counts the header itself, so five points of 12 bytes give 76. readTav takes
    // the 16 off again.
    putWord(out, uint32_t(payload + 16));
    putWord(out, uint32_t(count));
    putWord(out, 0);
}

// Does not check the range: the caller must make sure that four bytes are left at this position.
// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
// ones.
uint32_t getWord(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t((unsigned char)in[at + k]) << (8 * k);
    return v;
}

float getFloat(const std::string& in, size_t at) {
    const uint32_t v = getWord(in, at);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// An OBJ index: 1-based, or negative counted back from the end of what has been read.
bool objIndex(const std::string& token, int count, int& out) {
    if (token.empty())
        return false;
    char* end = nullptr;
    const long v = strtol(token.c_str(), &end, 10);
    // Anything left after the digits, as in 3x, refuses the whole index.
    if (*end)
        return false;
    // With five entries read, 1 gives 0 and 5 gives 4, while -1 gives 4 and -5 gives 0. Both 6 and
    // -6 fall outside and are refused.
    const long i = v > 0 ? v - 1 : count + v;
    if (v == 0 || i < 0 || i >= count)
        return false;
    out = int(i);
    return true;
}

} // namespace

// Goes through the file once and resolves each face against the vertices and texture coordinates
// read so far, so a face naming a later vertex fails. Lines of other kinds are skipped. Texture
// indices are collected slot by slot in faceUVs and turned into coordinates at the end.
bool HostMesh::readObj(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Cleared only after the file has opened, so a missing file leaves the previous mesh in place.
    positions.clear();
    faces.clear();
    uvs.clear();
    groups.clear();
    std::vector<float> texCoords;
    std::vector<int> faceUVs;
    bool anyUV = false;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v") {
            float x, y, z;
            if (!(s >> x >> y >> z)) {
                error = "bad vertex at line " + std::to_string(lineNumber);
                return false;
            }
            positions.insert(positions.end(), {x, y, z});
        } else if (kind == "vt") {
            float u, v;
            if (!(s >> u >> v)) {
                error = "bad texture coordinate at line " + std::to_string(lineNumber);
                return false;
            }
            texCoords.insert(texCoords.end(), {u, v});
        } else if (kind == "f") {
            std::vector<int> corners, cornerUVs;
            std::string token;
            while (s >> token) {
                // Without a slash find gives npos, and substr then takes the whole token as the
                // vertex index.
                const size_t slash = token.find('/');
                int vi, ti = -1;
                if (!objIndex(token.substr(0, slash), numVertices(), vi)) {
                    error = "bad face index at line " + std::to_string(lineNumber);
                    return false;
                }
                if (slash != std::string::npos) {
                    const std::string rest = token.substr(slash + 1);
                    // Cuts off a normal index: 1/2/3 leaves 2. For 1//3 nothing is left, and the
                    // corner keeps -1, meaning no texture coordinate.
                    const std::string t = rest.substr(0, rest.find('/'));
                    if (!t.empty() && !objIndex(t, int(texCoords.size() / 2), ti)) {
                        error = "bad texture index at line " + std::to_string(lineNumber);
                        return false;
                    }
                }
                anyUV = anyUV || ti >= 0;
                corners.push_back(vi);
                cornerUVs.push_back(ti);
            }
            if (corners.size() < 3) {
                error = "face with fewer than three corners at line " + std::to_string(lineNumber);
                return false;
            }
            // Both lists are padded with -1 to four entries, which keeps faceUVs in step with
            // faces.
            if (corners.size() <= 4) {
                for (size_t k = 0; k < 4; ++k) {
                    faces.push_back(k < corners.size() ? corners[k] : -1);
                    faceUVs.push_back(k < corners.size() ? cornerUVs[k] : -1);
                }
            } else {
                // A polygon of n corners gives n - 2 triangles around its first corner; five
                // corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). This covers the polygon exactly
                // when it is convex.
                for (size_t k = 1; k + 1 < corners.size(); ++k) {
                    faces.insert(faces.end(), {corners[0], corners[k], corners[k + 1], -1});
                    faceUVs.insert(faceUVs.end(), {cornerUVs[0], cornerUVs[k], cornerUVs[k + 1], -1});
                }
            }
        }
    }
    // Texture coordinates that no face refers to leave uvs empty. Once one corner has a UV, all
    // slots get a pair, and those without an index stay at (0, 0).
    if (anyUV) {
        uvs.assign(faceUVs.size() * 2, 0.f);
        for (size_t c = 0; c < faceUVs.size(); ++c) {
            if (faceUVs[c] >= 0) {
                uvs[2 * c] = texCoords[2 * size_t(faceUVs[c])];
                uvs[2 * c + 1] = texCoords[2 * size_t(faceUVs[c]) + 1];
            }
        }
    }
    return true;
}

bool HostMesh::writeObj(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    // Nine significant digits are enough to get the same float back when the text is read.
    for (int i = 0; i < numVertices(); ++i)
        fprintf(f, "v %.9g %.9g %.9g\n", positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    const bool withUV = uvs.size() == faces.size() * 2;
    // Each slot gets a vt line, even a triangle's unused fourth, so slot 4i + k always has the OBJ
    // index 4i + k + 1 and needs no lookup table.
    if (withUV)
        for (size_t c = 0; c < faces.size(); ++c)
            fprintf(f, "vt %.9g %.9g\n", uvs[2 * c], uvs[2 * c + 1]);
    for (int i = 0; i < numFaces(); ++i) {
        fputc('f', f);
        for (int k = 0; k < 4 && faces[4 * i + k] >= 0; ++k) {
            if (withUV)
                fprintf(f, " %d/%d", faces[4 * i + k] + 1, 4 * i + k + 1);
            else
                fprintf(f, " %d", faces[4 * i + k] + 1);
        }
        fputc('\n', f);
    }
    // Buffered text may reach the disk only here, so a full disk can first show up as a failing
    // fclose.
    return fclose(f) == 0;
}

bool HostMesh::writeTav(const std::string& path) const {
    std::string out("Tavb");
    // Fills the start up to 32 bytes, the position where readTav expects the first block.
    out.append(28, '\0');
    putHeader(out, 10001, 12 * size_t(numVertices()), numVertices());
    for (float p : positions)
        putFloat(out, p);
    putHeader(out, 20001, 16 * size_t(numFaces()), numFaces());
    for (int i : faces)
        putWord(out, uint32_t(i));
    if (uvs.size() == faces.size() * 2) {
        putHeader(out, 25001, 32 * size_t(numFaces()), numFaces());
        for (float t : uvs)
            putFloat(out, t);
    }
    if (int(groups.size()) == numFaces()) {
        // Group ids take two bytes each, and the block is rounded up to a multiple of four: five
        // faces need 10 bytes and get 12. The count in the header stays at five, so the padding is
        // not read as a group.
        const size_t payload = (2 * groups.size() + 3) & ~size_t(3);
        putHeader(out, 40001, payload, numFaces());
        for (uint16_t g : groups) {
            out.push_back(char(g & 0xFF));
            out.push_back(char(g >> 8));
        }
        out.append(payload - 2 * groups.size(), '\0');
    }
    putHeader(out, 0, 0, 0);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that the file is closed even after a short write.
    return (fclose(f) == 0) && written;
}

bool HostMesh::readTav(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The minimum of 32 bytes also keeps the unsigned subtraction data.size() - at in the loop
    // from wrapping around.
    if (data.size() < 32 || data.compare(0, 4, "Tavb") != 0) {
        error = "not a Tav file";
        return false;
    }
    positions.clear();
    faces.clear();
    uvs.clear();
    groups.clear();
    std::vector<float> uv3;
    size_t at = 32;
    for (;;) {
        if (data.size() - at < 16) {
            error = "no end block";
            return false;
        }
        const int tag = int(getWord(data, at));
        // Going through int32_t keeps a negative size or count negative, so the check below
        // refuses it. In 64 bits products such as 32 * count cannot overflow.
        const int64_t size = int32_t(getWord(data, at + 4));
        const int64_t count = int32_t(getWord(data, at + 8));
        if (tag == 0)
            break;
        // For these tags the size word is not used: the next block is looked for right after the
        // 16-byte header.
        if (tag == 25000 || tag == 30000 || tag == 35000) {
            at += 16;
            continue;
        }
        // A size below 16 would not even cover the header, and a size of 0 would keep the loop on
        // the same block for ever.
        if (size < 16 || int64_t(data.size() - at) < size || count < 0) {
            error = "bad block tag " + std::to_string(tag);
            return false;
        }
        const size_t p = at + 16;
        const int64_t payload = size - 16;
        if (tag == 10001 && payload >= 12 * count) {
            positions.resize(size_t(3 * count));
            for (size_t i = 0; i < positions.size(); ++i)
                positions[i] = getFloat(data, p + 4 * i);
        } else if (tag == 20001 && payload >= 16 * count) {
            faces.resize(size_t(4 * count));
            for (size_t i = 0; i < faces.size(); ++i)
                faces[i] = int32_t(getWord(data, p + 4 * i));
        } else if (tag == 20003 && payload >= 12 * count) {
            // Three indices per face are widened to the four-slot layout, with -1 in the last
            // slot.
            faces.clear();
            for (int64_t t = 0; t < count; ++t)
                for (int k = 0; k < 4; ++k)
                    faces.push_back(k < 3 ? int32_t(getWord(data, p + 12 * t + 4 * k)) : -1);
        } else if (tag == 25001 && payload >= 32 * count) {
            uvs.resize(size_t(8 * count));
            for (size_t i = 0; i < uvs.size(); ++i)
                uvs[i] = getFloat(data, p + 4 * i);
        } else if (tag == 25002 && payload >= 24 * count) {
            // Held aside until all blocks are read, because spreading these values over the slots
            // needs the final face count.
            uv3.resize(size_t(6 * count));
            for (size_t i = 0; i < uv3.size(); ++i)
                uv3[i] = getFloat(data, p + 4 * i);
        } else if (tag == 40001 && payload >= 2 * count) {
            groups.resize(size_t(count));
            for (size_t i = 0; i < groups.size(); ++i)
                groups[i] = uint16_t((unsigned char)data[p + 2 * i] | ((unsigned char)data[p + 2 * i + 1] << 8));
        }
        at += size_t(size);
    }
    // Three pairs per face move into four-pair slots: for face 1, values 6 to 11 go to 8 to 13,
    // and 14 and 15 stay 0.
    if (!uv3.empty() && uv3.size() == size_t(numFaces()) * 6) {
        uvs.assign(size_t(numFaces()) * 8, 0.f);
        for (int t = 0; t < numFaces(); ++t)
            for (int c = 0; c < 6; ++c)
                uvs[8 * size_t(t) + c] = uv3[6 * size_t(t) + c];
    }
    // Checked last, so the order of the point and face blocks does not matter. -1 passes as the
    // mark of an unused slot.
    for (int i : faces) {
        if (i < -1 || i >= numVertices()) {
            error = "face index outside the vertex list";
            return false;
        }
    }
    return true;
}

HostMesh makeSampleMesh() {
    HostMesh m;
    // Two rows of four quads bent around a quarter cylinder, with a fan of triangles closing one end.
    const int columns = 5, rows = 3;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Five columns in steps of 0.4 reach 1.6 radians, just over a quarter turn.
            const float a = 0.4f * float(c);
            m.positions.insert(m.positions.end(), {std::cos(a), float(r), std::sin(a)});
        }
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
            m.faces.insert(m.faces.end(),
                           {r * columns + c, r * columns + c + 1, (r + 1) * columns + c + 1, (r + 1) * columns + c});
    const int centre = m.numVertices();
    m.positions.insert(m.positions.end(), {0.5f, -0.5f, 0.5f});
    // Takes the bottom edge as c + 1, c, against the direction c, c + 1 of the quad above it, so
    // neighbouring faces are wound alike.
    for (int c = 0; c + 1 < columns; ++c)
        m.faces.insert(m.faces.end(), {c + 1, c, centre, -1});
    // UVs of the unrolled strip; the unused 4th corner of a triangle stays (0, 0).
    m.uvs.assign(m.faces.size() * 2, 0.f);
    for (size_t k = 0; k < m.faces.size(); ++k) {
        const int v = m.faces[k];
        if (v < 0)
            continue;
        const bool isCentre = v == centre;
        // Vertex 7 is column 2 of row 1 and gets (0.5, 0.5). The rows lie at 0.25, 0.5 and 0.75,
        // which leaves the space below for the centre at (0.5, 0).
        m.uvs[2 * k] = isCentre ? 0.5f : float(v % columns) / float(columns - 1);
        m.uvs[2 * k + 1] = isCentre ? 0.f : 0.25f + 0.25f * float(v / columns);
    }
    return m;
}

// The stand-in host's own mesh: polygons of three or four corners with optional UVs per corner, read from
// and written to OBJ text and Tav exchange files. Written apart from the library's reader and writer, so the
// two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostMesh {
    std::vector<float> positions;
    // Four vertex indices per face; the fourth is -1 for a triangle.
    std::vector<int> faces;
    // Empty, or four (u, v) pairs per face in the corner order of faces.
    std::vector<float> uvs;
    // Empty, or one host group id per face.
    std::vector<uint16_t> groups;

    int numVertices() const { return int(positions.size() / 3); }
    int numFaces() const { return int(faces.size() / 4); }

    // Faces of more than four corners are split into a fan of triangles. False with a reason on bad input.
    bool readObj(const std::string& path, std::string& error);
    bool writeObj(const std::string& path) const;
    // Points, face4, then UV4 and polygroups when present, then the end block.
    bool writeTav(const std::string& path) const;
    // Points with face4 or face3 and their UV4 or UV3 block; other blocks are passed over.
    bool readTav(const std::string& path, std::string& error);
};

// A small sample of the host's polygons: a bent strip of quads closed by triangles.
HostMesh makeSampleMesh();

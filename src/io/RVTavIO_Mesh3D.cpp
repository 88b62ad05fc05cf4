/*
 * Reads and writes a mesh file made of tagged blocks, converting between its polygons and the
 * mesh's triangles. Import gathers all blocks into a TavMeshContent, checks the whole, and then
 * stores it, so a malformed file is rejected before its data reaches the mesh. Export likewise
 * settles a TavExportPlan first, and the block writers follow it. Both directions meet in the
 * mesh's original polygon data: import fills in the polygons, the vertex counts and the corner
 * map, and export uses them to give back quads and numbering as the file had them.
 */
#include "io/RVTavIO.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "io/RVTavStreams.h"
#include "log/RVLogServer.h"
#include "native/posix/RVDiskServer.h"
#include "scene/RVMesh3DAttachedDatas.h"

#include <cmath>
#include <cstring>

namespace {

// What one file holds, read and checked before the mesh is touched.
struct TavMeshContent {
    // The flags are kept apart from the array sizes, so a block read with no entries differs from
    // an absent one; storeContent skips the step of an absent block.
    bool hasPoints = false, hasFace3 = false, hasFace4 = false, hasUV4 = false, hasUV3 = false;
    bool hasMask = false, hasColors = false, hasGroups = false;
    RVArray<RVVector3f> points;
    RVArray<int> face3;
    // Flat, four ints per face: face f starts at 4 * f, and -1 in the 4th place marks a triangle.
    // The other face and UV arrays are flat too, with three or four entries per face.
    RVArray<int> face4;
    RVArray<RVVector2f> uv4;
    RVArray<RVVector2f> uv3;
    // Triangle index count at the time the UV3 block was met: UV3 merges against the triangles before it.
    int face3SizeAtUV3 = 0;
    RVArray<float> mask;
    RVArray<uint32_t> colors;
    RVArray<uint16_t> groups;
};

// With per-block logging one line per block, else a piece of the one-line summary; both formats take count.
void noteBlock(const RVTavIO& io, RVString& summary, const char* line, const char* piece, int count) {
    if (!io.m_logEnabled)
        return;
    if (io.m_logPerBlock)
        RVLogServer::printLine(line, count);
    else
        summary += RVString::format(piece, count);
}

// Reads every block of the file into content. False, with a log line, for a malformed file.
bool readContent(RVTavIO& io, FILE* file, TavMeshContent& c, RVString& summary) {
    RVTavBlockReader reader(file);
    Tav_Header h;
    for (;;) {
        // A block of a kind already met overwrites the earlier one, so the last in the file
        // counts. Both mask widths fill the same array and replace each other in the same way.
        const RVTavBlockReader::Step step = reader.next(h);
        if (step == RVTavBlockReader::STEP_END)
            return true;
        if (step == RVTavBlockReader::STEP_BAD)
            return false;
        switch (h.tag) {
        case TAV_BLOCK_POINTS:
            // The check precedes the resize because h.count sizes both the array and the read. The
            // number passed is the bytes per entry, here three 4-byte words; the other cases
            // follow the same pattern.
            if (!reader.checkPayload(h, 12, "Points"))
                return false;
            c.points.resize(h.count);
            if (!reader.readWords(c.points.data(), size_t(h.count) * 3))
                return false;
            c.hasPoints = true;
            noteBlock(io, summary, "   - Vertex bloc done  [%d]", "  Vtx[%d]", h.count);
            break;
        case TAV_BLOCK_POINTS_DOUBLE:
            // The payload stays unread here, as it does for unknown tags below, so the loop relies
            // on next() to get past it to the following header. Neither case makes the import
            // fail.
            noteBlock(io, summary, "   - Vertex bloc SKIPPED ! (double : not supported)", "  VtxD skipped", 0);
            break;
        case TAV_BLOCK_FACE4:
            if (!reader.checkPayload(h, 16, "Face4")) {
                RVLogServer::printLine("   - ERROR reading face4 ....");
                return false;
            }
            c.face4.resize(size_t(h.count) * 4);
            if (!reader.readWords(c.face4.data(), c.face4.size()))
                return false;
            // Nothing is logged at this point: storeContent reports the faces once it has the
            // triangle count.
            c.hasFace4 = true;
            break;
        case TAV_BLOCK_FACE3:
            if (!reader.checkPayload(h, 12, "Face3"))
                return false;
            c.face3.resize(size_t(h.count) * 3);
            if (!reader.readWords(c.face3.data(), c.face3.size()))
                return false;
            c.hasFace3 = true;
            noteBlock(io, summary, "   - Face3 done  [%d tri]", "  Fac3[%d tri]", h.count);
            break;
        case TAV_BLOCK_UV4:
            if (!reader.checkPayload(h, 32, "UV4")) {
                RVLogServer::printLine("   - ERROR reading UV4  ");
                return false;
            }
            c.uv4.resize(size_t(h.count) * 4);
            if (!reader.readWords(c.uv4.data(), c.uv4.size() * 2))
                return false;
            c.hasUV4 = true;
            break;
        case TAV_BLOCK_UV3:
            if (!reader.checkPayload(h, 24, "UV3"))
                return false;
            c.uv3.resize(size_t(h.count) * 3);
            if (!reader.readWords(c.uv3.data(), c.uv3.size() * 2))
                return false;
            c.hasUV3 = true;
            // Two triangles read so far give 6. A UV3 block ahead of Face3 gives 0, and the size
            // test in storeContent then drops the UVs unless the mesh has no triangles.
            c.face3SizeAtUV3 = c.face3.size();
            noteBlock(io, summary, "   - UV3 read and merged   [%d tri]", "  UV3[%d tri]", h.count);
            break;
        case TAV_BLOCK_MASK8: {
            if (!reader.checkPayload(h, 1, "Mask8")) {
                RVLogServer::printLine("   - ERROR reading Mask8 !");
                return false;
            }
            RVArray<unsigned char> bytes(h.count);
            if (!reader.readBytes(bytes.data(), bytes.size()))
                return false;
            c.mask.resize(h.count);
            // Byte 255 becomes exactly 1 and byte 51 becomes 0.2. Mask16 divides by 65535 for the
            // same 0 to 1 range, so later steps need not know which width was read.
            for (int i = 0; i < h.count; ++i)
                c.mask[i] = float(bytes[i]) / 255.f;
            c.hasMask = true;
            noteBlock(io, summary, "   - Mask8 bloc read. [%d]", "  Mask8[%d]", h.count);
            break;
        }
        case TAV_BLOCK_MASK16: {
            if (!reader.checkPayload(h, 2, "Mask16")) {
                RVLogServer::printLine("   - ERROR reading Mask16 !");
                return false;
            }
            RVArray<uint16_t> values(h.count);
            if (!reader.readHalfWords(values.data(), values.size()))
                return false;
            c.mask.resize(h.count);
            for (int i = 0; i < h.count; ++i)
                c.mask[i] = float(values[i]) / 65535.f;
            c.hasMask = true;
            noteBlock(io, summary, "   - Mask16 bloc read. [%d]", "  Mask16[%d]", h.count);
            break;
        }
        case TAV_BLOCK_MRGB:
            if (!reader.checkPayload(h, 4, "MRGB")) {
                RVLogServer::printLine("   - ERROR reading MRGB bloc !");
                return false;
            }
            c.colors.resize(h.count);
            if (!reader.readWords(c.colors.data(), c.colors.size()))
                return false;
            c.hasColors = true;
            noteBlock(io, summary, "   - MRGB bloc read  [%d]", "  PPaint[%d]", h.count);
            break;
        case TAV_BLOCK_POLYGROUPS:
            if (!reader.checkPayload(h, 2, "PolyGroups")) {
                RVLogServer::printLine("   - ERROR reading PolyGroups bloc !");
                return false;
            }
            c.groups.resize(h.count);
            if (!reader.readHalfWords(c.groups.data(), c.groups.size()))
                return false;
            c.hasGroups = true;
            break;
        default:
            break;
        }
    }
}

// Stops at the first NaN or infinite coordinate. An empty array passes, so the caller need not ask
// whether the block was present.
bool uvsAreFinite(const RVArray<RVVector2f>& uvs, const char* blockName) {
    for (int i = 0; i < uvs.size(); ++i) {
        if (!std::isfinite(uvs[i].x) || !std::isfinite(uvs[i].y)) {
            RVLogServer::printLine("*** ERROR: Tav file: %s corner %d is not finite ***", blockName, i);
            return false;
        }
    }
    return true;
}

// Later stages trust the mesh: positions and UVs are finite and every index names a vertex.
bool checkContent(const TavMeshContent& c, int numVertices, bool repairFaces) {
    for (int i = 0; i < c.points.size(); ++i) {
        const RVVector3f& p = c.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            RVLogServer::printLine("*** ERROR: Tav file: vertex %d is not finite ***", i);
            return false;
        }
    }
    if (!uvsAreFinite(c.uv4, "UV4") || !uvsAreFinite(c.uv3, "UV3"))
        return false;
    // No -1 is accepted here, unlike in the four-corner list below: a Face3 entry has three real
    // corners. The log gives the triangle, so index 7 is reported as triangle 2.
    for (int i = 0; i < c.face3.size(); ++i) {
        if (c.face3[i] < 0 || c.face3[i] >= numVertices) {
            RVLogServer::printLine("*** ERROR: Tav file: triangle %d names vertex %d of %d ***", i / 3, c.face3[i],
                                   numVertices);
            return false;
        }
    }
    for (int i = 0; i < c.face4.size(); ++i) {
        // The repair turns -1 corners into vertices of their own; without it only the 4th may be -1.
        const int lowest = (repairFaces || (i & 3) == 3) ? -1 : 0;
        if (c.face4[i] < lowest || c.face4[i] >= numVertices) {
            RVLogServer::printLine("*** ERROR: Tav file: face %d names vertex %d of %d ***", i / 4, c.face4[i],
                                   numVertices);
            return false;
        }
    }
    return true;
}

inline int remapPosition(int p, const int map[4]) {
    return map[p];
}

// Repair of faces naming one vertex several times; new vertices are appended to vertices.
void repairFaces(const RVArray<int>& face4, RVArray<RVVector3f>& vertices, RVArray<int>& faces,
                 RVArray<int>& cornerMap) {
    // Each face is packed to three or four different vertices, with any -1 left in the 4th place.
    // The w values are the vertex numbers, and each p tells where that file corner ended up in the
    // packed face. For example {5, 7, 5, 9} becomes {5, 7, 9, -1} with positions 0, 1, 0, 2.
    const int numFaces = face4.size() / 4;
    cornerMap.reinit(4 * numFaces, -1);
    faces.clear();
    faces.reserve(face4.size());
    // Position tables for closing a gap at corner 2, 1 or 0: positions after the gap move down by
    // one. With corner 1 dropped, 2 becomes 1 and 3 becomes 2.
    static const int drop2[4] = {0, 1, 2, 2};
    static const int drop1[4] = {0, 1, 1, 2};
    static const int drop0[4] = {0, 0, 1, 2};
    for (int f = 0; f < numFaces; ++f) {
        const int* file = &face4[4 * f];
        int w0 = file[0], w1 = file[1], w2 = file[2], w3 = file[3];
        int p1, p2, p3;
        // Corners are tested from the last to the first, so each is compared with earlier corners
        // that still hold their file values. A repeat is set to -1 and its position points at the
        // first corner with the same vertex.
        if (w3 == -1)
            p3 = 3;
        else if (w3 == w0)
            w3 = -1, p3 = 0;
        else if (w3 == w1)
            w3 = -1, p3 = 1;
        else if (w3 == w2)
            w3 = -1, p3 = 2;
        else
            p3 = 3;
        if (w2 == -1)
            p2 = 2;
        else if (w2 == w0)
            w2 = -1, p2 = 0;
        else if (w2 == w1)
            w2 = -1, p2 = 1;
        else
            p2 = 2;
        p1 = 1;
        if (w1 != -1 && w1 == w0)
            w1 = -1, p1 = 0;
        // The gaps are closed from the back forwards. After the first two steps a -1 in w1 can
        // have only -1 after it, so one shift is enough when w0 is missing as well.
        if (w2 == -1) {
            w2 = w3, w3 = -1;
            p1 = remapPosition(p1, drop2), p2 = remapPosition(p2, drop2), p3 = remapPosition(p3, drop2);
        }
        if (w1 == -1) {
            w1 = w2, w2 = w3, w3 = -1;
            p1 = remapPosition(p1, drop1), p2 = remapPosition(p2, drop1), p3 = remapPosition(p3, drop1);
        }
        if (w0 == -1) {
            w0 = w1, w1 = w2, w2 = w3, w3 = -1;
            p1 = remapPosition(p1, drop0), p2 = remapPosition(p2, drop0), p3 = remapPosition(p3, drop0);
            // Still -1 after the shift means that the face named no vertex at all. It gets one at
            // the origin, and the code below adds two more to keep it a triangle.
            if (w0 == -1) {
                w0 = vertices.size();
                vertices.push_back(RVVector3f(0.f, 0.f, 0.f));
            }
        }
        // These matter only when fewer than three different vertices are left. In a mesh of 8
        // vertices {5, 5, 5, -1} becomes {5, 8, 9, -1}, where 8 and 9 are new copies of vertex 5.
        // With no corner to copy from, the new vertex goes to the origin.
        const int source1 = file[p1], source2 = file[p2];
        if (w1 == -1) {
            w1 = vertices.size();
            // Taken by value before the push_back, since growing the array may move the element
            // being read.
            const RVVector3f copy =
                source1 >= 0 && source1 < vertices.size() ? vertices[source1] : RVVector3f(0.f, 0.f, 0.f);
            vertices.push_back(copy);
        }
        if (w2 == -1) {
            w2 = vertices.size();
            const RVVector3f copy =
                source2 >= 0 && source2 < vertices.size() ? vertices[source2] : RVVector3f(0.f, 0.f, 0.f);
            vertices.push_back(copy);
        }
        // The map holds positions in the whole flat list, not within the face: entry j is the
        // repaired corner that stands for file corner j. Corner 0 keeps its place, since packing
        // moves the others towards it.
        cornerMap[4 * f] = 4 * f;
        cornerMap[4 * f + 1] = 4 * f + p1;
        cornerMap[4 * f + 2] = 4 * f + p2;
        cornerMap[4 * f + 3] = 4 * f + p3;
        faces.push_back(w0, w1, w2);
        faces.push_back(w3);
    }
}

// Looks only at the 4th entry of each face, so it relies on repaired or checked faces having three
// real corners in front. One triangle and one quad give 3.
int triangleCountOf(const RVArray<int>& faces) {
    int t = 0;
    for (int f = 3; f < faces.size(); f += 4)
        t += faces[f] == -1 ? 1 : 2;
    return t;
}

// Splits a quad along the diagonal from corner 0 to corner 2: {4, 5, 6, 7} gives (4, 5, 6) and (4,
// 6, 7). The triangles keep the face order, which the UV, group, flag and export code all count on
// to walk faces and triangles together.
void triangulateFaces(const RVArray<int>& faces, RVArray<int>& triangles) {
    triangles.clear();
    triangles.reserve(3 * triangleCountOf(faces));
    for (int f = 0; f + 3 < faces.size(); f += 4) {
        triangles.push_back(faces[f], faces[f + 1], faces[f + 2]);
        if (faces[f + 3] != -1)
            triangles.push_back(faces[f], faces[f + 2], faces[f + 3]);
    }
}

// Groups renumbered 0, 1, 2 ... by first appearance, then one value per triangle.
void buildTriangleGroups(const RVArray<uint16_t>& ids, const RVArray<int>& faces, int numTriangles, RVArray<int>& out) {
    // The table is indexed by file id, and 0xFFFF marks an id not met yet. Ids 7, 7, 3 become 0,
    // 0, 1; if the first face is a quad and the others are triangles, out is 0, 0, 0, 1.
    RVArray<uint16_t> table(65536, 0xFFFF);
    RVArray<int> renumbered(ids.size());
    int next = 0;
    for (int i = 0; i < ids.size(); ++i) {
        if (table[ids[i]] == 0xFFFF)
            table[ids[i]] = uint16_t(next++);
        renumbered[i] = table[ids[i]];
    }
    out.clear();
    // With no triangles to spread over, the result keeps one number per id.
    if (numTriangles <= 0) {
        out = renumbered;
        return;
    }
    // Ids beyond the face list have no triangle to go to.
    const int numFaces = faces.size() / 4;
    for (int i = 0; i < ids.size() && i < numFaces; ++i) {
        out.push_back(renumbered[i]);
        if (faces[4 * i + 3] != -1)
            out.push_back(renumbered[i]);
    }
}

// UVs of one file go in as one coordinate per triangle corner, then merge per vertex.
void storeCornerUVs(RVMesh3D& mesh, RVArray<RVVector2f>& cornerUVs) {
    // After the swap the caller's array holds the mesh's former UVs, so it must not be used as
    // input again. The old indices and caches refer to those former coordinates and have to go
    // before the merge.
    mesh.m_UVs.coordsUV.swap(cornerUVs);
    mesh.m_UVs.indicesUV.clear();
    mesh.m_UVs.clearAllCaches();
    mesh.mergeUVs();
}

// The layer takes the new values in place of its old ones.
template <class T> RVMesh3DAttachedData<T>* storeLayer(RVMesh3D& mesh, const char* id, int kind, RVArray<T>& values) {
    RVMesh3DAttachedDatas& datas = *mesh.m_attachedDatas;
    // The values change between startModif and endModif. The swap leaves the layer's former values
    // in the caller's array, so each array can be stored just once.
    datas.startModif();
    RVMesh3DAttachedData<T>* layer = datas.getOrCreateAttachedData<T>(RVString(id), kind, nullptr);
    layer->m_values.swap(values);
    datas.endModif();
    return layer;
}

// The order matters: points come first because the repair appends to them, faces come before UV4
// and groups because both are spread over the final triangles, and mask and colours follow the
// repair.
void storeContent(const RVTavIO& io, TavMeshContent& c, RVMesh3D& mesh, RVString& summary) {
    const bool perBlock = io.m_logEnabled && io.m_logPerBlock;
    const bool pieces = io.m_logEnabled && !io.m_logPerBlock;
    RVMesh3DOriginalMeshData& original = *mesh.m_originalMeshData;
    if (c.hasPoints)
        mesh.m_vertices.swap(c.points);
    if (c.hasFace3) {
        mesh.m_triangles = c.face3;
        mesh.clearAllCaches();
    }
    if (c.hasUV3) {
        // Merged against the triangles read before the UV3 block, as a streaming reader would.
        if (c.face3SizeAtUV3 == mesh.m_triangles.size())
            storeCornerUVs(mesh, c.uv3);
        else
            mesh.m_UVs.clear();
    }
    // -1 means that no vertices were added, and export then counts the mesh's own vertices. Both
    // are reset on each import so that counts from an earlier file do not survive.
    original.m_numOriginalVertices = -1;
    original.m_numVerticesAfterClean = -1;
    if (c.hasFace4) {
        const int before = mesh.m_vertices.size();
        if (io.m_fixQuadsOnImport != 0)
            repairFaces(c.face4, mesh.m_vertices, original.m_originalIndices, original.m_originalCornerMap);
        else
            original.m_originalIndices = c.face4;
        // Only the repair appends vertices, so this is zero when it is switched off or found
        // nothing to fill.
        const int added = mesh.m_vertices.size() - before;
        if (added > 0) {
            original.m_numOriginalVertices = before;
            original.m_numVerticesAfterClean = mesh.m_vertices.size();
            // Only an array with exactly one value per file vertex is extended. With 8 file
            // vertices and 2 added, 8 colours become 10, the last two being 0; any other length is
            // left alone.
            if (c.colors.size() == before)
                c.colors.resize(mesh.m_vertices.size(), 0u);
            if (c.mask.size() == before)
                c.mask.resize(mesh.m_vertices.size(), 0.f);
            RVLogServer::printLine("   - WARNING :  %d newVertices added in order to fix bad indices : multiRefVertex!",
                                   added);
        }
        triangulateFaces(original.m_originalIndices, mesh.m_triangles);
        // The UV3 merge may have built a topology of the triangles just replaced.
        mesh.clearAllCaches();
        const int numFaces = original.m_originalIndices.size() / 4;
        if (perBlock)
            RVLogServer::printLine("   - Face4 format1 done  [%d fac, %d tri]", numFaces, mesh.m_triangles.size() / 3);
        if (pieces)
            summary += RVString::format("  Face4[%d fac]", numFaces);
    }
    if (c.hasUV4) {
        // Corners that no UV4 face reaches, because the block has fewer faces than the polygon
        // list, keep (0, 0).
        RVArray<RVVector2f> cornerUVs(mesh.m_triangles.size(), RVVector2f(0.f, 0.f));
        const RVArray<int>& faces = original.m_originalIndices;
        const int numFaces = faces.size() / 4 < c.uv4.size() / 4 ? faces.size() / 4 : c.uv4.size() / 4;
        // Corners by their position in the file face, following the split (0, 1, 2), (0, 2, 3).
        for (int f = 0, corner = 0; f < numFaces && corner + 3 <= cornerUVs.size(); ++f) {
            const RVVector2f* q = &c.uv4[4 * f];
            cornerUVs[corner++] = q[0], cornerUVs[corner++] = q[1], cornerUVs[corner++] = q[2];
            // A quad followed by a triangle fills corners 0 to 5 and then 6 to 8. The size tests
            // stop the walk if the polygons imply more triangles than the mesh holds.
            if (faces[4 * f + 3] != -1 && corner + 3 <= cornerUVs.size())
                cornerUVs[corner++] = q[0], cornerUVs[corner++] = q[2], cornerUVs[corner++] = q[3];
        }
        storeCornerUVs(mesh, cornerUVs);
        noteBlock(io, summary, "   - UV4 read and merged  [%d fac]", "  UV4[%d fac]", c.uv4.size() / 4);
    }
    // Mask and colours after the repair, which lengthened them when they had one value per file vertex.
    if (c.hasMask) {
        RVMesh3DAttachedData<float>* layer = storeLayer(mesh, "KMask", RVMesh3DAttachedDatas::ATTACH_VERTEX, c.mask);
        layer->m_useLogScale = false;
        layer->m_colorMode = 4;
    }
    if (c.hasColors) {
        RVArray<RVVector3f> colors;
        RVTavIO::convertMRGBBlocToColors3f(colors, c.colors);
        storeLayer(mesh, "KColors", RVMesh3DAttachedDatas::ATTACH_VERTEX, colors);
    }
    if (c.hasGroups) {
        RVArray<int> triangleGroups;
        // The face list must be the one the triangles were built from, since it decides whether an
        // id is written once or twice.
        buildTriangleGroups(c.groups, original.m_originalIndices, mesh.m_triangles.size() / 3, triangleGroups);
        storeLayer(mesh, "KPolyGroups", RVMesh3DAttachedDatas::ATTACH_TRIANGLE, triangleGroups);
        if (perBlock)
            RVLogServer::printLine("   - PolyGroups bloc read  [%d]", c.groups.size());
        if (pieces)
            summary += RVString::format("  PGrp[%d]", c.groups.size());
    }
}

} // namespace

// If the file cannot be opened or its header is wrong, the mesh keeps its geometry but has lost
// its caches. If the content is malformed, the mesh is emptied. The cleanup and the colouring
// below run in either case.
bool RVTavIO::importMesh(const RVString& path, RVMesh3D& mesh, RVString& text) {
    mesh.clearAllCaches();
    const bool ok = importInMesh(path, mesh, text);
    // UV indices go one per triangle corner. They can be out of step when the file replaced the
    // triangles but brought no matching UVs, for instance UV3 data followed by a Face4 block with
    // another triangle count.
    if (!mesh.m_UVs.indicesUV.empty() && mesh.m_UVs.indicesUV.size() != mesh.m_triangles.size())
        mesh.m_UVs.clear();
    // Has to wait until here, because repair and triangulation can still change the vertex and
    // triangle counts.
    mesh.m_attachedDatas->removeAllBadSizedDatas();
    RVMesh3DOriginalMeshData& original = *mesh.m_originalMeshData;
    if (ok && !original.m_originalIndices.empty())
        buildTriangulationHalfEdgeFlags(original.m_triangulationFlags, original.m_triangulationPairs,
                                        original.m_originalIndices, mesh.m_triangles.size() / 3);
    mesh.m_attachedDatas->colorizeWithKarvixDatas();
    return ok;
}

bool RVTavIO::importInMesh(const RVString& path, RVMesh3D& mesh, RVString& /*text*/) {
    if (m_logEnabled)
        RVLogServer::printLine(" ***  Tavimport : %s", path.c_str());
    FILE* file = RVDiskServer::fileOpen(path, "rb");
    if (!file) {
        if (m_logEnabled)
            RVLogServer::printLine(" *** ERROR cannot open the file ***");
        return false;
    }
    if (!readFileHeader(file)) {
        if (m_logEnabled)
            RVLogServer::printLine(" *** ERROR in FileHeader ('Tavb ....') ***");
        fclose(file);
        return false;
    }
    TavMeshContent c;
    RVString summary;
    bool ok = readContent(*this, file, c, summary);
    fclose(file);
    // A file may bring faces without points. They are then checked against the vertices already in
    // the mesh, which storeContent leaves in place.
    const int numVertices = c.hasPoints ? c.points.size() : mesh.m_vertices.size();
    ok = ok && checkContent(c, numVertices, m_fixQuadsOnImport != 0);
    if (!ok) {
        RVLogServer::printLine("*** ERROR: Tav import of %s failed: malformed file ***", path.c_str());
        mesh.clear();
        return false;
    }
    // From here on nothing can fail, so the mesh is changed only by content that passed the
    // checks.
    storeContent(*this, c, mesh, summary);
    if (m_logEnabled && !m_logPerBlock)
        RVLogServer::printLine("%s", summary.c_str());
    return true;
}

void RVTavIO::buildTriangulationHalfEdgeFlags(RVBoolArray& flags, RVArray<int>& pairs, const RVArray<int>& faces,
                                              int triangleCount) {
    // One entry per triangle corner; a negative triangle count is taken as zero and gives empty
    // arrays.
    const int corners = 3 * (triangleCount > 0 ? triangleCount : 0);
    flags.reinit(corners, false);
    pairs.reinit(corners, -1);
    // The first entry examined is the 4th of each face, while k is the first corner of that face's
    // triangles: 3 further for a triangle, 6 for a quad.
    for (int f = 3, k = 0; f < faces.size(); f += 4) {
        if (faces[f] == -1) {
            k += 3;
            continue;
        }
        // Marks the diagonal of a quad split as (0, 1, 2), (0, 2, 3). With each edge running from
        // its corner to the next, corner k + 2 goes 2 to 0 and corner k + 3 goes 0 to 2, so the
        // two are partners. For a quad at k = 0 that pairs 2 with 3. The test keeps the writes in
        // range if triangleCount is too small.
        if (k + 3 < corners) {
            flags.set(k + 2);
            flags.set(k + 3);
            pairs[k + 2] = k + 3;
            pairs[k + 3] = k + 2;
        }
        k += 6;
    }
}

namespace {

// The host's polygons back from consecutive triangle pairs. chosen gets, per face, the corner (0, 1, 2) of
// the quad's second triangle that gave its 4th vertex, -1 for a triangle face. False when the triangles are
// not those the polygons imply.
bool rebuildQuads(const RVArray<int>& faces, const RVArray<int>& triangles, RVArray<int>& rebuilt, RVArray<int>& chosen,
                  RVArray<int>& firstTriangle) {
    const int numFaces = faces.size() / 4;
    // Compares counts only: one triangle per triangle face, two per quad. Equal counts also keep
    // the reads through a and b below inside the triangle list.
    if (triangleCountOf(faces) != triangles.size() / 3)
        return false;
    rebuilt.reinit(4 * numFaces, -1);
    chosen.reinit(numFaces, -1);
    firstTriangle.reinit(numFaces, 0);
    for (int f = 0, t = 0; f < numFaces; ++f) {
        const int* a = &triangles[3 * t];
        firstTriangle[f] = t;
        rebuilt[4 * f] = a[0], rebuilt[4 * f + 1] = a[1], rebuilt[4 * f + 2] = a[2];
        if (faces[4 * f + 3] == -1) {
            t += 1;
            continue;
        }
        const int* b = &triangles[3 * t + 3];
        // The 4th vertex is the one that the first triangle lacks. For (4, 5, 6) and (4, 6, 7) it
        // is 7 at corner 2; if the second triangle is turned to (6, 7, 4), it is found at corner
        // 1. Corner 2 is also the fallback when neither of the first two is new.
        int k = 2;
        for (int j = 0; j < 2; ++j) {
            if (b[j] != a[0] && b[j] != a[1] && b[j] != a[2]) {
                k = j;
                break;
            }
        }
        rebuilt[4 * f + 3] = b[k];
        chosen[f] = k;
        t += 2;
    }
    return true;
}

// Export uses the entries as direct indices, so one bad value rejects the whole map. A map left
// from a different number of faces fails on its size.
bool mapIsUsable(const RVArray<int>& map, int size) {
    if (map.size() != size)
        return false;
    for (int i = 0; i < map.size(); ++i)
        if (map[i] < 0 || map[i] >= size)
            return false;
    return true;
}

// Clamps to 0..255 and cuts off the fraction, so 0.5 gives 127. NaN fails both comparisons and
// becomes 0.
unsigned char maskByte(float v) {
    if (v >= 1.f)
        return 255;
    if (v > 0.f)
        return (unsigned char)int(v * 255.f);
    return 0;
}

// What one export writes, decided before the file is opened.
struct TavExportPlan {
    // numVertices may still grow after it is first set, so sizes are compared with it only after
    // widenToFaceVertices. useMap is never true without quads.
    int numVertices = 0, numTriangles = 0, numQuads = 0;
    bool writeUVs = false, quads = false, useMap = false, writeColors = false;
    RVArray<int> rebuilt, chosen, firstTriangle;
    // Points into the mesh's own layer rather than at a copy, so the mesh must stay unchanged
    // while the plan is in use.
    const RVArray<float>* maskValues = nullptr;
};

// UVs go out only with one index per corner, each naming a listed UV.
bool uvsExportable(const RVMesh3D& mesh, bool log) {
    const RVMesh3DUVs& uvLayer = mesh.m_UVs;
    // A mesh without UV indices is the ordinary case and gives no warning.
    if (uvLayer.indicesUV.size() != mesh.m_triangles.size()) {
        if (log && !uvLayer.indicesUV.empty())
            RVLogServer::printLine("   * Warning : UVIndices.size() != triangles.size() -> UVs not exported!");
        return false;
    }
    bool exportable = true;
    for (int i = 0; exportable && i < uvLayer.indicesUV.size(); ++i) {
        if (uvLayer.indicesUV[i] < 0 || uvLayer.indicesUV[i] >= uvLayer.coordsUV.size()) {
            RVLogServer::printLine("   * Warning : UV index outside the UV list -> UVs not exported!");
            exportable = false;
        }
    }
    return exportable;
}

// Quad form only when the triangles are the ones the polygons imply; otherwise the triangles go out as
// they are.
void planQuads(TavExportPlan& plan, const RVMesh3D& mesh, bool quadFormat, bool originalIndexing, bool faces) {
    const RVMesh3DOriginalMeshData* original = mesh.m_originalMeshData;
    plan.quads = quadFormat && original && !original->m_originalIndices.empty() && plan.numVertices != 0;
    // The quads are rebuilt from the current triangles rather than copied from the stored
    // polygons, so changed vertex numbers are picked up. The work is skipped when neither faces
    // nor UVs are written, and the rebuilt list then stays empty.
    if (plan.quads && (faces || plan.writeUVs) &&
        !rebuildQuads(original->m_originalIndices, mesh.m_triangles, plan.rebuilt, plan.chosen, plan.firstTriangle)) {
        RVLogServer::printLine("   * Warning : triangles do not match the polygons -> faces exported as triangles!");
        plan.quads = false;
    }
    // Counted after the fallback above, so it is 0 when faces go out as triangles. The map test
    // below needs this final value.
    plan.numQuads = plan.quads ? original->m_originalIndices.size() / 4 : 0;
    plan.useMap = plan.quads && originalIndexing && mapIsUsable(original->m_originalCornerMap, 4 * plan.numQuads);
}

bool trianglesNameVertices(const RVMesh3D& mesh) {
    for (int i = 0; i < mesh.m_triangles.size(); ++i) {
        if (mesh.m_triangles[i] < 0 || mesh.m_triangles[i] >= mesh.m_vertices.size()) {
            RVLogServer::printLine("*** ERROR: Tav export: a triangle names vertex %d of %d ***", mesh.m_triangles[i],
                                   mesh.m_vertices.size());
            RVLogServer::printLine("Tav export : ********* ERROR **********");
            return false;
        }
    }
    return true;
}

// Faces must name written vertices: a face list that reaches past the host's count (the polygons were
// not mapped back) takes every vertex along.
void widenToFaceVertices(TavExportPlan& plan, const RVMesh3D& mesh) {
    if (plan.numVertices >= mesh.m_vertices.size())
        return;
    // Tests the list that will really be written. A single vertex beyond the count is enough to
    // take all of them.
    const RVArray<int>& written = plan.quads ? plan.rebuilt : mesh.m_triangles;
    for (int i = 0; i < written.size(); ++i) {
        if (written[i] >= plan.numVertices) {
            RVLogServer::printLine("   * Warning : faces use repaired vertices -> all %d vertices exported!",
                                   mesh.m_vertices.size());
            plan.numVertices = mesh.m_vertices.size();
            return;
        }
    }
}

// Colours and mask go out only with one value per written vertex.
void planColorsAndMask(TavExportPlan& plan, const RVMesh3D& mesh, bool colors, bool mask, bool log) {
    const int n = plan.numVertices;
    const RVArray<RVVector3f>* vertexColors = mesh.m_vertexColorsPtr;
    // The size must equal the final count exactly; a longer array is not cut to fit. The mask
    // follows the same rule and must also be a per-vertex layer.
    plan.writeColors = colors && vertexColors && vertexColors->size() == n;
    if (colors && !plan.writeColors && log && vertexColors && !vertexColors->empty())
        RVLogServer::printLine("   * Warning : CurVtxColors.size() != numVertices -> Colors not exported!");
    const RVMesh3DAttachedData<float>* maskLayer =
        mask ? mesh.m_attachedDatas->getAttachedData<float>(RVString("KMask")) : nullptr;
    if (maskLayer && maskLayer->m_attachType == RVMesh3DAttachedDatas::ATTACH_VERTEX && maskLayer->m_values.size() == n)
        plan.maskValues = &maskLayer->m_values;
    else if (maskLayer && log && !maskLayer->m_values.empty())
        RVLogServer::printLine("   * Warning : KMask.size() != numVertices -> Mask not exported!");
}

bool writeFaceBlock(RVTavFileWriter& out, const TavExportPlan& plan, const RVMesh3D& mesh, bool log,
                    RVString& summary) {
    const int n = plan.numVertices, m = plan.numQuads, t = plan.numTriangles;
    bool ok;
    if (plan.quads) {
        RVArray<int> list = plan.rebuilt;
        if (plan.useMap) {
            const RVArray<int>& cornerMap = mesh.m_originalMeshData->m_originalCornerMap;
            for (int j = 0; j < list.size(); ++j) {
                // Undoes the repair: {5, 7, 9, -1} with map 0, 1, 0, 2 is written as {5, 7, 5, 9}.
                // A vertex at or beyond n was added by the repair and is not written, so its
                // corner goes back to -1.
                const int v = plan.rebuilt[cornerMap[j]];
                list[j] = v >= n ? -1 : v;
            }
        }
        // The size is the payload plus 16, so 100 quads give 1616. It is computed in 64 bits
        // because a large count would overflow int: 200 million triangles at 12 bytes already
        // exceed its range.
        ok = out.writeBlockHeader(TAV_BLOCK_FACE4, 16 * int64_t(m) + 16, m) && out.writeWords(list.data(), list.size());
        if (log)
            summary += RVString::format("  [fac4 %d use q2Tri]", m);
    } else {
        ok = out.writeBlockHeader(TAV_BLOCK_FACE3, 12 * int64_t(t) + 16, t) &&
             out.writeWords(mesh.m_triangles.data(), mesh.m_triangles.size());
        if (log)
            summary += RVString::format("  [Fac3 %d]", t);
    }
    return ok;
}

bool writeUVBlock(RVTavFileWriter& out, const TavExportPlan& plan, const RVMesh3D& mesh, bool log, RVString& summary) {
    const int m = plan.numQuads, t = plan.numTriangles;
    const RVArray<int>& ind = mesh.m_UVs.indicesUV;
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    bool ok;
    if (plan.quads) {
        RVArray<RVVector2f> list(4 * m, RVVector2f(0.f, 0.f));
        for (int f = 0; f < m; ++f) {
            // First corner of the face's first triangle. With firstTriangle 2 this is 6, so the
            // first three UVs come from corners 6 to 8, and a chosen corner of 2 takes the 4th
            // from corner 11. A triangle face keeps (0, 0) in its 4th place.
            const int c = 3 * plan.firstTriangle[f];
            list[4 * f] = uv[ind[c]], list[4 * f + 1] = uv[ind[c + 1]], list[4 * f + 2] = uv[ind[c + 2]];
            if (plan.chosen[f] >= 0)
                list[4 * f + 3] = uv[ind[c + 3 + plan.chosen[f]]];
        }
        if (plan.useMap) {
            const RVArray<int>& cornerMap = mesh.m_originalMeshData->m_originalCornerMap;
            // Reading from a copy is necessary: with map 0, 1, 0, 2 slot 2 is overwritten before
            // slot 3 needs its old value.
            const RVArray<RVVector2f> rebuiltUVs = list;
            for (int j = 0; j < list.size(); ++j)
                list[j] = rebuiltUVs[cornerMap[j]];
        }
        ok = out.writeBlockHeader(TAV_BLOCK_UV4, 32 * int64_t(m) + 16, m) &&
             out.writeWords(list.data(), size_t(list.size()) * 2);
        if (log)
            summary += RVString::format("  [UV4 %dfac]", m);
    } else {
        RVArray<RVVector2f> list(ind.size());
        for (int c = 0; c < ind.size(); ++c)
            list[c] = uv[ind[c]];
        ok = out.writeBlockHeader(TAV_BLOCK_UV3, 24 * int64_t(t) + 16, t) &&
             out.writeWords(list.data(), size_t(list.size()) * 2);
        if (log)
            summary += RVString::format("  [UV3 %dtri]", t);
    }
    return ok;
}

} // namespace

bool RVTavIO::exportMesh(const RVString& path, const RVMesh3D& mesh, bool UVs, bool mask, bool colors) {
    return exportMesh(path, mesh, true, true, true, UVs, mask, colors);
}

bool RVTavIO::exportMesh(const RVString& path, const RVMesh3D& mesh, bool flags, bool vertices, bool faces, bool UVs,
                         bool mask, bool colors) {
    const RVMesh3DOriginalMeshData* original = mesh.m_originalMeshData;
    int n = mesh.m_vertices.size();
    // Vertices added by the repair sit at the end of the array, so writing just the first n leaves
    // them out.
    if (m_useOriginalIndexing && original && original->m_numOriginalVertices != -1)
        n = original->m_numOriginalVertices;
    if (m_logEnabled)
        RVLogServer::printLine(" ***  Tavexport : %s", path.c_str());
    RVString summary;
    if (n < 0 || n > mesh.m_vertices.size()) {
        RVLogServer::printLine("*** ERROR: Tav export: %d vertices asked of a mesh of %d ***", n,
                               mesh.m_vertices.size());
        RVLogServer::printLine("Tav export : ********* ERROR **********");
        return false;
    }
    TavExportPlan plan;
    plan.numVertices = n;
    plan.numTriangles = mesh.m_triangles.size() / 3;
    // Must come before planQuads, which reads writeUVs to decide whether the quads have to be
    // rebuilt.
    plan.writeUVs = UVs && uvsExportable(mesh, m_logEnabled);
    planQuads(plan, mesh, m_useQuadFormat, m_useOriginalIndexing, faces);
    if (!trianglesNameVertices(mesh))
        return false;
    // With the map in use no widening is needed, because writeFaceBlock turns corners on added
    // vertices back into -1.
    if (faces && !plan.useMap)
        widenToFaceVertices(plan, mesh);
    planColorsAndMask(plan, mesh, colors, mask, m_logEnabled);
    // Picks up a count raised by the widening; the blocks below must all use this one.
    n = plan.numVertices;

    RVTavFileWriter out;
    // Each step runs only while ok holds, so the first failed write skips every later block and
    // ends in abandon().
    bool ok = out.open(path) && writeFileHeader(out.stream());
    if (ok && flags) {
        const uint32_t zero = 0;
        ok = out.writeBlockHeader(TAV_BLOCK_FLAGS, 20, 1) && out.writeWords(&zero, 1);
        if (m_logEnabled)
            summary += RVString("  [Flags]");
    }
    if (ok && vertices) {
        ok = out.writeBlockHeader(TAV_BLOCK_POINTS, 12 * int64_t(n) + 16, n) &&
             out.writeWords(mesh.m_vertices.data(), size_t(n) * 3);
        if (m_logEnabled)
            summary += RVString::format("  [Vert %d]", n);
    }
    if (ok && plan.writeColors) {
        RVArray<uint32_t> words;
        // The plan allows this only with exactly n colours, so the n words written below match the
        // converted list.
        convertColors3fToMRGBBloc(words, *mesh.m_vertexColorsPtr);
        ok = out.writeBlockHeader(TAV_BLOCK_MRGB, 4 * int64_t(n) + 16, n) && out.writeWords(words.data(), size_t(n));
        if (m_logEnabled)
            summary += RVString::format("  [PP %d]", n);
    }
    if (ok && faces)
        ok = writeFaceBlock(out, plan, mesh, m_logEnabled, summary);
    if (ok && plan.writeUVs)
        ok = writeUVBlock(out, plan, mesh, m_logEnabled, summary);
    if (ok && plan.maskValues) {
        // The mask goes out with 8 bits per vertex even if it was read from a 16-bit block, so
        // finer steps are lost.
        RVArray<unsigned char> bytes(n);
        for (int i = 0; i < n; ++i)
            bytes[i] = maskByte((*plan.maskValues)[i]);
        ok = out.writeBlockHeader(TAV_BLOCK_MASK8, int64_t(n) + 16, n) && out.writeBytes(bytes.data(), bytes.size());
        if (m_logEnabled)
            summary += RVString::format("  [Mask8 %d]", n);
    }
    // The end block and the commit come last, and only after every chosen block has been written.
    ok = ok && out.writeBlockHeader(TAV_BLOCK_END, 16, 0) && out.commit();
    if (m_logEnabled || !ok)
        RVLogServer::printLine("%s", summary.c_str());
    if (!ok) {
        out.abandon();
        RVLogServer::printLine("Tav export : ********* ERROR **********");
    }
    return ok;
}

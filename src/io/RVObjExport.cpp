/*
 * Turns a mesh into OBJ text: vertices first, then UVs, then faces that refer to both by position.
 * The text goes to a temporary file behind RVTavFileWriter, and only commit puts it at the path.
 * Triangle meshes may have pairs of triangles joined back into quads, provided the host's polygons
 * account for the triangle count; otherwise triangles are written.
 */
#include "io/RVObjExport.h"

#include "RVFacetMesh3D.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "io/RVTavStreams.h"
#include "log/RVLogServer.h"

namespace {

// Triangles the polygons imply: one per triangle face, two per quad.
bool polygonsMatchTriangles(const RVArray<int>& faces, int numTriangles) {
    // Faces lie in groups of four indices with -1 in the fourth place for a triangle: {0 1 2 -1, 0
    // 2 3 4} implies 1 + 2 = 3 triangles.
    int t = 0;
    for (int f = 3; f < faces.size(); f += 4)
        t += faces[f] == -1 ? 1 : 2;
    return t == numTriangles;
}

bool cannotWrite(const RVString& path) {
    RVLogServer::printLine("*** ERROR: cannot write the OBJ file %s ***", path.c_str());
    return false;
}

void writeVertices(FILE* f, const RVArray<RVVector3f>& vertices) {
    for (int i = 0; i < vertices.size(); ++i)
        fprintf(f, "v %.9f %.9f %.9f\n", vertices[i].x, vertices[i].y, vertices[i].z);
}

void writeTriangle(FILE* f, const RVArray<int>& tris, const RVArray<int>* uvs, int t) {
    // OBJ counts vertices and UVs from 1, hence the + 1 on each index.
    const int c = 3 * t;
    if (uvs)
        fprintf(f, "f %d/%d %d/%d %d/%d\n", tris[c] + 1, (*uvs)[c] + 1, tris[c + 1] + 1, (*uvs)[c + 1] + 1,
                tris[c + 2] + 1, (*uvs)[c + 2] + 1);
    else
        fprintf(f, "f %d %d %d\n", tris[c] + 1, tris[c + 1] + 1, tris[c + 2] + 1);
}

} // namespace

bool RVObjExport::exportMesh(const RVString& path, RVMesh3D& mesh, bool useQuads) {
    // Asking for quads may fill the mesh's original-polygon data, and does so before the file is
    // opened.
    RVMesh3DOriginalMeshData& original = *mesh.m_originalMeshData;
    if (useQuads)
        original.buildOriginalTavIndicesIfEmpty();
    RVTavFileWriter out;
    if (!out.open(path))
        return cannotWrite(path);
    FILE* f = out.stream();
    writeVertices(f, mesh.m_vertices);
    const RVArray<int>& tris = mesh.m_triangles;
    const RVArray<int>* uvs = nullptr;
    // UVs are written only with one UV index per triangle corner, because the faces read both
    // arrays at the same positions.
    if (mesh.m_UVs.indicesUV.size() == tris.size()) {
        uvs = &mesh.m_UVs.indicesUV;
        for (int i = 0; i < mesh.m_UVs.coordsUV.size(); ++i)
            fprintf(f, "vt %.9f %.9f\n", mesh.m_UVs.coordsUV[i].x, mesh.m_UVs.coordsUV[i].y);
    }
    const int numTriangles = tris.size() / 3;
    const RVArray<int>& faces = original.m_originalIndices;
    // The quad walk takes two triangles per quad, so it runs only on the triangles the polygons imply.
    if (useQuads && !faces.empty() && polygonsMatchTriangles(faces, numTriangles)) {
        for (int q = 0, t = 0; q + 3 < faces.size(); q += 4) {
            if (faces[q + 3] == -1) {
                writeTriangle(f, tris, uvs, t++);
                continue;
            }
            // The fourth corner is the one of the second triangle that the first lacks: 0 1 2 and
            // 0 2 3 give k = 2 and the quad 0 1 2 3. Appending it last follows the outline when
            // the shared edge joins the first triangle's third and first corners. Its UV is read
            // at the same k.
            const int a = 3 * t, b = 3 * t + 3;
            int k = 2;
            for (int j = 0; j < 2; ++j) {
                if (tris[b + j] != tris[a] && tris[b + j] != tris[a + 1] && tris[b + j] != tris[a + 2]) {
                    k = j;
                    break;
                }
            }
            if (uvs)
                fprintf(f, "f %d/%d %d/%d %d/%d %d/%d\n", tris[a] + 1, (*uvs)[a] + 1, tris[a + 1] + 1,
                        (*uvs)[a + 1] + 1, tris[a + 2] + 1, (*uvs)[a + 2] + 1, tris[b + k] + 1, (*uvs)[b + k] + 1);
            else
                fprintf(f, "f %d %d %d %d\n", tris[a] + 1, tris[a + 1] + 1, tris[a + 2] + 1, tris[b + k] + 1);
            t += 2;
        }
    } else {
        for (int t = 0; t < numTriangles; ++t)
            writeTriangle(f, tris, uvs, t);
    }
    return out.commit() || cannotWrite(path);
}

bool RVObjExport::exportFacetMesh(const RVString& path, const RVFacetMesh3D& facetMesh) {
    RVTavFileWriter out;
    if (!out.open(path))
        return cannotWrite(path);
    FILE* f = out.stream();
    writeVertices(f, facetMesh.m_vertices);
    const RVArrayByBlocs<int>& faces = facetMesh.m_faces;
    // Facet b owns the data from offset b up to offset b + 1, so n facets need n + 1 offsets.
    for (int b = 0; b + 1 < faces.m_offsets.size(); ++b) {
        fputc('f', f);
        for (int k = faces.m_offsets[b]; k < faces.m_offsets[b + 1]; ++k)
            fprintf(f, " %d", faces.m_data[k] + 1);
        fputc('\n', f);
    }
    return out.commit() || cannotWrite(path);
}

// Hostile meshes through the loaded plug-in's stepped unwrap, as the host runs it (options after
// ResetRCutOptions, symmetry on unless the mesh's name says "nosym"): T-junctions, slivers, degenerate and
// duplicate faces, non-manifold edges and vertices, a Moebius strip, extreme sizes and aspect ratios, thin
// strips, many pieces, closed surfaces of genus 0 to 2, noise. Each mesh runs in a forked child (a crash or a
// hang costs one line) and prints: the end result and its text, and the UVQuality oracle's flipped triangles
// (with reversed charts), zero-UV-area triangles of non-zero 3D area, UVs outside the margin, overlap, and a
// hash of the output UVs (to see which layouts a change touches).
//
//   hostile_sweep [--plugin LIB] [--timeout S] [--list] [--obj NAME OUT.obj] [NAME|MESH.obj|FOLDER ...]
//
// Without names it runs every generated mesh; a folder stands for its OBJ files.
#include "BenchHost.h"
#include "HostMesh.h"
#include "PluginLoader.h"
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/UVQuality.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The build's default library. A --plugin option reaches runOne through the HOSTILE_SWEEP_PLUGIN
// environment variable, because the mesh runs in another process that shares none of main's
// variables.
std::string s_pluginPath = MW_PLUGIN_PATH;

// Vertices by position, so that meshes can be written as polygons of points.
struct Builder {
    HostMesh mesh;
    // Keyed by the coordinates after rounding to float, so two double positions that round to the
    // same floats become one vertex. Faces weld only through this exact match; there is no
    // tolerance.
    std::map<std::tuple<float, float, float>, int> index;

    int vertex(double x, double y, double z = 0) {
        const auto key = std::make_tuple(float(x), float(y), float(z));
        // The candidate index is the current vertex count. An insert of a known key changes
        // nothing and hands back the old entry, so the position is appended only for a new key,
        // and map and positions stay in step.
        const auto it = index.insert({key, mesh.numVertices()});
        if (it.second)
            mesh.positions.insert(mesh.positions.end(), {float(x), float(y), float(z)});
        return it.first->second;
    }
    // A triangle keeps four slots with -1 in the last, the marker that the face loops below test
    // for.
    void face(int a, int b, int c, int d = -1) { mesh.faces.insert(mesh.faces.end(), {a, b, c, d}); }
};

// Has (n + 1) x (n + 1) vertices numbered row by row, which the generators below rely on when they
// name vertices directly: with n = 6, vertex 8 is the second one of the second row.
HostMesh jitteredGrid(int n, float bump = 0.3f) {
    HostMesh m = HostMeshFixtures::quadGrid(n, n, bump);
    HostMeshFixtures::jitter(m, 0.05f);
    return m;
}

// Big quads on the left, each beside two half-height quads; the T-junction is closed by a zero-area triangle.
HostMesh tJunctions(int blocks) {
    Builder b;
    for (int k = 0; k < blocks; k++) {
        // Blocks are 2 wide, so v4 and v7 of one block are v0 and v3 of the next. The next big
        // quad's left edge runs past v5 with no closing triangle, so neighbouring blocks share
        // these two vertices but no edge.
        const double x = 2 * k;
        const int v0 = b.vertex(x, 0), v1 = b.vertex(x + 1, 0), v2 = b.vertex(x + 1, 2), v3 = b.vertex(x, 2);
        const int v4 = b.vertex(x + 2, 0), v5 = b.vertex(x + 2, 1), v6 = b.vertex(x + 1, 1), v7 = b.vertex(x + 2, 2);
        b.face(v0, v1, v2, v3);
        b.face(v1, v4, v5, v6);
        b.face(v6, v5, v7, v2);
        // Wound v2, v1, v6 so that it runs against each of its three neighbours: the big quad goes
        // v1 to v2, the lower small quad v6 to v1 and the upper one v2 to v6. The orientation
        // stays consistent across the zero-area triangle.
        b.face(v2, v1, v6);
    }
    return b.mesh;
}

// A strip whose bottom edges each carry a sliver: apex at height h over the edge's middle, its angle pi - 4h.
HostMesh slivers(int n, double h) {
    Builder b;
    for (int i = 0; i < n; i++) {
        // With half a base of 0.5 the two base angles are about 2h each, which leaves pi - 4h at
        // the apex. For h = 2.5e-5 the apex is 1e-4 short of a straight angle, the number in the
        // mesh's name.
        const int b0 = b.vertex(i, 0), b1 = b.vertex(i + 1, 0), m = b.vertex(i + 0.5, h);
        const int t0 = b.vertex(i, 1), t1 = b.vertex(i + 1, 1);
        b.face(b0, b1, m);
        b.face(b0, m, t0);
        b.face(m, t1, t0);
        b.face(m, b1, t1);
    }
    return b.mesh;
}

HostMesh moebius(int n) {
    HostMesh m;
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < 2; j++) {
            // The cross-section turns by a / 2, half a turn over the full circle, which makes the
            // strip one-sided.
            const double a = 2 * pi * i / n, w = j ? 0.3 : -0.3;
            const double r = 1 + w * std::cos(a / 2);
            m.positions.insert(m.positions.end(),
                               {float(r * std::cos(a)), float(r * std::sin(a)), float(w * std::sin(a / 2))});
        }
    for (int i = 0; i < n; i++) {
        const int a = 2 * i, b = 2 * i + 1;
        // After the full circle the section arrives upside down, so the last quad joins the first
        // pair crosswise. With n = 24 it is 46, 1, 0, 47; joining to 0, 1 in plain order would
        // cross the quad over itself.
        const int c = i + 1 < n ? 2 * (i + 1) : 1, d = i + 1 < n ? 2 * (i + 1) + 1 : 0;
        m.faces.insert(m.faces.end(), {a, c, d, b});
    }
    return m;
}

// Outward quads of the filled cells of an nx x ny x nz block of unit cubes.
HostMesh voxels(int nx, int ny, int nz, const std::function<bool(int, int, int)>& filled) {
    Builder b;
    // Cells outside the block count as empty, so that filled cells on its border get their outer
    // faces and the filled predicate is not asked about indices out of range.
    auto in = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < nx && y < ny && z < nz && filled(x, y, z);
    };
    for (int x = 0; x < nx; x++)
        for (int y = 0; y < ny; y++)
            for (int z = 0; z < nz; z++) {
                if (!in(x, y, z))
                    continue;
                for (int axis = 0; axis < 3; axis++)
                    for (int side = 0; side < 2; side++) {
                        int d[3] = {0, 0, 0};
                        d[axis] = side ? 1 : -1;
                        // A side shared by two filled cells is interior and gets no quad; this
                        // leaves only the surface.
                        if (in(x + d[0], y + d[1], z + d[2]))
                            continue;
                        // The face's corners counter-clockwise seen from outside.
                        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                        int p[4][3];
                        const int du[4] = {0, 1, 1, 0}, dw[4] = {0, 0, 1, 1};
                        for (int k = 0; k < 4; k++) {
                            p[k][0] = x;
                            p[k][1] = y;
                            p[k][2] = z;
                            // Moves the quad to the cell's far side when side is 1. For cell 0, 0,
                            // 0 with axis 0 and side 1 the corners are (1,0,0), (1,1,0), (1,1,1),
                            // (1,0,1), whose normal points along +x.
                            p[k][axis] += side;
                            p[k][u] += du[k];
                            p[k][w] += dw[k];
                        }
                        int v[4];
                        for (int k = 0; k < 4; k++)
                            v[k] = b.vertex(p[k][0], p[k][1], p[k][2]);
                        // On the negative side the same order would face inwards, so it is
                        // reversed there, keeping the first corner.
                        if (side)
                            b.face(v[0], v[1], v[2], v[3]);
                        else
                            b.face(v[0], v[3], v[2], v[1]);
                    }
            }
    return b.mesh;
}

// An n x n grid and its reverse, sharing the boundary only: a closed surface with every point in one plane.
HostMesh twoSidedDisc(int n) {
    HostMesh m = HostMeshFixtures::quadGrid(n, n);
    const int nv = m.numVertices(), nf = m.numFaces();
    // Maps a front vertex to its counterpart on the back: itself on the boundary, a new vertex at
    // the same place inside. For n = 6 that gives 49 + 25 = 74 vertices and 72 quads, with 144
    // edges: Euler characteristic 2, a sphere.
    std::vector<int> copy(size_t(nv), -1);
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            const int v = j * (n + 1) + i;
            if (i == 0 || j == 0 || i == n || j == n)
                copy[size_t(v)] = v;
            else {
                copy[size_t(v)] = m.numVertices();
                m.positions.insert(m.positions.end(), {m.positions[3 * v], m.positions[3 * v + 1], 0.f});
            }
        }
    for (int f = 0; f < nf; f++) {
        // The pointer goes into the vector that grows below, so the corners are read out before
        // the insert, which may move the storage. The loop stops at the old face count nf, or it
        // would go on to reverse its own output.
        const int* q = &m.faces[4 * size_t(f)];
        const int a = copy[size_t(q[0])], b = copy[size_t(q[1])], c = copy[size_t(q[2])], d = copy[size_t(q[3])];
        m.faces.insert(m.faces.end(), {a, d, c, b});
    }
    (void)nv;
    return m;
}

HostMesh separatePieces(int count, bool quads) {
    HostMesh m;
    for (int k = 0; k < count; k++) {
        // Forty pieces to a row at a spacing of 2 leave a gap of 1 between unit pieces. The height
        // cycles through seven levels, and the third corner is raised by another 0.2, so the quads
        // are not planar.
        const float x = float(k % 40) * 2.f, y = float(k / 40) * 2.f, z = 0.1f * float(k % 7);
        const int base = m.numVertices();
        m.positions.insert(m.positions.end(), {x, y, z, x + 1, y, z, x + 1, y + 1, z + 0.2f});
        if (quads) {
            m.positions.insert(m.positions.end(), {x, y + 1, z});
            m.faces.insert(m.faces.end(), {base, base + 1, base + 2, base + 3});
        } else {
            m.faces.insert(m.faces.end(), {base, base + 1, base + 2, -1});
        }
    }
    return m;
}

HostMesh scaled(HostMesh m, float s) {
    HostMeshFixtures::scale(m, s);
    return m;
}

HostMesh scaledXY(HostMesh m, float sx, float sy) {
    for (size_t v = 0; v < m.positions.size(); v += 3) {
        m.positions[v] *= sx;
        m.positions[v + 1] *= sy;
    }
    return m;
}

// Meshes are built on call, so listing the names or looking one up does not build the others.
typedef std::function<HostMesh()> Generator;

// The name is also the message to the child, which finds its mesh here again by exact match. A
// generator must therefore give the same mesh in each process; the noise ones use fixed seeds for
// this.
std::vector<std::pair<std::string, Generator>> generators() {
    std::vector<std::pair<std::string, Generator>> g;
    auto add = [&](const std::string& name, Generator f) { g.push_back({name, f}); };
    add("tjunction-1", [] { return tJunctions(1); });
    add("tjunction-6", [] { return tJunctions(6); });
    add("sliver-1e-4", [] { return slivers(10, 2.5e-5); });
    add("sliver-1e-7", [] { return slivers(10, 2.5e-8); });
    add("repeated-vertex", [] {
        HostMesh m = jitteredGrid(6);
        // Two triangles and a quad, each with only two distinct vertices. They add 4 to the
        // printed triangle count, but countZeroUV drops the repeated corners and finds no triangle
        // in them.
        m.faces.insert(m.faces.end(), {0, 0, 1, -1, 8, 9, 9, -1, 10, 11, 11, 10});
        return m;
    });
    add("quad-corner-twice", [] {
        HostMesh m = jitteredGrid(6);
        // The quad 0 1 8 7 written with its third corner repeated: a triangle.
        m.faces[2] = m.faces[1];
        return m;
    });
    add("collinear-tri", [] {
        HostMesh m = HostMeshFixtures::quadGrid(6, 6);
        // Along the boundary row y = 0, over three vertices on one line.
        m.faces.insert(m.faces.end(), {2, 1, 0, -1});
        return m;
    });
    add("collinear-interior", [] {
        HostMesh m = HostMeshFixtures::quadGrid(6, 6);
        // These vertices lie in the second row, inside the grid, where 8-9 and 9-10 already have
        // two faces. The zero-area triangle becomes a third face on both edges.
        m.faces.insert(m.faces.end(), {8, 9, 10, -1});
        return m;
    });
    add("duplicate-face", [] {
        HostMesh m = jitteredGrid(6);
        m.faces.insert(m.faces.end(), m.faces.begin() + 4 * 14, m.faces.begin() + 4 * 15);
        return m;
    });
    add("duplicate-face-reversed", [] {
        HostMesh m = jitteredGrid(6);
        const int* q = &m.faces[4 * 14];
        // Copied out first, since the insert may move the storage that q points into.
        const int a = q[0], b = q[1], c = q[2], d = q[3];
        m.faces.insert(m.faces.end(), {a, d, c, b});
        return m;
    });
    add("quad-twice", [] {
        HostMesh m;
        m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        m.faces = {0, 1, 2, 3, 0, 1, 2, 3};
        return m;
    });
    add("nonmanifold-fin", [] {
        HostMesh m = jitteredGrid(6);
        // A third quad on the interior edge 15-16, standing up.
        const int a = m.numVertices();
        m.positions.insert(m.positions.end(),
                           {m.positions[45], m.positions[46], 1.f, m.positions[48], m.positions[49], 1.f});
        m.faces.insert(m.faces.end(), {15, 16, a + 1, a});
        return m;
    });
    add("nonmanifold-book", [] {
        // Five quads around one edge.
        Builder b;
        // The five quads all run from q to p along the shared edge, so no two of them agree in
        // orientation across it.
        const int p = b.vertex(0, 0, 0), q = b.vertex(0, 0, 1);
        for (int k = 0; k < 5; k++) {
            const double a = 2 * 3.14159265 * k / 5;
            const int r = b.vertex(std::cos(a), std::sin(a), 0), s = b.vertex(std::cos(a), std::sin(a), 1);
            b.face(p, r, s, q);
        }
        return b.mesh;
    });
    add("bowtie-tris", [] {
        HostMesh m;
        m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0.1f, -1, -1, 0};
        m.faces = {0, 1, 2, -1, 0, 3, 4, -1};
        return m;
    });
    add("bowtie-grids", [] {
        HostMesh a = jitteredGrid(4), b = jitteredGrid(4);
        // b's first vertex is a's last one.
        const int n = a.numVertices();
        const float* corner = &a.positions[3 * size_t(n - 1)];
        const float dx = corner[0] - b.positions[0], dy = corner[1] - b.positions[1], dz = corner[2] - b.positions[2];
        for (size_t v = 0; v < b.positions.size(); v += 3) {
            b.positions[v] += dx;
            b.positions[v + 1] += dy;
            // The added height grows with the vertex number and is zero for the first, which
            // therefore still coincides with a's corner, while the rest of b is tilted out of a's
            // position.
            b.positions[v + 2] += dz + 0.2f * float(v) / float(b.positions.size());
        }
        HostMesh m = a;
        // Leaves out b's first vertex, since a's last one stands for it. With n = 25, b's index 0
        // becomes 24, 1 becomes 25, and the -1 of a triangle must stay -1.
        m.positions.insert(m.positions.end(), b.positions.begin() + 3, b.positions.end());
        for (int f : b.faces)
            m.faces.push_back(f < 0 ? -1 : f == 0 ? n - 1 : f + n - 1);
        return m;
    });
    add("moebius", [] { return moebius(24); });
    for (const float s : {1e-9f, 1e-6f, 1e-3f, 1e3f, 1e6f, 1e9f}) {
        char name[64];
        // %g decides the spelling to use on the command line: grid-scale-1e-09, grid-scale-0.001,
        // grid-scale-1000, grid-scale-1e+06. The buffer can be reused because add takes the name
        // as a string of its own.
        snprintf(name, sizeof name, "grid-scale-%g", double(s));
        add(name, [s] { return scaled(jitteredGrid(10), s); });
        snprintf(name, sizeof name, "box-scale-%g", double(s));
        add(name, [s] { return scaled(HostMeshFixtures::quadBox(4), s); });
    }
    for (const int n : {20, 50, 100, 200}) {
        add("strip-200x0.001-" + std::to_string(n), [n] { return HostMeshFixtures::strip(n, 200.f, 0.001f); });
        // The same mesh under a name that makes runOne switch symmetry off, so the two rows can be
        // compared.
        add("strip-200x0.001-" + std::to_string(n) + "-nosym",
            [n] { return HostMeshFixtures::strip(n, 200.f, 0.001f); });
    }
    add("pulled-1e6", [] {
        HostMesh m = HostMeshFixtures::quadGrid(8, 8);
        // Vertex 4 * 9 + 4 = 40 is the middle of the 9 x 9 vertices; the + 2 picks its z. A single
        // spike stretches the faces around it and leaves the others alone.
        m.positions[3 * (4 * 9 + 4) + 2] = 1e6f;
        return m;
    });
    add("pulled-1e6-corner", [] {
        HostMesh m = HostMeshFixtures::quadGrid(8, 8);
        m.positions[2] = 1e6f;
        return m;
    });
    add("pieces-1000-tris", [] { return separatePieces(1000, false); });
    add("pieces-1000-quads", [] { return separatePieces(1000, true); });
    add("isolated-vertices", [] {
        HostMesh m = jitteredGrid(6);
        // No face refers to these vertices, so they change the vertex count but not the triangle
        // count.
        for (int k = 0; k < 50; k++)
            m.positions.insert(m.positions.end(), {float(k), -5.f, 3.f});
        return m;
    });
    add("torus", [] { return HostMeshFixtures::quadTorus(24, 8); });
    add("torus-thin", [] { return HostMeshFixtures::quadTorus(48, 6, 0.02f); });
    add("double-torus",
        [] { return voxels(5, 3, 1, [](int x, int y, int) { return !(y == 1 && (x == 1 || x == 3)); }); });
    // Three empty cells go right through the block, so the closed surface has genus 3; the double
    // torus above has two such tunnels.
    add("triple-torus-voxels",
        [] { return voxels(7, 3, 2, [](int x, int y, int) { return !(y == 1 && (x == 1 || x == 3 || x == 5)); }); });
    add("box", [] { return HostMeshFixtures::quadBox(6); });
    add("box-1", [] { return HostMeshFixtures::quadBox(1); });
    add("voxel-cube", [] { return voxels(1, 1, 1, [](int, int, int) { return true; }); });
    add("sphere", [] { return HostMeshFixtures::sphere(1.f, 16, 8, false); });
    add("sphere-hole", [] { return HostMeshFixtures::sphere(1.f, 16, 8, true); });
    add("two-sided-disc", [] { return twoSidedDisc(6); });
    add("noise-grid", [] {
        HostMesh m = HostMeshFixtures::quadGrid(10, 10);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        // Replaces the coordinates altogether and keeps only the grid's connectivity, whereas the
        // small variant below adds noise to the grid's own positions.
        for (float& p : m.positions)
            p = u(rng);
        return m;
    });
    add("noise-grid-small", [] {
        HostMesh m = HostMeshFixtures::quadGrid(10, 10);
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> u(-0.3f, 0.3f);
        for (float& p : m.positions)
            p += u(rng);
        return m;
    });
    add("aspect-100x2-1e-4", [] { return scaledXY(HostMeshFixtures::quadGrid(100, 2), 1.f, 1e-4f); });
    add("aspect-2x100-1e4", [] { return scaledXY(HostMeshFixtures::quadGrid(2, 100), 1.f, 1e4f); });
    add("aspect-1000x1", [] { return HostMeshFixtures::quadGrid(1000, 1); });
    add("aspect-grid-1e-6", [] { return scaledXY(HostMeshFixtures::quadGrid(20, 20), 1.f, 1e-6f); });
    return g;
}

bool makeMesh(const std::string& spec, HostMesh& mesh, std::string& error) {
    // A generated name takes precedence over a file of the same name; anything else is read as an
    // OBJ path, and only that way can fail.
    for (const auto& g : generators())
        if (g.first == spec) {
            mesh = g.second();
            return true;
        }
    return mesh.readObj(spec, error);
}

// Triangles as the oracle splits the host's polygons; their 3D and UV areas, UVs unflipped.
void countZeroUV(const HostMesh& out, int& zeroUV, int& zero3D) {
    zeroUV = zero3D = 0;
    for (int f = 0; f < out.numFaces(); f++) {
        // Holds corner slots, not vertex numbers, because UVs are stored per corner: eight floats
        // per face, two for each of four slots, used or not.
        int kept[4], n = 0;
        const int corners = out.faces[4 * size_t(f) + 3] < 0 ? 3 : 4;
        for (int k = 0; k < corners; k++) {
            bool repeated = false;
            for (int j = 0; j < n; j++)
                repeated =
                    repeated || out.faces[4 * size_t(f) + size_t(kept[j])] == out.faces[4 * size_t(f) + size_t(k)];
            if (!repeated)
                kept[n++] = k;
        }
        // A fan from the first kept corner. The face 0, 1, 1, 7 keeps slots 0, 1 and 3 and gives
        // one triangle; with fewer than three kept corners the loop does not run and the face
        // counts nowhere.
        for (int t = 0; t + 2 < n; t++) {
            const int c[3] = {kept[0], kept[t + 1], kept[t + 2]};
            double p[3][3], uv[3][2];
            for (int k = 0; k < 3; k++) {
                const int v = out.faces[4 * size_t(f) + size_t(c[k])];
                for (int a = 0; a < 3; a++)
                    p[k][a] = out.positions[3 * size_t(v) + size_t(a)];
                uv[k][0] = out.uvs[8 * size_t(f) + 2 * size_t(c[k])];
                uv[k][1] = out.uvs[8 * size_t(f) + 2 * size_t(c[k]) + 1];
            }
            const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const double n3[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                  e1[0] * e2[1] - e1[1] * e2[0]};
            // Compared with exact zero, without a tolerance, so that a very thin sliver still
            // counts as having area and is expected to have some in UV space too.
            const bool has3D = n3[0] != 0 || n3[1] != 0 || n3[2] != 0;
            const double a =
                (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]);
            zero3D += !has3D;
            // An infinite or NaN UV area counts as zero area. Triangles without 3D area are left
            // out here, as they are already in zero3D and cannot be blamed for a flat UV image.
            zeroUV += has3D && !(std::isfinite(a) && a != 0);
        }
    }
}

int runOne(const std::string& spec) {
    if (const char* path = getenv("HOSTILE_SWEEP_PLUGIN"))
        s_pluginPath = path;
    HostMesh mesh;
    std::string error;
    if (!makeMesh(spec, mesh, error)) {
        printf("RESULT|load failed: %s\n", error.c_str());
        return 1;
    }
    char dirTemplate[] = "/tmp/hostile_sweep_XXXXXX";
    // A directory of its own for each run keeps the fixed file names inside from clashing. Leaving
    // here prints no RESULT line, which the parent shows as "no result".
    if (!mkdtemp(dirTemplate))
        return 1;
    const std::string dir = dirTemplate, input = dir + "/input.Tav", output = dir + "/output.Tav";
    PluginLoader plugin;
    if (!plugin.open(s_pluginPath)) {
        printf("RESULT|%s\n", plugin.lastError().c_str());
        return 1;
    }
    plugin.call("InitMapweave", dir.c_str());
    plugin.call("ResetRCutOptions");
    // Has to follow the reset, so that the reset cannot undo it.
    if (spec.find("nosym") != std::string::npos)
        plugin.call("SetSymmetryOption", nullptr, 0.0);
    plugin.call("SetInputFileName", input.c_str());
    plugin.call("SetOutputFileName", output.c_str());
    if (!mesh.writeTav(input))
        return 1;
    float status = plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 1024);
    // Status 0 means carry on. The loop ends on another status, when the plug-in says it has
    // finished, or after 100000 steps, a bound that works even if the time-out is set very high.
    for (int steps = 0; status == 0.f && steps < 100000; steps++) {
        status = plugin.call("DoUnwrap_NextStep", nullptr, 0.0, 1024);
        if (status == 0.f && plugin.call("DoUnwrap_StepsFinished") == 1.f)
            break;
    }
    // Runs after a failed or cut-off loop too, and is given the last status. Its own return value
    // is the code printed, and the message is fetched after it.
    const float end = plugin.call("DoUnwrap_EndSteps", nullptr, status, 1024);
    const std::string message = plugin.message();
    HostMesh back;
    UVQuality q;
    int zeroUV = -1, zero3D = -1;
    bool measured = false, written = back.readTav(output, error);
    unsigned long long hash = 1469598103934665603ull;
    if (written) {
        const UVQualityInput in = HostMeshFixtures::qualityInput(back);
        measured = measureUVQuality(in, q, error);
        countZeroUV(back, zeroUV, zero3D);
        // Works on the bits of the floats in order, so the smallest change, a changed sign of zero
        // or a different corner order shows up in the hash. The unsigned product wraps around by
        // definition.
        for (float u : back.uvs) {
            uint32_t bits;
            memcpy(&bits, &u, 4);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    }
    // Both files go first, since rmdir removes only an empty directory.
    remove(input.c_str());
    remove(output.c_str());
    rmdir(dir.c_str());
    // Counted on the input mesh, a quad as two even if its corners repeat, so the number can
    // exceed the triangles the oracle looks at.
    int triangles = 0;
    for (int f = 0; f < mesh.numFaces(); f++)
        triangles += mesh.faces[4 * size_t(f) + 3] < 0 ? 1 : 2;
    // Both forms print ten fields in the same order, which main counts on; the short one fills the
    // six measures with dashes and puts the reason in the hash's place.
    if (measured)
        printf("RESULT|%g|%s|%d|%d|%d|%d|%d|%d|%.6f|%016llx\n", double(end), message.c_str(), triangles,
               q.numFlipped + q.numReversedCharts, zeroUV, zero3D, q.numOutsideMargin, q.numCharts, q.overlapArea,
               hash);
    else
        printf("RESULT|%g|%s|%d|-|-|-|-|-|-|%s\n", double(end), message.c_str(), triangles,
               written ? "unreadable output" : "no output");
    return 0;
}

std::string runChild(const std::string& self, const std::string& spec, int timeout) {
    std::string out;
    int status = 0;
    if (!BenchHost::runOneInChild(self.c_str(), "hostile_sweep", spec, timeout, out, status))
        return "RESULT|no child";
    // Checked before the output, so a child that printed its result and then crashed on the way
    // out is still reported as a crash. SIGALRM is taken for the time-out.
    if (WIFSIGNALED(status))
        return std::string("RESULT|signal ") + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? " (time-out)" : "");
    // Searches for the marker because the plug-in may print text of its own before it, and cuts at
    // the end of that line. Without a newline the length is merely too large, and substr stops at
    // the end.
    const size_t p = out.find("RESULT|");
    return p == std::string::npos ? "RESULT|no result" : out.substr(p, out.find('\n', p) - p);
}

std::string shortName(const std::string& spec) {
    const size_t slash = spec.find_last_of('/');
    return slash == std::string::npos ? spec : spec.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    // The entry for the child process: one mesh, run in this process, ending in a RESULT line for
    // the parent to parse.
    if (argc == 3 && strcmp(argv[1], "--one") == 0)
        return runOne(argv[2]);
    if (argc == 4 && strcmp(argv[1], "--obj") == 0) {
        HostMesh mesh;
        std::string error;
        if (!makeMesh(argv[2], mesh, error) || !mesh.writeObj(argv[3])) {
            fprintf(stderr, "hostile_sweep: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    int timeout = 300;
    std::vector<std::string> specs;
    for (int a = 1; a < argc; a++) {
        if (strcmp(argv[a], "--timeout") == 0 && a + 1 < argc)
            timeout = atoi(argv[++a]);
        else if (strcmp(argv[a], "--plugin") == 0 && a + 1 < argc)
            setenv("HOSTILE_SWEEP_PLUGIN", argv[++a], 1);
        else if (strcmp(argv[a], "--list") == 0) {
            for (const auto& g : generators())
                printf("%s\n", g.first.c_str());
            return 0;
        } else if (BenchHost::isFolder(argv[a]))
            BenchHost::addFolderMeshes(argv[a], specs);
        else
            specs.push_back(argv[a]);
    }
    if (specs.empty())
        for (const auto& g : generators())
            specs.push_back(g.first);
    char self[4096];
    // The children are started from this path, which holds even when argv[0] is a bare name found
    // through PATH. readlink adds no terminator, hence the spare byte and the zero written below.
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = 0;
    printf("%-28s %4s %6s %5s %5s %5s %5s %5s %9s %-16s %s\n", "mesh", "code", "tris", "flip", "zeroUV", "zero3D",
           "out", "charts", "overlap", "uv hash", "message");
    for (const std::string& spec : specs) {
        const std::string line = runChild(self, spec, timeout);
        std::vector<std::string> f;
        // Skips the seven characters of "RESULT|", with which every string from runChild begins.
        size_t p = 7;
        while (true) {
            const size_t bar = line.find('|', p);
            f.push_back(line.substr(p, bar == std::string::npos ? std::string::npos : bar - p));
            if (bar == std::string::npos)
                break;
            p = bar + 1;
        }
        // Load errors, signals and missing results have a single field, which is shown in place of
        // the columns. The split yields at least one field, so f[0] exists.
        if (f.size() < 10) {
            printf("%-28s %s\n", shortName(spec).c_str(), f[0].c_str());
        } else {
            // The message, second in the line, is moved to the end, where its varying length
            // cannot disturb the columns.
            printf("%-28s %4s %6s %5s %5s %5s %5s %5s %9s %-16s %s\n", shortName(spec).c_str(), f[0].c_str(),
                   f[2].c_str(), f[3].c_str(), f[4].c_str(), f[5].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str(),
                   f[9].c_str(), f[1].c_str());
        }
        // Shows each row as soon as its mesh is done, also when the output goes to a file or a
        // pipe.
        fflush(stdout);
    }
    // Crashes and bad layouts do not change the exit code; they are to be read from the table.
    return 0;
}

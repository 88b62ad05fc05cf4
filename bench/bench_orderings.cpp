// Column orderings of the sparse LU on the kinds of system the unwrap factorises, built on the vertex graph
// of a mesh: the barycentric interior system (double, weights that differ from row to row, border held),
// the ARAP global phase (float, symmetric edge weights, one row held) and the LSCM normal equations (float,
// two unknowns per vertex). For each ordering: seconds of the first factorise-and-solve (ordering included),
// of a second one of the same pattern (ordering reused), cells of L + U, and the largest error against the
// first ordering's solution. With --restricted, a last line per kind factorises under the restriction of
// one nested dissection of the whole vertex graph (its time printed first) instead of the system's own.
//
//   bench_orderings [--kinds bary,arap,lscm] [--orderings 3,2,4,11,10,12] [--restricted] MESH ...
//   MESH: an OBJ path or grid:FACES (a square grid of FACES quads, each split into two triangles)
#include "RVLinearSolver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Measures how column orderings affect the time and fill of sparse LU on systems assembled from a
// mesh's vertex graph. For each mesh argument, main has readGraph fill a Graph, a builder turns
// that into a matrix and right-hand side, and runKind solves the system twice per ordering and
// prints a line. The runs share the ordering cache inside RVLinearSolver, which is emptied before
// an ordering's first solve and left in place for its second. Coordinates, neighbour lists and
// border flags are indexed by vertex number, and row numbers follow the same order.
struct Graph {
    std::vector<double> x, y, z;
    std::vector<std::vector<int>> neighbours;
    std::vector<bool> border;
};

// Keeps in once the edges that exactly one triangle has used so far. Ends are stored smaller
// first, so (5, 2) and (2, 5) from two neighbouring triangles meet as one edge. The second use
// removes the edge from once, and a third leaves it out because edges still holds it.
void addTriangle(std::set<std::pair<int, int>>& edges, std::set<std::pair<int, int>>& once, int a, int b, int c) {
    const int v[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        const std::pair<int, int> e(std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3]));
        if (!edges.insert(e).second)
            once.erase(e);
        else
            once.insert(e);
    }
}

// Turns the edge sets into per-vertex lists, so call it after the last addTriangle and once all
// coordinates are in. The set iterates in ascending pair order, which leaves each neighbour list
// ascending as well.
void finishGraph(Graph& g, const std::set<std::pair<int, int>>& edges, const std::set<std::pair<int, int>>& once) {
    const int n = int(g.x.size());
    g.neighbours.assign(n, {});
    g.border.assign(n, false);
    for (const auto& e : edges) {
        g.neighbours[e.first].push_back(e.second);
        g.neighbours[e.second].push_back(e.first);
    }
    // An edge with a single triangle lies on the border, and so do both its ends.
    for (const auto& e : once)
        g.border[e.first] = g.border[e.second] = true;
}

bool readGraph(Graph& g, const std::string& spec) {
    std::set<std::pair<int, int>> edges, once;
    if (spec.compare(0, 5, "grid:") == 0) {
        // FACES is rounded to a square: 1000 gives side 32, hence 1024 quads. At least 2 per side
        // guarantees one vertex off the border, without which the barycentric system would have no
        // rows.
        const int side = std::max(2, int(std::lround(std::sqrt(std::atof(spec.c_str() + 5)))));
        for (int i = 0; i <= side; i++)
            for (int j = 0; j <= side; j++) {
                // The ripples make edge lengths differ, so the weights derived from them are not
                // uniform.
                g.x.push_back(j + 0.3 * std::sin(0.7 * i));
                g.y.push_back(i + 0.2 * std::cos(1.3 * j));
                g.z.push_back(0.5 * std::sin(0.1 * i) * std::cos(0.1 * j));
            }
        const int w = side + 1;
        for (int i = 0; i < side; i++)
            for (int j = 0; j < side; j++) {
                const int a = i * w + j;
                addTriangle(edges, once, a, a + 1, a + w + 1);
                addTriangle(edges, once, a, a + w + 1, a + w);
            }
        finishGraph(g, edges, once);
        return true;
    }
    FILE* file = std::fopen(spec.c_str(), "r");
    if (!file)
        return false;
    char line[4096];
    while (std::fgets(line, sizeof(line), file)) {
        if (line[0] == 'v' && line[1] == ' ') {
            double p[3];
            if (std::sscanf(line + 2, "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3) {
                g.x.push_back(p[0]);
                g.y.push_back(p[1]);
                g.z.push_back(p[2]);
            }
        } else if (line[0] == 'f' && line[1] == ' ') {
            std::vector<int> f;
            for (char* t = std::strtok(line + 2, " \t\r\n"); t; t = std::strtok(nullptr, " \t\r\n")) {
                const int i = std::atoi(t);
                // atoi stops at the first slash, so 5/2/3 yields vertex 5, stored as 4. A negative
                // index counts back from the vertices read so far: -1 after 8 vertices is 7.
                f.push_back(i > 0 ? i - 1 : int(g.x.size()) + i);
            }
            // Splits a polygon into a fan around its first corner. A quad gives (0, 1, 2) and (0,
            // 2, 3); the diagonal is used twice and so does not count as border.
            for (size_t k = 1; k + 1 < f.size(); k++)
                addTriangle(edges, once, f[0], f[k], f[k + 1]);
        }
    }
    std::fclose(file);
    finishGraph(g, edges, once);
    return !edges.empty();
}

// The small addend keeps the inverse-length weights finite when two vertices coincide.
double length(const Graph& g, int a, int b) {
    return std::sqrt((g.x[a] - g.x[b]) * (g.x[a] - g.x[b]) + (g.y[a] - g.y[b]) * (g.y[a] - g.y[b]) +
                     (g.z[a] - g.z[b]) * (g.z[a] - g.z[b])) +
           1e-9;
}

// Interior rows: inverse-length weights normalised per row (so A is not symmetric), border and, on a
// closed mesh, the first vertex's ring held and moved to the right-hand side.
void buildBarycentric(RVSparseMatrix_ByRow<double>& A, RVArray<double>& b, RVArray<int>& rowVertices, const Graph& g) {
    const int nv = int(g.x.size());
    std::vector<bool> held(g.border);
    // Without any held vertex each row would sum to zero, constant vectors would solve the
    // homogeneous system, and the matrix would be singular.
    if (std::find(held.begin(), held.end(), true) == held.end()) {
        held[0] = true;
        for (int j : g.neighbours[0])
            held[j] = true;
    }
    std::vector<int> row(nv, -1);
    int n = 0;
    rowVertices.clear();
    for (int v = 0; v < nv; v++)
        if (!held[v]) {
            // Free vertices are numbered without gaps in vertex order. rowVertices is the inverse
            // of row and later tells the solver which graph vertex each row stands for.
            row[v] = n++;
            rowVertices.push_back(v);
        }
    A.setSize(n, n);
    b.reinit(n, 0.0);
    for (int v = 0; v < nv; v++) {
        if (row[v] < 0)
            continue;
        double sum = 0;
        // Held neighbours count in the sum too, so a row's weights add up to 1. Neighbours at
        // distances 1 and 2 get about 2/3 and 1/3.
        for (int j : g.neighbours[v])
            sum += 1.0 / length(g, v, j);
        A.pushValue(row[v], row[v], 1.0);
        for (int j : g.neighbours[v]) {
            const double w = 1.0 / length(g, v, j) / sum;
            // pushValue takes the column first, then the row. A held neighbour has no column, so
            // its known x coordinate moves to the right-hand side.
            if (row[j] >= 0)
                A.pushValue(row[j], row[v], -w);
            else
                b[row[v]] += w * g.x[j];
        }
        // The diagonal was pushed ahead of its neighbours, so the row's cells are not in column
        // order until this call, which must follow the last push.
        A.reorderAfterSomePush(row[v]);
    }
}

// All vertices, symmetric weights, the first row held.
void buildArap(RVSparseMatrix_ByRow<float>& A, RVArray<float>& b, const Graph& g) {
    const int n = int(g.x.size());
    A.setSize(n, n);
    b.reinit(n, 0.f);
    for (int v = 0; v < n; v++) {
        // The other rows sum to zero and fix the solution only up to a constant; this row pins it.
        // Other rows keep their cells in column 0, so symmetry does not extend to this row and
        // column.
        if (v == 0) {
            A.pushValue(0, 0, 1.f);
            b[0] = float(g.x[0]);
            continue;
        }
        double sum = 0;
        for (int j : g.neighbours[v]) {
            const double w = 1.0 / length(g, v, j);
            sum += w;
            A.pushValue(j, v, float(-w));
            // Built from the mesh's own x coordinates, so apart from rounding these are the
            // solution of the system.
            b[v] += float(w * (g.x[v] - g.x[j]));
        }
        A.pushValue(v, v, float(sum));
        A.reorderAfterSomePush(v);
    }
}

// Two unknowns per vertex, 2 x 2 blocks along the edges, two values held.
void buildLscm(RVSparseMatrix_ByRow<float>& A, RVArray<float>& b, const Graph& g) {
    const int nv = int(g.x.size()), n = 2 * nv;
    A.setSize(n, n);
    b.reinit(n, 0.f);
    for (int v = 0; v < nv; v++) {
        for (int c = 0; c < 2; c++) {
            // Rows of a vertex are adjacent: vertex 3 owns rows 6 and 7. Row 7 (c = 1) with
            // neighbour 5 writes column 11 for the same component and column 10 for the other.
            const int r = 2 * v + c;
            if (v == 0) {
                // Both rows of vertex 0 become identity rows, and b stays 0 there, so its two
                // unknowns are held at zero.
                A.pushValue(r, r, 1.f);
                continue;
            }
            double sum = 0;
            for (int j : g.neighbours[v]) {
                const double w = 1.0 / length(g, v, j);
                sum += w;
                A.pushValue(2 * j + c, r, float(-w));
                // A weak coupling between the two components, with opposite signs in the two rows,
                // fills out the 2 x 2 block. The right-hand side leaves it out, so the solution is
                // not exactly the mesh coordinates.
                A.pushValue(2 * j + 1 - c, r, float((c ? 0.1 : -0.1) * w));
                b[r] += float(w * ((c ? g.y[v] - g.y[j] : g.x[v] - g.x[j])));
            }
            A.pushValue(r, r, float(sum));
            A.reorderAfterSomePush(r);
        }
    }
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The whole graph, ordered once for the restricted runs.
void orderWholeGraph(const Graph& g) {
    RVArray<int> vertices, edgeEnds;
    for (int v = 0; v < int(g.neighbours.size()); v++) {
        vertices.push_back(v);
        // Each edge appears in the lists of both its ends; the test passes it on once.
        for (int j : g.neighbours[v])
            if (v < j) {
                edgeEnds.push_back(v);
                edgeEnds.push_back(j);
            }
    }
    // Emptied first so that the printed time is that of a full ordering. The result must stay
    // cached for the restricted solve that follows in runKind.
    RVLinearSolver::releaseOrderingCache();
    const auto t0 = std::chrono::steady_clock::now();
    RVLinearSolver::orderVertexGraph(vertices, edgeEnds);
    std::printf("  nested dissection of the whole graph (%d vertices): %.3f s\n", vertices.size(), secondsSince(t0));
}

template <class T>
void runKind(const char* mesh, const char* kind, const RVSparseMatrix_ByRow<T>& A, const RVArray<T>& b,
             std::vector<int> orderings, const Graph& g, const RVArray<int>* rowVertices) {
    RVArray<T> reference;
    // A negative entry stands for nested dissection restricted from the whole graph's.
    if (rowVertices)
        orderings.push_back(-1);
    for (int entry : orderings) {
        const bool restricted = entry < 0;
        const int ordering =
            restricted ? RVLinearSolver::ORDERING_NESTED_DISSECTION | RVLinearSolver::ORDERING_SYMMETRIC_MODE : entry;
        RVArray<T> x;
        RVSuperLUDecomp decomp;
        if (restricted)
            orderWholeGraph(g);
        else
            RVLinearSolver::releaseOrderingCache();
        // The counter is compared after the solve: if it has not moved, the restriction was not
        // applied and the line's figures belong to the system's own ordering.
        const long restrictedBefore = RVLinearSolver::getNumOrderingsRestricted();
        auto t0 = std::chrono::steady_clock::now();
        const bool ok =
            RVLinearSolver::solveWithSuperLU(x, A, b, ordering, &decomp, restricted ? rowVertices : nullptr);
        const double first = secondsSince(t0);
        if (restricted && RVLinearSolver::getNumOrderingsRestricted() == restrictedBefore)
            std::printf("  (the restriction was refused: own ordering)\n");
        // The cells must be read before clear() empties the decomposition. The ordering cache is
        // left alone, so the second solve can reuse the ordering.
        const long cells = RVLinearSolver::getFactorNonZeros(decomp);
        decomp.clear();
        t0 = std::chrono::steady_clock::now();
        RVLinearSolver::solveWithSuperLU(x, A, b, ordering, &decomp);
        const double second = secondsSince(t0);
        double error = 0, scale = 0;
        // The first solution becomes the reference, so its own line shows a difference of 0. The
        // order of the orderings list therefore decides what the others are compared with.
        if (reference.empty())
            reference = x;
        // Largest deviation over largest reference magnitude: 0.002 against 50 prints 4.00e-05. A
        // failed solve skips the comparison and is marked FAILED instead.
        for (int i = 0; ok && i < x.size(); i++) {
            error = std::max(error, std::fabs(double(x[i]) - double(reference[i])));
            scale = std::max(scale, std::fabs(double(reference[i])));
        }
        // The low three bits are the ordering number and bit 8 is symmetric mode, so 11 prints as
        // 3+sym. An r marks the restricted run.
        std::printf("%-16s %-5s %8d %9d %3d%-4s%s %9.3f %9.3f %11ld %10.2e%s\n", mesh, kind, A.m_numRows,
                    A.getNumNonZero(), ordering & 7, (ordering & 8) ? "+sym" : "", restricted ? "r" : " ", first,
                    second, cells, scale > 0 ? error / scale : error, ok ? "" : "  FAILED");
        std::fflush(stdout);
    }
}

// Empty pieces are kept: a trailing comma yields a final empty string, and empty text yields one
// empty string.
std::vector<std::string> split(const char* text) {
    std::vector<std::string> parts;
    std::string s(text);
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        parts.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> kinds = {"bary", "arap", "lscm"};
    std::vector<int> orderings = {3, 2, 4, 11, 10, 12};
    std::vector<std::string> meshes;
    bool restricted = false;
    for (int a = 1; a < argc; a++) {
        if (std::strcmp(argv[a], "--restricted") == 0) {
            restricted = true;
            continue;
        }
        // The value must follow as a separate argument; the bound check protects the step to it.
        if (std::strcmp(argv[a], "--kinds") == 0 && a + 1 < argc)
            kinds = split(argv[++a]);
        else if (std::strcmp(argv[a], "--orderings") == 0 && a + 1 < argc) {
            orderings.clear();
            for (const std::string& o : split(argv[++a]))
                orderings.push_back(std::atoi(o.c_str()));
        } else
            meshes.push_back(argv[a]);
    }
    if (meshes.empty()) {
        std::fprintf(
            stderr,
            "usage: bench_orderings [--kinds bary,arap,lscm] [--orderings 3,2,4,...] [--restricted] MESH ...\n");
        return 2;
    }
    // Done before the first solve, so its cost falls outside the printed times.
    RVLinearSolver::reserveDenseKernelWorkspace();
    std::printf("%-16s %-5s %8s %9s %8s %9s %9s %11s %10s\n", "mesh", "kind", "rows", "cells", "order", "first s",
                "again s", "L+U cells", "rel. diff");
    for (const std::string& spec : meshes) {
        Graph g;
        // An unreadable mesh is reported and skipped; the remaining ones still run.
        if (!readGraph(g, spec)) {
            std::printf("%s: cannot read\n", spec.c_str());
            continue;
        }
        // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
        // text, as for grid:10000.
        std::string name = spec.substr(spec.find_last_of('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0)
            name.resize(name.size() - 4);
        for (const std::string& kind : kinds) {
            if (kind == "bary") {
                RVSparseMatrix_ByRow<double> A;
                RVArray<double> b;
                RVArray<int> rowVertices;
                buildBarycentric(A, b, rowVertices, g);
                runKind(name.c_str(), "bary", A, b, orderings, g, restricted ? &rowVertices : nullptr);
            } else if (kind == "arap" || kind == "lscm") {
                RVSparseMatrix_ByRow<float> A;
                RVArray<float> b;
                RVArray<int> allVertices;
                if (kind == "arap") {
                    buildArap(A, b, g);
                    // Every vertex has a row here, so row and vertex numbers coincide.
                    allVertices.assignArithmeticalSuite(A.m_numRows, 0, 1);
                } else {
                    buildLscm(A, b, g);
                }
                // LSCM has two rows per vertex rather than one, so it passes no row-to-vertex map
                // and gets no restricted line.
                runKind(name.c_str(), kind.c_str(), A, b, orderings, g,
                        restricted && kind == "arap" ? &allVertices : nullptr);
            }
        }
    }
    return 0;
}

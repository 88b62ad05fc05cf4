/*
 * Orients triangles consistently by a depth-first walk over shared edges, and flips listed
 * triangles in place. Both orientability checks choose an index layer with its matching topology
 * and hand them to one walk, which carries a reversed flag from triangle to triangle and never
 * edits the indices. They differ in how they answer a conflict: one records the edge and goes on,
 * the other stops the walk and empties its outputs. The list of reversed triangles is in the form
 * the reversal takes, and reversing a mesh also drops its caches.
 */
#include "algo/RVGlobalTopologyAlgo.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"

#include <utility>

RVGlobalTopologyAlgo::RVGlobalTopologyAlgo() : m_mesh(nullptr), m_outputFlag(false) {
    clear();
}

RVGlobalTopologyAlgo& RVGlobalTopologyAlgo::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVGlobalTopologyAlgo& RVGlobalTopologyAlgo::clearInputs() {
    m_mesh = nullptr;
    return *this;
}

RVGlobalTopologyAlgo& RVGlobalTopologyAlgo::clearOutputs() {
    m_outputFlag = false;
    return *this;
}

RVGlobalTopologyAlgo& RVGlobalTopologyAlgo::clear() {
    clearInputs();
    return clearOutputs();
}

// Next corner within the same triangle: corner 4 gives 5, corner 5 gives 3. Corner c stands for
// the edge from its own index to the index at s_next(c).
static inline int s_next(int c) {
    return (c % 3 == 2) ? c - 2 : c + 1;
}

namespace {

// The walk shared by both forms of the check.
struct OrientationWalk {
    const RVArray<int>& indices;
    const RVMesh3DTopoCache& topo;
    const RVArray<int>* pairs;
    RVBoolArray visited;
    // Corners whose edges are still to be crossed. A walk stopped by onConflict leaves entries
    // here, so the object should not be run again after that.
    RVArray<int> stack;

    OrientationWalk(const RVArray<int>& i, const RVMesh3DTopoCache& t, const RVArray<int>* p)
        : indices(i), topo(t), pairs(p) {}

    // The corner across the edge of d: its other use, or its diagonal partner when the edge has
    // lost its second use; -1 when none.
    int across(int d) const {
        int e = topo.getOtherEdgeUseInline(d);
        if (e == -1 && pairs)
            e = (*pairs)[d];
        return e < indices.size() ? e : -1;
    }

    // Walks the triangles from startTriangle (-1: every piece in turn, from triangle 0), flipping those
    // that must turn to agree with the triangle they are reached from, without crossing group borders.
    // onConflict(corner) hears of every edge whose two triangles cannot agree and answers whether to go
    // on; false when it stopped the walk. diagonalFirst walks a quad's second half right after its first.
    template <class OnConflict>
    bool run(int startTriangle, int nt, RVBoolArray& reversed, RVArray<int>& reversedTriangles,
             const RVArray<int>* triangleGroups, bool diagonalFirst, OnConflict onConflict) {
        visited.assign(nt, false);
        reversed.assign(nt, false);
        int start = startTriangle == -1 ? 0 : startTriangle;
        int numVisited = 0;
        for (;;) {
            // The start triangle of a piece is never flagged, so it sets the orientation that the
            // rest of its piece must follow.
            visited.set(start);
            numVisited++;
            stack.push_back(3 * start);
            stack.push_back(3 * start + 1);
            stack.push_back(3 * start + 2);
            while (!stack.empty()) {
                const int d = stack.back();
                stack.pop_back();
                const int e = across(d);
                if (e < 0)
                    continue;
                const int t1 = d / 3, t2 = e / 3;
                // A group border acts like a mesh border: the triangles beyond it are reached from
                // another start, with an orientation of their own.
                if (triangleGroups && (*triangleGroups)[t1] != (*triangleGroups)[t2])
                    continue;
                // Consistent neighbours run their shared edge in opposite directions.
                const bool flip = reversed.get(t1);
                // Equal indices at both corners mean that both triangles run the edge the same
                // way, so exactly one of them must turn. With (0, 1, 2) unflagged, a neighbour (0,
                // 1, 3) gets flagged and (1, 0, 3) does not. The indices stay as they were during
                // the walk, so the flag of t1 has to enter the answer.
                const bool required = indices[d] != indices[e] ? flip : !flip;
                if (visited.get(t2)) {
                    if (reversed.get(t2) != required && !onConflict(d))
                        return false;
                    continue;
                }
                if (required) {
                    reversed.set(t2);
                    reversedTriangles.push_back(t2);
                }
                visited.set(t2);
                numVisited++;
                // The last corner pushed is popped first. By default that is p, which already
                // suits a diagonal at p, so only a diagonal at n needs the other order. Entering
                // at corner 4 gives n = 5 and p = 3.
                const int n = s_next(e), p = s_next(n);
                if (diagonalFirst && pairs && (*pairs)[n] != -1) {
                    stack.push_back(p);
                    stack.push_back(n);
                } else {
                    stack.push_back(n);
                    stack.push_back(p);
                }
            }
            if (startTriangle != -1 || numVisited == nt)
                return true;
            // Every triangle below start has been visited.
            start = visited.findFirst(false, start);
            if (start < 0)
                return true;
        }
    }
};

const RVArray<int>& s_indices(const RVMesh3D& mesh, bool useUVs) {
    return useUVs ? mesh.m_UVs.indicesUV : mesh.m_triangles;
}

const RVMesh3DTopoCache& s_topology(const RVMesh3D& mesh, bool useUVs) {
    if (useUVs)
        return mesh.m_UVs.getTopoCache(true);
    return mesh.getTopoCache(true);
}

} // namespace

void RVGlobalTopologyAlgo::checkOrientability(RVArray<int>& conflictEdges, RVBoolArray& reversed,
                                              RVArray<int>& reversedTriangles, const RVMesh3D& mesh,
                                              const RVArray<int>* triangleGroups, bool useUVs, int startTriangle) {
    const RVArray<int>& indices = s_indices(mesh, useUVs);
    const int nt = indices.size() / 3;
    conflictEdges.clear();
    reversedTriangles.clear();
    const RVMesh3DTopoCache& topo = s_topology(mesh, useUVs);
    if (nt == 0 || topo.m_cornerEdges.size() != indices.size() || startTriangle < -1 || startTriangle >= nt) {
        reversed.clearArray();
        return;
    }
    // A group array without one entry per triangle is ignored, and the walk then runs as if no
    // groups were given.
    if (triangleGroups && triangleGroups->size() != nt)
        triangleGroups = nullptr;
    const RVArray<int>& pairs = mesh.m_originalMeshData->m_triangulationPairs;
    OrientationWalk walk(indices, topo, pairs.size() == indices.size() ? &pairs : nullptr);
    walk.run(startTriangle, nt, reversed, reversedTriangles, triangleGroups, true, [&](int d) {
        // The walk goes on after a conflict and can meet the same edge again from its other
        // triangle, so an edge may be listed twice.
        conflictEdges.push_back(topo.m_cornerEdges[d]);
        return true;
    });
}

void RVGlobalTopologyAlgo::checkOrientability(bool& orientable, RVBoolArray& reversed, RVArray<int>& reversedTriangles,
                                              const RVMesh3D& mesh, bool useUVs, int startTriangle) {
    const RVArray<int>& indices = s_indices(mesh, useUVs);
    const int nt = indices.size() / 3;
    orientable = true;
    reversedTriangles.clear();
    const RVMesh3DTopoCache& topo = s_topology(mesh, useUVs);
    // This return leaves orientable true while reversed is empty, so a true answer alone does not
    // allow indexing reversed by triangle.
    if (nt == 0 || topo.m_cornerEdges.size() != indices.size() || startTriangle < -1 || startTriangle >= nt) {
        reversed.clearArray();
        return;
    }
    const RVArray<int>& pairs = mesh.m_originalMeshData->m_triangulationPairs;
    OrientationWalk walk(indices, topo, pairs.size() == indices.size() ? &pairs : nullptr);
    if (!walk.run(startTriangle, nt, reversed, reversedTriangles, nullptr, false, [](int) { return false; })) {
        // The walk fills both outputs as it goes, so the flags gathered before the conflict must
        // be emptied here.
        orientable = false;
        reversed.clearArray();
        reversedTriangles.clear();
    }
}

// Turns a triangle by swapping two corners in place: (a, b, c) becomes (c, b, a), which leaves
// edge ca at corner 2, or (b, a, c) when corner 0 is flagged, which leaves edge ab at corner 0.
// Indices out of range are skipped, and a triangle listed twice ends up as it began.
void RVGlobalTopologyAlgo::reverseTriangles(RVArray<int>& indices, const RVArray<int>& triangles,
                                            const RVBoolArray& diagonalFlags) {
    const int nt = indices.size() / 3;
    for (int t : triangles) {
        if (t < 0 || t >= nt)
            continue;
        // A flagged first corner keeps the quad diagonal as its edge.
        if (diagonalFlags.get(3 * t))
            std::swap(indices[3 * t], indices[3 * t + 1]);
        else
            std::swap(indices[3 * t], indices[3 * t + 2]);
    }
}

void RVGlobalTopologyAlgo::reverseTriangles(RVMesh3D& mesh, const RVArray<int>& triangles) {
    if (triangles.empty())
        return;
    // Both layers are turned with the same flags, so each triangle gets the same swap in both and
    // its corners still correspond between vertex and UV indices.
    const RVBoolArray& flags = mesh.m_originalMeshData->m_triangulationFlags;
    reverseTriangles(mesh.m_triangles, triangles, flags);
    if (mesh.m_UVs.hasUVs())
        reverseTriangles(mesh.m_UVs.indicesUV, triangles, flags);
    mesh.clearAllCaches_TrianglesModifOnly();
}

void RVGlobalTopologyAlgo::unreverseTriangles(RVArray<int>& indices, const RVArray<int>& triangles,
                                              const RVBoolArray& diagonalFlags) {
    reverseTriangles(indices, triangles, diagonalFlags);
}

void RVGlobalTopologyAlgo::unreverseTriangles(RVMesh3D& mesh, const RVArray<int>& triangles) {
    reverseTriangles(mesh, triangles);
}

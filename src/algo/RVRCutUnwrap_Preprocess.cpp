/*
 * Prepares a triangle mesh for unwrapping and puts it back afterwards. doPreprocess validates the
 * input, scales extreme sizes, measures distances to the symmetry plane, repairs the topology,
 * orients the triangles and then has the sub-meshes built. Repairs add vertices at the end of the
 * arrays, each with a source vertex, and the per-vertex data held by the driver must grow in the
 * same order to stay aligned with the mesh. The rotated diagonals, reversed triangles and unscaled
 * positions are kept in members, which undoCleanMeshStuff needs to restore the mesh.
 */
#include "algo/RVRCutUnwrap.h"

#include "RVMesh3DOriginalMeshData.h"
#include "RVUABIndexList.h"
#include "algo/RVGlobalTopologyAlgo.h"
#include "RVPhaseTimer.h"
#include "algo/RVTopoAlgo.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Appends, for every new vertex, the value of its source; a source outside the array (a map shorter than
// the mesh) gives fill.
template <class T> void appendForNewVertices(RVArray<T>& values, const RVArray<int>& sources, const T& fill) {
    // An empty array stays empty, so data that was not supplied does not come into being through a
    // vertex split.
    if (values.empty())
        return;
    values.reserveMore(sources.size());
    for (int i = 0; i < sources.size(); i++) {
        const int s = sources[i];
        // The value is copied before push_back, which may move the storage. The size test sees the
        // growing array, so a source may itself be a new vertex: with 10 values and sources {3,
        // 10}, entry 10 copies entry 3 and entry 11 then copies entry 10.
        const T v = s >= 0 && s < values.size() ? values[s] : fill;
        values.push_back(v);
    }
}

// New flags start false and are set in source order, so a source that is itself a new vertex
// already has its flag. Unlike appendForNewVertices there is no range test here: every source must
// be a valid index into the grown array.
void appendFlagsForNewVertices(RVBoolArray& flags, const RVArray<int>& sources) {
    if (flags.empty())
        return;
    const int old = flags.size();
    flags.resize(old + sources.size(), false);
    for (int i = 0; i < sources.size(); i++)
        if (flags.get(sources[i]))
            flags.set(old + i);
}

} // namespace

// The order of the steps matters: scaling comes before the symmetry distances, which are lengths
// in scaled units, and those come before the cleaning, which extends them for each split vertex.
// The false returns leave the positions as they were, so a caller has no scale to restore after a
// failure.
bool RVRCutUnwrap::doPreprocess() {
    RVPhaseTimer timer(m_timePreprocess);
    if (!m_mesh || m_mesh->getNumTriangles() < 1 || !m_mesh->areTriangleIndicesInRange()) {
        RVLogServer::printLine(
            "*** ERROR: RCut preprocessing: no mesh, no triangle or a vertex index out of range ***");
        return false;
    }
    // A non-finite position spreads through every area, distance and solve of its piece.
    for (int v = 0; v < m_mesh->getNumVertices(); v++) {
        const RVVector3f& p = m_mesh->m_vertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            RVLogServer::printLine("*** ERROR: RCut preprocessing: vertex %d has a non-finite position ***", v);
            return false;
        }
    }
    // A layer shorter than the triangle list would be read past its end by every polygroup test.
    if (m_userCharts && m_userCharts->size() < m_mesh->getNumTriangles()) {
        RVLogServer::printLine(
            "*** ERROR: RCut preprocessing: %d polygroup ids for %d triangles, polygroups ignored ***",
            m_userCharts->size(), m_mesh->getNumTriangles());
        // Only the driver's pointer is dropped. The topology repair and the orientation check
        // below then receive null instead of a layer.
        m_userCharts = nullptr;
    }
    if (!normalizePositionScale())
        return false;
    if (m_symmetryEnabled)
        buildSymmetryDatas();
    buildProtectionThings_Global();
    doCleanMeshStuff();
    buildSubMeshes();
    allocateDatasBySubMesh();
    buildBadPolygonSubMeshFlags();
    computeAreas3D();
    m_numHandlesTotal = 0;
    return true;
}

// Labels each vertex with its distance along mesh edges to the symmetry plane and with the plane
// vertex that distance starts from. Vertices that no path reaches keep FLT_MAX and -1.
void RVRCutUnwrap::buildSymmetryDatas() {
    m_symmetryInUse = m_symmetryEnabled;
    m_symPlaneDistance.clear();
    m_nearestSymPlaneVertex.clear();
    // A value of -1 remains when no usable symmetry is found; with symmetry the value starts at 0.
    m_maxSymPlaneDistance = -1.f;

    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const RVMesh3DSymmetryCache& sym = m_mesh->getSymmetryCache(true);
    const int numVertices = m_mesh->getNumVertices();
    const RVArray<int>& mirror = sym.getSymPointsInd();
    // The sweep indexes the mirror map by vertex, so a map of another length is treated as no
    // symmetry and the distance arrays stay empty.
    if (!sym.hasSymmetry() || mirror.size() != numVertices) {
        m_symmetryInUse = false;
        return;
    }

    m_symPlaneDistance.reinit(numVertices, FLT_MAX);
    m_nearestSymPlaneVertex.reinit(numVertices, -1);
    m_maxSymPlaneDistance = 0.f;

    RVUABIndexList queue(numVertices);
    const RVArray<int>& edges = topo.m_edges;
    const int numEdges = topo.getNumEdges();
    for (int e = 0; e < numEdges; e++) {
        const int ends[2] = {edges[2 * e], edges[2 * e + 1]};
        // A vertex that is its own mirror lies on the plane. Both ends of an edge must do so to
        // start the sweep, so a lone plane vertex touched by no such edge is not a seed.
        if (mirror[ends[0]] != ends[0] || mirror[ends[1]] != ends[1])
            continue;
        for (int v : ends) {
            // Neighbouring plane edges share vertices; one already at distance 0 has been handled
            // by an earlier edge and is not queued again.
            if (m_symPlaneDistance[v] == 0.f)
                continue;
            if (!vtxIsProtected(v))
                queue.pushFIFO(v);
            m_symPlaneDistance[v] = 0.f;
            m_nearestSymPlaneVertex[v] = v;
        }
    }

    // A vertex can be relabelled many times; each edge's length is worked out once.
    const RVArray<RVVector3f>& positions = m_mesh->m_vertices;
    RVArray<float> edgeLength(numEdges);
    for (int e = 0; e < numEdges; e++)
        edgeLength[e] = distPointPoint(positions[edges[2 * e]], positions[edges[2 * e + 1]]);

    // Label-correcting sweep: only a strictly shorter distance replaces a label, so ties keep the first
    // arrival; protected vertices take a distance but never pass it on.
    const RVArrayByBlocs<int>& vertexEdges = topo.m_vertexEdges;
    while (!queue.isEmpty()) {
        const int a = queue.pop();
        // The label is read when the vertex leaves the queue, so a shorter distance found while it
        // waited is the one passed on. For example, a vertex first labelled 5 over one long edge
        // and then 3 over edges of 1 and 2 spreads 3.
        const float da = m_symPlaneDistance[a];
        for (int k = vertexEdges.m_offsets[a]; k < vertexEdges.m_offsets[a + 1]; k++) {
            const int e = vertexEdges.m_data[k];
            const int b = topo.getOtherVertex(e, a);
            const float d = da + edgeLength[e];
            // Written as a negated test so that a NaN distance is refused too. The strict
            // comparison also ends the sweep, because a label can only go down.
            if (!(m_symPlaneDistance[b] > d))
                continue;
            m_symPlaneDistance[b] = d;
            m_nearestSymPlaneVertex[b] = m_nearestSymPlaneVertex[a];
            if (!vtxIsProtected(b))
                queue.pushFIFO(b);
            if (d > m_maxSymPlaneDistance)
                m_maxSymPlaneDistance = d;
        }
    }
}

// Repairs the mesh in a fixed order: collect the triangles around vertices added by the earlier
// clean, rotate quad diagonals, split non-manifold vertices, then orient. The first step relies on
// the index range recorded before this method adds vertices of its own, and the rotations are
// recorded so that undoCleanMeshStuff can reverse them.
void RVRCutUnwrap::doCleanMeshStuff() {
    RVMesh3D& mesh = *m_mesh;
    const int a = mesh.m_originalMeshData->m_numOriginalVertices;
    const int b = mesh.m_originalMeshData->m_numVerticesAfterClean;
    // The vertices from a up to but not including b were added by the clean: with 100 original and
    // 103 afterwards, these are 100, 101 and 102. A negative count or an empty range skips the
    // step.
    if (a >= 0 && a < b && b <= mesh.getNumVertices()) {
        const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
        m_badPolygonTriangles.reserveMore(2 * (b - a));
        // Membership by bit set: the list can hold every triangle of a badly repaired file.
        RVBoolArray listed(mesh.getNumTriangles(), false);
        // Triangles already in the list are marked first, so one that was listed earlier, or that
        // touches two added vertices, is not entered twice.
        for (int t : m_badPolygonTriangles)
            listed.set(t);
        for (int v = a; v < b; v++) {
            for (int k = topo.m_vertexCorners.m_offsets[v]; k < topo.m_vertexCorners.m_offsets[v + 1]; k++) {
                // Corners are numbered three to a triangle, so corner 17 belongs to triangle 5.
                const int t = topo.m_vertexCorners.m_data[k] / 3;
                if (listed.get(t))
                    continue;
                listed.set(t);
                m_badPolygonTriangles.push_back(t);
            }
        }
    }
    if (m_log) {
        if (!m_badPolygonTriangles.empty())
            RVLogServer::printLine(" * Warning : %d duplicated vertex (in one polygon) found!",
                                   m_badPolygonTriangles.size());
        else
            RVLogServer::printLine(" .No duplicated vertex (in one polygon) found!");
    }

    m_rotatedQuadDiagonals.clear();
    RVTopoAlgo::fixNonManifoldGeneratedByTriangulation(mesh, m_rotatedQuadDiagonals, m_userCharts);
    // The fix clears the caches when it rotates; an unchanged mesh keeps its topology.
    mesh.getTopoCache(true);
    if (m_log) {
        if (!m_rotatedQuadDiagonals.empty())
            RVLogServer::printLine(
                " * Warning : some non manifold TRIANGULATION edges found (on m_mesh) -> %d Quad Rotations ****",
                m_rotatedQuadDiagonals.size());
        else
            RVLogServer::printLine(" . No nonManifold Triangulation Quad Diag found !");
    }

    // The repair clears the caches; the mirror map survives outside the mesh and grows with the new vertices.
    RVMesh3DSymmetryCache symCache;
    symCache.swap(mesh.m_symmetryCache, false);
    RVArray<int> sources;
    RVTopoAlgo::makeManifold(mesh, sources, false);
    if (m_log) {
        if (!sources.empty())
            RVLogServer::printLine(" ** Warning: NMf Edge/Vtx : repaired by doing %d vertexSplit!", sources.size());
        else
            RVLogServer::printLine(" . No non Manifold Edges/Vertices found!");
    }
    // This must run while the map is still in symCache, before the swap back. The index -1 means
    // no sub-mesh record is extended; doPreprocess allocates those records later.
    updateDatasAttachedToVerticesForNewVertices(-1, symCache, sources);
    mesh.m_symmetryCache.swap(symCache, false);
    // The cache has passed through a local object, so its back pointer is set to the mesh that now
    // holds it.
    mesh.m_symmetryCache.m_mesh = &mesh;
    mesh.getTopoCache(true);

    doOrientabilityStuff();
}

// Makes neighbouring triangles agree in orientation. Where reversing alone cannot do it, the mesh
// is first cut open along the edges found by the check. m_reversedTriangles stays filled after
// this method, because doPacking reads it and undoOrientabilityStuff turns the same triangles
// back.
void RVRCutUnwrap::doOrientabilityStuff() {
    RVMesh3D& mesh = *m_mesh;
    m_reversedTriangles.clear();
    m_orientabilityCutEdges.clear();
    RVBoolArray reversedFlags;
    RVGlobalTopologyAlgo::checkOrientability(m_orientabilityCutEdges, reversedFlags, m_reversedTriangles, mesh,
                                             m_userCharts, false, -1);

    if (!m_orientabilityCutEdges.empty()) {
        RVArray<int> newTriangles, sources;
        // The new triangle list refers to vertices that do not exist yet. One position per source
        // must be appended, in order, before the list is swapped in.
        RVTopoAlgo::generateNewTopoFromSeams(newTriangles, sources, mesh.m_triangles, mesh.getTopoCache(true),
                                             mesh.getNumVertices(), m_orientabilityCutEdges);
        mesh.m_vertices.reserveMore(sources.size());
        for (int s : sources) {
            const RVVector3f p = mesh.m_vertices[s];
            mesh.m_vertices.push_back(p);
        }
        mesh.m_triangles.swap(newTriangles);
        RVMesh3DSymmetryCache symCache;
        // The mirror map is taken out before clearAllCaches, which would otherwise drop it along
        // with the caches that describe the old triangles.
        symCache.swap(mesh.m_symmetryCache, false);
        mesh.clearAllCaches();
        updateDatasAttachedToVerticesForNewVertices(-1, symCache, sources);
        mesh.m_symmetryCache.swap(symCache, false);
        mesh.m_symmetryCache.m_mesh = &mesh;
    }

    // The list holds triangle numbers found before the cut, so it is valid here only as long as
    // the cut keeps the order of the triangles.
    RVGlobalTopologyAlgo::reverseTriangles(mesh, m_reversedTriangles);

    if (m_log) {
        if (!m_orientabilityCutEdges.empty() && !m_reversedTriangles.empty())
            RVLogServer::printLine(" * Warning : Mesh NOT ORIENTABLE ! => cut with %d edges + %d triReversed!**",
                                   m_orientabilityCutEdges.size(), m_reversedTriangles.size());
        else if (!m_reversedTriangles.empty())
            RVLogServer::printLine(
                " * Warning : Mesh Orientable but %d triReversed to have good surface orientation! **",
                m_reversedTriangles.size());
        else
            RVLogServer::printLine(" . Mesh well oriented ! (no extraCut, no triReversed)");
    }
}

// Extends the driver's per-vertex data after a split; entry i of newVertexSources is the source of
// the i-th added vertex. Call it once per split, since a second call would append the same entries
// again. Returns the number of new vertices.
int RVRCutUnwrap::updateDatasAttachedToVerticesForNewVertices(int subMesh, RVMesh3DSymmetryCache& symCache,
                                                              const RVArray<int>& newVertexSources) {
    const int n = newVertexSources.size();
    if (n == 0)
        return 0;
    BySubMeshData* record = subMesh >= 0 ? &m_bySubMeshData[subMesh] : nullptr;

    // A copy sits at the position of its source, so it takes over the same plane distance and
    // nearest plane vertex.
    appendForNewVertices(m_symPlaneDistance, newVertexSources, FLT_MAX);
    appendForNewVertices(m_nearestSymPlaneVertex, newVertexSources, -1);
    if (!symCache.m_symPointsInd.empty()) {
        symCache.m_symPointsInd.reserveMore(n);
        // A copy gets no mirror partner. Copying the source's entry would make two vertices claim
        // one partner, and the copy of a plane vertex would point at its source instead of at
        // itself.
        for (int i = 0; i < n; i++)
            symCache.m_symPointsInd.push_back(-1);
    }
    appendFlagsForNewVertices(symCache.m_pointInUpRegion, newVertexSources);
    appendForNewVertices(m_vertexWeight, newVertexSources, 1.f);
    if (!m_vertexProtection.empty()) {
        appendForNewVertices(m_vertexProtection, newVertexSources, 0.f);
        for (RVProtectedAreasData& areas : m_protectedAreasData) {
            RVArray<int>& map = areas.m_vertexToArea;
            for (int i = 0; i < n; i++) {
                const int s = newVertexSources[i];
                if (s >= 0 && s < map.size()) {
                    const int area = map[s];
                    map.push_back(area);
                }
            }
        }
    }
    appendForNewVertices(m_vertexPixelDensity, newVertexSources, 0.5f);
    if (record)
        appendFlagsForNewVertices(record->m_grVertexFlags, newVertexSources);
    return n;
}

// Collects the plane edges of one sub-mesh and counts its mirrored vertices. A negative index
// means the whole mesh, whose results go into record 0, as doUnwrapNoCut needs.
void RVRCutUnwrap::buildSymmetryDatas_BySubMesh(int subMesh) {
    RVMesh3D& target = subMesh < 0 ? *m_mesh : m_subMeshes[subMesh];
    SymDataBySubMesh& record = m_symDataBySubMesh[subMesh < 0 ? 0 : subMesh];
    if (!m_symmetryInUse) {
        record.clear();
        return;
    }
    const RVArray<int>& mirror = target.getSymmetryCache(true).getSymPointsInd();
    const RVMesh3DTopoCache& topo = target.getTopoCache(true);
    const int numEdges = topo.getNumEdges();
    record.m_symPlaneEdgeFlags.reinit(numEdges, false);
    record.m_symPlaneEdges.clear();
    record.m_symPlaneEdges.reserve(50);
    const int numMirror = mirror.size();
    for (int e = 0; e < numEdges; e++) {
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        // The map may be shorter than the vertex range; an end beyond it counts as not on the
        // plane. Edge numbers stored here belong to the target's own topology and not to the whole
        // mesh.
        if (a >= numMirror || b >= numMirror || mirror[a] != a || mirror[b] != b)
            continue;
        if (record.m_symPlaneEdgeFlags.get(e))
            continue;
        record.m_symPlaneEdgeFlags.set(e);
        record.m_symPlaneEdges.push_back(e);
    }

    // The vertices used by the target, from its own triangles: a sweep of the whole mirror map would cost
    // the whole mesh's vertex count for every sub-mesh.
    RVArray<int> used(target.m_triangles);
    // Sorting brings repeated corners together so that each vertex counts once: {2, 0, 1, 2, 1, 3}
    // becomes {0, 1, 2, 3}.
    std::sort(used.begin(), used.end());
    used.erase(int(std::unique(used.begin(), used.end()) - used.begin()), used.size());
    for (int v : used) {
        if (v < 0 || v >= numMirror)
            continue;
        if (mirror[v] == -1) {
            record.m_numVerticesWithoutMirror++;
            continue;
        }
        // A plane vertex is its own mirror, so it counts both here and in m_numVerticesOnPlane.
        record.m_numVerticesWithMirror++;
        if (mirror[v] == v)
            record.m_numVerticesOnPlane++;
    }
    // The divisor is the length of the mirror map, not the number of vertices used: 250 mirrored
    // vertices with a map of 1000 give 0.25.
    record.m_mirrorRatio = numMirror > 0 ? float(record.m_numVerticesWithMirror) / float(numMirror) : 0.f;
}

// Undoes the steps in reverse order: the triangles were turned after the diagonals were rotated,
// so they are turned back first. Vertices added by splits stay in the mesh, and
// restorePositionScale handles them separately.
void RVRCutUnwrap::undoCleanMeshStuff() {
    undoOrientabilityStuff();
    if (!m_rotatedQuadDiagonals.empty())
        RVTopoAlgo::undoFixNonManifoldGeneratedByTriangulation(*m_mesh, m_rotatedQuadDiagonals);
    restorePositionScale();
}

namespace {

// Meshes whose largest side lies in this range unwrap as they are: the pipeline's absolute tolerances
// are harmless there, and such meshes keep their layouts bit for bit. Others are scaled into [1, 2).
const float s_smallestUnscaledSide = 1.f / 256.f;
const float s_largestUnscaledSide = 4096.f;

} // namespace

// Brings a very small or very large mesh to a side between 1 and 2 and keeps the old positions for
// restorePositionScale. Returns false, with nothing changed, when coordinates are too large to
// square in single precision.
bool RVRCutUnwrap::normalizePositionScale() {
    m_positionScale = 1.f;
    m_unscaledVertices.clear();
    RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    if (vertices.empty())
        return true;
    RVVector3f lo = vertices[0], hi = vertices[0];
    for (const RVVector3f& p : vertices) {
        lo = RVVector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = RVVector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    double side = 0.0, reach = 0.0;
    for (int a = 0; a < 3; a++) {
        side = std::max(side, double(hi[a]) - double(lo[a]));
        reach = std::max(reach, std::max(std::fabs(double(lo[a])), std::fabs(double(hi[a]))));
    }
    // Lengths are squared in single precision throughout; past this they are infinite.
    if (!(3.0 * reach * reach <= double(FLT_MAX)) || !(side * side <= double(FLT_MAX))) {
        RVLogServer::printLine("*** ERROR: RCut preprocessing: the mesh reaches %g, too far for single precision ***",
                               reach);
        return false;
    }
    // A side of 0 means all points coincide, which leaves no size to scale by.
    if (side == 0.0 || (side >= s_smallestUnscaledSide && side <= s_largestUnscaledSide))
        return true;
    int exponent = 0;
    // frexp gives side = m * 2^exponent with m in [0.5, 1), so multiplying by 2^(1 - exponent)
    // lands in [1, 2). A side of 10000 has exponent 14 and scale 1/8192, which gives about 1.22.
    // For extremely small sides the limit of 126 applies and the result stays below 1.
    std::frexp(side, &exponent);
    // A power of two scales every position exactly, so the cut decisions see the same shape; its inverse
    // must be a float too.
    const float scale = float(std::ldexp(1.0, std::max(-126, std::min(126, 1 - exponent))));
    m_unscaledVertices = vertices;
    for (RVVector3f& p : vertices)
        p = RVVector3f(p.x * scale, p.y * scale, p.z * scale);
    m_positionScale = scale;
    // Cached data computed from the old positions no longer matches the scaled ones.
    m_mesh->clearAllCaches();
    if (m_logVerbose)
        RVLogServer::printLine(" . mesh of side %g scaled by %g for the unwrap", side, double(scale));
    return true;
}

// Does nothing when no scale is in force, so calling it twice is harmless.
void RVRCutUnwrap::restorePositionScale() {
    if (m_positionScale == 1.f)
        return;
    RVArray<RVVector3f>& vertices = m_mesh->m_vertices;
    const float back = 1.f / m_positionScale;
    // Vertices present at scaling time get their saved position back bit for bit. Those appended
    // since then by splits have none and are divided by the scale instead. This relies on vertices
    // being added only at the end, without renumbering the earlier ones.
    for (int v = 0; v < vertices.size(); v++)
        vertices[v] = v < m_unscaledVertices.size()
                          ? m_unscaledVertices[v]
                          : RVVector3f(vertices[v].x * back, vertices[v].y * back, vertices[v].z * back);
    m_unscaledVertices.destroy();
    m_positionScale = 1.f;
    m_mesh->clearAllCaches();
}

// Needs the list exactly as doOrientabilityStuff left it, with triangle numbers still valid for
// the current mesh.
void RVRCutUnwrap::undoOrientabilityStuff() {
    RVGlobalTopologyAlgo::unreverseTriangles(*m_mesh, m_reversedTriangles);
    if (m_log && !m_reversedTriangles.empty())
        RVLogServer::printLine(" * Warning : %d triangles unreversed to restore initial mesh! **",
                               m_reversedTriangles.size());
}

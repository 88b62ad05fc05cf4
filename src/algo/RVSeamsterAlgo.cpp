/*
 * Splits a mesh into regions grown from seeds and joins them, cheapest crossing first, into a tree
 * of seam paths. Control runs from computeSeamsFromPoints_SMT through one or two calls of
 * computeSeamsFromPoints_MSpT_internal, each going from seeding to a distance sweep, one candidate
 * per region pair, tree selection and edge paths. The stages share the per-vertex distance,
 * region, seed and predecessor arrays and one region numbering, so they work only in that order
 * and only with the data of the same attempt. buildMetaAdjacencies then renumbers the finished
 * tree and derives its lookup tables.
 */
#include "algo/RVSeamsterAlgo.h"

#include <cfloat>
#include <cmath>

#include "RVIndexedSort.h"
#include "RVMesh3D.h"
#include "RVMesh3DOriginalMeshData.h"
#include "RVTemplateMesh3D.h"
#include "algo/RVDistmapFromSeedsAlgo.h"
#include "algo/RVProtectedAreasData.h"
#include "algo/RVRCutUnwrap.h"
#include "log/RVLogServer.h"

int RVSteinerPoint::findSteinerPointFromIndex(const RVArray<RVSteinerPoint>& points, int vertex) {
    for (int i = 0; i < points.size(); i++)
        if (points[i].vertex == vertex)
            return i;
    return -1;
}

// The borrowed pointers and the option flags have no initialisers of their own, so clear() gives
// them their first values. A new member of that kind must be set there too, or it starts
// indeterminate.
RVSeamsterAlgo::RVSeamsterAlgo() : m_numPlaneCandidates(-1), m_mirror(nullptr), m_numPointSeeds(0), m_numRegions(0) {
    clear();
}

RVSeamsterAlgo::~RVSeamsterAlgo() {
    releaseMemory();
}

RVSeamsterAlgo& RVSeamsterAlgo::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::enableSymmetry(bool on) {
    m_useSymmetry = on;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setSymmetryInfo(const RVArray<float>* planeDistance,
                                                const RVArray<int>* nearestPlaneVertex) {
    m_planeDistance = planeDistance;
    m_nearestPlaneVertex = nearestPlaneVertex;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setBoundaryLoopsInfo_3D(const RVArrayByBlocs<int>* loops) {
    m_boundaryLoops = loops;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setProtectedAreasData(const RVProtectedAreasData* areas) {
    m_protectedAreas = areas;
    return *this;
}
// A null driver also nulls both maps, which switches the protected-area seeds off. The maps are
// addresses inside the driver, so it has to outlive the runs that use them.
RVSeamsterAlgo& RVSeamsterAlgo::setRCutUnwrap(const RVRCutUnwrap* rcut) {
    return setRCutUnwrapMaps(rcut, rcut ? &rcut->m_smoothedUVDisto : nullptr,
                             rcut ? &rcut->m_vertexPixelDensity : nullptr);
}
RVSeamsterAlgo& RVSeamsterAlgo::setRCutUnwrapMaps(const RVRCutUnwrap* rcut, const RVArray<double>* smoothedUVDisto,
                                                  const RVArray<float>* vertexPixelDensity) {
    m_rcut = rcut;
    m_smoothedUVDisto = smoothedUVDisto;
    m_vertexPixelDensity = vertexPixelDensity;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setEdgeWeights(const RVArray<float>* weights) {
    m_edgeWeights = weights;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setVertexProtection(const RVArray<float>* protection) {
    m_protection = protection;
    return *this;
}
// The nodes are held by value, unlike the borrowed weights. clearOutputs empties them, and a
// failed input check calls clearOutputs, so they must be set again before the next run in both
// cases.
RVSeamsterAlgo& RVSeamsterAlgo::setUserExtrema(const RVArray<int>& nodes) {
    m_userExtrema = nodes;
    return *this;
}
RVSeamsterAlgo& RVSeamsterAlgo::setInputSteinerPoints(const RVArray<RVSteinerPoint>& points) {
    m_inputSteinerPoints = points;
    return *this;
}

// The cut nodes are not reset here although a setter fills them; clearOutputs does that. The input
// Steiner points are cleared here, their working copy in clearOutputs.
void RVSeamsterAlgo::clearInputs() {
    m_mesh = nullptr;
    m_edgeWeights = nullptr;
    m_protection = nullptr;
    m_useOpenedFaces = false;
    m_skipQuadDiagonals = true;
    m_keepSteinerPoints = true;
    m_planeFirst = false;
    m_symSteinerFromCandidates = true;
    m_protectionBlocks = false;
    m_useSymmetry = false;
    m_planeDistance = nullptr;
    m_nearestPlaneVertex = nullptr;
    m_boundaryLoops = nullptr;
    m_protectedAreas = nullptr;
    m_rcut = nullptr;
    m_smoothedUVDisto = nullptr;
    m_vertexPixelDensity = nullptr;
    m_logErrors = false;
    m_logVerbose = false;
    m_inputSteinerPoints.clear();
}

void RVSeamsterAlgo::clearOutputs() {
    m_userExtrema.clear();
    m_steinerPoints.clear();
    m_seamEdges.clear();
    m_seamEdgeFlags.clearArray();
    // The per-vertex arrays keep their size, and only the entries the last run touched go back to their
    // initial values: sub-meshes share the whole mesh's vertex numbering, so a full sweep per use would
    // cost the whole mesh every time.
    for (int v : m_touchedVertices) {
        m_distance[v] = FLT_MAX;
        m_region[v] = -1;
        m_predEdge[v] = -1;
        m_regionSeed[v] = -1;
    }
    m_touchedVertices.clear();
    // The same scheme as for the touched vertices: the list names the only entries that differ
    // from -1.
    for (int v : m_metaMarkedVertices)
        m_vertexToMetaVertex[v] = -1;
    m_metaMarkedVertices.clear();
    m_candidatePairs.clear();
    m_candidateEdges.clear();
    m_candidateCosts.clear();
    m_numPlaneCandidates = -1;
    m_candidatePaths.clear();
    clearMetaGraph();
    m_edgeToMetaEdges.clear();
    m_openedFaceMetaVertices.clear();
    m_openedFaceCorners.clear();
    m_metaLengthMaps.clear();
    m_metaWeightMaps.clear();
    m_metaPredEdgeMaps.clear();
    m_generatedSteinerPoints.clear();
    m_adjOther.clear();
    m_adjWeight.clear();
    m_edgeWalkable.clearArray();
    m_adjFilledList.clear();
    m_seedList.clear();
    m_steinerMeta.clear();
    m_candidateOfPair.clear();
    m_firstMetaOfVertex.clear();
    m_labelParent.clear();
    m_mirror = nullptr;
    m_numPointSeeds = 0;
    m_numRegions = 0;
}

void RVSeamsterAlgo::clear() {
    clearInputs();
    clearOutputs();
}

// clearOutputs has to come first, because it writes through the touched and marked lists into
// arrays that are destroyed below. It leaves those lists empty, so a second call, such as the one
// from the destructor, indexes nothing.
void RVSeamsterAlgo::releaseMemory() {
    clearOutputs();
    m_userExtrema.destroy();
    m_inputSteinerPoints.destroy();
    m_steinerPoints.destroy();
    m_seamEdges.destroy();
    m_distance.destroy();
    m_region.destroy();
    m_predEdge.destroy();
    m_regionSeed.destroy();
    m_touchedVertices.destroy();
    m_vertexToMetaVertex.destroy();
    m_metaMarkedVertices.destroy();
    m_candidatePairs.destroy();
    m_candidateEdges.destroy();
    m_candidateCosts.destroy();
    m_candidatePaths.destroy();
    m_metaEdges.destroy();
    m_metaEdgeCosts.destroy();
    m_metaEdgeCrossings.destroy();
    m_metaEdgePaths.destroy();
    m_metaVertices.destroy();
    m_metaVertexTypes.destroy();
    m_metaVertexRegions.destroy();
    m_metaAdjacency.destroy();
    m_edgeToMetaEdges.destroy();
    m_openedFaceMetaVertices.destroy();
    m_openedFaceCorners.destroy();
    m_metaLengthMaps.destroy();
    m_metaWeightMaps.destroy();
    m_metaPredEdgeMaps.destroy();
    m_generatedSteinerPoints.destroy();
    m_adjOther.destroy();
    m_adjWeight.destroy();
    m_adjFilled.clearArray();
    m_adjFilledList.destroy();
    m_seedList.destroy();
    m_steinerMeta.destroy();
    m_labelParent.destroy();
    // Swapping with an empty map gives the buckets back, which clear() need not do.
    std::unordered_map<long long, int>().swap(m_candidateOfPair);
    std::unordered_map<int, int>().swap(m_firstMetaOfVertex);
    // A queue for zero vertices no longer matches a mesh with vertices, so the next run allocates
    // a new one.
    m_queue = RVUABIndexList(0);
}

int RVSeamsterAlgo::findEdge(RVArray<int>& pairs, int a, int b) {
    // The mask drops an unpaired last value. i ^ 1 is the partner's position, so one pass covers
    // both orders: with pairs {3, 7}, looking for (7, 3) matches at i = 1, whose partner is index
    // 0, and returns pair 0.
    const int n = pairs.size() & ~1;
    for (int i = 0; i < n; i++)
        if (pairs[i] == a && pairs[i ^ 1] == b)
            return i / 2;
    return -1;
}

void RVSeamsterAlgo::pushEdge(RVArray<int>& pairs, int a, int b) {
    if (a < b) {
        pairs.push_back(a);
        pairs.push_back(b);
    } else {
        pairs.push_back(b);
        pairs.push_back(a);
    }
}

// ---- the entry

bool RVSeamsterAlgo::computeSeamsFromPoints_SMT() {
    // The working list restarts from the inputs on every call, so points added by an earlier run
    // do not pile up.
    m_steinerPoints = m_inputSteinerPoints;
    bool ok;
    // Without opened faces, and with symmetry off or its points taken from the candidates, one
    // final tree is enough. Otherwise a first tree without the cycle rule serves to find extra
    // Steiner points, and a second, final tree is built only if there are some; with none, the
    // first tree stays the result.
    if (!m_useOpenedFaces && (!m_useSymmetry || m_symSteinerFromCandidates)) {
        ok = computeSeamsFromPoints_MSpT_internal(true);
        if (ok)
            buildMetaAdjacencies(true);
    } else {
        ok = computeSeamsFromPoints_MSpT_internal(false);
        if (ok) {
            buildMetaAdjacencies(true);
            if (m_useOpenedFaces) {
                computeOpenedMetaFaces();
                buildAllDistanceMap();
            }
            // m_metaEdges holds two meta vertices per edge, hence the half.
            RVBoolArray metaEdgeFlags(m_metaEdges.size() / 2, false);
            if (!m_symSteinerFromCandidates)
                generateSteinerPoints_SelfSymMetaEdges(metaEdgeFlags);
            generateSteinerPoints_OnMetaCorners(metaEdgeFlags);
            if (!m_generatedSteinerPoints.empty()) {
                // A vertex that is already in the list does no harm to the numbering: placeSeeds
                // passes over a vertex that carries a seed, so the repeat gets no region.
                m_steinerPoints.push_back(m_generatedSteinerPoints);
                ok = computeSeamsFromPoints_MSpT_internal(true);
                if (ok)
                    buildMetaAdjacencies(true);
            }
        }
    }
    if (!ok)
        return false;
    // An empty tree through several nodes would wipe the caller's cut: say so instead.
    return !(m_seamEdges.empty() && m_userExtrema.size() >= 2);
}

// Works on m_steinerPoints as it stands: the input Steiner points are not loaded and the meta
// adjacency is not built, both of which computeSeamsFromPoints_SMT does.
bool RVSeamsterAlgo::computeSeamsFromPoints_MSpT() {
    return computeSeamsFromPoints_MSpT_internal(true);
}

// ---- one spanning tree

bool RVSeamsterAlgo::checkInputs() {
    // Holds the first fault found. The later tests look at it before they run, so the message
    // names the earliest cause.
    const char* fault = nullptr;
    if (!m_mesh)
        fault = "no mesh";
    else if (!m_mesh->areTriangleIndicesInRange())
        fault = "triangle indices out of range";
    // The topology is requested only after the triangle indices passed their range test, since it
    // is derived from them.
    if (!fault) {
        const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
        const int numVertices = m_mesh->getNumVertices();
        if (topo.getNumVertices() != numVertices)
            fault = "topology does not match the vertices";
        else if (!m_edgeWeights || m_edgeWeights->size() != topo.getNumEdges())
            fault = "edge weights missing or not one per edge";
        else {
            // The negated comparison is what catches NaN, because w < 0 would be false for it;
            // isfinite then catches infinity.
            for (float w : *m_edgeWeights)
                if (!(w >= 0.f) || !std::isfinite(w)) {
                    // A negative or NaN weight would keep the label-correcting sweep from ending.
                    fault = "edge weight negative or not finite";
                    break;
                }
        }
        for (int v : m_userExtrema)
            if (!fault && (v < 0 || v >= numVertices))
                fault = "cut node out of range";
        // This tests the working list, not the input list, so the caller has to have filled it
        // before.
        for (const RVSteinerPoint& p : m_steinerPoints)
            if (!fault && (p.vertex < 0 || p.vertex >= numVertices))
                fault = "Steiner point out of range";
        // placeBoundarySeeds uses the loop vertices as array indices without a test of its own.
        if (!fault && m_boundaryLoops)
            for (int v : m_boundaryLoops->m_data)
                if (v < 0 || v >= numVertices) {
                    fault = "boundary loop vertex out of range";
                    break;
                }
    }
    if (!fault)
        return true;
    RVLogServer::printLine("*** ERROR: Seamster, %s ***\n", fault);
    return false;
}

// Only exactly 1.0 counts, so 0.99 is still open to seams. A vertex beyond the end of the array,
// or a missing array, means unprotected.
bool RVSeamsterAlgo::isFullyProtected(int v) const {
    return m_protection && v < m_protection->size() && (*m_protection)[v] == 1.0f;
}

const RVArray<int>* RVSeamsterAlgo::mirrorArray() const {
    return m_mirror;
}

// Fills two arrays parallel to the topology's vertex-to-edges data, so that relax reads neighbour
// and weight at the same index i. They belong to the current mesh, weights and diagonal option and
// must be rebuilt when one of these changes.
void RVSeamsterAlgo::buildCompactAdjacency() {
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const int numEdges = topo.getNumEdges();
    m_edgeWalkable.reinit(numEdges, true);
    const RVBoolArray& diagonalFlags = m_mesh->m_originalMeshData->m_triangulationFlags;
    if (m_skipQuadDiagonals && diagonalFlags.size() > 0)
        for (int e = 0; e < numEdges; e++)
            if (RVMesh3DOriginalMeshData::isTriangulationEdge(e, topo.m_edgeCorners, diagonalFlags, 1))
                m_edgeWalkable.clear(e);
    const RVArray<int>& vertexEdges = topo.m_vertexEdges.m_data;
    const int n = vertexEdges.size();
    m_adjOther.resize(size_t(n));
    m_adjWeight.resize(size_t(n));
    // The vertex blocs are reached through the edges, so a sub-mesh that shares the whole mesh's vertex
    // numbering pays for its own edges only.
    const int numVertices = topo.getNumVertices();
    if (m_adjFilled.size() != numVertices)
        m_adjFilled.reinit(numVertices, false);
    m_adjFilledList.clear();
    for (int e = 0; e < numEdges; e++)
        for (int k = 0; k < 2; k++) {
            const int v = topo.m_edges[2 * e + k];
            // An interior vertex turns up once for each of its edges; the bit makes sure its bloc
            // is filled only at the first.
            if (m_adjFilled.getNoSizeTest(v))
                continue;
            m_adjFilled.set(v);
            m_adjFilledList.push_back(v);
            int start, end;
            topo.m_vertexEdges.getStartEndInd(start, end, v);
            for (int i = start; i < end; i++) {
                const int f = vertexEdges[i];
                // Storing -1 for a blocked edge lets the sweep skip it with a single test and
                // leaves the indices aligned with the topology.
                m_adjOther[i] = m_edgeWalkable.getNoSizeTest(f) ? topo.getOtherVertex(f, v) : -1;
                m_adjWeight[i] = (*m_edgeWeights)[f];
            }
        }
    // Clearing through the list restores the all-clear state that the next build expects, without
    // visiting the whole mesh.
    for (int v : m_adjFilledList)
        m_adjFilled.clear(v);
}

// Brings the arrays to the unreached state: distance FLT_MAX and -1 elsewhere. When the size
// differs everything is filled anew and the old list is dropped unread, since its indices belong
// to the former size. The short way is right only if every write that moves a distance off FLT_MAX
// also records the vertex.
void RVSeamsterAlgo::resetVertexArrays(int numVertices) {
    if (m_distance.size() != numVertices) {
        m_distance.reinit(numVertices, FLT_MAX);
        m_region.reinit(numVertices, -1);
        m_predEdge.reinit(numVertices, -1);
        m_regionSeed.reinit(numVertices, -1);
    } else {
        for (int v : m_touchedVertices) {
            m_distance[v] = FLT_MAX;
            m_region[v] = -1;
            m_predEdge[v] = -1;
            m_regionSeed[v] = -1;
        }
    }
    m_touchedVertices.clear();
}

void RVSeamsterAlgo::seedVertex(int v, int region) {
    // This has to precede the write to m_distance, as FLT_MAX is the only sign that the vertex has
    // not been recorded yet.
    if (m_distance[v] == FLT_MAX)
        m_touchedVertices.push_back(v);
    m_distance[v] = 0.f;
    m_region[v] = region;
    m_regionSeed[v] = v;
    // No predecessor edge marks the end of a path, so walking back from any vertex of the region
    // stops at its seed.
    m_predEdge[v] = -1;
    m_seedList.push_back(v);
}

// The region number of a point seed is its meta vertex index. That holds because the boundary
// seeds, which make no meta vertex when placed, come after all point seeds; metaVertexForSide
// depends on it.
void RVSeamsterAlgo::appendPointSeedMeta(int v, int type) {
    const int meta = m_metaVertices.size();
    m_metaVertices.push_back(v);
    m_metaVertexTypes.push_back(type);
    m_metaVertexRegions.push_back(meta);
    // emplace leaves an existing entry alone, so the lookup keeps the first meta vertex of a mesh
    // vertex.
    m_firstMetaOfVertex.emplace(v, meta);
    seedVertex(v, meta);
    m_numPointSeeds++;
}

int RVSeamsterAlgo::firstMetaVertexOf(int vertex) const {
    const auto it = m_firstMetaOfVertex.find(vertex);
    return it == m_firstMetaOfVertex.end() ? -1 : it->second;
}

// The order sets both numbering and precedence: cut nodes, Steiner points, protected areas, then
// boundaries. A cut node or Steiner point whose vertex is already seeded is skipped, so a
// duplicate gets no second region. Full protection rules out a cut node but not a Steiner point.
void RVSeamsterAlgo::placeSeeds() {
    for (int v : m_userExtrema)
        if (m_distance[v] == FLT_MAX && !isFullyProtected(v))
            appendPointSeedMeta(v, META_SEED);
    m_steinerMeta.reinit(m_steinerPoints.size(), -1);
    for (int i = 0; i < m_steinerPoints.size(); i++) {
        const RVSteinerPoint& p = m_steinerPoints[i];
        if (m_distance[p.vertex] != FLT_MAX)
            continue;
        // Read before the append, when the size is still the index that the new meta vertex will
        // get.
        m_steinerMeta[i] = m_metaVertices.size();
        appendPointSeedMeta(p.vertex, p.type);
    }
    placeProtectedAreaSeeds();
    placeBoundarySeeds();
}

// Gives each area at most one seed at its best-scoring interior vertex, plus the mirror vertex in
// some cases. The score is the distortion, scaled down by the squared pixel density below 1 and,
// with symmetry, doubled on the plane or cut to a fifth without a mirror vertex. Distortion 3 with
// density 0.5 scores 0.75, which becomes 1.5 on the plane and 0.15 without a mirror vertex.
void RVSeamsterAlgo::placeProtectedAreaSeeds() {
    // Without the driver's distortion no area vertex can be scored.
    if (!m_protectedAreas || !m_smoothedUVDisto || m_smoothedUVDisto->empty())
        return;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const int numVertices = m_mesh->getNumVertices();
    const RVArray<double>& disto = *m_smoothedUVDisto;
    const RVArray<int>& areaOf = m_protectedAreas->m_vertexToArea;
    const RVArray<int>* mirror = m_useSymmetry ? m_mirror : nullptr;
    auto mirrorOf = [&](int v) { return mirror && v < mirror->size() ? (*mirror)[v] : -1; };
    for (int area = 0; area < m_protectedAreas->m_areaVertices.size(); area++) {
        // Starting from the lowest float lets a score of zero or below still be chosen.
        double best = -3.4028234663852886e38;
        int chosen = -1;
        for (int v : m_protectedAreas->m_areaVertices[area]) {
            if (v < 0 || v >= numVertices)
                continue;
            // The distortion is stored per UV vertex, so a vertex without a single UV vertex
            // cannot be scored and is passed over.
            const int uv = m_mesh->getUVFromVertexIndIfUnique(v);
            if (uv < 0 || uv >= disto.size())
                continue;
            double score = disto[uv];
            if (m_vertexPixelDensity && v < m_vertexPixelDensity->size()) {
                const float d = (*m_vertexPixelDensity)[v];
                if (d < 1.0f)
                    score *= double(d) * double(d);
            }
            if (mirror) {
                const int s = mirrorOf(v);
                // A vertex that is its own mirror image lies on the symmetry plane.
                if (s == v)
                    score *= 2.0;
                else if (s == -1)
                    score *= 0.2;
            }
            // A border vertex has one corner fewer than edges.
            const bool interior = topo.m_vertexCorners.getNumIndices(v) >= topo.m_vertexEdges.getNumIndices(v);
            // The strict comparison keeps the earlier vertex on a tie, and a NaN score never wins.
            if (score > best && interior) {
                best = score;
                chosen = v;
            }
        }
        // If the best vertex is already a seed the area adds none; the second best is not tried.
        if (chosen == -1 || m_distance[chosen] != FLT_MAX)
            continue;
        appendPointSeedMeta(chosen, META_SEED);
        if (!mirror)
            continue;
        const int s = mirrorOf(chosen);
        if (s != -1 && s != chosen && (isFullyProtected(s) || (s < areaOf.size() && areaOf[s] == area)))
            appendPointSeedMeta(s, META_SEED);
    }
}

// Numbers the boundary regions on from the point seeds. A loop is one region with all its free
// vertices at distance 0, whereas without loops each free border vertex becomes a region of its
// own. After 4 point seeds, two loops get regions 4 and 5 and m_numRegions is 6.
void RVSeamsterAlgo::placeBoundarySeeds() {
    int region = m_numPointSeeds;
    if (m_boundaryLoops) {
        for (int loop = 0; loop < m_boundaryLoops->getNumBlocs(); loop++) {
            int start, end;
            m_boundaryLoops->getStartEndInd(start, end, loop);
            bool seeded = false;
            for (int i = start; i < end; i++) {
                const int v = m_boundaryLoops->m_data[i];
                if (m_distance[v] != FLT_MAX)
                    continue;
                seedVertex(v, region);
                seeded = true;
            }
            // A loop whose vertices were all taken uses up no number, so the region numbers stay
            // without gaps.
            if (seeded)
                region++;
        }
    } else {
        const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
        for (int e : topo.getBorderEdgesCache())
            for (int k = 0; k < 2; k++) {
                const int v = topo.m_edges[2 * e + k];
                if (m_distance[v] == FLT_MAX)
                    seedVertex(v, region++);
            }
    }
    m_numRegions = region;
}

void RVSeamsterAlgo::reachVertex(RVUABIndexList& queue, int v, int w, float nd, int edge) {
    // Only a strictly shorter distance is accepted. Equal ones keep the first arrival, which also
    // stops vertices from requeueing each other over edges of weight zero.
    if (!(nd < m_distance[w]))
        return;
    if (m_distance[w] == FLT_MAX)
        m_touchedVertices.push_back(w);
    m_distance[w] = nd;
    m_region[w] = m_region[v];
    m_regionSeed[w] = m_regionSeed[v];
    m_predEdge[w] = edge;
    // A blocked vertex still gets a distance and region, so a seam may end there, but the growth
    // does not pass through it. Seeds are queued directly and therefore spread even when
    // protected.
    if (!(m_protectionBlocks && isFullyProtected(w)))
        queue.pushFIFO(w);
}

// Offers every walkable neighbour the distance through v, with the edge weights multiplied by
// factor. Needs the arrays of buildCompactAdjacency for the current topology.
void RVSeamsterAlgo::relax(RVUABIndexList& queue, int v, float factor) {
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    const RVArray<int>& vertexEdges = topo.m_vertexEdges.m_data;
    int start, end;
    topo.m_vertexEdges.getStartEndInd(start, end, v);
    const float dv = m_distance[v];
    for (int i = start; i < end; i++) {
        const int w = m_adjOther[i];
        if (w < 0)
            continue;
        const float nd = (factor == 1.f ? m_adjWeight[i] : factor * m_adjWeight[i]) + dv;
        reachVertex(queue, v, w, nd, vertexEdges[i]);
    }
}

// A vertex can be popped before its distance is final and is queued again when a shorter way turns
// up. With A-B at 5, A-C at 1 and C-B at 1, B first gets 5, then 2, and its neighbours are
// corrected after that. The queue is empty at the end, as the next sweep expects.
void RVSeamsterAlgo::propagate(RVUABIndexList& queue) {
    for (int v = queue.pop(); v != -1; v = queue.pop())
        relax(queue, v, 1.f);
}

static long long s_pairKey(int a, int b) {
    if (a > b)
        std::swap(a, b);
    // The smaller region fills the high half and the larger the low half, so (5, 2) and (2, 5)
    // both give 8589934597. The unsigned cast keeps sign bits out of the high half.
    return (static_cast<long long>(a) << 32) | static_cast<unsigned int>(b);
}

// Keeps one candidate per pair of regions. A cheaper crossing overwrites the edge and cost in
// place, so the index k in the lookup and the stored pair remain valid.
void RVSeamsterAlgo::addCandidate(int e, int ra, int rb, float cost, bool keepCheaperOnly) {
    const auto it = m_candidateOfPair.find(s_pairKey(ra, rb));
    if (it == m_candidateOfPair.end()) {
        // The size is the new candidate's index only as long as nothing has been pushed yet.
        m_candidateOfPair.emplace(s_pairKey(ra, rb), m_candidateEdges.size());
        pushEdge(m_candidatePairs, ra, rb);
        m_candidateEdges.push_back(e);
        m_candidateCosts.push_back(cost);
        return;
    }
    const int k = it->second;
    // A plane-first candidate gives way only to a crossing at least five times cheaper.
    const float bar = (!keepCheaperOnly && k < m_numPlaneCandidates) ? 5.f * cost : cost;
    // For a plane-first candidate of cost 10, a new crossing of cost 3 sets the bar at 15 and is
    // refused, while one of cost 1.9 sets it at 9.5 and takes over.
    if (m_candidateCosts[k] > bar) {
        m_candidateEdges[k] = e;
        m_candidateCosts[k] = cost;
    }
}

// The map stores positions in the candidate arrays, so it must be rebuilt after candidates are
// removed or reordered.
void RVSeamsterAlgo::rebuildCandidateLookup() {
    m_candidateOfPair.clear();
    for (int k = 0; k < m_candidateEdges.size(); k++)
        m_candidateOfPair.emplace(s_pairKey(m_candidatePairs[2 * k], m_candidatePairs[2 * k + 1]), k);
}

void RVSeamsterAlgo::collectCandidates() {
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    const int numEdges = topo.getNumEdges();
    for (int e = 0; e < numEdges; e++) {
        if (!m_edgeWalkable.getNoSizeTest(e))
            continue;
        const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
        const int ra = m_region[a], rb = m_region[b];
        if (ra == -1 || rb == -1 || ra == rb)
            continue;
        // This is the full seed-to-seed length through the edge: distances 2 and 3 with an edge
        // weight of 1 cost 6.
        const float cost = (*m_edgeWeights)[e] + (m_distance[a] + m_distance[b]);
        addCandidate(e, ra, rb, cost, false);
    }
}

// The first loop finds the root; the second points every region on the way straight at it, so
// later lookups are short.
int RVSeamsterAlgo::label(int region) {
    int r = region;
    while (m_labelParent[r] != r)
        r = m_labelParent[r];
    while (m_labelParent[region] != r) {
        const int next = m_labelParent[region];
        m_labelParent[region] = r;
        region = next;
    }
    return r;
}

// The smaller root always wins, whatever the sizes of the components. Joining {1, 4} and {2, 3}
// through 4 and 3 puts root 2 under root 1, so the label stays the smallest region.
void RVSeamsterAlgo::mergeLabels(int a, int b) {
    const int la = label(a), lb = label(b);
    if (la < lb)
        m_labelParent[lb] = la;
    else if (lb < la)
        m_labelParent[la] = lb;
}

// A point region already names its meta vertex. A boundary region gets one only when a tree edge
// ends on it, at the loop vertex where the path arrives, so a loop can own several. This holds
// only before buildMetaAdjacencies renumbers the meta vertices.
int RVSeamsterAlgo::metaVertexForSide(int region, int seedVertex) {
    if (region < m_numPointSeeds)
        return region;
    int meta = firstMetaVertexOf(seedVertex);
    if (meta == -1) {
        meta = m_metaVertices.size();
        m_metaVertices.push_back(seedVertex);
        m_metaVertexTypes.push_back(META_LOOP_END);
        m_metaVertexRegions.push_back(region);
        m_firstMetaOfVertex.emplace(seedVertex, meta);
    }
    return meta;
}

// Cost and crossing sit at index i while the two ends sit at 2i and 2i + 1, so the arrays must
// grow together. The paths follow later, in buildSeamPaths.
void RVSeamsterAlgo::addMetaEdge(int candidate, int metaA, int metaB) {
    m_metaEdges.push_back(metaA);
    m_metaEdges.push_back(metaB);
    m_metaEdgeCosts.push_back(m_candidateCosts[candidate]);
    m_metaEdgeCrossings.push_back(m_candidateEdges[candidate]);
}

// Kruskal's algorithm over the regions: candidates are taken by rising cost and a candidate is
// kept if it joins two components. With costs 2 for 0-1, 3 for 1-2 and 4 for 0-2, the first two
// are kept and the third would close a cycle. Pieces of the mesh with no crossing between them
// stay separate trees.
bool RVSeamsterAlgo::computeSeamsFromPoints_MSpT_internal(bool final) {
    if (!checkInputs()) {
        clearOutputs();
        return false;
    }
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    m_mirror = nullptr;
    if (m_useSymmetry) {
        // An empty mirror map leaves m_mirror null, and the protected-area seeds are then scored
        // as if symmetry were off.
        const RVArray<int>& mirror = m_mesh->getSymmetryCache(true).getSymPointsInd();
        if (!mirror.empty())
            m_mirror = &mirror;
    }
    const int numVertices = m_mesh->getNumVertices();
    buildCompactAdjacency();
    if (m_queue.getNumIndices() != numVertices)
        m_queue = RVUABIndexList(numVertices);
    // Lets the candidate-based Steiner points be added once per call; otherwise the attempt could
    // restart on its own additions.
    bool planeSteinerPointsAdded = false;

    // A restart begins again from the seeds, because a changed Steiner point list shifts the
    // region numbers on which distances, candidates and tree are based.
    for (;;) {
        m_candidatePairs.clear();
        m_candidateEdges.clear();
        m_candidateCosts.clear();
        m_candidateOfPair.clear();
        clearMetaGraph();
        m_firstMetaOfVertex.clear();
        m_seamEdges.clear();
        m_seamEdgeFlags.clearArray();
        m_seedList.clear();
        m_numPointSeeds = 0;
        resetVertexArrays(numVertices);

        placeSeeds();
        const int numRegions = m_numRegions;
        for (int v : m_seedList)
            m_queue.pushFIFO(v);
        // Zero during the plane pass, so that its candidates compete at their plain cost. The
        // count set afterwards marks them as the first entries, which addCandidate then favours.
        m_numPlaneCandidates = 0;
        if (m_planeFirst) {
            computePossibleMetaEdges_OnSymPlaneOnly(m_queue);
            m_numPlaneCandidates = m_candidateEdges.size();
            // If the plane pass used up the queue, the seeds go in again, or the general sweep
            // would have nothing to start from.
            if (m_queue.isEmpty())
                for (int v : m_seedList)
                    m_queue.pushFIFO(v);
        }
        propagate(m_queue);
        collectCandidates();

        if (m_symSteinerFromCandidates && !planeSteinerPointsAdded) {
            // Only the points this call makes are appended: the refinement's second tree already holds the
            // corner points of the first, and adding them twice would only restart the attempt.
            const int before = m_generatedSteinerPoints.size();
            generateSteinerPoints_FromPossibleMetaEdges();
            if (m_generatedSteinerPoints.size() > before) {
                m_steinerPoints.push_back(m_generatedSteinerPoints.data() + before,
                                          m_generatedSteinerPoints.data() + m_generatedSteinerPoints.size());
                planeSteinerPointsAdded = true;
                continue;
            }
        }

        RVArray<int> order;
        indexedSort(order, m_candidateCosts);
        // Every region starts as its own root, that is, as a component of its own.
        m_labelParent.assignArithmeticalSuite(numRegions, 0, 1);
        bool restart = false;
        for (int k : order) {
            const int ra = m_candidatePairs[2 * k], rb = m_candidatePairs[2 * k + 1];
            const int e = m_candidateEdges[k];
            const int p = topo.m_edges[2 * e], q = topo.m_edges[2 * e + 1];
            // The pair is sorted by region but the edge's ends are not. With ra = 2, rb = 5 and p
            // in region 5, q lies on the ra side, so xa has to be the seed of q.
            const bool pOnA = m_region[p] == ra;
            const int xa = m_regionSeed[pOnA ? p : q], xb = m_regionSeed[pOnA ? q : p];
            if (label(ra) != label(rb)) {
                mergeLabels(ra, rb);
            } else {
                // Both regions are already connected, so the candidate closes a cycle. It is
                // dropped unless this is a final tree with symmetry, where the rule may keep it;
                // the result can then hold loops.
                const int rule = (m_useSymmetry && final) ? applyCycleRule(k, ra, rb, xa, xb) : 0;
                if (rule == 2) {
                    restart = true;
                    break;
                }
                if (rule == 0)
                    continue;
            }
            // Looked up only once the candidate is accepted, so that a dropped one leaves no
            // unused loop-end meta vertex behind.
            const int metaA = metaVertexForSide(ra, xa);
            const int metaB = metaVertexForSide(rb, xb);
            addMetaEdge(k, metaA, metaB);
        }
        if (restart)
            continue;
        // Has to run before the next reset, since the paths are traced through this attempt's
        // regions and predecessor edges.
        buildSeamPaths();
        return true;
    }
}

// These arrays index one another and are therefore emptied together. m_firstMetaOfVertex also
// refers to them but is left to the callers.
void RVSeamsterAlgo::clearMetaGraph() {
    m_metaEdges.clear();
    m_metaEdgeCosts.clear();
    m_metaEdgeCrossings.clear();
    m_metaEdgePaths.clear();
    m_metaVertices.clear();
    m_metaVertexTypes.clear();
    m_metaVertexRegions.clear();
    m_metaAdjacency.clear();
}

void RVSeamsterAlgo::edgePathThroughCrossing(RVArray<int>& path, int e, RVArray<int>& pathP,
                                             RVArray<int>& pathQ) const {
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    int p = topo.m_edges[2 * e], q = topo.m_edges[2 * e + 1];
    if (m_region[q] < m_region[p])
        std::swap(p, q);
    RVDistmapFromSeedsAlgo::generateEdgePathToSeed(pathP, *m_mesh, m_predEdge, p);
    RVDistmapFromSeedsAlgo::generateEdgePathToSeed(pathQ, *m_mesh, m_predEdge, q);
    path.clear();
    path.reserve(size_t(pathP.size() + pathQ.size() + 1));
    // pathP runs from the crossing back to its seed, so it is appended in reverse. With pathP {7,
    // 4}, crossing 9 and pathQ {2}, the path is {4, 7, 9, 2}.
    for (int j = pathP.size() - 1; j >= 0; j--)
        path.push_back(pathP[j]);
    path.push_back(e);
    path.push_back(pathQ);
}

void RVSeamsterAlgo::buildSeamPaths() {
    const int numMetaEdges = m_metaEdges.size() / 2;
    m_metaEdgePaths.resize(size_t(numMetaEdges));
    RVArray<int> pathP, pathQ;
    for (int i = 0; i < numMetaEdges; i++) {
        RVArray<int>& path = m_metaEdgePaths[i];
        edgePathThroughCrossing(path, m_metaEdgeCrossings[i], pathP, pathQ);
        // Paths can share edges near a common seed; collecting them as bits lists each edge once
        // in m_seamEdges.
        for (int f : path)
            m_seamEdgeFlags.setAutoResize(f);
    }
    m_seamEdgeFlags.getIndexesSet(m_seamEdges);
}

void RVSeamsterAlgo::buildMetaAdjacencyOnly() {
    RVTemplateMesh3D::buildV2E(m_metaAdjacency, m_metaEdges, m_metaVertices.size());
}

// With compact, meta vertices that no tree edge uses are dropped and the rest renumbered in their
// old order. A point seed's region number need not equal its meta index after that. Without a
// mesh, both tables are left empty.
void RVSeamsterAlgo::buildMetaAdjacencies(bool compact) {
    m_metaAdjacency.clear();
    m_edgeToMetaEdges.clear();
    if (!m_mesh)
        return;
    if (compact) {
        const int numMeta = m_metaVertices.size();
        // -1 means unused and 0 marks a used entry until the loop below numbers it. With 4 meta
        // vertices and edges (0, 3) and (3, 2), the marks {0, -1, 0, 0} become {0, -1, 1, 2} and
        // the edges (0, 2) and (2, 1).
        RVArray<int> newIndex(numMeta, -1);
        for (int m : m_metaEdges)
            newIndex[m] = 0;
        int count = 0;
        for (int i = 0; i < numMeta; i++)
            if (newIndex[i] == 0)
                newIndex[i] = count++;
        for (int& m : m_metaEdges)
            m = newIndex[m];
        m_metaVertices.applyToNew(newIndex, count);
        m_metaVertexTypes.applyToNew(newIndex, count);
        m_firstMetaOfVertex.clear();
        for (int i = 0; i < m_metaVertices.size(); i++)
            m_firstMetaOfVertex.emplace(m_metaVertices[i], i);
    }
    const int numVertices = m_mesh->getNumVertices();
    if (m_vertexToMetaVertex.size() != numVertices)
        m_vertexToMetaVertex.reinit(numVertices, -1);
    else
        for (int v : m_metaMarkedVertices)
            m_vertexToMetaVertex[v] = -1;
    m_metaMarkedVertices.clear();
    for (int i = 0; i < m_metaVertices.size(); i++) {
        const int v = m_metaVertices[i];
        if (v < 0 || v >= numVertices)
            continue;
        // If two meta vertices share a mesh vertex the later one is stored here, whereas
        // m_firstMetaOfVertex keeps the earlier.
        m_vertexToMetaVertex[v] = i;
        m_metaMarkedVertices.push_back(v);
    }
    // Comes after the renumbering, because the adjacency is built from the ends in m_metaEdges and
    // the new vertex count.
    buildMetaAdjacencyOnly();
    if (!m_metaEdgePaths.empty()) {
        RVArrayByBlocs<int> paths;
        paths.setFromArrays(m_metaEdgePaths);
        RVTemplateMesh3D::buildEdgesToTemplateEdges(m_edgeToMetaEdges, m_mesh->getTopoCache(true), paths);
    }
}

int RVSeamsterAlgo::growSingleEdgeCut(RVArray<int>& cutEdges, RVArray<int>& cutNodes, const RVMesh3D& mesh,
                                      int maxNodes) {
    if (cutEdges.size() != 1 || cutNodes.size() != 2 || !mesh.areTriangleIndicesInRange())
        return 0;
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    const int e0 = cutEdges[0];
    if (e0 < 0 || e0 >= topo.getNumEdges())
        return 0;
    const int a = topo.m_edges[2 * e0], b = topo.m_edges[2 * e0 + 1];
    // The two nodes must be the ends of the cut edge, in either order; otherwise both arrays are
    // left untouched.
    if (!((cutNodes[0] == a && cutNodes[1] == b) || (cutNodes[0] == b && cutNodes[1] == a)))
        return 0;
    RVLogServer::printLine(" Warning: CurCuttingEdge.size() == 1  => add one Edge \n");
    const RVBoolArray& diagonalFlags = mesh.m_originalMeshData->m_triangulationFlags;
    // Bit sets for the membership tests: the tree may hold many nodes when the bound is raised.
    RVBoolArray isNode, isCutEdge;
    isNode.setAutoResize(a);
    isNode.setAutoResize(b);
    isCutEdge.setAutoResize(e0);
    const int before = cutNodes.size();
    // cutNodes doubles as the queue of the breadth-first walk, read by index while it grows. On a
    // cube, 6 nodes and 6 edges join the first 2 nodes and 1 edge; opening 7 of the 12 edges
    // leaves 5 hinges holding the 6 faces together.
    for (int i = 0; i < cutNodes.size() && cutNodes.size() < maxNodes; i++) {
        const int v = cutNodes[i];
        int start, end;
        topo.m_vertexEdges.getStartEndInd(start, end, v);
        for (int j = start; j < end && cutNodes.size() < maxNodes; j++) {
            const int e = topo.m_vertexEdges.m_data[j];
            // The sets reach only as far as the largest index set so far, so membership is read
            // with get and not with getNoSizeTest.
            if (isCutEdge.get(e) ||
                RVMesh3DOriginalMeshData::isTriangulationEdge(e, topo.m_edgeCorners, diagonalFlags, 1))
                continue;
            const int w = topo.getOtherVertex(e, v);
            // Skipping a node that is already in the tree keeps cycles out, so every added edge
            // brings exactly one new node and the returned count holds for both.
            if (isNode.get(w))
                continue;
            cutEdges.push_back(e);
            isCutEdge.setAutoResize(e);
            cutNodes.push_back(w);
            isNode.setAutoResize(w);
        }
    }
    return cutNodes.size() - before;
}

#include "algo/RVDistmapFromSeedsAlgo.h"

#include "RVMesh3D.h"
#include "RVUABIndexList.h"
#include "log/RVLogServer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

const int s_maxPathSteps = 5000;

const RVDistMapItem s_unreached = {-1, -1, 0.f};

// The walk shared by the five walkers. edges holds two vertex indices per edge; a walk of more steps
// than there are vertices must have gone round a cycle.
bool walkToSeed(RVArray<int>* vertices, RVArray<int>* edgePath, int& seed, const RVArray<int>& edges,
                const RVArray<int>& predEdges, int start) {
    if (vertices)
        vertices->clear();
    if (edgePath)
        edgePath->clear();
    seed = -1;
    const int numVertices = predEdges.size();
    const int numEdges = edges.size() / 2;
    if (start < 0 || start >= numVertices) {
        RVLogServer::printLine("*** ERROR: path walk from vertex %d of %d ***\n", start, numVertices);
        return false;
    }
    int v = start;
    for (int steps = 0;; steps++) {
        const int e = predEdges[v];
        if (e == -1)
            break;
        int next = -1;
        if (e >= 0 && e < numEdges)
            next = RVMesh3DTopoCache::getOtherVertex(e, v, edges);
        if (next < 0 || next >= numVertices) {
            RVLogServer::printLine("*** ERROR: path walk, predecessor edge %d of vertex %d cannot be followed ***\n", e,
                                   v);
            return false;
        }
        if (steps >= numVertices) {
            RVLogServer::printLine("*** ERROR: path walk from vertex %d runs round a cycle ***\n", start);
            return false;
        }
        if (vertices)
            vertices->push_back(v);
        if (edgePath)
            edgePath->push_back(e);
        v = next;
    }
    if (vertices)
        vertices->push_back(v);
    seed = v;
    return true;
}

bool isUsableWeight(float w) {
    return std::isfinite(w) && w >= 0.f;
}

void labelSeeds(RVArray<RVDistMapItem>& map, int numItems, const RVArray<int>* seeds) {
    map.reinit(numItems, s_unreached);
    if (seeds)
        for (int i = 0; i < seeds->size(); i++)
            map[(*seeds)[i]] = RVDistMapItem{i, -1, 0.f};
}

// The label-correcting search: every improvement re-queues its item first in, first out (each item at
// most once at a time), and a label is replaced only by a strictly smaller candidate, so ties keep the
// first value found in this queue order. Gives up (false) once it has popped budget items; a negative
// budget never gives up.
template <class Neighbours>
bool correctFromSeeds(RVArray<RVDistMapItem>& map, int numItems, const RVArray<int>* seeds,
                      const RVArray<float>& weights, Neighbours& neighbours, long long budget) {
    labelSeeds(map, numItems, seeds);
    RVUABIndexList queue(numItems);
    if (seeds)
        for (int i = 0; i < seeds->size(); i++)
            queue.pushFIFO((*seeds)[i]);
    for (long long pops = 0; !queue.isEmpty(); pops++) {
        if (budget >= 0 && pops >= budget)
            return false;
        const int v = queue.pop();
        const RVDistMapItem from = map[v];
        neighbours(v, [&](int e, int u) {
            const float candidate = from.m_distance + weights[e];
            RVDistMapItem& item = map[u];
            if (item.m_seed == -1 || item.m_distance > candidate) {
                item = RVDistMapItem{from.m_seed, e, candidate};
                queue.pushFIFO(u);
            }
        });
    }
    return true;
}

struct HeapEntry {
    float distance;
    int item;
};

struct LaterEntry {
    bool operator()(const HeapEntry& a, const HeapEntry& b) const { return a.distance > b.distance; }
};

// Settles each item once in order of distance: n log n whatever the weights. The distances are those of
// the label-correcting search (float addition of a non-negative weight is monotone, so both reach the
// least fixed point); which seed and edge win a tie may differ.
template <class Neighbours>
void settleFromSeeds(RVArray<RVDistMapItem>& map, int numItems, const RVArray<int>* seeds,
                     const RVArray<float>& weights, Neighbours& neighbours) {
    labelSeeds(map, numItems, seeds);
    RVArray<char> settled(numItems, 0);
    std::vector<HeapEntry> heap;
    heap.reserve(size_t(numItems));
    const LaterEntry later;
    if (seeds) {
        for (int i = 0; i < seeds->size(); i++) {
            heap.push_back(HeapEntry{0.f, (*seeds)[i]});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const int v = heap.back().item;
        heap.pop_back();
        if (settled[v])
            continue;
        settled[v] = 1;
        const RVDistMapItem from = map[v];
        neighbours(v, [&](int e, int u) {
            if (settled[u])
                return;
            const float candidate = from.m_distance + weights[e];
            RVDistMapItem& item = map[u];
            if (item.m_seed == -1 || item.m_distance > candidate) {
                item = RVDistMapItem{from.m_seed, e, candidate};
                heap.push_back(HeapEntry{candidate, u});
                std::push_heap(heap.begin(), heap.end(), later);
            }
        });
    }
}

// Whether a settled map is the one the label-correcting search gives. The search sets an item's final
// label once, from a neighbour v through an edge e with v's value + w(e) equal to the item's distance d;
// since v's value is never below its distance, such an edge is tight: distance(v) + w(e) == d. With a
// single tight edge the search's edge is that one. Its seed is the seed v held then: v's own final seed
// unless a larger value of v rounded to the same d, which cannot change the seed when there is only one
// seed, nor happen when the next float above distance(v) plus w(e) already exceeds d. The final seeds
// then follow by induction from the seeds outwards.
template <class Neighbours>
bool settledMapIsTheSearchs(const RVArray<RVDistMapItem>& map, const RVArray<int>* seeds, const RVArray<float>& weights,
                            Neighbours& neighbours) {
    const bool oneSeed = !seeds || seeds->size() <= 1;
    RVArray<char> isSeed(map.size(), 0);
    if (seeds)
        for (int i = 0; i < seeds->size(); i++)
            isSeed[(*seeds)[i]] = 1;
    for (int u = 0; u < map.size(); u++) {
        const RVDistMapItem& item = map[u];
        if (item.m_seed == -1 || isSeed[u])
            continue;
        int tight = 0;
        bool rounds = false;
        neighbours(u, [&](int e, int v) {
            const RVDistMapItem& from = map[v];
            if (from.m_seed == -1 || !(from.m_distance + weights[e] == item.m_distance))
                return;
            tight++;
            const float above = std::nextafter(from.m_distance, std::numeric_limits<float>::infinity());
            rounds = rounds || !(above + weights[e] > item.m_distance);
        });
        if (tight != 1 || (rounds && !oneSeed))
            return false;
    }
    return true;
}

// On meshes the label-correcting search pops about one item per item; four per item means the weights
// make it revisit, and the settling search takes over when its map is provably the same.
const long long s_correctingPopsPerItem = 4;

// The label-correcting search's map, its ties included: which seed and edge win a tie depends on the
// order in which that search offers them, so the faster settling search is kept only when no tie
// leaves room for another answer; otherwise the label-correcting search runs to its end. Returns the
// largest distance of the map; neighbours(item, relax) calls relax(edge, neighbour) for each neighbour.
template <class Neighbours>
float buildMap(RVArray<RVDistMapItem>& map, int numItems, const RVArray<int>* seeds, const RVArray<float>& weights,
               Neighbours neighbours) {
    if (!correctFromSeeds(map, numItems, seeds, weights, neighbours, s_correctingPopsPerItem * numItems + 16)) {
        settleFromSeeds(map, numItems, seeds, weights, neighbours);
        if (!settledMapIsTheSearchs(map, seeds, weights, neighbours))
            correctFromSeeds(map, numItems, seeds, weights, neighbours, -1);
    }
    float maxDistance = 0.f;
    for (const RVDistMapItem& item : map)
        if (item.m_distance > maxDistance)
            maxDistance = item.m_distance;
    return maxDistance;
}

} // namespace

RVDistmapFromSeedsAlgo::RVDistmapFromSeedsAlgo()
    : m_mesh(nullptr), m_edgeWeights(nullptr), m_seeds(nullptr), m_distMapType(0), m_maxDistance(0.f) {}

RVDistmapFromSeedsAlgo::~RVDistmapFromSeedsAlgo() {}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::setMesh(const RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::setEdgeWeights(const RVArray<float>* weights) {
    m_edgeWeights = weights;
    return *this;
}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::setSeeds(const RVArray<int>* seeds) {
    m_seeds = seeds;
    return *this;
}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::setDistMapType(RVDistMapType type) {
    m_distMapType = type;
    return *this;
}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::clearInputs() {
    m_mesh = nullptr;
    m_edgeWeights = nullptr;
    m_seeds = nullptr;
    m_distMapType = 0;
    return *this;
}

RVDistmapFromSeedsAlgo& RVDistmapFromSeedsAlgo::clearOutputs() {
    m_distanceMap.clear();
    m_seedLinks.clear();
    m_linkEdges.clear();
    m_seedLinkCache.clear();
    m_linkPaths.clear();
    m_linkPathEdges.clear();
    return *this;
}

// Everything the builds read is checked here once; the builds then trust indices and weights.
bool RVDistmapFromSeedsAlgo::checkInputs(const RVArray<float>*& weights) const {
    if (!m_mesh || !m_mesh->areTriangleIndicesInRange() || !m_mesh->getTopoCache(true).isValid()) {
        RVLogServer::printLine("*** ERROR: distance map without a mesh with valid triangles ***\n");
        return false;
    }
    const int numEdges = m_mesh->m_topoCache.getNumEdges();
    weights = m_edgeWeights;
    if (!weights) {
        if (m_distMapType != 0) {
            RVLogServer::printLine("*** ERROR: distance map over triangles needs edge weights ***\n");
            return false;
        }
        weights = &m_mesh->getEdgeLengths();
    }
    if (weights->size() != numEdges) {
        RVLogServer::printLine("*** ERROR: distance map, %d edge weights for %d edges ***\n", weights->size(),
                               numEdges);
        return false;
    }
    for (int e = 0; e < numEdges; e++) {
        if (!isUsableWeight((*weights)[e])) {
            RVLogServer::printLine("*** ERROR: distance map, weight %g of edge %d is negative or not finite ***\n",
                                   double((*weights)[e]), e);
            return false;
        }
    }
    const int numItems = m_distMapType == 0 ? m_mesh->getNumVertices() : m_mesh->getNumTriangles();
    if (m_seeds) {
        for (int i = 0; i < m_seeds->size(); i++) {
            const int s = (*m_seeds)[i];
            if (s < 0 || s >= numItems) {
                RVLogServer::printLine("*** ERROR: distance map, seed %d is %d, out of [0, %d) ***\n", i, s, numItems);
                return false;
            }
        }
    }
    return true;
}

bool RVDistmapFromSeedsAlgo::buildDistanceMap() {
    m_maxDistance = 0.f;
    const RVArray<float>* weights = nullptr;
    if (!checkInputs(weights)) {
        m_distanceMap.clear();
        return false;
    }
    if (m_distMapType == 0)
        buildVertexMap(*weights);
    else
        buildTriangleMap(*weights);
    return true;
}

void RVDistmapFromSeedsAlgo::buildVertexMap(const RVArray<float>& weights) {
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    const int* offsets = topo.m_vertexEdges.m_offsets.data();
    const int* vertexEdges = topo.m_vertexEdges.m_data.data();
    const int* edges = topo.m_edges.data();
    m_maxDistance = buildMap(m_distanceMap, m_mesh->getNumVertices(), m_seeds, weights, [&](int v, auto&& relax) {
        for (int k = offsets[v]; k < offsets[v + 1]; k++) {
            const int e = vertexEdges[k];
            relax(e, edges[2 * e] == v ? edges[2 * e + 1] : edges[2 * e]);
        }
    });
}

// Neighbours across the edges of the three corners, in corner order; only edges with exactly two uses
// lead anywhere.
void RVDistmapFromSeedsAlgo::buildTriangleMap(const RVArray<float>& weights) {
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    m_maxDistance = buildMap(m_distanceMap, m_mesh->getNumTriangles(), m_seeds, weights, [&](int t, auto&& relax) {
        for (int k = 0; k < 3; k++) {
            const int e = topo.m_cornerEdges[3 * t + k];
            if (topo.m_edgeCorners.getNumIndices(e) != 2)
                continue;
            const int t0 = topo.m_edgeCorners.getDataInBloc(e, 0) / 3;
            const int t1 = topo.m_edgeCorners.getDataInBloc(e, 1) / 3;
            const int u = t0 != t ? t0 : t1;
            if (u != t)
                relax(e, u);
        }
    });
}

void RVDistmapFromSeedsAlgo::buildEdgeWeightsByDistance(RVArray<float>& out, RVDistMapType) const {
    if (m_distMapType != 0 || !m_mesh || !m_mesh->areTriangleIndicesInRange())
        return;
    out = m_mesh->getEdgeLengths();
}

bool RVDistmapFromSeedsAlgo::findDistanceBetween2Seeds(float& out, int from, int to) {
    out = -1.f;
    const RVArray<int>* savedSeeds = m_seeds;
    const RVArray<int> single{from};
    m_seeds = &single;
    const bool built = buildDistanceMap();
    m_seeds = savedSeeds;
    if (!built)
        return false;
    if (to < 0 || to >= m_distanceMap.size()) {
        RVLogServer::printLine("*** ERROR: distance to item %d of %d ***\n", to, m_distanceMap.size());
        return false;
    }
    // Unreached items hold 0 like the seed itself; they are told apart by their seed index.
    if (m_distanceMap[to].m_seed == -1)
        return false;
    out = m_distanceMap[to].m_distance;
    return true;
}

bool RVDistmapFromSeedsAlgo::mapFitsMesh() const {
    if (!m_mesh || !m_mesh->areTriangleIndicesInRange() || !m_mesh->getTopoCache(true).isValid())
        return false;
    const int numItems = m_distMapType == 0 ? m_mesh->getNumVertices() : m_mesh->getNumTriangles();
    return m_distanceMap.size() == numItems;
}

int RVDistmapFromSeedsAlgo::findLinkCacheItemWithOtherSeed(const RVArray<SeedLinkCacheItem>& items, int otherSeed) {
    for (int i = 0; i < items.size(); i++)
        if (items[i].m_otherSeed == otherSeed)
            return i;
    return -1;
}

bool RVDistmapFromSeedsAlgo::extractSeedsConnexion() {
    m_seedLinks.clear();
    m_linkEdges.clear();
    m_seedLinkCache.clear();
    if (!mapFitsMesh()) {
        RVLogServer::printLine("*** ERROR: seed links, the distance map does not fit the mesh ***\n");
        return false;
    }
    // One cache list per seed; a map set from outside may name seeds beyond the seeds input.
    int numSeeds = m_seeds ? m_seeds->size() : 0;
    for (const RVDistMapItem& item : m_distanceMap)
        numSeeds = std::max(numSeeds, item.m_seed + 1);
    m_seedLinkCache.resize(size_t(numSeeds));

    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    for (int e = 0; e < topo.getNumEdges(); e++) {
        int a, b;
        if (m_distMapType == 0) {
            a = m_distanceMap[topo.m_edges[2 * e]].m_seed;
            b = m_distanceMap[topo.m_edges[2 * e + 1]].m_seed;
        } else {
            if (topo.m_edgeCorners.getNumIndices(e) != 2)
                continue;
            a = m_distanceMap[topo.m_edgeCorners.getDataInBloc(e, 0) / 3].m_seed;
            b = m_distanceMap[topo.m_edgeCorners.getDataInBloc(e, 1) / 3].m_seed;
        }
        if (a == b || a < 0 || b < 0)
            continue;
        const int found = findLinkCacheItemWithOtherSeed(m_seedLinkCache[a], b);
        int link;
        if (found == -1) {
            link = m_seedLinks.size() / 2;
            m_seedLinkCache[a].push_back(SeedLinkCacheItem{b, link});
            m_seedLinkCache[b].push_back(SeedLinkCacheItem{a, link});
            m_seedLinks.push_back(a);
            m_seedLinks.push_back(b);
        } else {
            link = m_seedLinkCache[a][found].m_link;
        }
        if (m_linkEdges.size() <= link)
            m_linkEdges.resize(size_t(link + 1));
        m_linkEdges[link].push_back(e);
    }
    return true;
}

bool RVDistmapFromSeedsAlgo::extractSeedsConnexionPaths(const RVArray<float>* field) {
    if (m_distMapType != 0)
        return true;
    const int numLinks = m_seedLinks.size() / 2;
    m_linkPaths.clear();
    m_linkPaths.resize(size_t(numLinks));
    m_linkPathEdges.reinit(numLinks, -1);
    if (!mapFitsMesh() || m_linkEdges.size() > numLinks) {
        RVLogServer::printLine("*** ERROR: seed link paths, the map or the links do not fit the mesh ***\n");
        return false;
    }
    if (field && field->size() != m_mesh->getNumVertices()) {
        RVLogServer::printLine("*** ERROR: seed link paths, %d field values for %d vertices ***\n", field->size(),
                               m_mesh->getNumVertices());
        return false;
    }
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    const RVArray<float>& lengths = m_mesh->getEdgeLengths();
    const RVArray<RVVector3f>& positions = m_mesh->m_vertices;
    RVArray<int> toA, toB;
    for (int l = 0; l < m_linkEdges.size(); l++) {
        double best = 1e18;
        int bestEdge = -1;
        for (int e : m_linkEdges[l]) {
            const int a = topo.m_edges[2 * e], b = topo.m_edges[2 * e + 1];
            double cost;
            if (!field) {
                cost = double(m_distanceMap[a].m_distance) + m_distanceMap[b].m_distance +
                       (positions[a] - positions[b]).length();
            } else {
                const double s = double((*field)[a]) + (*field)[b];
                if (s > best)
                    continue;
                double slopeSum = 0.0;
                int numSlopes = 0;
                for (int x : {a, b}) {
                    const int p = m_distanceMap[x].m_predEdge;
                    // A zero-length predecessor has no slope to give; a map set from outside may hold
                    // edges that do not end at x.
                    if (p < 0 || p >= lengths.size() || !(lengths[p] > 0.f))
                        continue;
                    const int y = topo.getOtherVertex(p, x);
                    if (y < 0)
                        continue;
                    slopeSum += (double((*field)[x]) - (*field)[y]) / lengths[p];
                    numSlopes++;
                }
                const double g = numSlopes ? slopeSum / numSlopes : 1.0;
                cost = g * lengths[e] + s;
            }
            if (cost < best) {
                best = cost;
                bestEdge = e;
            }
        }
        if (bestEdge == -1)
            continue;
        generatePathToSeed(toA, topo.m_edges[2 * bestEdge]);
        generatePathToSeed(toB, topo.m_edges[2 * bestEdge + 1]);
        RVArray<int>& path = m_linkPaths[l];
        path.assign(toA.rbegin(), toA.rend());
        path.push_back(toB);
        m_linkPathEdges[l] = bestEdge;
    }
    return true;
}

bool RVDistmapFromSeedsAlgo::generatePathToSeed(RVArray<int>& out, int vertex) {
    // Process-wide scratch, so that repeated calls do not allocate.
    static RVArray<int> s_path;
    if (s_path.capacity() == 0)
        s_path.reserve(100);
    s_path.clear();
    out.clear();
    if (m_distMapType != 0 || !mapFitsMesh() || vertex < 0 || vertex >= m_distanceMap.size()) {
        RVLogServer::printLine("*** ERROR: path to seed from vertex %d, no vertex distance map holds it ***\n", vertex);
        return false;
    }
    const RVMesh3DTopoCache& topo = m_mesh->m_topoCache;
    s_path.push_back(vertex);
    int v = vertex;
    bool reachedSeed = false;
    for (int steps = 0;; steps++) {
        const int e = m_distanceMap[v].m_predEdge;
        if (e == -1) {
            reachedSeed = true;
            break;
        }
        if (steps >= s_maxPathSteps)
            break;
        const int next = e >= 0 && e < topo.getNumEdges() ? topo.getOtherVertex(e, v) : -1;
        if (next < 0)
            break;
        v = next;
        s_path.push_back(v);
        if (v == vertex)
            break;
    }
    out = s_path;
    return reachedSeed;
}

void RVDistmapFromSeedsAlgo::setExternalDistanceMap(const RVArray<RVDistMapItem>& map) {
    m_distanceMap = map;
}

void RVDistmapFromSeedsAlgo::swapExternalDistanceMap(RVArray<RVDistMapItem>& map) {
    m_distanceMap.swap(map);
}

void RVDistmapFromSeedsAlgo::buildBoundariesAsSegments(RVArrayByBlocs<RVVector3f>&) {}

bool RVDistmapFromSeedsAlgo::generateEdgePathToSeed(RVArray<int>& out, const RVMesh3D& mesh,
                                                    const RVArray<int>& predEdges, int start) {
    int seed;
    return walkToSeed(nullptr, &out, seed, mesh.m_topoCache.m_edges, predEdges, start);
}

bool RVDistmapFromSeedsAlgo::generateEdgePathToSeed(RVArray<int>& out, int& seed, const RVMesh3D& mesh,
                                                    const RVArray<int>& predEdges, int start) {
    return walkToSeed(nullptr, &out, seed, mesh.m_topoCache.m_edges, predEdges, start);
}

bool RVDistmapFromSeedsAlgo::generateVtxPathToSeed(RVArray<int>& out, const RVMesh3D& mesh,
                                                   const RVArray<int>& predEdges, int start) {
    int seed;
    return walkToSeed(&out, nullptr, seed, mesh.m_topoCache.m_edges, predEdges, start);
}

bool RVDistmapFromSeedsAlgo::generateUVPathToSeed_UV(RVArray<int>& out, const RVMesh3D& mesh,
                                                     const RVArray<int>& predEdges, int start) {
    int seed;
    return walkToSeed(&out, nullptr, seed, mesh.m_UVs.getTopoCache(true).m_edges, predEdges, start);
}

bool RVDistmapFromSeedsAlgo::generateEdgePathToSeed_UV(RVArray<int>& out, int& seed, const RVMesh3D& mesh,
                                                       const RVArray<int>& predEdges, int start) {
    return walkToSeed(nullptr, &out, seed, mesh.m_UVs.getTopoCache(true).m_edges, predEdges, start);
}

// Shortest weighted distances from a set of seed vertices (or seed triangles) over a mesh, with the
// seed reached and the edge each item was reached through; the links between touching seed regions
// and the paths joining linked seeds; and the walkers that turn a per-vertex predecessor-edge array
// into an edge or vertex path back to its seed. Borrows its three inputs, owns its outputs.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVVector.h"

class RVMesh3D;

// 0: distances travel along edges from vertex to vertex; any other value: across edges from triangle
// to triangle.
typedef int RVDistMapType;

struct RVDistMapItem {
    // Position in the seed list of the seed reached; -1 when no seed reaches the item.
    int m_seed;
    // The edge through which the item was last improved; -1 at a seed and where no seed reaches.
    int m_predEdge;
    // 0 at a seed and where no seed reaches.
    float m_distance;
};

class RVDistmapFromSeedsAlgo {
public:
    struct SeedLinkCacheItem {
        int m_otherSeed;
        int m_link;
    };

    const RVMesh3D* m_mesh;
    // One weight per edge; without them the vertex domain uses the edge lengths.
    const RVArray<float>* m_edgeWeights;
    const RVArray<int>* m_seeds;
    RVDistMapType m_distMapType;

    RVArray<RVDistMapItem> m_distanceMap;
    // The largest distance in the map after the last build.
    float m_maxDistance;
    // Two seed indices per link, in link order.
    RVArray<int> m_seedLinks;
    // Per link the edges whose two sides were reached from the link's two seeds, ascending.
    RVArray<RVArray<int>> m_linkEdges;
    // Per seed the links it takes part in, in order of creation.
    RVArray<RVArray<SeedLinkCacheItem>> m_seedLinkCache;
    // Per link the vertex path from one seed to the other, and the border edge it crosses (-1: none).
    RVArray<RVArray<int>> m_linkPaths;
    RVArray<int> m_linkPathEdges;

    RVDistmapFromSeedsAlgo();
    ~RVDistmapFromSeedsAlgo();

    RVDistmapFromSeedsAlgo& setMesh(const RVMesh3D* mesh);
    RVDistmapFromSeedsAlgo& setEdgeWeights(const RVArray<float>* weights);
    RVDistmapFromSeedsAlgo& setSeeds(const RVArray<int>* seeds);
    RVDistmapFromSeedsAlgo& setDistMapType(RVDistMapType type);
    RVDistmapFromSeedsAlgo& clearInputs();
    // Every output but the maximum distance.
    RVDistmapFromSeedsAlgo& clearOutputs();

    // Fills the distance map and the maximum distance. False, with an empty map and a maximum of 0, when
    // the inputs cannot give a map: no mesh, bad triangle indices, a seed out of range, weights of the
    // wrong count or negative or not finite (a negative cycle would never settle), or the triangle
    // domain without weights.
    bool buildDistanceMap();
    // With the vertex domain, out becomes the mesh's edge lengths; otherwise it is left as it was. The
    // type argument is not read.
    void buildEdgeWeightsByDistance(RVArray<float>& out, RVDistMapType type) const;
    // Builds the map from the single seed from (the seeds input is restored afterwards). False, with
    // out = -1, when the map cannot be built or no path reaches to.
    bool findDistanceBetween2Seeds(float& out, int from, int to);

    // Both false, leaving the outputs empty, when the stored map does not fit the mesh.
    bool extractSeedsConnexion();
    // Vertex domain only; field, when given, holds one value per vertex.
    bool extractSeedsConnexionPaths(const RVArray<float>* field);
    // The vertex path from a vertex to its seed through the stored map (vertex domain); stops after 5000
    // steps or on coming back to its start. False when it did not end at an item without predecessor.
    bool generatePathToSeed(RVArray<int>& out, int vertex);

    static int findLinkCacheItemWithOtherSeed(const RVArray<SeedLinkCacheItem>& items, int otherSeed);

    void setExternalDistanceMap(const RVArray<RVDistMapItem>& map);
    void swapExternalDistanceMap(RVArray<RVDistMapItem>& map);
    void buildBoundariesAsSegments(RVArrayByBlocs<RVVector3f>& segments);

    // Walkers over a per-vertex (or per-UV-vertex) predecessor-edge array in which -1 marks a seed; the
    // output is emptied first. The 3D walkers use the mesh's topology cache as it is (the caller builds
    // it); the UV walkers build the UV topology cache when needed. A walk longer than the vertex count
    // has met a cycle, and an edge that is out of range or does not end at the current vertex cannot be
    // followed: both stop the walk with a log line and false, the output holding the walk so far and
    // the seed reported as -1.
    static bool generateEdgePathToSeed(RVArray<int>& out, const RVMesh3D& mesh, const RVArray<int>& predEdges,
                                       int start);
    static bool generateEdgePathToSeed(RVArray<int>& out, int& seed, const RVMesh3D& mesh,
                                       const RVArray<int>& predEdges, int start);
    static bool generateVtxPathToSeed(RVArray<int>& out, const RVMesh3D& mesh, const RVArray<int>& predEdges,
                                      int start);
    static bool generateUVPathToSeed_UV(RVArray<int>& out, const RVMesh3D& mesh, const RVArray<int>& predEdges,
                                        int start);
    static bool generateEdgePathToSeed_UV(RVArray<int>& out, int& seed, const RVMesh3D& mesh,
                                          const RVArray<int>& predEdges, int start);

private:
    bool checkInputs(const RVArray<float>*& weights) const;
    void buildVertexMap(const RVArray<float>& weights);
    void buildTriangleMap(const RVArray<float>& weights);
    bool mapFitsMesh() const;
};

// Seam layout through given cut nodes: a weighted multi-source distance map splits the surface into one
// region per seed (cut nodes, Steiner points, protected areas, boundary loops); the cheapest crossing of
// each pair of touching regions is a candidate, and a minimum spanning tree of the regions gives the seam
// tree, each tree edge realised as the path seed -> crossing -> seed. Symmetry rules keep the layout
// mirrored; optional refinements add Steiner points at the tree's corners. Borrows its pointer inputs.
#pragma once

#include <unordered_map>

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVBoolArray.h"
#include "RVUABIndexList.h"

class RVMesh3D;
class RVMesh3DSymmetryCache;
class RVMesh3DUVsChartsCache;
class RVProtectedAreasData;
class RVRCutUnwrap;
class RVString;

// Types of meta vertices and Steiner points, stored as plain ints.
enum {
    META_SEED = 0,
    STEINER_ON_PLANE = 2,
    STEINER_ON_CORNER = 3,
    META_LOOP_END = 5,
};

struct RVSteinerPoint {
    int vertex;
    int type;

    // The first Steiner point on that mesh vertex, -1 when none.
    static int findSteinerPointFromIndex(const RVArray<RVSteinerPoint>& points, int vertex);
    bool operator==(const RVSteinerPoint& other) const { return vertex == other.vertex && type == other.type; }
};

class RVSeamsterAlgo {
public:
    RVMesh3D* m_mesh;
    const RVArray<float>* m_edgeWeights;
    const RVArray<float>* m_protection;
    bool m_useOpenedFaces;
    bool m_skipQuadDiagonals;
    bool m_keepSteinerPoints;
    bool m_planeFirst;
    bool m_symSteinerFromCandidates;
    bool m_protectionBlocks;
    bool m_useSymmetry;
    const RVArray<float>* m_planeDistance;
    const RVArray<int>* m_nearestPlaneVertex;
    const RVArrayByBlocs<int>* m_boundaryLoops;
    const RVProtectedAreasData* m_protectedAreas;
    const RVRCutUnwrap* m_rcut;
    // The two driver maps read for the protected-area seeds: smoothed UV distortion per UV vertex and
    // pixel density per vertex. setRCutUnwrap points them into the driver.
    const RVArray<double>* m_smoothedUVDisto;
    const RVArray<float>* m_vertexPixelDensity;

    RVArray<int> m_userExtrema;
    RVArray<RVSteinerPoint> m_inputSteinerPoints;
    RVArray<RVSteinerPoint> m_steinerPoints;

    // Outputs: the seam edges ascending, and one bit per edge up to the largest seam edge.
    RVArray<int> m_seamEdges;
    RVBoolArray m_seamEdgeFlags;

    // Per vertex of the mesh: distance to its seed, region (-1 unreached), edge reached through, seed.
    RVArray<float> m_distance;
    RVArray<int> m_region;
    RVArray<int> m_predEdge;
    RVArray<int> m_regionSeed;

    // Candidates: two regions each (smaller first), cheapest crossing edge, cost.
    RVArray<int> m_candidatePairs;
    RVArray<int> m_candidateEdges;
    RVArray<float> m_candidateCosts;
    int m_numPlaneCandidates;
    RVArray<RVArray<int>> m_candidatePaths;

    // The seam tree.
    RVArray<int> m_metaEdges;
    RVArray<float> m_metaEdgeCosts;
    RVArray<int> m_metaEdgeCrossings;
    RVArray<RVArray<int>> m_metaEdgePaths;
    RVArray<int> m_metaVertices;
    RVArray<int> m_metaVertexTypes;
    RVArray<int> m_metaVertexRegions;
    RVArrayByBlocs<int> m_metaAdjacency;
    RVArray<int> m_vertexToMetaVertex;
    RVArrayByBlocs<int> m_edgeToMetaEdges;

    // Refinement data.
    RVArrayByBlocs<int> m_openedFaceMetaVertices;
    RVArrayByBlocs<int> m_openedFaceCorners;
    RVArray<RVArray<float>> m_metaLengthMaps;
    RVArray<RVArray<float>> m_metaWeightMaps;
    RVArray<RVArray<int>> m_metaPredEdgeMaps;
    RVArray<RVSteinerPoint> m_generatedSteinerPoints;

    bool m_logErrors;
    bool m_logVerbose;

    RVSeamsterAlgo();
    ~RVSeamsterAlgo();

    RVSeamsterAlgo& setMesh(RVMesh3D* mesh);
    RVSeamsterAlgo& enableSymmetry(bool on);
    RVSeamsterAlgo& setSymmetryInfo(const RVArray<float>* planeDistance, const RVArray<int>* nearestPlaneVertex);
    RVSeamsterAlgo& setBoundaryLoopsInfo_3D(const RVArrayByBlocs<int>* loops);
    RVSeamsterAlgo& setProtectedAreasData(const RVProtectedAreasData* areas);
    // Reads the driver's smoothed UV distortion and pixel density; null gives no protected-area seeds.
    RVSeamsterAlgo& setRCutUnwrap(const RVRCutUnwrap* rcut);
    // The same with the two maps given directly; without a distortion map no protected area seeds.
    RVSeamsterAlgo& setRCutUnwrapMaps(const RVRCutUnwrap* rcut, const RVArray<double>* smoothedUVDisto,
                                      const RVArray<float>* vertexPixelDensity);
    RVSeamsterAlgo& setEdgeWeights(const RVArray<float>* weights);
    RVSeamsterAlgo& setVertexProtection(const RVArray<float>* protection);
    RVSeamsterAlgo& setUserExtrema(const RVArray<int>& nodes);
    RVSeamsterAlgo& setInputSteinerPoints(const RVArray<RVSteinerPoint>& points);

    // Lays the seams. False when the inputs are unusable (logged, outputs empty) and when two or more cut
    // nodes gave no seam edge, so that a caller can keep its previous cut.
    bool computeSeamsFromPoints_SMT();
    // One spanning tree; with final the symmetry cycle rule applies.
    bool computeSeamsFromPoints_MSpT_internal(bool final);
    bool computeSeamsFromPoints_MSpT();

    void buildMetaAdjacencies(bool compact);
    bool replacingMetaEdgeKeepSameMetaTopology(int metaEdge, int metaVertexA, int metaVertexB);
    void generateSteinerPoints_FromPossibleMetaEdges();

    // Refinements.
    void computeOpenedMetaFaces();
    void buildAllDistanceMap();
    void generateSteinerPoints_SelfSymMetaEdges(RVBoolArray& metaEdgeFlags);
    void generateSteinerPoints_OnMetaCorners(RVBoolArray& metaEdgeFlags);
    void computePossibleMetaEdges_OnSymPlaneOnly(RVUABIndexList& queue);
    void updatePossibleMetaEdges_ConnectingEdgePath_DEBUG();

    static int getSymMetaVtx(int metaVertex, const RVMesh3DSymmetryCache& symmetry, const RVArray<int>& metaVertices);
    static int getSymMetaVtx_WorkOnUVs(int metaVertex, const RVMesh3DSymmetryCache& symmetry,
                                       const RVArray<int>& uvToVertex, const RVArray<int>& metaUVs);
    static void findEdgePathExtremities(int& start, int& end, const int* first, const int* last,
                                        const RVArray<int>& edgeVertices);
    static void _getChartStartEnd(int& start, int& end, int chart, const RVMesh3DUVsChartsCache& charts);
    // Pair k = (pairs[2k], pairs[2k + 1]) equal to {a, b} in either order; -1 when none.
    static int findEdge(RVArray<int>& pairs, int a, int b);
    // Appends the pair with the smaller value first.
    static void pushEdge(RVArray<int>& pairs, int a, int b);

    // A cut of one edge between its two nodes (the extreme vertices of a tiny closed mesh such as a cube
    // can be neighbours) grows into a breadth-first tree over non-diagonal edges from those nodes, until
    // the node list holds maxNodes nodes or the piece is spanned; a cube's 8 give the net of the cube.
    // Returns the number of nodes appended (0 when the cut is not such a case).
    static int growSingleEdgeCut(RVArray<int>& cutEdges, RVArray<int>& cutNodes, const RVMesh3D& mesh,
                                 int maxNodes = m_singleEdgeCutMaxNodes);
    static const int m_singleEdgeCutMaxNodes = 8;

    void doCutting() {}
    void computeExtrema() {}
    void generateUVIndicesFromSeams() {}
    void updateDebugContext() {}
    void doDebugPause(int, const RVString&) {}

    void clearInputs();
    void clearOutputs();
    void clear();
    void releaseMemory();

private:
    // Per entry of the topology's vertex -> edges data: the other end and the edge weight, -1 for an edge
    // that is never walked (a quad diagonal); built once per spanning tree.
    RVArray<int> m_adjOther;
    RVArray<float> m_adjWeight;
    RVBoolArray m_edgeWalkable;
    // Vertex blocs filled in the current build; all clear between builds.
    RVBoolArray m_adjFilled;
    RVArray<int> m_adjFilledList;
    // Vertices whose per-vertex entries left their initial values, so a reset costs what was touched.
    RVArray<int> m_touchedVertices;
    RVArray<int> m_metaMarkedVertices;
    RVArray<int> m_seedList;
    // Per working Steiner point, the meta vertex it seeded, -1 when it seeded nothing.
    RVArray<int> m_steinerMeta;
    // Sized to the vertex count; every sweep drains it, so it is reused without clearing.
    RVUABIndexList m_queue;
    // Region pair -> its candidate; mesh vertex -> its first meta vertex.
    std::unordered_map<long long, int> m_candidateOfPair;
    std::unordered_map<int, int> m_firstMetaOfVertex;
    // Union-find over the regions whose root is the component's smallest region, which is the label the
    // literal relabelling would give.
    RVArray<int> m_labelParent;
    const RVArray<int>* m_mirror;
    int m_numPointSeeds;
    int m_numRegions;

    bool checkInputs();
    void buildCompactAdjacency();
    void resetVertexArrays(int numVertices);
    void seedVertex(int v, int region);
    void appendPointSeedMeta(int v, int type);
    void placeSeeds();
    void placeProtectedAreaSeeds();
    void placeBoundarySeeds();
    void propagate(RVUABIndexList& queue);
    // w reached from v at distance nd over edge: takes v's region and seed when nd is shorter, and is
    // queued unless fully protected vertices block the growth.
    void reachVertex(RVUABIndexList& queue, int v, int w, float nd, int edge);
    void relax(RVUABIndexList& queue, int v, float factor);
    void collectCandidates();
    void addCandidate(int e, int ra, int rb, float cost, bool keepCheaperOnly);
    void rebuildCandidateLookup();
    int label(int region);
    void mergeLabels(int a, int b);
    int firstMetaVertexOf(int vertex) const;
    int metaVertexForSide(int region, int seedVertex);
    void addMetaEdge(int candidate, int metaA, int metaB);
    // 0 drop, 1 add, 2 restart the attempt.
    int applyCycleRule(int candidate, int ra, int rb, int xa, int xb);
    bool removeOnePlaneSteinerPoint(int candidate, int ra, int rb, int componentLabel);
    void buildMetaAdjacencyOnly();
    // Meta edges with their costs, crossings and paths, meta vertices and their adjacency.
    void clearMetaGraph();
    // The edge path seed-to-seed through the crossing edge e, from the lower region's seed; pathP and
    // pathQ are scratch.
    void edgePathThroughCrossing(RVArray<int>& path, int e, RVArray<int>& pathP, RVArray<int>& pathQ) const;
    void buildSeamPaths();
    bool isFullyProtected(int v) const;
    bool isWalkable(int e) const { return m_edgeWalkable.get(e); }
    const RVArray<int>* mirrorArray() const;
};

// The last look at a layout before it leaves the library: every UV a corner uses is finite and inside the
// unit square, no chart with 3D area lies on a point or a line, no triangle is flipped against the rest of
// its chart, and the packer placed every chart. Reads a mesh and its UV layer (building the UV caches) and
// keeps, per sub-mesh and check, the number of faults it found.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

class RVBoolArray;
class RVMesh3D;

class RVUVLayoutCheck {
public:
    enum {
        CHECK_UV_INDEX = 0,
        CHECK_UV_NOT_FINITE,
        CHECK_UV_OUTSIDE,
        CHECK_CHART_COLLAPSED,
        CHECK_TRIANGLE_FLIPPED,
        CHECK_CHART_UNPLACED,
        NUM_CHECKS
    };
    // What the check's faults count, for the log ("flipped triangles", ...).
    static const char* checkName(int check);
    // Doubled area below which a triangle's side cannot be told from float coordinates of up to
    // `largestCoordinate` and edges of up to `longestEdge`.
    static double roundingArea(double largestCoordinate, double longestEdge);
    // Doubled 3D area of the triangle abc of p; `rounding` gets the doubled area its rounding may hide.
    static double twiceArea3D(const RVArray<RVVector3f>& p, int a, int b, int c, double& rounding);

    RVUVLayoutCheck();

    RVUVLayoutCheck& setMesh(const RVMesh3D* mesh);
    // Per triangle its sub-mesh in 0..numSubMeshes-1 (-1 for none), so that faults are counted per
    // sub-mesh; without it the whole mesh is sub-mesh -1. zeroUVSubMeshes, when given, flags the
    // sub-meshes that get all their UVs at (0, 0) by design: their charts are not judged for collapse.
    RVUVLayoutCheck& setSubMeshes(const RVArray<int>* subMeshOfTriangle, int numSubMeshes,
                                  const RVBoolArray* zeroUVSubMeshes);
    // Charts the packer could not place; they count against no sub-mesh.
    RVUVLayoutCheck& setNumUnplacedCharts(int count);
    void clear();

    // True when no check found a fault. With m_log one line per sub-mesh and failed check.
    bool check();

    // Faults of the last check: of one check in one sub-mesh (-1: the whole mesh or no sub-mesh), or of
    // one check over all sub-meshes.
    int getNumFaults(int check, int subMesh) const;
    int getNumFaults(int check) const;
    // Charts whose flips were not judged: no orientation of their triangles agrees across all their UV
    // edges (a Moebius strip), or two of their triangles meet along an edge shared by more.
    int m_numUnorientableCharts;
    bool m_log;

private:
    void countFault(int check, int subMesh, int count);
    int subMeshOfTriangle(int t) const;
    bool checkIndices();
    void checkUVValues();
    void checkCharts();
    // Spreads one orientation over the chart from its first triangle across the UV edges of two
    // triangles; false when the chart has none.
    bool orientChart(const int* first, const int* last);
    void logFaults() const;

    const RVMesh3D* m_mesh;
    const RVArray<int>* m_subMeshOfTriangle;
    int m_numSubMeshes;
    const RVBoolArray* m_zeroUVSubMeshes;
    int m_numUnplacedCharts;
    // NUM_CHECKS counts per sub-mesh, the whole mesh (-1) first.
    RVArray<int> m_faults;
    // Per triangle +1 or -1: its winding relative to the first triangle of its chart; 0 not reached.
    RVArray<signed char> m_orientation;
    RVArray<int> m_queue;
};

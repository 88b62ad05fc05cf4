// Charts of a UV layer: connected pieces of the UV layout numbered by their lowest triangle, with per
// chart its boundary loops, their lengths and its UV vertices, and per UV vertex its chart.
#pragma once

#include "RVArray.h"
#include "RVArrayByBlocs.h"
#include "RVMesh3DCache.h"

class RVMesh3DUVs;

class RVMesh3DUVsChartsCache : public RVMesh3DCache {
public:
    // Ordering of the boundary loops handed to the loop computation; the longest loop first.
    int m_loopOrderMode;
    int m_loopOrderUV;
    RVArrayByBlocs<int> m_chartTriangles;
    RVArray<int> m_triangleCharts;
    RVArray<RVArrayByBlocs<int>> m_boundaryLoops;
    RVArray<RVArrayByBlocs<int>> m_boundaryLoopEdges;
    RVArray<RVArray<float>> m_boundaryLoopLengths;
    RVArray<RVArray<int>> m_chartUVs;
    // Per UV vertex: its chart, -1 unused, -2 shared by several charts.
    RVArray<int> m_UVCharts;
    int m_numSharedUVs;

    RVMesh3DUVsChartsCache();

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    bool build(const RVMesh3D& mesh) override;
    bool build(const RVMesh3DUVs& uvs);

    // Every table but the two ordering settings.
    void copy(const RVMesh3DUVsChartsCache& other);
    void swap(RVMesh3DUVsChartsCache& other);

    // Every triangle of the mesh listed exactly once in the charts.
    bool checkValidity(const RVMesh3D& mesh) const;

private:
    // The chart's UV vertices, ascending; `mark` holds per UV vertex the last chart that listed it.
    static void collectChartUVs(RVArray<int>& chartUVs, RVArray<int>& mark, const int* first, const int* last,
                                const RVArray<int>& indicesUV, int chart);
};

// Small helpers the benchmarks share: wall-clock seconds, and per-chart UV vertices for grids cut into
// rectangular charts.
#pragma once

#include "RVArray.h"
#include "RVMesh3D.h"

#include <chrono>

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One UV vertex per mesh vertex and chart around it. A vertex of a grid cut into rectangular blocks lies
// in at most four charts, so each vertex has four slots.
class BenchChartUVSlots {
public:
    explicit BenchChartUVSlots(int numVertices) : m_chart(4 * numVertices, -1), m_uv(4 * numVertices, -1) {}

    // The UV vertex of v in chart; on first use it is appended to uvs at makeUV().
    template <class MakeUV> int get(RVMesh3DUVs& uvs, int v, int chart, MakeUV makeUV) {
        int k = 4 * v;
        while (m_chart[k] != -1 && m_chart[k] != chart)
            k++;
        if (m_chart[k] == -1) {
            m_chart[k] = chart;
            m_uv[k] = uvs.coordsUV.size();
            uvs.coordsUV.push_back(makeUV());
        }
        return m_uv[k];
    }

private:
    RVArray<int> m_chart, m_uv;
};

// Gives the triangles of a grid of triangle pairs UV vertices of their own per chart: corner c lies in
// cell c / 6, whose chart is cellChart[c / 6]. New UVs are made at makeUV(v).
template <class MakeUV> void splitUVsByCellChart(RVMesh3D& mesh, const RVArray<int>& cellChart, MakeUV makeUV) {
    RVMesh3DUVs& uvs = mesh.m_UVs;
    BenchChartUVSlots slots(mesh.getNumVertices());
    for (int c = 0; c < mesh.m_triangles.size(); c++) {
        const int v = mesh.m_triangles[c];
        uvs.indicesUV.push_back(slots.get(uvs, v, cellChart[c / 6], [&] { return makeUV(v); }));
    }
}

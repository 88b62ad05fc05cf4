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

// Triangle pairs (a, a + 1, a + nx + 2), (a, a + nx + 2, a + nx + 1) over the (nx + 1) by (ny + 1) vertices
// already in the mesh, row by row; cell (i, j) belongs to chart (i * cx / nx, j * cy / ny), and each chart
// gets UV vertices of its own, made at makeUV(v).
template <class MakeUV> void addChartedGridTriangles(RVMesh3D& mesh, int nx, int ny, int cx, int cy, MakeUV makeUV) {
    mesh.m_triangles.reserve(size_t(6) * nx * ny);
    RVArray<int> cellChart;
    cellChart.reserve(size_t(nx) * ny);
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            const int a = i + (nx + 1) * j;
            mesh.m_triangles.push_back(a, a + 1, a + nx + 2);
            mesh.m_triangles.push_back(a, a + nx + 2, a + nx + 1);
            cellChart.push_back(int(long(i) * cx / nx) + cx * int(long(j) * cy / ny));
        }
    }
    splitUVsByCellChart(mesh, cellChart, makeUV);
}

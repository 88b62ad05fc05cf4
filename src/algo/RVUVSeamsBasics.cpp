/*
 * Ties the mesh's 3D topology to its UV topology through corner numbers: corner c belongs to
 * triangle c / 3 and indexes both the triangle array and the UV index array, so an edge of one
 * layer is found in the other through one of its corners. Charts come from grouping connected
 * triangles, and seams from comparing edge use counts or chart ids. The three generators check the
 * topology and the seam numbers, split the indices, and only then clear and fill their
 * destination, so a refused call leaves it as it was.
 */
#include "algo/RVUVSeamsBasics.h"

#include "RVMesh3D.h"
#include "RVMesh3DTopoCache.h"
#include "RVMesh3DUVs.h"
#include "algo/RVTopoAlgo.h"
#include "algo/RVUVLoopFixOverlapAlgo.h"
#include "log/RVLogServer.h"

#include <algorithm>

namespace {

// A UV layer whose index array does not follow the triangle array counts as having no UVs.
bool s_hasMatchingUVs(const RVMesh3D& mesh) {
    // Later lookups use a corner of one layer as an index into the other layer's corner table, so
    // arrays of different sizes would send them out of range.
    return mesh.m_UVs.hasUVs() && mesh.m_UVs.indicesUV.size() == mesh.m_triangles.size();
}

// Stops at the first number out of range and logs it under the caller's name. An empty list
// passes, and repeated edges are not refused.
bool s_checkSeams(const RVArray<int>& seams, int numEdges, const char* caller) {
    for (int e : seams) {
        if (e < 0 || e >= numEdges) {
            RVLogServer::printLine("*** ERROR: %s, seam edge %d not in [0, %d) ***\n", caller, e, numEdges);
            return false;
        }
    }
    return true;
}

} // namespace

void RVUVSeamsBasics::computeChartsFromMeshUVs(RVArrayByBlocs<int>& charts, RVArray<int>& triangleCharts,
                                               const RVMesh3DUVs& uvs) {
    const RVMesh3DTopoCache& topo = uvs.getTopoCache(true);
    // Without a valid topology both outputs come back empty rather than keeping the previous
    // call's content.
    if (!topo.isValid()) {
        charts.clear();
        triangleCharts.clear();
        return;
    }
    // No edge is blocked, because UV cuts already show in the indices: triangles on either side of
    // a cut use different UV vertices.
    RVTopoAlgo::groupConnectedTriangles_Manifold(charts, triangleCharts, topo, nullptr);
}

void RVUVSeamsBasics::computeChartsFromMeshUVs(RVArrayByBlocs<int>& charts, const RVMesh3DUVs& uvs) {
    RVArray<int> triangleCharts;
    uvs.groupConnectedTriangles(charts, triangleCharts, nullptr);
}

void RVUVSeamsBasics::computeChartsFromEdges3D(RVArrayByBlocs<int>& charts, RVArray<int>& triangleCharts,
                                               const RVMesh3D& mesh, const RVArray<int>& edges) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    if (!topo.isValid()) {
        charts.clear();
        triangleCharts.clear();
        return;
    }
    // Numbers that are no edge of the mesh block nothing, and must not size the flags.
    const int ne = topo.getNumEdges();
    // Sized by the highest usable edge rather than by the edge count, so the array handed on may
    // be shorter than the number of edges. With ne = 10 and edges {3, 12, -1}, maxEdge is 3, four
    // flags are made and only flag 3 is set. With no usable edge it stays -1 and the array is
    // empty.
    int maxEdge = -1;
    for (int e : edges)
        if (e < ne)
            maxEdge = std::max(maxEdge, e);
    RVBoolArray blocked(maxEdge + 1, false);
    for (int e : edges)
        if (e >= 0 && e < ne)
            blocked.set(e);
    RVTopoAlgo::groupConnectedTriangles_Manifold(charts, triangleCharts, topo, &blocked);
}

void RVUVSeamsBasics::getUVsOfOneChart(RVArray<int>* chartUVs, RVBoolArray* chartUVFlags, const RVMesh3DUVs& uvs,
                                       int chart) {
    const RVMesh3DUVsChartsCache& cache = uvs.getChartsCache(true);
    const int numUVs = uvs.coordsUV.size();
    const bool known = chart >= 0 && chart < cache.m_chartTriangles.getNumBlocs();
    // An unknown chart keeps the empty range 0 to 0, so the code below yields an empty list and
    // flags that are all clear.
    int s = 0, e = 0;
    if (known)
        cache.m_chartTriangles.getStartEndInd(s, e, chart);
    // Vertices shared by several triangles set the same flag, which removes duplicates, and
    // reading the flags back in index order gives the list without a sort.
    if (chartUVFlags) {
        chartUVFlags->reinit(numUVs, false);
        for (int k = s; k < e; k++) {
            const int t = cache.m_chartTriangles.m_data[k];
            for (int c = 3 * t; c < 3 * t + 3; c++)
                chartUVFlags->set(uvs.indicesUV[c]);
        }
        if (chartUVs)
            chartUVFlags->getIndexesSet(*chartUVs);
        return;
    }
    if (!chartUVs)
        return;
    // Without flags to fill, sorting the chart's own indices avoids a pass over every UV vertex.
    chartUVs->clear();
    for (int k = s; k < e; k++) {
        const int t = cache.m_chartTriangles.m_data[k];
        chartUVs->push_back(uvs.indicesUV[3 * t], uvs.indicesUV[3 * t + 1], uvs.indicesUV[3 * t + 2]);
    }
    // Neighbouring triangles repeat their shared vertices. Triangles (4, 5, 6) and (6, 5, 7) sort
    // to 4 5 5 6 6 7, and dropping the repeats leaves 4 5 6 7.
    std::sort(chartUVs->begin(), chartUVs->end());
    chartUVs->erase(int(std::unique(chartUVs->begin(), chartUVs->end()) - chartUVs->begin()), chartUVs->size());
}

void RVUVSeamsBasics::buildChartIdByTriangles(RVArray<int>& triangleCharts, int numTriangles,
                                              const RVArrayByBlocs<int>& charts, int fillValue) {
    // Triangles listed in no chart keep fillValue; one listed in several takes the last chart's
    // number.
    triangleCharts.reinit(std::max(numTriangles, 0), fillValue);
    for (int g = 0; g < charts.getNumBlocs(); g++) {
        int s, e;
        charts.getStartEndInd(s, e, g);
        for (int k = s; k < e; k++) {
            const int t = charts.m_data[k];
            if (t >= 0 && t < numTriangles)
                triangleCharts[t] = g;
        }
    }
}

void RVUVSeamsBasics::generateSeamsFromChartsId(RVArray<int>& seams, RVBoolArray& seamFlags, const RVMesh3D& mesh,
                                                const RVArray<int>& triangleCharts) {
    seams.clear();
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    const int ne = topo.getNumEdges();
    seamFlags.reinit(ne, false);
    // A shorter id array would be read past its end below. On this exit the list is empty and the
    // flags are sized but clear.
    if (triangleCharts.size() < mesh.getNumTriangles()) {
        RVLogServer::printLine("*** ERROR: seams from charts, %d chart ids for %d triangles ***\n",
                               triangleCharts.size(), mesh.getNumTriangles());
        return;
    }
    for (int e = 0; e < ne; e++) {
        int s, end;
        topo.m_edgeCorners.getStartEndInd(s, end, e);
        // Comparing each use with the first is enough, since if two uses differ, at least one
        // differs from the first. An edge with corners 4 and 9 joins triangles 1 and 3 and is a
        // seam when their ids differ. A border edge has a single use and is never one.
        const int first = triangleCharts[topo.m_edgeCorners.m_data[s] / 3];
        for (int k = s + 1; k < end; k++) {
            if (triangleCharts[topo.m_edgeCorners.m_data[k] / 3] != first) {
                seamFlags.set(e);
                seams.push_back(e);
                break;
            }
        }
    }
}

void RVUVSeamsBasics::computeSeamEdgesFromMeshUVs(RVArray<int>& edges3D, RVArray<int>& edgesUV, const RVMesh3D& mesh) {
    edges3D.clear();
    edgesUV.clear();
    if (!s_hasMatchingUVs(mesh))
        return;
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    const RVMesh3DTopoCache& topoUV = mesh.m_UVs.getTopoCache(true);
    if (!topo.isValid() || !topoUV.isValid())
        return;
    // Walking the UV edges gives one pair per side, so a 3D edge cut between two triangles appears
    // twice in edges3D, each time beside a different UV edge.
    for (int eu = 0; eu < topoUV.getNumEdges(); eu++) {
        if (topoUV.m_edgeCorners.getNumIndices(eu) != 1)
            continue;
        const int e = topo.m_cornerEdges[topoUV.m_edgeCorners.getFirstDataInBloc(eu)];
        // A single use in 3D as well means a border of the mesh, which is no seam.
        if (topo.m_edgeCorners.getNumIndices(e) != 1) {
            edges3D.push_back(e);
            edgesUV.push_back(eu);
        }
    }
}

void RVUVSeamsBasics::computeBorderEdgesFromMeshUVs(RVArray<int>& edges3D, RVArray<int>& edgesUV,
                                                    const RVMesh3D& mesh) {
    edges3D.clear();
    edgesUV.clear();
    if (!s_hasMatchingUVs(mesh))
        return;
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    const RVMesh3DTopoCache& topoUV = mesh.m_UVs.getTopoCache(true);
    if (!topo.isValid() || !topoUV.isValid())
        return;
    // Walking the 3D edges lists each border edge once, in ascending order, with its UV edge at
    // the same position in the other list.
    for (int e = 0; e < topo.getNumEdges(); e++) {
        if (topo.m_edgeCorners.getNumIndices(e) != 1)
            continue;
        edges3D.push_back(e);
        edgesUV.push_back(topoUV.m_cornerEdges[topo.m_edgeCorners.getFirstDataInBloc(e)]);
    }
}

// The crossings found stay in the algorithm object; no UV is moved.
bool RVUVSeamsBasics::removeUVLoopSelfIntersections(RVArray<int>& loop, RVMesh3DUVs& uvs) {
    RVUVLoopFixOverlapAlgo algo;
    return algo.apply(uvs.coordsUV, loop);
}

bool RVUVSeamsBasics::generateUVsFromSeams(RVMesh3D& mesh, const RVArray<int>& seams, const RVBoolArray* seamFlags,
                                           int mode) {
    const RVMesh3DTopoCache& topo = mesh.getTopoCache(true);
    // An empty mesh is let through even without a valid topology and ends with an empty UV layer.
    if (!mesh.m_triangles.empty() && !topo.isValid())
        return false;
    if (!s_checkSeams(seams, topo.getNumEdges(), "UVs from seams"))
        return false;
    const int nv = mesh.getNumVertices();
    RVArray<int> indices, sources;
    // Existing vertices keep their numbers and each split adds one after them: new vertex nv + i
    // comes from vertex sources[i]. With nv = 4 and two sources, the layer needs 6 coordinates.
    RVTopoAlgo::generateNewTopoFromSeams(indices, sources, mesh.m_triangles, topo, nv, seams, seamFlags);
    RVMesh3DUVs& uvs = mesh.m_UVs;
    uvs.clear();
    uvs.indicesUV.swap(indices);
    if (mode == 1)
        uvs.coordsUV.reinit(nv + sources.size(), RVVector2f(0, 0));
    return true;
}

bool RVUVSeamsBasics::generateUVsFromExistingUVsAndSeams(RVMesh3DUVs& dst, const RVMesh3DUVs& src,
                                                         const RVArray<int>& seams, const RVBoolArray* seamFlags,
                                                         int mode) {
    const RVMesh3DTopoCache& topo = src.getTopoCache(true);
    if (!src.indicesUV.empty() && !topo.isValid())
        return false;
    if (!s_checkSeams(seams, topo.getNumEdges(), "UVs from UVs and seams"))
        return false;
    // Everything is computed before the destination is cleared, which may be the source itself.
    const int nuv = src.coordsUV.size();
    RVArray<int> indices, sources;
    RVTopoAlgo::generateNewTopoFromSeams(indices, sources, src.indicesUV, topo, nuv, seams, seamFlags);
    RVArray<RVVector2f> coords;
    if (mode == 1) {
        coords.reinit(nuv + sources.size(), RVVector2f(0, 0));
    } else if (mode == 2) {
        coords = src.coordsUV;
        coords.resize(size_t(nuv + sources.size()), RVVector2f(0, 0));
    }
    // From here neither src nor topo may be read, since clearing dst may have emptied them.
    dst.clear();
    dst.indicesUV.swap(indices);
    dst.coordsUV.swap(coords);
    return true;
}

bool RVUVSeamsBasics::generateCuttedMeshFromMeshAndSeams(RVMesh3D& dst, const RVMesh3D& src, const RVArray<int>& seams,
                                                         const RVBoolArray* seamFlags, int mode) {
    const RVMesh3DTopoCache& topo = src.getTopoCache(true);
    if (!src.m_triangles.empty() && !topo.isValid())
        return false;
    if (!s_checkSeams(seams, topo.getNumEdges(), "cut mesh from seams"))
        return false;
    const int nv = src.getNumVertices();
    RVArray<int> triangles, sources;
    RVTopoAlgo::generateNewTopoFromSeams(triangles, sources, src.m_triangles, topo, nv, seams, seamFlags);
    // Any mode other than 1, 2 or 3 leaves this empty, so dst gets triangles without vertices.
    RVArray<RVVector3f> vertices;
    if (mode == 1) {
        vertices.reinit(nv + sources.size(), RVVector3f(0, 0, 0));
    } else if (mode == 2) {
        vertices = src.m_vertices;
        vertices.resize(size_t(nv + sources.size()), RVVector3f(0, 0, 0));
    } else if (mode == 3) {
        vertices = src.m_vertices;
        vertices.reserve(size_t(nv + sources.size()));
        // The order of sources must be kept, because the new triangles refer to these positions by
        // number. With nv = 8 and sources {2, 5}, vertices 8 and 9 take the positions of 2 and 5.
        for (int v : sources)
            vertices.push_back(src.m_vertices[v]);
    }
    dst.clear();
    dst.m_triangles.swap(triangles);
    dst.m_vertices.swap(vertices);
    return true;
}

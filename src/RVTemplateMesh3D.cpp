/*
 * Lays a coarse polygon mesh over a triangle mesh: template vertices sit on mesh vertices,
 * template edges follow chains of mesh edges, and template faces cover sets of triangles. The mesh
 * has to be set first, since the member builders that need it stop early without one. One builder
 * takes chains and vertices and derives the template's edges and several lookup tables; the others
 * each fill one table from arrays that must already be there. Tables pointing from the mesh back
 * to the template use -1 for no match, and lists of varying length share one data array cut up by
 * offsets.
 */
#include "RVTemplateMesh3D.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "RVMesh3DTopoCache.h"
#include "log/RVLogServer.h"

#include <algorithm>

RVTemplateMesh3D::RVTemplateMesh3D() : m_mesh(nullptr) {}

RVTemplateMesh3D::~RVTemplateMesh3D() {}

// Turns the list of edge ends into a list of edges per vertex by counting, summing and filling.
// Edges (0,1) and (1,2) over three vertices give offsets 0, 1, 3, 4 and data 0, 0, 1, 1. Ends
// outside the vertex range, such as the -1 of an empty template edge, are skipped; an edge with
// both ends on one vertex is listed there twice.
void RVTemplateMesh3D::buildV2E(RVArrayByBlocs<int>& vertexEdges, const RVArray<int>& edgeVertices, int numVertices) {
    const int nv = std::max(numVertices, 0);
    const int n = edgeVertices.size() / 2;
    vertexEdges.m_offsets.reinit(nv + 1, 0);
    for (int k = 0; k < 2 * n; k++) {
        const int v = edgeVertices[k];
        // Counting one slot ahead makes the running sum below turn slot v into the start of vertex
        // v.
        if (v >= 0 && v < nv)
            vertexEdges.m_offsets[v + 1]++;
    }
    for (int v = 0; v < nv; v++)
        vertexEdges.m_offsets[v + 1] += vertexEdges.m_offsets[v];
    vertexEdges.m_data.reinit(vertexEdges.m_offsets[nv], -1);
    // A copy serves as the write cursors, because the fill advances them while the real offsets
    // must keep their values.
    RVArray<int> fill(vertexEdges.m_offsets);
    for (int k = 0; k < 2 * n; k++) {
        const int v = edgeVertices[k];
        if (v >= 0 && v < nv)
            vertexEdges.m_data[fill[v]++] = k / 2;
    }
}

// The same counting inversion, from mesh edges per path to paths per mesh edge. Paths {4, 7} and
// {7} give edge 7 the list 0, 1. The count runs over the whole data array and the fill over the
// blocs, so the offsets of pathMeshEdges must cover all its data.
void RVTemplateMesh3D::buildEdgesToTemplateEdges(RVArrayByBlocs<int>& meshEdgePaths, const RVMesh3DTopoCache& topo,
                                                 const RVArrayByBlocs<int>& pathMeshEdges) {
    const int ne = topo.getNumEdges();
    const int np = pathMeshEdges.getNumBlocs();
    meshEdgePaths.m_offsets.reinit(ne + 1, 0);
    for (int e : pathMeshEdges.m_data)
        if (e >= 0 && e < ne)
            meshEdgePaths.m_offsets[e + 1]++;
    for (int e = 0; e < ne; e++)
        meshEdgePaths.m_offsets[e + 1] += meshEdgePaths.m_offsets[e];
    meshEdgePaths.m_data.reinit(meshEdgePaths.m_offsets[ne], 0);
    RVArray<int> fill(meshEdgePaths.m_offsets);
    for (int p = 0; p < np; p++) {
        for (int k = pathMeshEdges.m_offsets[p]; k < pathMeshEdges.m_offsets[p + 1]; k++) {
            const int e = pathMeshEdges.m_data[k];
            if (e >= 0 && e < ne)
                meshEdgePaths.m_data[fill[e]++] = p;
        }
    }
}

// Changes only the pointer: tables built on an earlier mesh stay until they are rebuilt or
// cleared. Returns this object so that calls can be chained.
RVTemplateMesh3D* RVTemplateMesh3D::setMesh(const RVMesh3D* mesh) {
    m_mesh = mesh;
    return this;
}

// Forgets the mesh as well, so setMesh must be called again before anything can be built.
void RVTemplateMesh3D::clear() {
    RVFacetMesh3D::clear();
    m_mesh = nullptr;
    m_templateVertexMeshVertices.clear();
    m_templateEdgeMeshEdges.clear();
    m_templateEdgeMeshVertices.clear();
    m_templateFaceTriangles.clear();
    m_meshVertexTemplateVertex.clear();
    m_triangleTemplateFace.clear();
    m_meshVertexTemplateEdge.clear();
    m_meshEdgeTemplateEdge.clear();
}

void RVTemplateMesh3D::swap(RVTemplateMesh3D& other) {
    RVFacetMesh3D::swap(other);
    m_templateVertexMeshVertices.swap(other.m_templateVertexMeshVertices);
    m_templateEdgeMeshEdges.swap(other.m_templateEdgeMeshEdges);
    m_templateEdgeMeshVertices.swap(other.m_templateEdgeMeshVertices);
    m_templateFaceTriangles.swap(other.m_templateFaceTriangles);
    m_meshVertexTemplateVertex.swap(other.m_meshVertexTemplateVertex);
    m_triangleTemplateFace.swap(other.m_triangleTemplateFace);
    m_meshVertexTemplateEdge.swap(other.m_meshVertexTemplateEdge);
    m_meshEdgeTemplateEdge.swap(other.m_meshEdgeTemplateEdge);
}

// Appends the mesh vertices of a chain of mesh edges, one more than its edges. A chain of two edges
// or more starts at the end of its first edge that the second does not touch. False, with nothing
// appended, when an edge lies outside the mesh or does not touch the vertex reached so far.
static bool s_appendChainVertices(RVArray<int>& out, const int* chain, int length, const RVArray<int>& meshEdges) {
    // An empty chain succeeds without reading the pointer, which may then be null.
    if (length == 0)
        return true;
    const int ne = meshEdges.size() / 2;
    for (int k = 0; k < length; k++)
        if (chain[k] < 0 || chain[k] >= ne)
            return false;
    const int e0 = chain[0];
    // A single edge has no neighbour to give it a direction, so its vertices come in the order the
    // mesh stores them.
    if (length == 1) {
        out.push_back(meshEdges[2 * e0]);
        out.push_back(meshEdges[2 * e0 + 1]);
        return true;
    }
    const int e1 = chain[1];
    // The walk must begin at the far end of the first edge. With first edge (5,8), a second edge
    // (8,9) gives 5, 8, 9, while (5,9) gives 8, 5, 9.
    const bool secondTouchesFirst =
        meshEdges[2 * e1] == meshEdges[2 * e0] || meshEdges[2 * e1 + 1] == meshEdges[2 * e0];
    int v = secondTouchesFirst ? meshEdges[2 * e0 + 1] : meshEdges[2 * e0];
    // Remembers the old size, so that a broken chain removes just its own vertices and leaves
    // chains appended earlier.
    const int mark = out.size();
    out.push_back(v);
    for (int k = 0; k < length; k++) {
        v = RVMesh3DTopoCache::getOtherVertex(chain[k], v, meshEdges);
        if (v < 0) {
            out.resize(size_t(mark));
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// Rebuilds the template from its edge chains and chosen vertices. With take set, the arrays are
// swapped in instead of copied, so the caller is left holding this object's previous contents. If
// a check fails, both the arguments and the tables here stay as they were.
void RVTemplateMesh3D::buildFromTemplateEdges(RVArrayByBlocs<int>& templateEdges, RVArray<int>& templateVertices,
                                              bool take) {
    if (!m_mesh)
        return;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    const RVArray<int>& meshEdges = topo.m_edges;
    const int nv = m_mesh->getNumVertices();
    const int nt = m_mesh->getNumTriangles();

    // Chains and vertices are checked whole before anything changes.
    for (int v : templateVertices) {
        if (v < 0 || v >= nv) {
            RVLogServer::printLine("*** ERROR: template mesh, template vertex at mesh vertex %d of %d ***\n", v, nv);
            return;
        }
    }
    RVArray<int> chainVertices;
    const int numTemplateEdges = templateEdges.getNumBlocs();
    // This walk is a trial whose vertices are thrown away; the chains are walked again once they
    // are stored.
    for (int t = 0; t < numTemplateEdges; t++) {
        chainVertices.clear();
        const int length = templateEdges.getNumIndices(t);
        if (!s_appendChainVertices(chainVertices, templateEdges.m_data.data() + templateEdges.m_offsets[t], length,
                                   meshEdges)) {
            RVLogServer::printLine("*** ERROR: template mesh, template edge %d is not a chain of mesh edges ***\n", t);
            return;
        }
    }

    if (take) {
        m_templateEdgeMeshEdges.swap(templateEdges);
        m_templateVertexMeshVertices.swap(templateVertices);
    } else {
        m_templateEdgeMeshEdges = templateEdges;
        m_templateVertexMeshVertices = templateVertices;
    }

    // Reads the member chains, because after a swap the argument no longer holds them. The result
    // needs no test, since the same chains passed the trial walk.
    m_templateEdgeMeshVertices.clear();
    for (int t = 0; t < numTemplateEdges; t++) {
        s_appendChainVertices(m_templateEdgeMeshVertices.m_data,
                              m_templateEdgeMeshEdges.m_data.data() + m_templateEdgeMeshEdges.m_offsets[t],
                              m_templateEdgeMeshEdges.getNumIndices(t), meshEdges);
        m_templateEdgeMeshVertices.m_offsets.push_back(m_templateEdgeMeshVertices.m_data.size());
    }

    m_meshVertexTemplateVertex.reinit(nv, -1);
    // If a mesh vertex is listed twice, the later template vertex wins.
    for (int j = 0; j < m_templateVertexMeshVertices.size(); j++)
        m_meshVertexTemplateVertex[m_templateVertexMeshVertices[j]] = j;
    // Chain ends that the caller did not list become new template vertices. With template vertices
    // {4} and a chain through 4, 7, 9, mesh vertex 9 becomes template vertex 1, while 7 stays
    // unmatched.
    for (int t = 0; t < numTemplateEdges; t++) {
        if (m_templateEdgeMeshVertices.getNumIndices(t) == 0)
            continue;
        for (int end = 0; end < 2; end++) {
            const int v = m_templateEdgeMeshVertices.getDataInBloc(t, end == 0 ? 0 : -1);
            if (m_meshVertexTemplateVertex[v] < 0) {
                // The size is read before the push, so it is the index the new vertex is about to
                // get.
                m_meshVertexTemplateVertex[v] = m_templateVertexMeshVertices.size();
                m_templateVertexMeshVertices.push_back(v);
            }
        }
    }

    // The template edges replace any edge list of an earlier build, so that edge t keeps chain t.
    RVArray<int>& templateEdgeEnds = m_topoCache.m_edges;
    templateEdgeEnds.clear();
    templateEdgeEnds.reserve(size_t(2) * size_t(numTemplateEdges));
    for (int t = 0; t < numTemplateEdges; t++) {
        // An empty chain still takes a pair of ends, or the later edges would shift away from
        // their chains. The -1 values are passed over by buildV2E.
        if (m_templateEdgeMeshVertices.getNumIndices(t) == 0) {
            templateEdgeEnds.push_back(-1);
            templateEdgeEnds.push_back(-1);
            continue;
        }
        templateEdgeEnds.push_back(m_meshVertexTemplateVertex[m_templateEdgeMeshVertices.getFirstDataInBloc(t)]);
        templateEdgeEnds.push_back(m_meshVertexTemplateVertex[m_templateEdgeMeshVertices.getLastDataInBloc(t)]);
    }
    // Must follow the adding of chain ends above, which can raise the number of template vertices.
    buildV2E(m_topoCache.m_vertexEdges, templateEdgeEnds, m_templateVertexMeshVertices.size());

    buildEdgesToTemplateEdgesMulti();

    // The chain edges are flagged for the triangle grouping as the borders between template faces.
    // Their indices need no range test here, as the trial walk already checked them.
    RVBoolArray chainEdges(topo.getNumEdges(), false);
    for (int e : m_templateEdgeMeshEdges.m_data)
        chainEdges.set(e);
    RVArrayByBlocs<int> groups;
    m_mesh->groupConnectedTriangles(groups, m_triangleTemplateFace, &chainEdges);
    // Keeps the table at one entry per mesh triangle, whatever size the grouping left.
    if (m_triangleTemplateFace.size() != nt)
        m_triangleTemplateFace.reinit(nt, -1);
}

// Rebuilds the vertex list of each template edge from the stored chains. Unlike
// buildFromTemplateEdges, a broken chain does not stop the work: it is logged and leaves an empty
// bloc, so that bloc t still belongs to template edge t. The edge count is returned even when no
// mesh is set.
int RVTemplateMesh3D::buildTemplateEdgesAsVertices() {
    const RVFacetMesh3DTopoCache& templateTopo = *getTopoCache(true);
    const int numTemplateEdges = templateTopo.getNumEdges();
    m_templateEdgeMeshVertices.clear();
    if (!m_mesh)
        return numTemplateEdges;
    const RVArray<int>& meshEdges = m_mesh->getEdges();
    const int numTemplateVertices = m_templateVertexMeshVertices.size();
    for (int t = 0; t < numTemplateEdges; t++) {
        // Template edges beyond the stored chains count as empty.
        const int length = t < m_templateEdgeMeshEdges.getNumBlocs() ? m_templateEdgeMeshEdges.getNumIndices(t) : 0;
        const int* chain =
            length ? m_templateEdgeMeshEdges.m_data.data() + m_templateEdgeMeshEdges.m_offsets[t] : nullptr;
        const int a = templateTopo.m_edges[2 * t], b = templateTopo.m_edges[2 * t + 1];
        // A one-edge chain takes its direction from the template edge, not from the mesh. If the
        // mesh stores (8,5) but the template edge runs from the vertex at 5 to the one at 8, the
        // list is 5, 8.
        if (length == 1 && a >= 0 && a < numTemplateVertices && b >= 0 && b < numTemplateVertices) {
            m_templateEdgeMeshVertices.m_data.push_back(m_templateVertexMeshVertices[a]);
            m_templateEdgeMeshVertices.m_data.push_back(m_templateVertexMeshVertices[b]);
        } else if (!s_appendChainVertices(m_templateEdgeMeshVertices.m_data, chain, length, meshEdges)) {
            RVLogServer::printLine("*** ERROR: template mesh, template edge %d is not a chain of mesh edges ***\n", t);
        }
        m_templateEdgeMeshVertices.m_offsets.push_back(m_templateEdgeMeshVertices.m_data.size());
    }
    return numTemplateEdges;
}

// Inverts the template vertex positions into a table per mesh vertex. Positions outside the mesh
// are skipped, and where two template vertices share a mesh vertex the higher index remains.
void RVTemplateMesh3D::buildVerticesToTemplateVertices() {
    if (!m_mesh)
        return;
    const int nv = m_mesh->getNumVertices();
    m_meshVertexTemplateVertex.reinit(nv, -1);
    // The two arrays may differ in size; entries without a partner in the other are ignored.
    const int n = std::min(m_vertices.size(), m_templateVertexMeshVertices.size());
    for (int i = 0; i < n; i++) {
        const int v = m_templateVertexMeshVertices[i];
        if (v >= 0 && v < nv)
            m_meshVertexTemplateVertex[v] = i;
    }
}

// out[x]: the last of the first numBlocs blocs that lists x, for every x in [0, n); -1 where none does.
// trim leaves out that many entries at each end of every bloc.
static void s_invertBlocs(RVArray<int>& out, const RVArrayByBlocs<int>& blocs, int numBlocs, int n, int trim) {
    out.reinit(n, -1);
    for (int b = 0; b < numBlocs; b++) {
        // With trim 1, a chain 4, 7, 9 visits only 7, and a chain of two vertices visits nothing.
        for (int k = blocs.m_offsets[b] + trim; k + trim < blocs.m_offsets[b + 1]; k++) {
            const int x = blocs.m_data[k];
            if (x >= 0 && x < n)
                out[x] = b;
        }
    }
}

// Reads m_templateEdgeMeshVertices, so that table has to be built first. An inner vertex shared by
// several chains keeps the last of them.
int RVTemplateMesh3D::buildVerticesToTemplateEdges() {
    const int numTemplateEdges = m_templateEdgeMeshVertices.getNumBlocs();
    if (!m_mesh)
        return numTemplateEdges;
    // Only a chain's inner vertices lie on its template edge; its ends are template vertices.
    s_invertBlocs(m_meshVertexTemplateEdge, m_templateEdgeMeshVertices, numTemplateEdges, m_mesh->getNumVertices(), 1);
    return numTemplateEdges;
}

// Gives each mesh edge a single template edge, the highest-numbered one whose chain uses it;
// buildEdgesToTemplateEdgesMulti keeps them all. The template's edge count comes from its topology
// cache as it stands, with no build requested here.
int RVTemplateMesh3D::buildEdgesToTemplateEdgesSimple() {
    const int numTemplateEdges = m_topoCache.getNumEdges();
    if (!m_mesh)
        return numTemplateEdges;
    // The smaller count keeps the inversion from reading offsets of chains that do not exist.
    s_invertBlocs(m_meshEdgeTemplateEdge, m_templateEdgeMeshEdges,
                  std::min(numTemplateEdges, m_templateEdgeMeshEdges.getNumBlocs()),
                  m_mesh->getTopoCache(false).getNumEdges(), 0);
    return numTemplateEdges;
}

void RVTemplateMesh3D::buildEdgesToTemplateEdgesMulti() {
    if (!m_mesh)
        return;
    buildEdgesToTemplateEdges(m_meshEdgeTemplateEdges, m_mesh->getTopoCache(true), m_templateEdgeMeshEdges);
}

// Inverts the triangle lists of the template faces; a triangle listed by several faces keeps the
// last one.
int RVTemplateMesh3D::buildFacesToTemplateFaces() {
    const int numTemplateFaces = m_templateFaceTriangles.getNumBlocs();
    if (!m_mesh)
        return numTemplateFaces;
    s_invertBlocs(m_triangleTemplateFace, m_templateFaceTriangles, numTemplateFaces, m_mesh->getNumTriangles(), 0);
    return numTemplateFaces;
}

// Regions of triangles across edges not flagged, numbered in the order of their first triangle, each
// listing its triangles in the order a first-in first-out sweep reaches them.
static void s_splitIntoRegions(RVArrayByBlocs<int>& regions, RVArray<int>& triangleRegion, const RVMesh3D& mesh,
                               const RVBoolArray& blocked) {
    const RVArray<int>& cornerEdges = mesh.getTrianglesAsEdges();
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    const int nt = mesh.getNumTriangles();
    triangleRegion.reinit(nt, -1);
    regions.clear();
    regions.m_data.reserve(size_t(nt));
    // The output array doubles as the queue: triangles are appended at the back while head moves
    // through them, so the finished queue is already the region's list.
    RVArray<int>& order = regions.m_data;
    for (int seed = 0; seed < nt; seed++) {
        if (triangleRegion[seed] >= 0)
            continue;
        const int region = regions.getNumBlocs();
        triangleRegion[seed] = region;
        order.push_back(seed);
        // Starts at the last closed offset, which is where this region's seed was just placed.
        for (int head = regions.m_offsets.back(); head < order.size(); head++) {
            const int t = order[head];
            for (int c = 3 * t; c < 3 * t + 3; c++) {
                const int e = cornerEdges[c];
                if (blocked.get(e))
                    continue;
                for (int k = edgeCorners.m_offsets[e]; k < edgeCorners.m_offsets[e + 1]; k++) {
                    // Three corners per triangle, so corner 7 belongs to triangle 2. An edge with
                    // more than two uses leads to all its triangles.
                    const int g = edgeCorners.m_data[k] / 3;
                    if (triangleRegion[g] < 0) {
                        // Marked when queued, not when visited, so a triangle reachable over two
                        // edges is still listed once.
                        triangleRegion[g] = region;
                        order.push_back(g);
                    }
                }
            }
        }
        regions.m_offsets.push_back(order.size());
    }
}

// The regions on the uses of a mesh edge, each once, in the order of the uses.
static void s_regionsAtEdge(RVArray<int>& out, int e, const RVMesh3D& mesh, const RVArray<int>& triangleRegion) {
    out.clear();
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    // A side without a usable chain arrives as -1 and leaves the list empty.
    if (e < 0 || e >= edgeCorners.getNumBlocs())
        return;
    for (int k = edgeCorners.m_offsets[e]; k < edgeCorners.m_offsets[e + 1]; k++)
        out.pushIfNotFound(triangleRegion[edgeCorners.m_data[k] / 3]);
}

// Finds the triangles under each polygon face. The mesh is cut into regions along the chains, and
// a face gets the one region that borders its sides. If side 0 touches regions 2 and 5 and side 1
// touches 5 and 6, the face takes region 5.
void RVTemplateMesh3D::buildTemplateFacesAsFaces() {
    if (!m_mesh)
        return;
    const RVMesh3DTopoCache& topo = m_mesh->getTopoCache(true);
    RVBoolArray chainEdges(topo.getNumEdges(), false);
    for (int e : m_templateEdgeMeshEdges.m_data)
        if (e >= 0 && e < topo.getNumEdges())
            chainEdges.set(e);
    RVArrayByBlocs<int> regions;
    RVArray<int> triangleRegion;
    s_splitIntoRegions(regions, triangleRegion, *m_mesh, chainEdges);

    const RVArray<int>& faceEdges = getFacesAsEdges();
    const int numChains = m_templateEdgeMeshEdges.getNumBlocs();
    // Stands in for a whole side by the first mesh edge of its chain, or -1 when the side has no
    // edge or its chain is missing or empty.
    auto firstMeshEdge = [&](int c) {
        if (c >= faceEdges.size())
            return -1;
        const int t = faceEdges[c];
        if (t < 0 || t >= numChains || m_templateEdgeMeshEdges.getNumIndices(t) == 0)
            return -1;
        return m_templateEdgeMeshEdges.getFirstDataInBloc(t);
    };

    m_templateFaceTriangles.clear();
    RVArray<int> candidates, around;
    const int nf = m_faces.getNumBlocs();
    for (int f = 0; f < nf; f++) {
        const int s = m_faces.m_offsets[f], end = m_faces.m_offsets[f + 1];
        candidates.clear();
        if (s < end)
            s_regionsAtEdge(candidates, firstMeshEdge(s), *m_mesh, triangleRegion);
        // Each further side can only remove candidates, and the loop ends as soon as one is left,
        // so the remaining sides are not compared.
        for (int c = s + 1; c < end && candidates.size() > 1; c++) {
            s_regionsAtEdge(around, firstMeshEdge(c), *m_mesh, triangleRegion);
            // Filters in place: kept never gets ahead of the element being read, so no unread
            // candidate is overwritten.
            int kept = 0;
            for (int r : candidates)
                if (around.find(r) >= 0)
                    candidates[kept++] = r;
            candidates.resize(size_t(kept));
        }
        // No match or several matches for one face drop the lists of all faces, so the table is
        // never left covering only some of them.
        if (candidates.size() != 1) {
            m_templateFaceTriangles.clear();
            break;
        }
        const int r = candidates[0];
        m_templateFaceTriangles.m_data.push_back(regions.m_data.data() + regions.m_offsets[r],
                                                 regions.m_data.data() + regions.m_offsets[r + 1]);
        m_templateFaceTriangles.m_offsets.push_back(m_templateFaceTriangles.m_data.size());
    }
    // With no face list built, whether a match failed or there are no faces, the whole object is
    // emptied. That includes the mesh pointer, so setMesh is needed before another attempt.
    if (m_templateFaceTriangles.getNumBlocs() == 0)
        clear();
}

// Numbers UVs so that a mesh vertex has a separate one in each template face that reaches it, and
// corners within one face share it. cornerUVs gets the UV index of each triangle corner, and
// uvStart the bounds of the vertices' ranges. The inverse tables for vertices and edges and the
// template's face adjacency only help to size the ranges; where they are missing, a vertex starts
// from one.
void RVTemplateMesh3D::buildUVIndicesOnMesh(RVArray<int>& uvStart, RVArray<int>& cornerUVs) const {
    uvStart.clear();
    cornerUVs.clear();
    if (!m_mesh)
        return;
    // Vertex indices are used below without further tests, so a bad triangle has to be refused
    // here.
    if (!m_mesh->areTriangleIndicesInRange()) {
        RVLogServer::printLine("*** ERROR: template mesh UVs, mesh triangle indices out of range ***\n");
        return;
    }
    const RVArray<int>& triangles = m_mesh->m_triangles;
    const int nv = m_mesh->getNumVertices();
    const int nt = m_mesh->getNumTriangles();
    const RVArrayByBlocs<int>& vertexFaces = m_topoCache.m_vertexFaces;
    const RVArrayByBlocs<int>& edgeFaces = m_topoCache.m_edgeFaces;
    const int numFaces = m_templateFaceTriangles.getNumBlocs();

    RVArray<int> count(nv, 1);
    for (int v = 0; v < nv; v++) {
        const int tv = v < m_meshVertexTemplateVertex.size() ? m_meshVertexTemplateVertex[v] : -1;
        const int te = v < m_meshVertexTemplateEdge.size() ? m_meshVertexTemplateEdge[v] : -1;
        // A template vertex counts the faces around it, and a vertex inside a chain the faces
        // along that edge. The rest keep 1, as for a vertex in the interior of a face.
        if (tv >= 0 && tv < vertexFaces.getNumBlocs())
            count[v] = vertexFaces.getNumIndices(tv);
        else if (tv < 0 && te >= 0 && te < edgeFaces.getNumBlocs())
            count[v] = edgeFaces.getNumIndices(te);
    }

    // A vertex takes one UV in every template face whose triangles reach it. When the polygon part's
    // adjacency counts fewer faces than that, the range grows, so that a vertex never runs into the
    // UVs of the next one.
    RVArray<int> lastFace(nv, -1);
    RVArray<int> reached(nv, 0);
    for (int f = 0; f < numFaces; f++) {
        for (int k = m_templateFaceTriangles.m_offsets[f]; k < m_templateFaceTriangles.m_offsets[f + 1]; k++) {
            const int t = m_templateFaceTriangles.m_data[k];
            if (t < 0 || t >= nt)
                continue;
            for (int c = 3 * t; c < 3 * t + 3; c++) {
                const int v = triangles[c];
                // Faces are handled one after another, so remembering the last face seen is enough
                // to count a vertex once per face.
                if (lastFace[v] != f) {
                    lastFace[v] = f;
                    reached[v]++;
                }
            }
        }
    }

    // Ranges are written one slot late, so that slot v + 1 can serve as the next free UV of vertex
    // v. For ranges of 2, 1, 1 the array starts as 0, 0, 2, 3 and, once all are used, ends as 0,
    // 2, 3, 4.
    uvStart.reinit(nv + 1, 0);
    for (int v = 0; v + 1 < nv; v++)
        uvStart[v + 2] = uvStart[v + 1] + std::max(count[v], reached[v]);

    // Corners of triangles that belong to no template face keep -1.
    cornerUVs.reinit(3 * nt, -1);
    // The counting pass left face numbers here; without the reset, some first meetings would be
    // missed and their UVs not handed out.
    lastFace.reinit(nv, -1);
    for (int f = 0; f < numFaces; f++) {
        for (int k = m_templateFaceTriangles.m_offsets[f]; k < m_templateFaceTriangles.m_offsets[f + 1]; k++) {
            const int t = m_templateFaceTriangles.m_data[k];
            if (t < 0 || t >= nt)
                continue;
            for (int c = 3 * t; c < 3 * t + 3; c++) {
                const int v = triangles[c];
                if (lastFace[v] != f) {
                    lastFace[v] = f;
                    uvStart[v + 1]++;
                }
                // The slot moved on when this face first met v, so one less is the UV that all
                // corners of v in this face share.
                cornerUVs[c] = uvStart[v + 1] - 1;
            }
        }
    }
}

void RVTemplateMesh3D::quadrangulateTemplateTriangles() {
    if (!m_mesh)
        return;
    const RVArray<float>& edgeLengths = m_mesh->getEdgeLengths();
    const RVArray<int>& faceEdges = getFacesAsEdges();
    const int numChains = m_templateEdgeMeshEdges.getNumBlocs();
    // Per side of each template triangle, the position along its chain where the lengths summed from
    // both ends meet; nothing is split at it yet.
    RVArray<int> middles;
    const int nf = m_faces.getNumBlocs();
    for (int f = 0; f < nf; f++) {
        const int s = m_faces.m_offsets[f];
        // Faces with other than three sides are passed over, as are those whose side entries are
        // missing.
        if (m_faces.getNumIndices(f) != 3 || s + 3 > faceEdges.size())
            continue;
        for (int c = s; c < s + 3; c++) {
            const int t = faceEdges[c];
            if (t < 0 || t >= numChains)
                continue;
            const int a = m_templateEdgeMeshEdges.m_offsets[t], b = m_templateEdgeMeshEdges.m_offsets[t + 1];
            int i = a, j = b - 1;
            float fromStart = 0.0f, fromEnd = 0.0f;
            // The end with the smaller sum takes the next edge. For lengths 3, 1, 1, 1 the start
            // takes one edge and the end takes three, so both reach 3 at position 1. Each step
            // moves i or j, so the walk ends even when lengths are zero.
            while (i <= j) {
                const int e = m_templateEdgeMeshEdges.m_data[fromStart <= fromEnd ? i : j];
                const float length = e >= 0 && e < edgeLengths.size() ? edgeLengths[e] : 0.0f;
                if (fromStart <= fromEnd) {
                    fromStart += length;
                    i++;
                } else {
                    fromEnd += length;
                    j--;
                }
            }
            middles.push_back(i - a);
        }
    }
}

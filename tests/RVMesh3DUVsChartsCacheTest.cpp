/*
 * Checks the cache that splits a UV layer into charts: the triangles of each chart, its boundary
 * loops and the UV vertices it uses. Charts are joined across UV edges, so two of them may still
 * meet at a single UV vertex, which the cache then counts as shared. Expected values come from
 * lists written by hand for simple fixtures, and from buildLiterally, a slower construction whose
 * result must equal that of getChartsCache. Further tests cover layers without usable indices,
 * what copying and swapping do with the loop ordering settings, and the UV edge topology along a
 * seam.
 */
#include "RVMesh3DUVsChartsCache.h"

#include "RVMesh3D.h"
#include "algo/RVUVSeamsBasics.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestArrays.h"

#include <gtest/gtest.h>

#include <vector>

using RVTestArrays::blocs;
using RVTestArrays::vec;

namespace {

// Common signature of the mesh builders; fixtures that take a size are wrapped below to match it.
typedef void (*Builder)(RVMesh3D&);
typedef std::vector<std::vector<int>> Lists;

void cutCylinder3(RVMesh3D& m) {
    RVMeshFixtures::cutCylinder(m, 3);
}
void annulus4(RVMesh3D& m) {
    RVMeshFixtures::annulus(m, 4);
}
// Two triangles touching at UV 0 only, and a UV vertex no triangle uses.
void bowTieUVs(RVMesh3D& m) {
    RVMeshFixtures::bowTie(m);
    RVMeshFixtures::uvsFromPositions(m);
    // This is UV 5. It must end with chart -1 and appear in no chart's list.
    m.m_UVs.coordsUV.push_back(RVVector2f(7, 7));
}

// A 6 by 6 grid whose triangles take charts 0..2 from a fixed pseudo-random sequence, one UV vertex
// per vertex and chart: many charts, bow-ties in UV space and boundaries that touch themselves.
void scrambledGrid(RVMesh3D& m) {
    RVMeshFixtures::grid(m, 6, 6);
    const int nt = m.getNumTriangles();
    RVArray<int> label(nt, 0);
    unsigned seed = 12345u;
    for (int& l : label) {
        // A fixed seed and wrapping unsigned arithmetic give the same labels in each run. The
        // value is taken from the upper bits because the low bits of such a generator repeat after
        // a short period. With 32-bit unsigned the first step gives 54236 after the shift, so
        // triangle 0 gets label 2.
        seed = seed * 1103515245u + 12345u;
        l = int((seed >> 16) % 3u);
    }
    RVMesh3DUVs& uvs = m.m_UVs;
    // One slot for each pair of vertex and label, with -1 while no UV vertex exists for it.
    RVArray<int> uvOf(3 * m.getNumVertices(), -1);
    for (int c = 0; c < 3 * nt; c++) {
        // Labels are below 3, so pairs never collide: vertex 4 with label 2 gives 14, and vertex 5
        // starts at 15. Neighbours with different labels get separate UVs and thus a seam, while
        // triangles of one label that touch at a vertex share its UV.
        const int key = 3 * m.m_triangles[c] + label[c / 3];
        if (uvOf[key] < 0) {
            // The size before the push is the index of the coordinate about to be added.
            uvOf[key] = uvs.coordsUV.size();
            const RVVector3f& p = m.m_vertices[m.m_triangles[c]];
            uvs.coordsUV.push_back(RVVector2f(p.x, p.y));
        }
        // Runs for each corner in order, which keeps indicesUV parallel to m_triangles.
        uvs.indicesUV.push_back(uvOf[key]);
    }
}

// The charts cache as the procedure reads: per chart, loops over every UV edge and chart UVs from one
// flag per UV vertex.
void buildLiterally(RVMesh3DUVsChartsCache& out, const RVMesh3DUVs& uvs) {
    // The shared count below is only incremented, so old contents have to go first.
    out.clear();
    // Comes before the rest because the loops are traced from these two tables and the other
    // arrays have one entry per chart.
    RVUVSeamsBasics::computeChartsFromMeshUVs(out.m_chartTriangles, out.m_triangleCharts, uvs);
    const int n = out.m_chartTriangles.getNumBlocs();
    out.m_boundaryLoops.resize(size_t(n));
    out.m_boundaryLoopEdges.resize(size_t(n));
    out.m_boundaryLoopLengths.resize(size_t(n));
    out.m_chartUVs.resize(size_t(n));
    // An entry is -1 for a UV in no chart, a chart number for a UV in one chart, and -2 for a UV
    // in several.
    out.m_UVCharts.reinit(uvs.coordsUV.size(), -1);
    RVBoolArray flags;
    for (int i = 0; i < n; i++) {
        RVUVSeamsBasics::computeOneChartBoundaryLoops(out.m_boundaryLoops[i], out.m_boundaryLoopEdges[i],
                                                      out.m_boundaryLoopLengths[i], out.m_chartTriangles,
                                                      out.m_triangleCharts, i, uvs, 1, -1, true);
        RVUVSeamsBasics::getUVsOfOneChart(&out.m_chartUVs[i], &flags, uvs, i);
        for (int u : out.m_chartUVs[i]) {
            if (out.m_UVCharts[u] == -1) {
                out.m_UVCharts[u] = i;
            } else if (out.m_UVCharts[u] != i) {
                // Counts a UV once, however many charts meet there. In the bow-tie, chart 0 writes
                // 0 for UV 0; chart 1 then finds 0, raises the count to 1 and writes -2. A third
                // chart would find -2 and add nothing.
                if (out.m_UVCharts[u] != -2)
                    out.m_numSharedUVs++;
                out.m_UVCharts[u] = -2;
            }
        }
    }
}

} // namespace

TEST(RVMesh3DUVsChartsCacheTest, ChartsOfFixtures) {
    struct Case {
        const char* name;
        Builder build;
        Lists triangles;
        std::vector<int> triangleCharts;
        Lists chartUVs;
        // One entry per UV coordinate, including those no triangle uses.
        std::vector<int> uvCharts;
        int numShared;
        // Number of boundary loops for each chart.
        std::vector<int> numLoops;
    };
    // A disc has one loop, the annulus has a second one around its hole. The seam case has eight
    // UVs for two quads, so its charts share none although they touch in 3D. The bow-tie's two
    // triangles share UV 0 but no UV edge, which makes two charts.
    const Case cases[] = {
        {"cut cylinder",
         cutCylinder3,
         {{0, 1, 2, 3, 4, 5}},
         {0, 0, 0, 0, 0, 0},
         {{0, 1, 2, 3, 4, 5, 6, 7}},
         {0, 0, 0, 0, 0, 0, 0, 0},
         0,
         {1}},
        {"disc with a hole",
         annulus4,
         {{0, 1, 2, 3, 4, 5, 6, 7}},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {{0, 1, 2, 3, 4, 5, 6, 7}},
         {0, 0, 0, 0, 0, 0, 0, 0},
         0,
         {2}},
        {"two charts sharing a seam",
         RVMeshFixtures::twoChartsWithSeam,
         {{0, 1}, {2, 3}},
         {0, 0, 1, 1},
         {{0, 1, 2, 3}, {4, 5, 6, 7}},
         {0, 0, 0, 0, 1, 1, 1, 1},
         0,
         {1, 1}},
        {"cube cross",
         RVMeshFixtures::cubeCross,
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         {1}},
        {"charts touching at one UV",
         bowTieUVs,
         {{0}, {1}},
         {0, 1},
         {{0, 1, 2}, {0, 3, 4}},
         {-2, 0, 0, 1, 1, -1},
         1,
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.build(mesh);
        const RVMesh3DUVsChartsCache& cache = mesh.m_UVs.getChartsCache(true);
        EXPECT_TRUE(cache.isValid());
        EXPECT_EQ(c.triangles, blocs(cache.m_chartTriangles));
        EXPECT_EQ(c.triangleCharts, vec(cache.m_triangleCharts));
        Lists chartUVs;
        // The member holds one array per chart and not a bloc array, so it is converted list by
        // list.
        for (const RVArray<int>& l : cache.m_chartUVs)
            chartUVs.push_back(vec(l));
        EXPECT_EQ(c.chartUVs, chartUVs);
        EXPECT_EQ(c.uvCharts, vec(cache.m_UVCharts));
        EXPECT_EQ(c.numShared, cache.m_numSharedUVs);
        std::vector<int> numLoops;
        for (const RVArrayByBlocs<int>& l : cache.m_boundaryLoops)
            numLoops.push_back(l.getNumBlocs());
        EXPECT_EQ(c.numLoops, numLoops);
        // Also lets the cache judge itself against the mesh, so that checkValidity is seen to
        // accept good tables; a later test alters one and expects a refusal.
        EXPECT_TRUE(cache.checkValidity(mesh));
    }
}

TEST(RVMesh3DUVsChartsCacheTest, ChartByChartBuildAgreesWithTheWholeLayerScan) {
    // The pinched, bow-tie and scrambled layers matter most here, as their boundaries or charts
    // touch at single UVs, where tracing a loop has more than one way to go on.
    const Builder builders[] = {cutCylinder3,
                                annulus4,
                                RVMeshFixtures::twoChartsWithSeam,
                                RVMeshFixtures::cubeCross,
                                RVMeshFixtures::pinchedGrid,
                                bowTieUVs,
                                scrambledGrid};
    for (Builder build : builders) {
        RVMesh3D mesh;
        build(mesh);
        const RVMesh3DUVsChartsCache& fast = mesh.m_UVs.getChartsCache(true);
        RVMesh3DUVsChartsCache literal;
        buildLiterally(literal, mesh.m_UVs);
        EXPECT_EQ(blocs(literal.m_chartTriangles), blocs(fast.m_chartTriangles));
        EXPECT_EQ(literal.m_triangleCharts, fast.m_triangleCharts);
        // Stops on a different chart count, since the loop below indexes both caches with the same
        // i.
        ASSERT_EQ(literal.m_boundaryLoops.size(), fast.m_boundaryLoops.size());
        for (int i = 0; i < literal.m_boundaryLoops.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocs(literal.m_boundaryLoops[i]), blocs(fast.m_boundaryLoops[i]));
            EXPECT_EQ(blocs(literal.m_boundaryLoopEdges[i]), blocs(fast.m_boundaryLoopEdges[i]));
            // Compared for equality without a tolerance, so both constructions have to arrive at
            // the same values and not just at close ones.
            EXPECT_EQ(literal.m_boundaryLoopLengths[i], fast.m_boundaryLoopLengths[i]);
            EXPECT_EQ(literal.m_chartUVs[i], fast.m_chartUVs[i]);
        }
        EXPECT_EQ(literal.m_UVCharts, fast.m_UVCharts);
        EXPECT_EQ(literal.m_numSharedUVs, fast.m_numSharedUVs);
    }
    // The scrambled grid does hold what the comparison is for.
    RVMesh3D mesh;
    scrambledGrid(mesh);
    const RVMesh3DUVsChartsCache& cache = mesh.m_UVs.getChartsCache(true);
    // Three labels give more than ten charts because triangles of one label that are not joined by
    // UV edges form separate charts.
    EXPECT_GT(cache.m_chartTriangles.getNumBlocs(), 10);
    // Two such charts of one label that meet at a vertex use the same UV there, which is where
    // shared UVs come from.
    EXPECT_GT(cache.m_numSharedUVs, 0);
}

TEST(RVMesh3DUVsChartsCacheTest, LayerWithoutTrianglesHasNoCharts) {
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    // Coordinates alone make no chart: there are no UV triangles to group.
    mesh.m_UVs.coordsUV.push_back(RVVector2f(0, 0));
    const RVMesh3DUVsChartsCache& cache = mesh.m_UVs.getChartsCache(true);
    EXPECT_FALSE(cache.isValid());
    EXPECT_EQ(0, cache.m_chartTriangles.getNumBlocs());
    // The table stays empty; the lone coordinate does not get an entry of -1.
    EXPECT_TRUE(cache.m_UVCharts.empty());
    EXPECT_FALSE(mesh.m_UVs.getTopoCache(true).isValid());
    EXPECT_TRUE(mesh.m_UVs.getTopoCache(true).m_cornerEdges.empty());

    // Indices beyond the coordinates build neither cache.
    mesh.m_UVs.indicesUV = RVArray<int>{0, 1, 2, 0, 2, 3};
    // The layer has one coordinate, so only index 0 is in range. The topology must not be left
    // valid when the charts fail.
    EXPECT_FALSE(mesh.m_UVs.buildChartsCache());
    EXPECT_FALSE(mesh.m_UVs.m_topoCache.isValid());
}

TEST(RVMesh3DUVsChartsCacheTest, CopyAndSwapKeepTheOrderingSettings) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    const RVMesh3DUVsChartsCache& built = mesh.m_UVs.getChartsCache(true);
    RVMesh3DUVsChartsCache other;
    // Values unlike those of the source, so that a copy which took them over would be noticed.
    other.m_loopOrderMode = 2;
    other.m_loopOrderUV = 5;
    // copy() brings the tables across and leaves the target's ordering settings alone.
    other.copy(built);
    EXPECT_EQ(2, other.m_loopOrderMode);
    EXPECT_EQ(5, other.m_loopOrderUV);
    EXPECT_EQ(blocs(built.m_boundaryLoops[1]), blocs(other.m_boundaryLoops[1]));
    RVMesh3DUVsChartsCache empty;
    // The swap exchanges the tables but not the mode: the new cache keeps its 1 and receives the
    // two charts.
    empty.swap(other);
    EXPECT_EQ(1, empty.m_loopOrderMode);
    EXPECT_EQ(2, empty.m_chartTriangles.getNumBlocs());
    EXPECT_FALSE(other.isValid());
    // Assignment ends with the source's mode 1, whereas copy() had left the target's 2 in place.
    // The two are not interchangeable.
    other = empty;
    EXPECT_EQ(1, other.m_loopOrderMode);
    EXPECT_TRUE(other.isValid());
    // Chart 0 held triangles {0, 1} and now lists 1 twice and 0 not at all, which no longer fits
    // m_triangleCharts.
    other.m_chartTriangles.m_data[0] = 1;
    EXPECT_FALSE(other.checkValidity(mesh));
    other.releaseMemory();
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(0, other.m_numSharedUVs);
}

TEST(RVMesh3DUVsTopoCacheTest, SeamSidesAreSeparateUVEdges) {
    RVMesh3D mesh;
    RVMeshFixtures::twoChartsWithSeam(mesh);
    const RVMesh3DUVsTopoCache& topo = mesh.m_UVs.getTopoCache(true);
    const RVMesh3DTopoCache& topo3D = mesh.getTopoCache(true);
    // 3D edge (1, 4) has two uses; its UV sides (1, 2) and (4, 7) one each.
    EXPECT_EQ(2, topo3D.m_edgeCorners.getNumIndices(topo3D.findCommonEdgeFrom2Points(1, 4)));
    // UV edge 1 is (1, 2) and UV edge 9, checked below, is (4, 7). Each has one triangle, so the
    // seam is a border in UV space although it is an inner edge in 3D.
    EXPECT_EQ(1, topo.m_edgeCorners.getNumIndices(1));
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2, 0, 2, 2, 3, 0, 3, 4, 5, 5, 6, 4, 6, 6, 7, 4, 7}), vec(topo.m_edges));
    EXPECT_EQ(1, topo.m_edgeCorners.getNumIndices(9));
    EXPECT_EQ(8, topo.getNumVertices());

    // Building directly from the mesh must number the edges as the layer's own cache does.
    RVMesh3DUVsTopoCache built;
    EXPECT_TRUE(built.build(mesh));
    EXPECT_EQ(topo.m_cornerEdges, built.m_cornerEdges);
    // Clearing drops the border list and its flag with the other tables.
    EXPECT_EQ(8, built.getBorderEdgesCache().size());
    EXPECT_TRUE(built.m_edgeManifold);
    built.clear();
    EXPECT_FALSE(built.isValid());
    EXPECT_TRUE(built.m_borderEdges.empty());
    EXPECT_FALSE(built.m_edgeManifold);
    EXPECT_EQ(0, built.m_vertexEdges.getNumBlocs());
}

#include "algo/RVUVPackingAlgo.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVPackingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

using namespace RVPackingFixtures;

namespace {

struct Tri {
    RVVector2f p[3];
    int chart;
};

std::vector<Tri> triangles(const RVMesh3D& mesh) {
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    const RVMesh3DUVsChartsCache& charts = uvs.getChartsCache(true);
    std::vector<Tri> out;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        Tri tri;
        for (int k = 0; k < 3; k++)
            tri.p[k] = uvs.coordsUV[uvs.indicesUV[3 * t + k]];
        tri.chart = charts.m_triangleCharts[t];
        out.push_back(tri);
    }
    return out;
}

// Separating axis test over the six edge normals; triangles that only touch (within tol) do not overlap.
bool overlap(const Tri& a, const Tri& b, float tol) {
    const Tri* ts[2] = {&a, &b};
    for (const Tri* t : ts) {
        for (int k = 0; k < 3; k++) {
            const RVVector2f e = t->p[(k + 1) % 3] - t->p[k];
            const RVVector2f n(-e.y, e.x);
            const float len = std::sqrt(n.x * n.x + n.y * n.y);
            if (len == 0.f)
                continue;
            float amin = FLT_MAX, amax = -FLT_MAX, bmin = FLT_MAX, bmax = -FLT_MAX;
            for (int i = 0; i < 3; i++) {
                const float pa = (a.p[i].x * n.x + a.p[i].y * n.y) / len;
                const float pb = (b.p[i].x * n.x + b.p[i].y * n.y) / len;
                amin = std::min(amin, pa), amax = std::max(amax, pa);
                bmin = std::min(bmin, pb), bmax = std::max(bmax, pb);
            }
            if (amax <= bmin + tol || bmax <= amin + tol)
                return false;
        }
    }
    return true;
}

int countChartOverlaps(const RVMesh3D& mesh, float tol) {
    const std::vector<Tri> tris = triangles(mesh);
    int count = 0;
    for (size_t i = 0; i < tris.size(); i++) {
        for (size_t j = i + 1; j < tris.size(); j++) {
            if (tris[i].chart != tris[j].chart && overlap(tris[i], tris[j], tol))
                count++;
        }
    }
    return count;
}

BBox2D chartBox(const RVMesh3D& mesh, int chart) {
    BBox2D b;
    for (int u : mesh.m_UVs.getChartsCache(true).m_chartUVs[chart])
        b.add(mesh.m_UVs.coordsUV[u]);
    return b;
}

// The highest `other` coordinate of the triangle inside the strip lo <= p[axis] <= hi, -FLT_MAX when it
// misses the strip.
float maxInStrip(const Tri& t, int axis, float lo, float hi) {
    const int other = 1 - axis;
    float best = -FLT_MAX;
    for (int k = 0; k < 3; k++) {
        const RVVector2f& a = t.p[k];
        const RVVector2f& b = t.p[(k + 1) % 3];
        if (a[axis] >= lo && a[axis] <= hi)
            best = std::max(best, a[other]);
        for (float x : {lo, hi}) {
            if ((a[axis] - x) * (b[axis] - x) < 0.f) {
                const float s = (x - a[axis]) / (b[axis] - a[axis]);
                best = std::max(best, a[other] + s * (b[other] - a[other]));
            }
        }
    }
    return best;
}

// Every placed triangle lies under the column skyline and left of the row profile: what later charts
// are kept clear of.
void expectProfilesCoverCharts(const RVUVPackingAlgo& packer, const RVMesh3D& mesh) {
    const float tol = 1e-4f * packer.m_initialSide;
    int bad = 0;
    for (const Tri& t : triangles(mesh)) {
        for (int c = 0; c < packer.m_colSkyline.size(); c++) {
            const float top = maxInStrip(t, 0, c * packer.m_colWidth, (c + 1) * packer.m_colWidth);
            if (top > packer.m_colSkyline[c] + tol)
                bad++;
        }
        for (int r = 0; r < packer.m_rowSkyline.size(); r++) {
            const float right = maxInStrip(t, 1, r * packer.m_rowHeight, (r + 1) * packer.m_rowHeight);
            if (right > packer.m_rowSkyline[r] + tol)
                bad++;
        }
    }
    EXPECT_EQ(0, bad);
}

// One common scale for every edge, and no triangle mirrored: the charts were only turned, moved and
// scaled together.
void expectRigidCharts(const RVMesh3D& before, const RVMesh3D& after, float& scale) {
    scale = -1.f;
    int bad = 0;
    for (int t = 0; t < before.getNumTriangles(); t++) {
        RVVector2f a[3], b[3];
        for (int k = 0; k < 3; k++) {
            a[k] = before.m_UVs.coordsUV[before.m_UVs.indicesUV[3 * t + k]];
            b[k] = after.m_UVs.coordsUV[after.m_UVs.indicesUV[3 * t + k]];
        }
        for (int k = 0; k < 3; k++) {
            const RVVector2f ea = a[(k + 1) % 3] - a[k], eb = b[(k + 1) % 3] - b[k];
            const float s = std::sqrt(eb.x * eb.x + eb.y * eb.y) / std::sqrt(ea.x * ea.x + ea.y * ea.y);
            if (scale < 0.f)
                scale = s;
            if (std::fabs(s - scale) > 1e-3f * scale)
                bad++;
        }
        const float ca = (a[1] - a[0]).x * (a[2] - a[0]).y - (a[1] - a[0]).y * (a[2] - a[0]).x;
        const float cb = (b[1] - b[0]).x * (b[2] - b[0]).y - (b[1] - b[0]).y * (b[2] - b[0]).x;
        if ((ca > 0.f) != (cb > 0.f))
            bad++;
    }
    EXPECT_EQ(0, bad);
}

void pack(RVUVPackingAlgo& packer, RVMesh3D& mesh, float margin, bool fit, bool rows = true) {
    packer.clearOutputs();
    packer.clearMeshArray();
    packer.addMesh(&mesh);
    packer.m_margin = margin;
    packer.m_doFit2OnePostProcess = fit;
    packer.m_useRows = rows;
    packer.doTetrisPacking();
}

void expectInsideMargin(const RVMesh3D& mesh, float margin) {
    const float tol = 1e-5f;
    for (const RVVector2f& p : mesh.m_UVs.coordsUV) {
        EXPECT_GE(p.x, margin - tol);
        EXPECT_LE(p.x, 1.f - margin + tol);
        EXPECT_GE(p.y, margin - tol);
        EXPECT_LE(p.y, 1.f - margin + tol);
    }
}

} // namespace

TEST(RVUVPackingAlgo, SingleSquareChartSpansTheSquareInsideTheMargin) {
    const RVVector2f origins[] = {RVVector2f(0.f, 0.f), RVVector2f(3.f, -7.f)};
    for (const RVVector2f& origin : origins) {
        SCOPED_TRACE(origin.x);
        RVMesh3D mesh;
        addRectChart(mesh, 2, 2, 1.5f, 0.f, origin);
        RVUVPackingAlgo packer;
        const float margin = 1.f / 128.f;
        pack(packer, mesh, margin, true);
        const BBox2D b = chartBox(mesh, 0);
        EXPECT_NEAR(margin, b.min.x, 1e-6f);
        EXPECT_NEAR(margin, b.min.y, 1e-6f);
        EXPECT_NEAR(1.f - margin, b.max.x, 1e-6f);
        EXPECT_NEAR(1.f - margin, b.max.y, 1e-6f);
    }
}

TEST(RVUVPackingAlgo, SquareAtTheOriginIsDroppedOnColumnZero) {
    RVMesh3D mesh;
    addRectChart(mesh, 2, 2, 1.5f, 0.f, RVVector2f(0.f, 0.f));
    RVUVPackingAlgo packer;
    pack(packer, mesh, 1.f / 128.f, false);
    EXPECT_EQ(PACK_MODE_DROP_ON_COLUMNS, packer.m_bestMode);
    EXPECT_EQ(0, packer.m_bestIndex);
    // A quarter turn is as good for a square: which one wins is a matter of rounding.
    EXPECT_EQ(0, packer.m_bestOrient % 2);
    // Its outline, grown by the half gap, rests on the floor.
    const float h = 0.5f * 3.f / 128.f;
    EXPECT_NEAR(h, chartBox(mesh, 0).min.y, 1e-6f);
}

TEST(RVUVPackingAlgo, RandomChartSetsArePackedRigidlyWithoutOverlap) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        RVMesh3D mesh;
        randomCharts(mesh, 40, seed);
        RVMesh3D original;
        original.m_UVs.coordsUV = mesh.m_UVs.coordsUV;
        original.m_UVs.indicesUV = mesh.m_UVs.indicesUV;

        RVUVPackingAlgo packer;
        // Every fourth chart stands for one crossing the symmetry plane: it may not turn.
        const int numCharts = mesh.m_UVs.getChartsCache(true).m_chartTriangles.getNumBlocs();
        packer.m_orientByChart.resize(1);
        for (int c = 0; c < numCharts; c++)
            packer.m_orientByChart[0].push_back(c % 4 == 0 ? 1 : -1);
        pack(packer, mesh, 1.f / 256.f, false);
        expectProfilesCoverCharts(packer, mesh);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-5f * packer.m_initialSide));

        RVMesh3D packed;
        packed.m_UVs.coordsUV = mesh.m_UVs.coordsUV;
        packed.m_UVs.indicesUV = mesh.m_UVs.indicesUV;
        pack(packer, mesh, 1.f / 256.f, true);
        expectInsideMargin(mesh, 1.f / 256.f);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-6f));
        float scale;
        expectRigidCharts(original, mesh, scale);

        // The charts that may not turn keep their edge directions.
        const std::vector<Tri> a = triangles(original), b = triangles(mesh);
        int turned = 0;
        for (size_t t = 0; t < a.size(); t++) {
            if (a[t].chart % 4 != 0)
                continue;
            const RVVector2f ea = a[t].p[1] - a[t].p[0], eb = b[t].p[1] - b[t].p[0];
            if (std::fabs(ea.x * scale - eb.x) > 1e-4f || std::fabs(ea.y * scale - eb.y) > 1e-4f)
                turned++;
        }
        EXPECT_EQ(0, turned);
    }
}

TEST(RVUVPackingAlgo, FitUVsInBox) {
    struct Case {
        const char* name;
        std::vector<RVVector2f> uvs;
        bool keepAspect;
        bool ok;
        std::vector<RVVector2f> expected;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"vertical line", {{1, 0}, {1, 2}, {1, 5}}, true, false, {{1, 0}, {1, 2}, {1, 5}}},
        {"horizontal line", {{0, 3}, {4, 3}}, false, false, {{0, 3}, {4, 3}}},
        {"no UV", {}, true, false, {}},
        {"not a number", {{0, 0}, {nan, 1}, {1, 1}}, false, false, {{0, 0}, {nan, 1}, {1, 1}}},
        {"2 x 1 without aspect", {{2, 1}, {4, 2}, {3, 1.5f}}, false, true, {{0, 0}, {1, 1}, {0.5f, 0.5f}}},
        {"2 x 1 with aspect", {{2, 1}, {4, 2}, {3, 1.5f}}, true, true, {{0, 0}, {1, 0.5f}, {0.5f, 0.25f}}},
    };
    const BBox2D unit(RVVector2f(0, 0), RVVector2f(1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVArray<RVVector2f> uvs;
        for (const RVVector2f& p : c.uvs)
            uvs.push_back(p);
        RVMatrix4f m;
        EXPECT_EQ(c.ok, RVUVPackingAlgo::fitUVsInBox(uvs, unit, c.keepAspect, &m));
        for (size_t i = 0; i < c.uvs.size(); i++) {
            if (std::isnan(c.expected[i].x)) {
                EXPECT_TRUE(std::isnan(uvs[int(i)].x));
                continue;
            }
            EXPECT_NEAR(c.expected[i].x, uvs[int(i)].x, 1e-6f);
            EXPECT_NEAR(c.expected[i].y, uvs[int(i)].y, 1e-6f);
            if (c.ok) {
                const RVVector3f q = m * RVVector3f(c.uvs[i].x, c.uvs[i].y, 0.f);
                EXPECT_NEAR(c.expected[i].x, q.x, 1e-6f);
                EXPECT_NEAR(c.expected[i].y, q.y, 1e-6f);
            }
        }
    }
}

TEST(RVUVPackingAlgo, DispatchChartHorizontally) {
    RVMesh3D mesh;
    addRectChart(mesh, 1, 1, 1.f, 0.f, RVVector2f(5.f, 2.f));
    addRectChart(mesh, 2, 1, 1.f, 0.f, RVVector2f(-4.f, 7.f));
    addRectChart(mesh, 3, 2, 1.f, 0.f, RVVector2f(1.f, -3.f));
    RVMesh3D side = mesh;

    RVArray<RVMatrix4f> matrices;
    RVUVPackingAlgo::dispatchChartHorizontally(side, matrices, 0);
    ASSERT_EQ(3, matrices.size());
    const float expectedU[3][2] = {{0, 1}, {1, 3}, {3, 6}};
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        const BBox2D b = chartBox(side, c);
        EXPECT_FLOAT_EQ(expectedU[c][0], b.min.x);
        EXPECT_FLOAT_EQ(expectedU[c][1], b.max.x);
        EXPECT_FLOAT_EQ(0.f, b.min.y);
        const BBox2D before = chartBox(mesh, c);
        const RVVector3f q = matrices[c] * RVVector3f(before.min.x, before.min.y, 0.f);
        EXPECT_FLOAT_EQ(b.min.x, q.x);
        EXPECT_FLOAT_EQ(b.min.y, q.y);
    }

    // Modes 1 and 2: chart i fills [i, i + 1] x [0, 1], keeping its aspect in mode 1 only.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        RVMesh3D boxes = mesh;
        RVUVPackingAlgo::dispatchChartHorizontally(boxes, matrices, mode);
        const float aspectMaxV[3] = {1.f, 0.5f, 2.f / 3.f};
        for (int c = 0; c < 3; c++) {
            const BBox2D b = chartBox(boxes, c);
            EXPECT_FLOAT_EQ(float(c), b.min.x);
            EXPECT_FLOAT_EQ(float(c + 1), b.max.x);
            EXPECT_FLOAT_EQ(0.f, b.min.y);
            EXPECT_FLOAT_EQ(mode == 1 ? aspectMaxV[c] : 1.f, b.max.y);
            const BBox2D before = chartBox(mesh, c);
            const RVVector3f q = matrices[c] * RVVector3f(before.max.x, before.max.y, 0.f);
            EXPECT_NEAR(b.max.x, q.x, 1e-5f);
            EXPECT_NEAR(b.max.y, q.y, 1e-5f);
        }
    }
}

// A chart resting on the floor (or on the left wall) sits a fraction of a cell below (left of) its own
// first row (column): its profile entries must land one row (column) lower than truncation gives. The
// tall chart, higher than the row profile, can only be dropped on the columns and widens upwards; the
// wide one, wider than the skyline, can only be pushed along the rows and rises to the right. A small
// margin keeps the grown outline from hiding the shift.
TEST(RVUVPackingAlgo, ProfilesCoverChartsOnTheFloorAndTheWall) {
    struct Shape {
        const char* name;
        std::vector<RVVector2f> points;
        int mode;
    };
    const Shape shapes[] = {
        {"tall, widening upwards", {{0, 0}, {1, 0}, {3, 8}, {0, 8}}, PACK_MODE_DROP_ON_COLUMNS},
        {"wide, rising to the right", {{0, 0}, {8, 0}, {8, 3}, {0, 1}}, PACK_MODE_PUSH_ON_ROWS},
    };
    for (const Shape& s : shapes) {
        int inMode = 0;
        for (int k = 0; k < 24; k++) {
            SCOPED_TRACE(testing::Message() << s.name << " offset " << k);
            std::vector<RVVector2f> points;
            for (const RVVector2f& p : s.points)
                points.push_back(p + RVVector2f(0.013f * k, 0.017f * k));
            RVMesh3D mesh;
            addPolygonChart(mesh, points);
            RVUVPackingAlgo packer;
            packer.m_orientByChart.resize(1);
            packer.m_orientByChart[0].push_back(1);
            pack(packer, mesh, 1.f / 2048.f, false);
            inMode += packer.m_bestMode == s.mode;
            expectProfilesCoverCharts(packer, mesh);
        }
        EXPECT_EQ(24, inMode) << s.name;
    }
}

// A chart wider than the skyline and the row profile in every orientation finds no candidate; it still
// goes beside the charts already placed, and the charts after it keep clear of it.
TEST(RVUVPackingAlgo, ChartWithoutCandidateIsPlacedBesideThePacking) {
    struct Case {
        const char* name;
        bool rows;
        int crossOrient;
    };
    const Case cases[] = {{"rows, free turns", true, -1}, {"no rows, no turn", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        addRectChart(mesh, 10, 10, 1.f, 0.f, RVVector2f(0.f, 0.f));
        addRectChart(mesh, 10, 10, 1.f, 0.f, RVVector2f(20.f, 0.f));
        addCrossChart(mesh, 49, 1.f, RVVector2f(-60.f, -60.f));
        for (int k = 0; k < 12; k++)
            addRectChart(mesh, 2, 3, 1.f, 0.1f * k, RVVector2f(3.f * k, 40.f));
        RVMesh3D original = mesh;
        RVUVPackingAlgo packer;
        packer.m_orientByChart.resize(1);
        packer.m_orientByChart[0].reinit(15, -1);
        packer.m_orientByChart[0][2] = c.crossOrient;
        pack(packer, mesh, 1.f / 256.f, false, c.rows);
        EXPECT_EQ(1, packer.m_numPlacedBeside);
        EXPECT_EQ(0, packer.m_numUnplaced);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-5f * packer.m_initialSide));

        pack(packer, mesh, 1.f / 256.f, true, c.rows);
        expectInsideMargin(mesh, 1.f / 256.f);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-6f));
        float scale;
        expectRigidCharts(original, mesh, scale);
    }
}

// Charts spanning far more cells than any skyline holds in every orientation: a strip 200 x 0.001 and a
// chart with one corner a million units out. They go beside the packing in their flattened orientation,
// the other charts stay clear of them, and everything ends inside the square.
TEST(RVUVPackingAlgo, ChartTooLongToSampleIsPlacedBesideThePacking) {
    struct Case {
        const char* name;
        std::vector<RVVector2f> longChart;
        int numSmall;
        float smallCell;
        bool rows;
        // Without rows the strip fits the skyline standing upright, a quarter turn.
        bool beside;
    };
    const std::vector<RVVector2f> strip = {{0.f, 0.f}, {200.f, 0.f}, {200.f, 0.001f}, {0.f, 0.001f}};
    const std::vector<RVVector2f> upright = {{0.f, 0.f}, {0.001f, 0.f}, {0.001f, 200.f}, {0.f, 200.f}};
    const std::vector<RVVector2f> farCorner = {{0.f, 0.f}, {1.f, 0.f}, {1e6f, 0.5f}, {1.f, 1.f}, {0.f, 1.f}};
    const Case cases[] = {
        {"strip alone", strip, 0, 0.f, true, true},
        {"strip and small charts", strip, 12, 0.01f, true, true},
        {"strip and small charts, no rows", strip, 12, 0.01f, false, false},
        {"far corner and small charts", farCorner, 12, 1.f, true, true},
        {"upright strip after larger charts", upright, 3, 0.3f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        for (int k = 0; k < c.numSmall; k++)
            addRectChart(mesh, 1 + k % 3, 2, c.smallCell, 0.3f * k, RVVector2f(float(k), 5.f));
        addPolygonChart(mesh, c.longChart);
        RVMesh3D original = mesh;
        RVUVPackingAlgo packer;
        pack(packer, mesh, 1.f / 256.f, false, c.rows);
        EXPECT_EQ(c.beside ? 1 : 0, packer.m_numPlacedBeside);
        EXPECT_EQ(0, packer.m_numUnplaced);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-5f * packer.m_initialSide));
        // Beside the packing it keeps its flattened orientation: only moved.
        const BBox2D b = chartBox(mesh, c.numSmall);
        if (c.beside) {
            float w = 0.f, h = 0.f;
            for (const RVVector2f& p : c.longChart)
                w = std::max(w, p.x), h = std::max(h, p.y);
            // Moved to x or y of order one: the short side keeps its length within the rounding there.
            EXPECT_NEAR(w, b.max.x - b.min.x, 1e-4f * w + 1e-6f);
            EXPECT_NEAR(h, b.max.y - b.min.y, 1e-4f * h + 1e-6f);
        }

        pack(packer, mesh, 1.f / 256.f, true, c.rows);
        EXPECT_EQ(0, packer.m_numUnplaced);
        expectInsideMargin(mesh, 1.f / 256.f);
        float scale;
        expectRigidCharts(original, mesh, scale);
    }
    // Alone, the strip spans the width inside the margin and keeps its thickness in proportion.
    RVMesh3D mesh;
    addPolygonChart(mesh, strip);
    RVUVPackingAlgo packer;
    const float margin = 1.f / 256.f;
    pack(packer, mesh, margin, true);
    const BBox2D b = chartBox(mesh, 0);
    EXPECT_NEAR(margin, b.min.x, 1e-6f);
    EXPECT_NEAR(1.f - margin, b.max.x, 1e-6f);
    EXPECT_NEAR(margin, b.min.y, 1e-6f);
    EXPECT_NEAR(0.001f * (1.f - 2.f * margin) / 200.f, b.max.y - b.min.y, 1e-9f);
}

// A layout thrown out to 1e23 (squared, past single precision) is packed like any other: every chart
// placed, turned and moved only, inside the square.
TEST(RVUVPackingAlgo, FarReachingLayoutIsPacked) {
    RVMesh3D near, far;
    for (RVMesh3D* mesh : {&near, &far}) {
        const float s = mesh == &far ? 1e23f : 1.f;
        addRectChart(*mesh, 3, 2, s, 0.2f, RVVector2f(s, -2.f * s));
        addRectChart(*mesh, 1, 4, s, 1.f, RVVector2f(-5.f * s, 3.f * s));
        addCrossChart(*mesh, 5, 0.5f * s, RVVector2f(9.f * s, 0.f));
    }
    RVUVPackingAlgo packer;
    pack(packer, far, 1.f / 256.f, true);
    EXPECT_EQ(0, packer.m_numUnplaced);
    EXPECT_EQ(0, packer.m_numPlacedBeside);
    expectInsideMargin(far, 1.f / 256.f);
    EXPECT_EQ(0, countChartOverlaps(far, 1e-6f));
    // Measured against the same charts at unit size: the far ones' own edge lengths overflow when squared.
    float scale;
    expectRigidCharts(near, far, scale);
}

// Long bars that may not turn, crosses and small charts together: some go beside the packing, some
// are pushed past the skyline's end before it grows.
TEST(RVUVPackingAlgo, AwkwardChartSetsArePackedWithoutOverlap) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        RVMesh3D mesh;
        std::vector<int> orient;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        for (int k = 0; k < 30; k++) {
            const int kind = k % 3;
            if (kind == 0)
                addRectChart(mesh, 12 + int(unit(rng) * 30), 1, 0.2f + unit(rng), 0.f, RVVector2f(unit(rng), 0.f));
            else if (kind == 1)
                addCrossChart(mesh, 5 + 2 * int(unit(rng) * 8), 0.3f, RVVector2f(0.f, unit(rng)));
            else
                addRectChart(mesh, 1 + int(unit(rng) * 3), 1 + int(unit(rng) * 3), 0.5f, unit(rng), RVVector2f());
            orient.push_back(kind == 0 ? 1 : -1);
        }
        RVMesh3D original = mesh;
        RVUVPackingAlgo packer;
        packer.m_orientByChart.resize(1);
        for (int o : orient)
            packer.m_orientByChart[0].push_back(o);
        pack(packer, mesh, 1.f / 256.f, false);
        expectProfilesCoverCharts(packer, mesh);
        pack(packer, mesh, 1.f / 256.f, true);
        expectInsideMargin(mesh, 1.f / 256.f);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-6f));
        float scale;
        expectRigidCharts(original, mesh, scale);
    }
}

TEST(RVUVPackingAlgo, DegenerateLayoutsLeaveFiniteUVs) {
    // A chart of no area in one point, and one of no area along a line: the areas, the ratio and the fit
    // must not divide by zero.
    {
        RVMesh3D mesh;
        addPolygonChart(mesh, {{0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}});
        RVUVPackingAlgo packer;
        pack(packer, mesh, 1.f / 256.f, true);
        EXPECT_EQ(0.f, packer.m_remainingRatio);
        for (const RVVector2f& p : mesh.m_UVs.coordsUV) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
    {
        RVMesh3D mesh;
        addPolygonChart(mesh, {{0.f, 0.f}, {2.f, 0.f}, {1.f, 0.f}});
        RVUVPackingAlgo packer;
        packer.m_orientByChart.resize(1);
        packer.m_orientByChart[0].push_back(1);
        pack(packer, mesh, 1.f / 256.f, true);
        const BBox2D b = chartBox(mesh, 0);
        EXPECT_FLOAT_EQ(2.f, b.max.x - b.min.x);
        EXPECT_FLOAT_EQ(b.min.y, b.max.y);
    }
    // No chart at all, and a chart with non-finite UVs, which is left alone.
    {
        RVMesh3D empty;
        RVUVPackingAlgo packer;
        pack(packer, empty, 1.f / 256.f, true);
        EXPECT_TRUE(packer.m_packedBox.isEmpty());

        RVMesh3D mesh;
        addRectChart(mesh, 1, 1, 1.f, 0.f, RVVector2f(0.f, 0.f));
        addRectChart(mesh, 1, 1, 1.f, 0.f, RVVector2f(5.f, 0.f));
        const float nan = std::nanf("");
        mesh.m_UVs.coordsUV[4].x = nan;
        pack(packer, mesh, 1.f / 256.f, true);
        EXPECT_TRUE(std::isnan(mesh.m_UVs.coordsUV[4].x));
        const BBox2D b = chartBox(mesh, 0);
        EXPECT_NEAR(1.f / 256.f, b.min.x, 1e-6f);
        EXPECT_NEAR(1.f - 1.f / 256.f, b.max.x, 1e-6f);
    }
}

TEST(RVUVPackingAlgo, OrientationCountsAndOrder) {
    RVMesh3D mesh;
    addRectChart(mesh, 2, 1, 1.f, 0.f, RVVector2f(0.f, 0.f));
    addRectChart(mesh, 1, 2, 1.f, 0.f, RVVector2f(5.f, 0.f));
    addRectChart(mesh, 1, 1, 1.f, 0.f, RVVector2f(9.f, 0.f));
    RVUVPackingAlgo packer;
    packer.m_numOrient = 4;
    packer.m_orientByChart.resize(1);
    packer.m_orientByChart[0].push_back(-1);
    packer.m_orientByChart[0].push_back(1);
    pack(packer, mesh, 1.f / 256.f, false);
    EXPECT_EQ(4, packer.getNumOrient(0));
    EXPECT_EQ(1, packer.getNumOrient(1));
    // Beyond the list: the default.
    EXPECT_EQ(4, packer.getNumOrient(2));
    ASSERT_EQ(3, packer.m_chartsDatas.size());
    EXPECT_EQ(4, packer.m_chartsDatas[0].m_orients.size());
    EXPECT_EQ(1, packer.m_chartsDatas[1].m_orients.size());
    EXPECT_FLOAT_EQ(2.f, packer.m_chartsDatas[0].m_area);
    EXPECT_FLOAT_EQ(5.f, packer.m_totalArea);

    // Two charts of equal area: the first in chart order is placed first, at the skyline's start.
    RVMesh3D twins;
    addRectChart(twins, 1, 1, 1.f, 0.f, RVVector2f(7.f, 7.f));
    addRectChart(twins, 1, 1, 1.f, 0.f, RVVector2f(-3.f, 2.f));
    RVUVPackingAlgo p2;
    p2.m_numOrient = 1;
    pack(p2, twins, 1.f / 256.f, false);
    const BBox2D a = chartBox(twins, 0), b = chartBox(twins, 1);
    EXPECT_LT(a.min.x + a.min.y, b.min.x + b.min.y);
    EXPECT_LT(std::min(a.min.x, a.min.y), 2.f * p2.m_colWidth);
}

TEST(RVUVPackingAlgo, BadOptionsAndNullMeshAreSurvived) {
    RVMesh3D mesh;
    addRectChart(mesh, 2, 1, 1.f, 0.f, RVVector2f(0.f, 0.f));
    addRectChart(mesh, 1, 1, 1.f, 0.5f, RVVector2f(4.f, 0.f));
    RVUVPackingAlgo packer;
    packer.m_numCol = 0;
    packer.m_numRow = -3;
    packer.m_numOrient = 0;
    packer.addMesh(nullptr);
    packer.addMesh(&mesh);
    packer.doTetrisPacking();
    ASSERT_EQ(1, packer.m_meshes.size());
    EXPECT_EQ(2, packer.m_chartsDatas.size());
    EXPECT_EQ(0, packer.m_numUnplaced);
    expectInsideMargin(mesh, packer.m_margin);
    EXPECT_EQ(0, countChartOverlaps(mesh, 1e-6f));
}

// A chart folded over itself, its middle vertex dragged past its border: the other charts keep clear of
// the fold too.
TEST(RVUVPackingAlgo, FoldedChartIsKeptClearOf) {
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        RVMesh3D mesh;
        addRectChart(mesh, 2, 2, 1.f, 0.f, RVVector2f(0.f, 0.f));
        // Corner (1, 1) of the 3 x 3 corner grid is the only inner vertex; it was numbered third.
        mesh.m_UVs.coordsUV[2] = RVVector2f(3.5f, 1.2f);
        randomCharts(mesh, 25, seed);
        RVUVPackingAlgo packer;
        pack(packer, mesh, 1.f / 256.f, false);
        expectProfilesCoverCharts(packer, mesh);
        EXPECT_EQ(0, countChartOverlaps(mesh, 1e-5f * packer.m_initialSide));
    }
}

TEST(RVUVPackingAlgo, WasteAndPenalty) {
    RVUVPackingAlgo packer;
    // e = profile - skyline = (-4, 1, 2): the chart rises by 4 to touch, and wastes (-1 + 3 x 4) cells.
    RVArray<float> profile{1.f, 2.f, 3.f}, skyline{0.f, 0.f, 5.f, 1.f, 1.f};
    float waste = 0.f;
    RVVector2f pos(9.f, 9.f);
    packer.calcWastedArea_Up_(waste, pos, 2, -1, profile, skyline, 0.5f);
    EXPECT_FLOAT_EQ(5.5f, waste);
    EXPECT_FLOAT_EQ(1.5f, pos.x);
    EXPECT_FLOAT_EQ(4.f, pos.y);
    // Down: e = skyline - profile = (4, -1, -2).
    packer.calcWastedArea_Down_(waste, pos, 2, -1, profile, skyline, 0.5f);
    EXPECT_FLOAT_EQ(0.5f * (1.f + 6.f), waste);
    EXPECT_FLOAT_EQ(2.f, pos.y);
    // No profile: no waste, the position untouched.
    pos = RVVector2f(7.f, 8.f);
    packer.calcWastedArea_Up_(waste, pos, 0, 0, RVArray<float>(), skyline, 0.5f);
    EXPECT_EQ(0.f, waste);
    EXPECT_EQ(7.f, pos.x);
    // Along the rows the two components are exchanged.
    TPOneChartOneOrientData data;
    data.m_firstRow = -1;
    data.m_left = profile;
    data.m_rowWaste = 0.25f;
    packer.m_rowSkyline = skyline;
    packer.m_rowHeight = 0.5f;
    packer.calcWastedArea_Right(waste, pos, 2, data);
    EXPECT_FLOAT_EQ(5.75f, waste);
    EXPECT_FLOAT_EQ(4.f, pos.x);
    EXPECT_FLOAT_EQ(1.5f, pos.y);

    struct Case {
        const char* name;
        RVVector2f pos;
        float ratio;
        bool packed;
        float expected;
    };
    // Chart box up to (1, 1), expected side 2: reaching d = 3 costs d^2 - 2^2 = 5, times the factor of the
    // remaining share; a packing already past 1.2 x the side (3) becomes the reference.
    const Case cases[] = {
        {"early, cheap growth", {2.f, 0.5f}, 0.7f, false, 5.f * 0.6f + 3e-5f},
        {"middle", {2.f, 0.5f}, 0.6f, false, 5.f + 3e-5f},
        {"late", {2.f, 0.5f}, 0.15f, false, 5.f * 1.2f + 3e-5f},
        {"last charts", {2.f, 0.5f}, 0.05f, false, 5.f * 2.5f + 3e-5f},
        {"inside the side", {0.f, 0.f}, 0.05f, false, 1e-5f},
        {"inside the packing", {2.f, 0.5f}, 0.05f, true, 3e-5f},
    };
    data.m_box = BBox2D(RVVector2f(0.f, 0.f), RVVector2f(1.f, 1.f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packer.m_expectedSide = 2.f;
        packer.m_remainingRatio = c.ratio;
        packer.m_packedBox.clear();
        if (c.packed)
            packer.m_packedBox = BBox2D(RVVector2f(0.f, 0.f), RVVector2f(3.f, 2.5f));
        float penalty = -1.f;
        packer.calcPenalisation(penalty, c.pos, data);
        EXPECT_NEAR(c.expected, penalty, 1e-6f);
    }
}

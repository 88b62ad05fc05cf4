// The check of a finished layout: each fault forced on small hand-made layouts, with the counts worked
// out from the pictures in the comments.
#include "algo/RVUVLayoutCheck.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "algo/RVBarycentricMapping.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

enum {
    INDEX = RVUVLayoutCheck::CHECK_UV_INDEX,
    NOT_FINITE = RVUVLayoutCheck::CHECK_UV_NOT_FINITE,
    OUTSIDE = RVUVLayoutCheck::CHECK_UV_OUTSIDE,
    COLLAPSED = RVUVLayoutCheck::CHECK_CHART_COLLAPSED,
    FLIPPED = RVUVLayoutCheck::CHECK_TRIANGLE_FLIPPED,
    UNPLACED = RVUVLayoutCheck::CHECK_CHART_UNPLACED,
    NUM_CHECKS = RVUVLayoutCheck::NUM_CHECKS
};

// The unit square as a fan around its centre 4: triangles (0, 1, 4) bottom, (1, 2, 4) right, (2, 3, 4) top
// and (3, 0, 4) left, all counter-clockwise; one UV per vertex at 0.2 + 0.6 (x, y).
void fan(RVMesh3D& mesh) {
    mesh.m_vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
    mesh.m_triangles = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    mesh.m_UVs.coordsUV.clear();
    for (const RVVector3f& p : mesh.m_vertices)
        mesh.m_UVs.coordsUV.push_back(RVVector2f(0.2f + 0.6f * p.x, 0.2f + 0.6f * p.y));
    mesh.clearAllCaches();
}

struct Expected {
    int counts[NUM_CHECKS];
};

void expectCounts(const RVUVLayoutCheck& check, const Expected& expected) {
    const char* names[NUM_CHECKS] = {"index", "not finite", "outside", "collapsed", "flipped", "unplaced"};
    for (int k = 0; k < NUM_CHECKS; k++)
        EXPECT_EQ(expected.counts[k], check.getNumFaults(k)) << names[k];
}

// UV edges shared by two triangles whose third UVs lie on the same side of it: folds, whatever the
// windings. A plain pairwise search, for small meshes.
int countFolds(const RVMesh3D& mesh) {
    const RVArray<int>& ix = mesh.m_UVs.indicesUV;
    const RVArray<RVVector2f>& uv = mesh.m_UVs.coordsUV;
    auto side = [&](int a, int b, int c) {
        const double d = (double(uv[b].x) - uv[a].x) * (double(uv[c].y) - uv[a].y) -
                         (double(uv[c].x) - uv[a].x) * (double(uv[b].y) - uv[a].y);
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    };
    int folds = 0;
    for (int c = 0; c < ix.size(); c++)
        for (int d = c + 1; d < ix.size(); d++) {
            const int cn = c / 3 * 3 + (c + 1) % 3, dn = d / 3 * 3 + (d + 1) % 3;
            const bool same = ix[c] == ix[d] && ix[cn] == ix[dn], opposite = ix[c] == ix[dn] && ix[cn] == ix[d];
            if (c / 3 == d / 3 || (!same && !opposite))
                continue;
            const int co = c / 3 * 3 + (c + 2) % 3, dO = d / 3 * 3 + (d + 2) % 3;
            if (side(ix[c], ix[cn], ix[co]) * side(ix[c], ix[cn], ix[dO]) > 0)
                folds++;
        }
    return folds;
}

} // namespace

TEST(RVUVLayoutCheckTest, EachFaultOfAFanIsCountedAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(RVMesh3D&)> spoil;
        int unplaced;
        Expected expected; // index, not finite, outside, collapsed, flipped, unplaced
    };
    const Case cases[] = {
        {"sound", [](RVMesh3D&) {}, 0, {{0, 0, 0, 0, 0, 0}}},
        {"on the square's edges",
         [](RVMesh3D& m) {
             m.m_UVs.coordsUV = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
         },
         0,
         {{0, 0, 0, 0, 0, 0}}},
        {"mirrored as a whole",
         [](RVMesh3D& m) {
             for (RVVector2f& uv : m.m_UVs.coordsUV)
                 uv.x = 1.f - uv.x;
         },
         0,
         {{0, 0, 0, 0, 0, 0}}},
        {"u above 1", [](RVMesh3D& m) { m.m_UVs.coordsUV[2].x = 1.01f; }, 0, {{0, 0, 1, 0, 0, 0}}},
        {"v below 0", [](RVMesh3D& m) { m.m_UVs.coordsUV[0].y = -0.001f; }, 0, {{0, 0, 1, 0, 0, 0}}},
        {"NaN u", [nan](RVMesh3D& m) { m.m_UVs.coordsUV[4].x = nan; }, 0, {{0, 1, 0, 0, 0, 0}}},
        {"infinite v", [inf](RVMesh3D& m) { m.m_UVs.coordsUV[1].y = inf; }, 0, {{0, 1, 0, 0, 0, 0}}},
        {"all UVs on one point",
         [](RVMesh3D& m) {
             for (RVVector2f& uv : m.m_UVs.coordsUV)
                 uv = {0.5f, 0.5f};
         },
         0,
         {{0, 0, 0, 1, 0, 0}}},
        {"all UVs on one line",
         [](RVMesh3D& m) {
             for (RVVector2f& uv : m.m_UVs.coordsUV)
                 uv.y = 0.5f;
         },
         0,
         {{0, 0, 0, 1, 0, 0}}},
        // The centre below the bottom edge (v = 0.2): only the bottom triangle turns clockwise.
        {"centre pulled below the bottom",
         [](RVMesh3D& m) {
             m.m_UVs.coordsUV[4] = {0.5f, 0.1f};
         },
         0,
         {{0, 0, 0, 0, 1, 0}}},
        // Out beyond the right edge (u = 0.8) and above the top (v = 0.8): right and top turn.
        {"centre pulled out at a corner",
         [](RVMesh3D& m) {
             m.m_UVs.coordsUV[4] = {0.9f, 0.9f};
         },
         0,
         {{0, 0, 0, 0, 2, 0}}},
        // One triangle wound the other way in 3D and in UV alike: its surface is not flipped.
        {"one triangle wound the other way",
         [](RVMesh3D& m) {
             std::swap(m.m_triangles[4], m.m_triangles[5]);
             std::swap(m.m_UVs.indicesUV[4], m.m_UVs.indicesUV[5]);
             m.clearAllCaches();
         },
         0,
         {{0, 0, 0, 0, 0, 0}}},
        {"UV index past the coordinates",
         [](RVMesh3D& m) {
             m.m_UVs.indicesUV[5] = 99;
             m.clearAllCaches();
         },
         0,
         {{1, 0, 0, 0, 0, 0}}},
        {"UV index -1",
         [](RVMesh3D& m) {
             m.m_UVs.indicesUV[0] = -1;
             m.clearAllCaches();
         },
         0,
         {{1, 0, 0, 0, 0, 0}}},
        {"a corner without UV index",
         [](RVMesh3D& m) {
             m.m_UVs.indicesUV.pop_back();
             m.clearAllCaches();
         },
         0,
         {{1, 0, 0, 0, 0, 0}}},
        {"two charts the packer left out", [](RVMesh3D&) {}, 2, {{0, 0, 0, 0, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        fan(mesh);
        c.spoil(mesh);
        RVUVLayoutCheck check;
        check.m_log = false;
        check.setMesh(&mesh).setNumUnplacedCharts(c.unplaced);
        bool sound = true;
        for (int k = 0; k < NUM_CHECKS; k++)
            sound = sound && c.expected.counts[k] == 0;
        EXPECT_EQ(sound, check.check());
        expectCounts(check, c.expected);
    }
}

// The unit square as triangles (0, 1, 2) and (0, 2, 3), and a third triangle (1, 0, 4) under its bottom
// edge. Its UV 4 is put above that edge, inside the square's first triangle: a fold. Whether it counts
// depends on the third triangle having a 3D area.
TEST(RVUVLayoutCheckTest, FoldsOfTrianglesWithoutAreaAreNotCounted) {
    struct Case {
        const char* name;
        RVVector3f apex;
        int flipped;
    };
    const Case cases[] = {
        {"apex under the edge", {0.5f, -0.3f, 0.f}, 1},
        {"apex on the edge", {0.5f, 0.f, 0.f}, 0},
        // Height one ten-millionth of the edge, 1000 units from the origin: below what floats there tell.
        {"apex within rounding of the edge", {1000.5f, 1e-7f, 0.f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float x0 = c.apex.x > 100.f ? 1000.f : 0.f;
        RVMesh3D mesh;
        mesh.m_vertices = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}, c.apex};
        mesh.m_triangles = {0, 1, 2, 0, 2, 3, 1, 0, 4};
        mesh.m_UVs.indicesUV = mesh.m_triangles;
        mesh.m_UVs.coordsUV = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}, {0.5f, 0.3f}};
        RVUVLayoutCheck check;
        check.m_log = false;
        check.setMesh(&mesh);
        EXPECT_EQ(c.flipped == 0, check.check());
        EXPECT_EQ(c.flipped, check.getNumFaults(FLIPPED));
    }
}

TEST(RVUVLayoutCheckTest, AChartWithoutAreaIsNotCollapsed) {
    // Every vertex at one point: nothing to lay out, so a layout on one point loses nothing.
    RVMesh3D mesh;
    mesh.m_vertices = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
    mesh.m_triangles = {0, 1, 2};
    mesh.m_UVs.indicesUV = mesh.m_triangles;
    mesh.m_UVs.coordsUV = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    RVUVLayoutCheck check;
    check.m_log = false;
    EXPECT_TRUE(check.setMesh(&mesh).check());
}

// A Moebius strip kept in one chart cannot be laid flat without reversing somewhere: the barycentric
// layout of its boundary on a circle folds, and the check lets it pass, naming it unorientable. Cut open
// along one rung into a strip it is judged again.
TEST(RVUVLayoutCheckTest, AMoebiusStripPassesWithItsForcedFlips) {
    RVMesh3D mesh;
    RVMeshFixtures::moebius(mesh, 12);
    RVBarycentricMapping bary;
    bary.m_log = bary.m_logErrors = false;
    bary.setMesh(&mesh).setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
    bary.doUnwrap(-1);
    ASSERT_EQ(mesh.m_triangles.size(), mesh.m_UVs.indicesUV.size());
    EXPECT_LT(0, countFolds(mesh));
    RVUVLayoutCheck check;
    check.m_log = false;
    EXPECT_TRUE(check.setMesh(&mesh).check());
    EXPECT_EQ(1, check.m_numUnorientableCharts);

    // The same UVs with the triangles of the last band on UVs of their own: the rest is an orientable
    // strip, judged again.
    RVMesh3DUVs& uvs = mesh.m_UVs;
    const int last = mesh.getNumTriangles() - 2;
    for (int c = 3 * last; c < 3 * last + 6; c++) {
        uvs.coordsUV.push_back(uvs.coordsUV[uvs.indicesUV[c]]);
        uvs.indicesUV[c] = uvs.coordsUV.size() - 1;
    }
    mesh.clearAllCaches();
    RVUVLayoutCheck again;
    again.m_log = false;
    again.setMesh(&mesh).check();
    EXPECT_EQ(0, again.m_numUnorientableCharts);
}

// Two fans side by side, triangles 0..3 in sub-mesh 0 and 4..7 in sub-mesh 1.
TEST(RVUVLayoutCheckTest, FaultsCountAgainstTheirSubMesh) {
    RVMesh3D mesh;
    fan(mesh);
    const int n = mesh.getNumVertices();
    for (int v = 0; v < n; v++) {
        mesh.m_vertices.push_back(mesh.m_vertices[v] + RVVector3f(3, 0, 0));
        mesh.m_UVs.coordsUV.push_back(mesh.m_UVs.coordsUV[v]);
    }
    for (int c = 0; c < 12; c++) {
        mesh.m_triangles.push_back(mesh.m_triangles[c] + n);
        mesh.m_UVs.indicesUV.push_back(mesh.m_UVs.indicesUV[c] + n);
    }
    // Sub-mesh 1's centre below its bottom edge, and one of its UVs outside.
    mesh.m_UVs.coordsUV[n + 4] = {0.5f, 0.1f};
    mesh.m_UVs.coordsUV[n + 2] = {0.8f, 1.2f};
    mesh.clearAllCaches();
    const RVArray<int> subMeshOfTriangle = {0, 0, 0, 0, 1, 1, 1, 1};
    RVUVLayoutCheck check;
    check.m_log = false;
    check.setMesh(&mesh).setSubMeshes(&subMeshOfTriangle, 2, nullptr);
    EXPECT_FALSE(check.check());
    for (int k = 0; k < NUM_CHECKS; k++) {
        EXPECT_EQ(0, check.getNumFaults(k, 0)) << k;
        EXPECT_EQ(0, check.getNumFaults(k, -1)) << k;
    }
    EXPECT_EQ(1, check.getNumFaults(FLIPPED, 1));
    EXPECT_EQ(1, check.getNumFaults(OUTSIDE, 1));

    // A sub-mesh laid on (0, 0) by design is not collapsed; the same layout elsewhere is.
    for (int u = 0; u < n; u++)
        mesh.m_UVs.coordsUV[u] = {0.f, 0.f};
    mesh.m_UVs.coordsUV[n + 4] = {0.5f, 0.5f};
    mesh.m_UVs.coordsUV[n + 2] = {0.8f, 0.8f};
    RVBoolArray zeroUVs(2, false);
    zeroUVs.set(0);
    check.setSubMeshes(&subMeshOfTriangle, 2, &zeroUVs);
    EXPECT_TRUE(check.check());
    check.setSubMeshes(&subMeshOfTriangle, 2, nullptr);
    EXPECT_FALSE(check.check());
    EXPECT_EQ(1, check.getNumFaults(COLLAPSED, 0));
    EXPECT_EQ(1, check.getNumFaults(COLLAPSED));
}

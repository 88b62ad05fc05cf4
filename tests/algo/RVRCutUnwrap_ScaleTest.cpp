// The unwrap driver on one mesh at sizes far from unit size: the cut decisions must not see the size,
// the positions must come back as they were given, and a mesh past single precision is refused.
#include "algo/RVRCutUnwrap.h"

#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void scaleMesh(RVMesh3D& mesh, float s) {
    for (RVVector3f& p : mesh.m_vertices)
        p = RVVector3f(p.x * s, p.y * s, p.z * s);
    mesh.clearAllCaches();
}

struct Layout {
    bool error = true;
    std::vector<float> uvs;
    std::vector<int> indices;
    std::vector<float> positions;
};

Layout unwrapWithCuts(RVMesh3D& mesh) {
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    Layout out;
    out.error = d.doRCutting_StepByStep();
    for (const RVVector2f& p : mesh.m_UVs.coordsUV)
        out.uvs.insert(out.uvs.end(), {p.x, p.y});
    out.indices.assign(mesh.m_UVs.indicesUV.begin(), mesh.m_UVs.indicesUV.end());
    for (const RVVector3f& p : mesh.m_vertices)
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
    return out;
}

} // namespace

// Scaled by powers of two the sphere is the same sphere to the pipeline: the layouts are identical to
// the bit, at 2^-40 and 2^40 alike, and each run gives back the positions it was given.
TEST(RVRCutUnwrap_ScaleTest, PowerOfTwoSizesGiveTheSameLayout) {
    const float scales[] = {std::ldexp(1.f, -40), std::ldexp(1.f, -30), std::ldexp(1.f, 30), std::ldexp(1.f, 40)};
    std::vector<Layout> layouts;
    for (const float s : scales) {
        SCOPED_TRACE(s);
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 12, 6);
        scaleMesh(mesh, s);
        std::vector<float> given;
        for (const RVVector3f& p : mesh.m_vertices)
            given.insert(given.end(), {p.x, p.y, p.z});
        layouts.push_back(unwrapWithCuts(mesh));
        const Layout& l = layouts.back();
        EXPECT_FALSE(l.error);
        ASSERT_LE(given.size(), l.positions.size());
        EXPECT_EQ(given, std::vector<float>(l.positions.begin(), l.positions.begin() + long(given.size())));
        int zeroArea = 0;
        for (size_t t = 0; 3 * t + 2 < l.indices.size(); t++) {
            const float* a = &l.uvs[2 * size_t(l.indices[3 * t])];
            const float* b = &l.uvs[2 * size_t(l.indices[3 * t + 1])];
            const float* c = &l.uvs[2 * size_t(l.indices[3 * t + 2])];
            zeroArea += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) == 0.f;
        }
        EXPECT_EQ(0, zeroArea);
    }
    for (size_t k = 1; k < layouts.size(); k++) {
        EXPECT_EQ(layouts[0].indices, layouts[k].indices) << k;
        EXPECT_EQ(layouts[0].uvs, layouts[k].uvs) << k;
    }
}

TEST(RVRCutUnwrap_ScaleTest, MeshPastSinglePrecisionIsRefused) {
    struct Case {
        const char* name;
        float scale;
        RVVector3f offset;
    };
    const Case cases[] = {
        {"sides of 2e20", 1e20f, RVVector3f(0.f, 0.f, 0.f)},
        {"small mesh 1e20 from the origin", 1.f, RVVector3f(1e20f, 0.f, 0.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 8, 4);
        scaleMesh(mesh, c.scale);
        for (RVVector3f& p : mesh.m_vertices)
            p = RVVector3f(p.x + c.offset.x, p.y + c.offset.y, p.z + c.offset.z);
        RVRCutUnwrap d;
        d.setMesh(&mesh);
        EXPECT_FALSE(d.doPreprocess());

        RVRCutUnwrap noCut;
        noCut.setMesh(&mesh);
        EXPECT_FALSE(noCut.doUnwrapNoCut());
        EXPECT_EQ(0, noCut.m_numClosedCharts);
    }
}

// The unwrap that keeps the seams: an open grid of side 1e-9 is scaled for the run and given back.
TEST(RVRCutUnwrap_ScaleTest, NoCutUnwrapGivesThePositionsBack) {
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 6, 4);
    scaleMesh(mesh, 1e-9f);
    const RVArray<RVVector3f> given = mesh.m_vertices;
    RVRCutUnwrap d;
    d.setMesh(&mesh);
    ASSERT_TRUE(d.doUnwrapNoCut());
    ASSERT_EQ(given.size(), mesh.m_vertices.size());
    for (int v = 0; v < given.size(); v++) {
        EXPECT_EQ(given[v].x, mesh.m_vertices[v].x) << v;
        EXPECT_EQ(given[v].y, mesh.m_vertices[v].y) << v;
        EXPECT_EQ(given[v].z, mesh.m_vertices[v].z) << v;
    }
    // The flat grid keeps its shape: every UV triangle turns the way its 3D triangle does, none collapsed.
    const RVMesh3DUVs& uvs = mesh.m_UVs;
    int bad = 0;
    for (int t = 0; t < mesh.getNumTriangles(); t++) {
        const RVVector2f& a = uvs.coordsUV[uvs.indicesUV[3 * t]];
        const RVVector2f& b = uvs.coordsUV[uvs.indicesUV[3 * t + 1]];
        const RVVector2f& c = uvs.coordsUV[uvs.indicesUV[3 * t + 2]];
        bad += !((b - a).cross(c - a) > 0.f);
        for (const RVVector2f* p : {&a, &b, &c})
            bad += !(p->x >= 0.f && p->x <= 1.f && p->y >= 0.f && p->y <= 1.f);
    }
    EXPECT_EQ(0, bad);
}

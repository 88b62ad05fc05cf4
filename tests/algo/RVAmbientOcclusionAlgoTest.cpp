#include "algo/RVAmbientOcclusionAlgo.h"

#include "RVMesh3D.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using RVMeshFixtures::Polygon;

namespace {

// Appends the box [lo, hi] as outward quads: faces -x, +x, -y, +y, -z, +z, two triangles each, the
// +y face left out when the box is open.
void addBox(std::vector<RVVector3f>& v, std::vector<Polygon>& p, RVVector3f lo, RVVector3f hi, bool openTop) {
    const int b = int(v.size());
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++)
                v.push_back(RVVector3f(i ? hi.x : lo.x, j ? hi.y : lo.y, k ? hi.z : lo.z));
    const Polygon faces[6] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (int f = 0; f < 6; f++) {
        if (openTop && f == 3)
            continue;
        p.push_back({b + faces[f][0], b + faces[f][1], b + faces[f][2], b + faces[f][3]});
    }
}

// An open box 4 wide and 10 tall (10 triangles: walls -x, +x, floor, -z, +z), and inside it a closed
// box 2 wide floating 1 above the floor (12 triangles: -x, +x, bottom, top, -z, +z).
void boxInOpenBox(RVMesh3D& mesh) {
    std::vector<RVVector3f> v;
    std::vector<Polygon> p;
    addBox(v, p, RVVector3f(-2, 0, -2), RVVector3f(2, 10, 2), true);
    addBox(v, p, RVVector3f(-1, 1, -1), RVVector3f(1, 2, 1), false);
    RVMeshFixtures::buildFromPolygons(mesh, v, p);
}

const int s_innerFirst = 10;
const int s_innerBottom = s_innerFirst + 4;
const int s_innerTop = s_innerFirst + 6;

} // namespace

TEST(RVAmbientOcclusionAlgo, UnhiddenTrianglesAreFullySeenByBothRenderers) {
    RVMesh3D triangle, cube;
    RVMeshFixtures::singleTriangle(triangle);
    RVMeshFixtures::cube(cube);
    for (const RVMesh3D* mesh : {&triangle, &cube}) {
        for (bool fiftyViews : {true, false}) {
            for (bool cosine : {true, false}) {
                SCOPED_TRACE(::testing::Message() << mesh->getNumTriangles() << " triangles, fifty views " << fiftyViews
                                                  << ", cosine " << cosine);
                RVAmbientOcclusionAlgo ao;
                ao.setMesh(*mesh);
                ao.m_cosineWeighting = cosine;
                ASSERT_TRUE(fiftyViews ? ao.buildFacesAO2() : ao.buildFacesAO());
                ASSERT_EQ(mesh->getNumTriangles(), ao.m_facesAO.size());
                // Without a depth tolerance, the axis renderer loses the pixels that two neighbours share
                // to the one interpolated nearer.
                for (float f : ao.m_facesAO) {
                    if (fiftyViews || mesh == &triangle)
                        EXPECT_EQ(1.f, f);
                    else
                        EXPECT_GT(f, 0.99f);
                }
            }
        }
    }
}

TEST(RVAmbientOcclusionAlgo, SingleTrianglePipelineEndsAtOne) {
    RVMesh3D mesh;
    RVMeshFixtures::singleTriangle(mesh);
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ASSERT_TRUE(ao.buildAmbientOcclusion());
    ao.remapVertexAO(0.f, 1.f);
    EXPECT_EQ(std::vector<float>({1.f, 1.f, 1.f}), std::vector<float>(ao.m_vertexAO.begin(), ao.m_vertexAO.end()));
    // The build's processor time is a reading, not a figure to bound: only that it is one.
    EXPECT_TRUE(std::isfinite(ao.m_elapsedSeconds));
    EXPECT_GE(ao.m_elapsedSeconds, 0.0);
}

TEST(RVAmbientOcclusionAlgo, BoxInsideClosedBoxIsNeverSeen) {
    std::vector<RVVector3f> v;
    std::vector<Polygon> p;
    addBox(v, p, RVVector3f(-3, -3, -3), RVVector3f(3, 3, 3), false);
    addBox(v, p, RVVector3f(-1, -1, -1), RVVector3f(1, 1, 1), false);
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh, v, p);
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ASSERT_TRUE(ao.buildAmbientOcclusion());
    ao.remapVertexAO(0.f, 1.f);
    for (int t = 0; t < 24; t++)
        EXPECT_EQ(t < 12 ? 1.f : 0.f, ao.m_facesAO[t]) << t;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(i < 8 ? 1.f : 0.f, ao.m_vertexAO[i]) << i;
}

// Hand check of the fifty views on the box in the open box. The outer box hides nothing of its own
// outside: 1. The inner bottom faces the floor in every view where it faces the viewer: 0. The inner
// sides face the viewer only at 36 degrees or more from the vertical, where the walls (8 above the
// top, 1 away) hide them, or edge-on with a weight of about 0. The inner top faces the viewer in the
// 25 views with a downward component d_y and is seen only in the straight-down one, so its value is
// the down view's pixels over the sum of w_v A |d_y| over those views: with cosine weights (w = |d_y|)
// 1 / sum d_y^2 = 1 / 6.25, with unit weights 1 / sum |d_y| = 1 / 10.47, up to pixel rounding.
TEST(RVAmbientOcclusionAlgo, BoxInsideOpenBoxHandChecked) {
    RVMesh3D mesh;
    boxInOpenBox(mesh);
    ASSERT_EQ(22, mesh.getNumTriangles());
    struct Case {
        bool cosine;
        float top;
    };
    const Case cases[] = {{true, 1.f / 6.25f}, {false, 1.f / 10.47f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cosine);
        RVAmbientOcclusionAlgo ao;
        ao.setMesh(mesh);
        ao.m_cosineWeighting = c.cosine;
        ASSERT_TRUE(ao.buildFacesAO2());
        for (int t = 0; t < s_innerFirst; t++)
            EXPECT_EQ(1.f, ao.m_facesAO[t]) << t;
        for (int t = s_innerFirst; t < 22; t++) {
            SCOPED_TRACE(t);
            if (t == s_innerBottom || t == s_innerBottom + 1)
                EXPECT_EQ(0.f, ao.m_facesAO[t]);
            else if (t == s_innerTop || t == s_innerTop + 1)
                EXPECT_NEAR(c.top, ao.m_facesAO[t], 0.12f * c.top);
            else
                EXPECT_LT(ao.m_facesAO[t], 1e-6f);
        }
    }

    // The pipeline squares the values; the inner bottom corners touch only bottom and side faces.
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ASSERT_TRUE(ao.buildAmbientOcclusion());
    ao.remapVertexAO(0.f, 1.f);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(1.f, ao.m_vertexAO[i]) << i;
    for (int i : {8, 9, 12, 13})
        EXPECT_LT(ao.m_vertexAO[i], 1e-6f) << i;
    for (int i : {10, 11, 14, 15})
        EXPECT_GT(ao.m_vertexAO[i], 0.f) << i;
}

TEST(RVAmbientOcclusionAlgo, MeshesThatCannotBeRenderedAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<RVVector3f> vertices;
        std::vector<int> triangles;
    };
    const Case cases[] = {
        {"no triangles", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},
        {"index out of range", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}},
        {"NaN position", {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"infinite position", {{0, 0, 0}, {1, 0, 0}, {0, inf, 0}}, {0, 1, 2}},
        {"all at one point", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {0, 1, 2}},
        {"extent overflowing", {{-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        mesh.m_vertices.assign(c.vertices.begin(), c.vertices.end());
        mesh.m_triangles.assign(c.triangles.begin(), c.triangles.end());
        for (bool fiftyViews : {true, false}) {
            RVAmbientOcclusionAlgo ao;
            ao.setMesh(mesh);
            ao.m_useFiftyViews = fiftyViews;
            EXPECT_FALSE(ao.buildAmbientOcclusion());
            EXPECT_TRUE(ao.m_facesAO.empty());
            EXPECT_TRUE(ao.m_vertexAO.empty());
        }
    }
    RVAmbientOcclusionAlgo ao;
    EXPECT_FALSE(ao.buildAmbientOcclusion());
    // A refused mesh leaves nothing of an earlier one.
    RVMesh3D triangle, point;
    RVMeshFixtures::singleTriangle(triangle);
    point.m_vertices.assign(3, RVVector3f(1, 1, 1));
    point.m_triangles = RVArray<int>{0, 1, 2};
    ASSERT_TRUE(ao.setMesh(triangle).buildAmbientOcclusion());
    EXPECT_FALSE(ao.setMesh(point).buildAmbientOcclusion());
    EXPECT_TRUE(ao.m_facesAO.empty());
    EXPECT_TRUE(ao.m_vertexAO.empty());
}

TEST(RVAmbientOcclusionAlgo, DegenerateTrianglesAreNeverDrawn) {
    // Triangles 1 and 2 repeat a corner and triangle 3 has its corners on a line: they cover no pixel in
    // any view, keep 0 and hide nothing of triangle 0.
    RVMesh3D mesh;
    mesh.m_vertices = RVArray<RVVector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
    mesh.m_triangles = RVArray<int>{0, 1, 2, 1, 1, 3, 0, 3, 0};
    mesh.m_triangles.push_back(1, 3, 2);
    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ASSERT_TRUE(ao.buildFacesAO2());
    EXPECT_EQ(std::vector<float>({1.f, 0.f, 0.f, 0.f}), std::vector<float>(ao.m_facesAO.begin(), ao.m_facesAO.end()));
}

TEST(RVAmbientOcclusionAlgo, TinyAndHugeMeshesStayOnScreen) {
    // Many pixel-sized and sliver triangles: the spans of one pixel and edges ending on the border.
    const float scales[] = {1e-20f, 1.f, 1e20f};
    for (float s : scales) {
        SCOPED_TRACE(s);
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 16, 8);
        for (RVVector3f& p : mesh.m_vertices)
            p = p * s;
        mesh.m_vertices.push_back(RVVector3f(1.f, 0.f, 0.f) * s);
        mesh.m_vertices.push_back(RVVector3f(1.f, 1e-7f, 0.f) * s);
        mesh.m_triangles.push_back(mesh.getNumVertices() - 2, mesh.getNumVertices() - 1, 0);
        mesh.clearAllCaches();
        for (bool fiftyViews : {true, false}) {
            RVAmbientOcclusionAlgo ao;
            ao.setMesh(mesh);
            ao.m_useFiftyViews = fiftyViews;
            ASSERT_TRUE(ao.buildAmbientOcclusion());
            for (float f : ao.m_facesAO)
                EXPECT_TRUE(f >= 0.f && f <= 1.f);
        }
    }
}

TEST(RVAmbientOcclusionAlgo, FaceAndVertexStepsOnTwoTriangles) {
    // Triangles (0, 1, 2) and (0, 2, 3); vertex 4 is on no triangle.
    RVMesh3D mesh;
    RVMeshFixtures::splitQuad(mesh);
    mesh.m_vertices.push_back(RVVector3f(5, 5, 5));
    struct Case {
        const char* name;
        std::vector<float> faces;
        void (*step)(RVAmbientOcclusionAlgo&);
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"remap", {0.25f, 0.5f}, [](RVAmbientOcclusionAlgo& a) { a.remap(); }, {0.5f, 1.f}},
        {"remap of nothing seen", {0.f, 0.f}, [](RVAmbientOcclusionAlgo& a) { a.remap(); }, {0.f, 0.f}},
        {"exponent", {0.5f, 0.25f}, [](RVAmbientOcclusionAlgo& a) { a.applyExpCoef(); }, {0.25f, 0.0625f}},
        {"threshold", {0.64f, 0.5f}, [](RVAmbientOcclusionAlgo& a) { a.doShreshold(); }, {0.8f, 0.25f}},
        // Vertices 0 and 2: (0.3 + 0.6) / 2; vertex 1: 0.3; vertex 3: 0.6.
        {"smoothing",
         {0.3f, 0.6f},
         [](RVAmbientOcclusionAlgo& a) { a.smoothFacesAO(); },
         {(0.45f + 0.3f + 0.45f) / 3.f, (0.45f + 0.45f + 0.6f) / 3.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVAmbientOcclusionAlgo ao;
        ao.setMesh(mesh);
        ao.m_facesAO.assign(c.faces.begin(), c.faces.end());
        c.step(ao);
        ASSERT_EQ(2, ao.m_facesAO.size());
        EXPECT_FLOAT_EQ(c.expected[0], ao.m_facesAO[0]);
        EXPECT_FLOAT_EQ(c.expected[1], ao.m_facesAO[1]);
    }

    RVAmbientOcclusionAlgo ao;
    ao.setMesh(mesh);
    ao.m_facesAO = RVArray<float>{0.2f, 0.8f};
    ao.buildVertexAOFromFacesAO();
    EXPECT_EQ(std::vector<float>({0.5f, 0.2f, 0.5f, 0.8f, 0.f}),
              std::vector<float>(ao.m_vertexAO.begin(), ao.m_vertexAO.end()));
    // Triangle 0 spans [0.2, 0.5], triangle 1 [0.5, 0.8]. Vertices 0 and 2 see [0.2, 0.8]: 0.5 - 0.2 is not
    // below half of 0.8 - 0.5, so they go high; vertex 1 sits at its low, vertex 3 at its high; vertex 4,
    // on no triangle, keeps its value.
    ao.m_vertexAO[4] = 0.3f;
    ao.contrastVertexAO();
    EXPECT_EQ(std::vector<float>({0.8f, 0.2f, 0.8f, 0.8f, 0.3f}),
              std::vector<float>(ao.m_vertexAO.begin(), ao.m_vertexAO.end()));

    // A wrong-sized face array is left alone.
    ao.m_facesAO = RVArray<float>{0.5f};
    ao.remap();
    ao.buildVertexAOFromFacesAO();
    EXPECT_EQ(1, ao.m_facesAO.size());
    EXPECT_EQ(0.5f, ao.m_facesAO[0]);
    EXPECT_EQ(5, ao.m_vertexAO.size());
}

TEST(RVAmbientOcclusionAlgo, RemapVertexAOByItsMaximum) {
    struct Case {
        const char* name;
        std::vector<float> values;
        float lo, hi;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"onto [0, 1]", {0.f, 0.25f, 0.5f}, 0.f, 1.f, {0.f, 0.5f, 1.f}},
        {"onto [1, 3]", {0.5f, 1.f}, 1.f, 3.f, {2.f, 3.f}},
        {"zero maximum", {0.f, 0.f}, 0.25f, 1.f, {0.25f, 0.25f}},
        {"empty", {}, 0.f, 1.f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVAmbientOcclusionAlgo ao;
        ao.m_vertexAO.assign(c.values.begin(), c.values.end());
        ao.remapVertexAO(c.lo, c.hi);
        EXPECT_EQ(c.expected, std::vector<float>(ao.m_vertexAO.begin(), ao.m_vertexAO.end()));
    }
}

TEST(RVAmbientOcclusionAlgo, SortsRasterVerticesByRowColumnDepth) {
    RVVertex2D a{5, 2, 0.f}, b{3, 2, 1.f}, c{3, 1, 2.f};
    mySort3(a, b, c);
    EXPECT_EQ(1, a.y);
    EXPECT_EQ(3, b.x);
    EXPECT_EQ(2, b.y);
    EXPECT_EQ(5, c.x);
    RVVertex2D d{3, 2, 1.f}, e{3, 2, 0.f}, f{3, 2, 0.5f};
    mySort3(d, e, f);
    EXPECT_EQ(0.f, d.depth);
    EXPECT_EQ(0.5f, e.depth);
    EXPECT_EQ(1.f, f.depth);
}

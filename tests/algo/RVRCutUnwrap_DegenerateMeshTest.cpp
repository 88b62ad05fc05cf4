// Whole unwraps of closed meshes with triangles of no 3D area or almost none, through the loaded library:
// every triangle with a 3D area ends with a UV area of the right orientation, inside the packing margin.
#include "fixtures/HostMeshFixtures.h"
#include "fixtures/RVDegenerateMeshFixtures.h"
#include "fixtures/UVQuality.h"
#include "fixtures/UnwrapSessionTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class RVRCutUnwrap_DegenerateMeshTest : public UnwrapSessionTest {
protected:
    void TearDown() override {
        UnwrapSessionTest::TearDown();
        m_plugin.call("ResetRCutOptions");
    }

    // The host's script; the end status, and the output when the run finished.
    float unwrap(const HostMesh& mesh, HostMesh& output) {
        if (!mesh.writeTav(m_input))
            return -9.f;
        float status = m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256);
        status = stepUntilDone(status, 5000);
        const float end = m_plugin.call("DoUnwrap_EndSteps", nullptr, status, 256);
        std::string error;
        if (!output.readTav(m_output, error))
            ADD_FAILURE() << error;
        return end;
    }
};

// The output without its faces of zero 3D area: such a face cannot keep a UV area, and its UV
// orientation means nothing.
HostMesh withoutFlatFaces(const HostMesh& mesh) {
    HostMesh kept = mesh;
    kept.faces.clear();
    kept.uvs.clear();
    for (int f = 0; f < mesh.numFaces(); f++) {
        if (mesh.faces[4 * f + 3] < 0 && RVDegenerateMeshFixtures::twiceArea3D(mesh, f) == 0.)
            continue;
        kept.faces.insert(kept.faces.end(), mesh.faces.begin() + 4 * f, mesh.faces.begin() + 4 * f + 4);
        kept.uvs.insert(kept.uvs.end(), mesh.uvs.begin() + 8 * f, mesh.uvs.begin() + 8 * f + 8);
    }
    return kept;
}

int countFlatFaces(const HostMesh& mesh) {
    int n = 0;
    for (int f = 0; f < mesh.numFaces(); f++)
        n += RVDegenerateMeshFixtures::twiceArea3D(mesh, f) == 0.;
    return n;
}

} // namespace

TEST(RVDegenerateMeshFixturesTest, FillersHaveNoAreaOrAnAngleNearPi) {
    EXPECT_EQ(0, countFlatFaces(RVDegenerateMeshFixtures::sliverSphere()));
    EXPECT_EQ(1, countFlatFaces(RVDegenerateMeshFixtures::tJunctionSphere()));
    EXPECT_EQ(2, countFlatFaces(RVDegenerateMeshFixtures::twoTJunctionSpheres()));
    EXPECT_EQ(1, countFlatFaces(RVDegenerateMeshFixtures::cleanAndTJunctionSpheres()));
    // 48 x 24 sphere: 2 x 48 fan triangles and 22 x 96 band triangles, plus one split and one filler.
    const HostMesh sliver = RVDegenerateMeshFixtures::sliverSphere();
    ASSERT_EQ(2 * 48 + 22 * 96 + 2, sliver.numFaces());
    const double pi = 3.14159265358979323846;
    const double angle = RVDegenerateMeshFixtures::largestAngle(sliver, sliver.numFaces() - 1);
    EXPECT_GT(angle, pi - 1e-4);
    EXPECT_LT(angle, pi);
}

TEST_F(RVRCutUnwrap_DegenerateMeshTest, EveryTriangleWithAreaGetsASoundUV) {
    struct Case {
        const char* name;
        std::function<HostMesh()> build;
        bool symmetry;
    };
    const Case cases[] = {
        {"sphere with a T-junction", RVDegenerateMeshFixtures::tJunctionSphere, false},
        {"two spheres with a T-junction each", RVDegenerateMeshFixtures::twoTJunctionSpheres, false},
        {"clean sphere beside one with a T-junction", RVDegenerateMeshFixtures::cleanAndTJunctionSpheres, false},
        {"sphere with a sliver near pi", RVDegenerateMeshFixtures::sliverSphere, false},
        // 48 triangles; its ARAP flips a few of them, which the distortion must see.
        {"closed box with symmetry", [] { return HostMeshFixtures::quadBox(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_plugin.call("SetSymmetryOption", nullptr, c.symmetry ? 1.0 : 0.0);
        const HostMesh input = c.build();
        HostMesh output;
        EXPECT_EQ(0.f, unwrap(input, output)) << m_plugin.message();
        ASSERT_EQ(input.faces, output.faces);
        ASSERT_EQ(output.faces.size() * 2, output.uvs.size());
        const HostMesh kept = withoutFlatFaces(output);
        const UVQualityInput in = HostMeshFixtures::qualityInput(kept);
        UVQuality q;
        std::string error;
        ASSERT_TRUE(measureUVQuality(in, q, error)) << error;
        EXPECT_EQ(0, q.numFlipped) << "of " << q.numTriangles;
        EXPECT_EQ(0, q.numDegenerateUV) << "of " << q.numTriangles;
        EXPECT_EQ(0, q.numOutsideMargin);
        EXPECT_EQ(0.0, q.overlapArea);
    }
}

// The one-call mesh operations through the loaded library, with files written and read by the tests' own
// code.
#include "HostMesh.h"
#include "fixtures/RVAddressLimit.h"
#include "PluginLoader.h"
#include "io/TavTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exercises the library's file-to-file operations: small mesh and colour files are written into a
// test folder, an export is called by name, and its return value is compared along with the bytes
// or the parsed mesh left on disk. The fixture loads the library, puts options to known values and
// points input and output at paths in the folder. Those paths are state inside the library, so
// they must be set before the call that uses them. Several operations change the output file in
// place, which is why tests often write that file first and, for refused calls, check that its
// bytes are unchanged.
const uint32_t s_white = 0x00FFFFFFu;

// The payload words of the first block with the tag; empty when there is none.
std::vector<uint32_t> blockWords(const std::string& bytes, int tag) {
    std::vector<uint32_t> words;
    // The walk starts after the first 32 bytes. A block opens with four 32-bit words, of which
    // only the tag and the size are used here. The size is in bytes and includes the 16-byte head,
    // so a block of 9 colours has size 16 + 36 = 52.
    size_t at = 32;
    while (at + 16 <= bytes.size()) {
        int32_t h[4];
        memcpy(h, bytes.data() + at, 16);
        // Tag 0 closes the list. A size below 16 could not even cover the head, and a zero or
        // negative one would make the walk stand still or run backwards.
        if (h[0] == 0 || h[1] < 16)
            break;
        if (h[0] == tag) {
            words.resize(size_t(h[1] - 16) / 4);
            memcpy(words.data(), bytes.data() + at + 16, 4 * words.size());
            return words;
        }
        at += size_t(h[1]);
    }
    // Empty also results from a block that has no payload, so tests that index the words assert
    // their count first.
    return words;
}

// One word per colour in a block tagged 35001. An empty list still writes the block, with count 0,
// which is how the control map tests express a map without colours.
std::string colourFile(const std::vector<uint32_t>& words) {
    return TavTestFile().header().block(35001, int(words.size()), words).end().bytes;
}

// A n x n grid of quads in the x-y plane with UVs from the positions.
HostMesh gridMesh(int n, bool withUVs) {
    // Vertices are stored row by row, n + 1 to a row, so the mesh has (n + 1) x (n + 1) of them: 9
    // for n = 2 and 25 for n = 4. The outer edges are open, unlike those of the box.
    HostMesh m;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            m.positions.insert(m.positions.end(), {float(i) / float(n), float(j) / float(n), 0.f});
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            // The lower left vertex of the quad. With n = 2, i = 1, j = 0 it is 1 and the face is
            // {1, 2, 5, 4}, counter-clockwise seen from +z; the winding check of the unwrap test
            // depends on this order.
            const int a = j * (n + 1) + i;
            m.faces.insert(m.faces.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    // UVs belong to face corners, not to vertices. A test can therefore shift the corners of one
    // face and open a seam while the faces still share their vertices.
    if (withUVs)
        for (int v : m.faces)
            m.uvs.insert(m.uvs.end(), {m.positions[3 * v], m.positions[3 * v + 1]});
    return m;
}

// A unit cube of six quads in which every edge is shared by two faces. It has no border and no
// UVs, so it serves both as the closed shell and as the mesh that lacks UVs.
HostMesh boxMesh() {
    HostMesh m;
    // The bits of k are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so vertex 5 lies
    // at (1, 0, 1).
    for (int k = 0; k < 8; k++)
        m.positions.insert(m.positions.end(), {float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)});
    m.faces = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    return m;
}

// The host file of a mesh with one colour block appended before the end block.
std::string withColours(const std::string& tav, const std::vector<uint32_t>& words) {
    // The last 16 bytes are taken to be the end block. The file passed in must end with exactly
    // that block, or the cut would fall inside other data.
    std::string bytes = tav.substr(0, tav.size() - 16);
    return bytes + TavTestFile().block(35001, int(words.size()), words).end().bytes;
}

// Holds the loaded library, a folder for the files of one test and the full paths last given to
// the library. Tests read results back through m_output, so paths should change through setInput
// and setOutput to keep both sides in step.
class CompanionTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed load is a fatal failure in SetUp, so the test body does not run on a library
        // that is not there.
        ASSERT_TRUE(m_plugin.open(MW_PLUGIN_PATH)) << m_plugin.lastError();
        // The reset switches symmetry on and the two other switches off, so symmetry has to be
        // turned off after it, not before.
        m_plugin.call("ResetRCutOptions");
        m_plugin.call("SetSymmetryOption", nullptr, 0.0);
        // The reset leaves map size and border alone, so they are set here. Together they give the
        // border of 4 / 1024 that the expected UVs below are computed from.
        m_plugin.call("SetUVMapSize", nullptr, 1024.0);
        m_plugin.call("SetUVMapBorder", nullptr, 4.0);
        setInput("input.Tav");
        setOutput("output.Tav");
    }
    void setInput(const std::string& name) {
        m_input = m_folder.path(name);
        m_plugin.call("SetInputFileName", m_input.c_str());
    }
    void setOutput(const std::string& name) {
        m_output = m_folder.path(name);
        m_plugin.call("SetOutputFileName", m_output.c_str());
    }
    // Returns the bytes as they landed on disk, so a test can later compare the file exactly or
    // build a variant of it.
    std::string writeMesh(const std::string& name, const HostMesh& mesh) {
        const std::string path = m_folder.path(name);
        EXPECT_TRUE(mesh.writeTav(path));
        return m_folder.read(name);
    }
    // A read failure is recorded without stopping the test, and the mesh is returned in whatever
    // state the reader left it.
    HostMesh readMesh(const std::string& path) {
        HostMesh m;
        std::string error;
        EXPECT_TRUE(m.readTav(path, error)) << error;
        return m;
    }

    PluginLoader m_plugin;
    TavTestFolder m_folder;
    std::string m_input, m_output;
};

} // namespace

TEST_F(CompanionTest, FlattenMeshLaysOneVertexPerUVOnTheChosenSheet) {
    const HostMesh sample = makeSampleMesh();
    writeMesh("input.Tav", sample);
    // The number picks the sheet: up to 0.5 the layout lies in the x-y plane, above it in the x-z
    // plane. The two values sit on either side of that limit.
    for (double number : {0.5, 0.51}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(0.f, m_plugin.call("FlattenMesh", nullptr, number));
        const HostMesh flat = readMesh(m_output);
        ASSERT_EQ(sample.numFaces(), flat.numFaces());
        EXPECT_EQ(sample.uvs, flat.uvs);
        for (size_t k = 0; k < flat.faces.size(); k++) {
            const int v = flat.faces[k];
            // A negative index marks the unused fourth corner of a triangle; it must stay where
            // the input had it, and it has no position to check.
            EXPECT_EQ(v < 0, sample.faces[k] < 0);
            if (v < 0)
                continue;
            // The unit UV square is stretched to -1 .. 1. For a UV of (0.25, 0.75) the vertex is
            // (-0.5, 0.5, 0) on the x-y sheet and (-0.5, 0, -0.5) on the x-z sheet, where the
            // second axis is negated.
            const float u = flat.uvs[2 * k], w = flat.uvs[2 * k + 1];
            const float* p = &flat.positions[3 * size_t(v)];
            EXPECT_FLOAT_EQ(2 * u - 1, p[0]);
            if (number <= 0.5) {
                EXPECT_FLOAT_EQ(2 * w - 1, p[1]);
                EXPECT_EQ(0.f, p[2]);
            } else {
                EXPECT_EQ(0.f, p[1]);
                EXPECT_FLOAT_EQ(1 - 2 * w, p[2]);
            }
        }
    }
    // Without UVs, or when the output cannot be written: failures.
    writeMesh("input.Tav", boxMesh());
    EXPECT_EQ(-1.f, m_plugin.call("FlattenMesh", nullptr, 0.0));
    writeMesh("input.Tav", sample);
    setOutput("no/such/folder/flat.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("FlattenMesh", nullptr, 0.0));
}

TEST_F(CompanionTest, UnFlattenedMeshWritesOnlyAMovedLayout) {
    const HostMesh sample = makeSampleMesh();
    const std::string original = writeMesh("mesh.Tav", sample);
    struct Case {
        float dx;
        bool written;
    };
    // The shifts lie on both sides of the tolerance: 1e-7 still counts as unedited and 1e-5 as an
    // edit.
    for (const Case& c : {Case{0.f, false}, Case{1e-7f, false}, Case{1e-5f, true}}) {
        SCOPED_TRACE(c.dx);
        // Each case starts from the original mesh and flattens it again. The flattening makes the
        // library keep the positions that the next UnFlattenedMesh compares with.
        m_folder.write("mesh.Tav", original);
        setInput("mesh.Tav");
        setOutput("flat.Tav");
        ASSERT_EQ(0.f, m_plugin.call("FlattenMesh", nullptr, 0.5));
        HostMesh flat = readMesh(m_output);
        flat.positions[0] += c.dx;
        writeMesh("edited.Tav", flat);
        setInput("edited.Tav");
        setOutput("mesh.Tav");
        ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
        EXPECT_EQ(c.written, m_folder.read("mesh.Tav") != original);
    }
    // The kept positions were used up: the same unedited layout now counts as new and is fitted into the
    // border, aspect kept, the unused fourth corner of each triangle left at (0, 0).
    ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
    const HostMesh back = readMesh(m_output);
    const HostMesh flat = readMesh(m_input);
    // The border as a fraction of the map, which must agree with the size and border chosen in
    // SetUp.
    const float b = 4.f / 1024.f;
    float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    // The box is taken over vertices that a face uses, the same set that the expected fit is based
    // on.
    for (int v : flat.faces)
        if (v >= 0) {
            xmin = std::min(xmin, flat.positions[3 * v]);
            xmax = std::max(xmax, flat.positions[3 * v]);
            ymin = std::min(ymin, flat.positions[3 * v + 1]);
            ymax = std::max(ymax, flat.positions[3 * v + 1]);
        }
    // The smaller of the two scales serves both axes. The longer side then fills the room between
    // the borders, the shorter one stays in proportion, and the layout is anchored at (b, b), not
    // centred.
    const float s = std::min((1 - 2 * b) / (xmax - xmin), (1 - 2 * b) / (ymax - ymin));
    for (size_t k = 0; k < back.faces.size(); k++) {
        const int v = flat.faces[k];
        if (v < 0) {
            EXPECT_EQ(0.f, back.uvs[2 * k]);
            EXPECT_EQ(0.f, back.uvs[2 * k + 1]);
            continue;
        }
        EXPECT_NEAR(b + (flat.positions[3 * v] - xmin) * s, back.uvs[2 * k], 1e-6f);
        EXPECT_NEAR(b + (flat.positions[3 * v + 1] - ymin) * s, back.uvs[2 * k + 1], 1e-6f);
    }
    // The x-z sheet reads (x, -z).
    setOutput("mesh.Tav");
    // The mesh is restored first because the fit above has replaced its UVs.
    m_folder.write("mesh.Tav", original);
    setInput("mesh.Tav");
    setOutput("flat.Tav");
    ASSERT_EQ(0.f, m_plugin.call("FlattenMesh", nullptr, 0.51));
    setInput("flat.Tav");
    setOutput("mesh.Tav");
    // The first call finds the layout unedited and uses up the kept positions.
    ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.51));
    EXPECT_EQ(original, m_folder.read("mesh.Tav"));
    ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.51));
    const HostMesh backXZ = readMesh(m_output);
    for (size_t k = 0; k < backXZ.faces.size(); k++)
        if (backXZ.faces[k] >= 0) {
            // The sample's UVs span u 0..1 and v 0..0.75: the fit maps u onto the border box's width.
            EXPECT_NEAR(b + sample.uvs[2 * k] * (1 - 2 * b), backXZ.uvs[2 * k], 1e-5f);
            // The layout is 2 wide and 1.5 high, so the width decides the scale, (1 - 2b) / 2, and
            // the doubling of the flattening cancels out. A v of 0.75 ends at b + 0.75 x
            // 0.9921875, about 0.748.
            EXPECT_NEAR(b + sample.uvs[2 * k + 1] * (1 - 2 * b), backXZ.uvs[2 * k + 1], 1e-5f);
        }
}

TEST_F(CompanionTest, UnFlattenedMeshFitsOnlyTheUsedCornersOfAnOffsetLayout) {
    // A unit square far from the origin: the unused fourth corners, kept at (0, 0), must not widen the box.
    const std::vector<int> faces = {0, 1, 2, -1, 1, 3, 2, -1};
    // UnFlattenedMesh puts the UVs into the mesh already stored at the output path, so that file
    // needs the same faces as the layout.
    m_folder.write("mesh.Tav", TavTestFile()
                                   .header()
                                   .points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})
                                   .face4(faces)
                                   .uv4(std::vector<float>(16, 0.f))
                                   .end()
                                   .bytes);
    setOutput("mesh.Tav");
    m_folder.write("flat.Tav",
                   TavTestFile().header().points({2, 2, 0, 3, 2, 0, 2, 3, 0, 3, 3, 0}).face4(faces).end().bytes);
    setInput("flat.Tav");
    ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
    const HostMesh back = readMesh(m_output);
    ASSERT_EQ(16u, back.uvs.size());
    const float b = 4.f / 1024.f;
    // Indexed by vertex. If (0, 0) were counted, the box would span 0 .. 3 and vertex 0 would land
    // near 0.665 in place of b.
    const float expected[4][2] = {{b, b}, {1 - b, b}, {b, 1 - b}, {1 - b, 1 - b}};
    for (size_t k = 0; k < faces.size(); k++) {
        SCOPED_TRACE(k);
        const float u = faces[k] < 0 ? 0.f : expected[faces[k]][0], v = faces[k] < 0 ? 0.f : expected[faces[k]][1];
        EXPECT_NEAR(u, back.uvs[2 * k], 1e-6f);
        EXPECT_NEAR(v, back.uvs[2 * k + 1], 1e-6f);
    }
}

TEST_F(CompanionTest, UnFlattenedMeshRefusesLayoutsItCannotFit) {
    const std::string original = writeMesh("mesh.Tav", makeSampleMesh());
    setOutput("mesh.Tav");
    struct Case {
        const char* name;
        std::string file;
    };
    // The layout with equal x has no width to divide by, index 9 points past three vertices, and
    // -1 is valid only as a fourth corner. Each case must be refused before the output is touched.
    const Case cases[] = {
        {"all x equal", TavTestFile().header().points({0, 0, 0, 0, 1, 0, 0, 2, 0}).face4({0, 1, 2, -1}).end().bytes},
        {"vertex out of range",
         TavTestFile().header().points({0, 0, 0, 1, 0, 0, 0, 1, 0}).face4({0, 1, 9, -1}).end().bytes},
        {"-1 in a first corner",
         TavTestFile().header().points({0, 0, 0, 1, 0, 0, 0, 1, 0}).face4({0, -1, 2, -1}).end().bytes},
        {"no faces", TavTestFile().header().points({0, 0, 0}).end().bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.write("flat.Tav", c.file);
        setInput("flat.Tav");
        EXPECT_EQ(-1.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
        EXPECT_EQ(original, m_folder.read("mesh.Tav"));
    }
}

TEST_F(CompanionTest, TransferUVsCopiesTheUVBlockBytes) {
    const std::vector<int> faces = {0, 1, 2, 3};
    const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> uvA = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const std::vector<float> uvB = {0, 0, 1, 0, 1, 1, 0, 1};
    m_folder.write("input.Tav", TavTestFile().header().points(pts).face4(faces).uv4(uvA).end().bytes);
    m_folder.write("output.Tav", TavTestFile().header().points(pts).face4(faces).uv4(uvB).end().bytes);
    ASSERT_EQ(0.f, m_plugin.call("TransferUVs"));
    // Comparing whole files shows that the UVs were replaced and that nothing else in the output
    // moved.
    EXPECT_EQ(TavTestFile().header().points(pts).face4(faces).uv4(uvA).end().bytes, m_folder.read("output.Tav"));
    // Another face count, or no UVs to copy.
    const std::string two = TavTestFile()
                                .header()
                                .points(pts)
                                .face4({0, 1, 2, 3, 0, 2, 3, -1})
                                .uv4(std::vector<float>(16, 0.f))
                                .end()
                                .bytes;
    // The output now has two faces against the input's one, so the UV corners no longer match one
    // to one.
    m_folder.write("output.Tav", two);
    EXPECT_EQ(-1.f, m_plugin.call("TransferUVs"));
    EXPECT_EQ(two, m_folder.read("output.Tav"));
    m_folder.write("input.Tav", TavTestFile().header().points(pts).face4(faces).end().bytes);
    EXPECT_EQ(-1.f, m_plugin.call("TransferUVs"));
}

TEST_F(CompanionTest, ControlMapsSavedPaddedAndLoadedBySplit) {
    const std::string protect = m_folder.path("protect.Tav"), density = m_folder.path("density.Tav");
    m_plugin.call("SetProtectNDriveMapFileName", protect.c_str());
    m_plugin.call("SetPixelDensityMapFileName", density.c_str());
    const std::string saved = m_folder.path("maps.Tav");
    struct Case {
        std::vector<uint32_t> protect, density, expected;
    };
    // Saving writes the protect map and then the density map, with the shorter one filled up with
    // white to the length of the longer. {7, 8, 9, 10} with {1} becomes 7 8 9 10 1 w w w, so the
    // density part begins exactly at the half.
    const uint32_t w = s_white;
    const Case cases[] = {
        {{}, {1, 2}, {w, w, 1, 2}},
        {{7, 8, 9}, {}, {7, 8, 9, w, w, w}},
        {{7, 8, 9}, {1, 2, 3, 4, 5}, {7, 8, 9, w, w, 1, 2, 3, 4, 5}},
        {{7, 8, 9, 10}, {1}, {7, 8, 9, 10, 1, w, w, w}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        m_folder.write("protect.Tav", colourFile(c.protect));
        m_folder.write("density.Tav", colourFile(c.density));
        ASSERT_EQ(0.f, m_plugin.call("DoSaveControlMaps", saved.c_str()));
        EXPECT_EQ(colourFile(c.expected), m_folder.read("maps.Tav"));
    }
    // Nothing to save: no file.
    m_folder.write("protect.Tav", colourFile({}));
    m_folder.write("density.Tav", colourFile({}));
    const std::string none = m_folder.path("none.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("DoSaveControlMaps", none.c_str()));
    EXPECT_FALSE(m_folder.exists("none.Tav"));
    EXPECT_EQ(-1.f, m_plugin.call("DoSaveControlMaps", nullptr));
    EXPECT_EQ(-1.f, m_plugin.call("DoSaveControlMaps", m_folder.path("no/such/maps.Tav").c_str()));

    // 7 colours: 3 for the protect/attract map, 4 for the density map.
    m_folder.write("maps.Tav", colourFile({1, 2, 3, 4, 5, 6, 7}));
    m_folder.write("protect.Tav", colourFile({0, 0, 0}));
    m_folder.write("density.Tav", colourFile({0, 0, 0, 0}));
    // Loading writes into the two map files, which must already exist with fitting counts; here
    // they hold zeros to be overwritten.
    ASSERT_EQ(0.f, m_plugin.call("DoLoadControlMaps", saved.c_str()));
    EXPECT_EQ(colourFile({1, 2, 3}), m_folder.read("protect.Tav"));
    EXPECT_EQ(colourFile({4, 5, 6, 7}), m_folder.read("density.Tav"));
    // A map of another count, first or second, fails the load before either map is changed.
    for (const std::vector<uint32_t>& counts : {std::vector<uint32_t>{4, 4}, std::vector<uint32_t>{3, 5}}) {
        SCOPED_TRACE(counts[0]);
        const std::string protectBefore = colourFile(std::vector<uint32_t>(counts[0], 9u));
        const std::string densityBefore = colourFile(std::vector<uint32_t>(counts[1], 9u));
        m_folder.write("protect.Tav", protectBefore);
        m_folder.write("density.Tav", densityBefore);
        EXPECT_EQ(-1.f, m_plugin.call("DoLoadControlMaps", saved.c_str()));
        EXPECT_EQ(protectBefore, m_folder.read("protect.Tav"));
        EXPECT_EQ(densityBefore, m_folder.read("density.Tav"));
    }
    m_folder.write("maps.Tav", colourFile({}));
    EXPECT_EQ(-1.f, m_plugin.call("DoLoadControlMaps", saved.c_str()));
    EXPECT_EQ(-1.f, m_plugin.call("DoLoadControlMaps", nullptr));
}

TEST_F(CompanionTest, SeamColoursOnACutMeshAndOnAClosedOne) {
    // 2 x 2 quads cut along the middle column of edges: the centre vertex is on the seam only.
    HostMesh mesh = gridMesh(2, true);
    // k / 4 is the face, and the odd faces are the right-hand column. Raising their u by 0.2 makes
    // the corners along x = 0.5 disagree, which cuts the mesh there.
    for (size_t k = 0; k < mesh.faces.size(); k++)
        if (k / 4 % 2 == 1)
            mesh.uvs[2 * k] += 0.2f;
    // The operation recolours the output file itself, so the file needs a colour block with one
    // word for each of the 9 vertices.
    m_folder.write("output.Tav", withColours(writeMesh("m.Tav", mesh), std::vector<uint32_t>(9, 0)));
    ASSERT_EQ(0.f, m_plugin.call("ColorizeSeams"));
    const std::vector<uint32_t> words = blockWords(m_folder.read("output.Tav"), 35001);
    // The other eight vertices all lie on the outer edge and take the border colour, including the
    // two where the seam meets it.
    ASSERT_EQ(9u, words.size());
    for (int v = 0; v < 9; v++)
        EXPECT_EQ(v == 4 ? 0xFA5D00u : 0x361C0Du, words[v]) << v;

    // The box has neither seam nor border, so the initial colour 7 must turn white at every
    // vertex.
    m_folder.write("output.Tav", withColours(writeMesh("box.Tav", boxMesh()), std::vector<uint32_t>(8, 7)));
    ASSERT_EQ(0.f, m_plugin.call("ColorizeSeams"));
    EXPECT_EQ(std::vector<uint32_t>(8, s_white), blockWords(m_folder.read("output.Tav"), 35001));
    // No colour block to replace, no mesh.
    writeMesh("output.Tav", boxMesh());
    EXPECT_EQ(-1.f, m_plugin.call("ColorizeSeams"));
    m_folder.write("output.Tav", colourFile({1, 2, 3}));
    EXPECT_EQ(-1.f, m_plugin.call("ColorizeSeams"));
}

TEST_F(CompanionTest, OcclusionIntoTheMaskAndTheAttractColours) {
    const std::string box = writeMesh("box.Tav", boxMesh());
    m_folder.write("input.Tav", box);
    // Number 0 selects the mask: occlusion is computed for the input mesh and written to the
    // output as a 30001 block.
    ASSERT_EQ(0.f, m_plugin.call("ComputeAO", nullptr, 0.0));
    const std::string masked = m_folder.read("output.Tav");
    const std::vector<uint32_t> maskWords = blockWords(masked, 30001);
    // The mask is read as one byte per vertex; 8 vertices need two words, so this guards the reads
    // below.
    ASSERT_GE(maskWords.size(), 2u);
    const unsigned char* mask = reinterpret_cast<const unsigned char*>(maskWords.data());
    unsigned char most = 0;
    for (int v = 0; v < 8; v++)
        most = std::max(most, mask[v]);
    EXPECT_EQ(255, most);
    EXPECT_TRUE(blockWords(masked, 25001).empty());
    EXPECT_TRUE(blockWords(masked, 35001).empty());
    // A failed write is a failure.
    setOutput("no/such/folder/ao.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("ComputeAO", nullptr, 0.0));
    setOutput("output.Tav");

    // Colour mode: every colour but the kept kind takes (g, g, 255), its spare byte unchanged.
    const std::vector<uint32_t> before = {0x0000FFu,   s_white,   0xFF0000u,   0x645F32u,
                                          0x0A0A0AFFu, 0x0A0AFFu, 0x11000000u, 0x808080u};
    // The input's own colours are a value that appears nowhere in the list above. Entry 3 coming
    // back unchanged therefore shows that the starting colours are taken from the output file.
    m_folder.write("input.Tav", withColours(box, std::vector<uint32_t>(8, 0x123456u)));
    m_folder.write("output.Tav", withColours(box, before));
    ASSERT_EQ(0.f, m_plugin.call("ComputeAO", nullptr, 1.0));
    const std::string coloured = m_folder.read("output.Tav");
    const std::vector<uint32_t> after = blockWords(coloured, 35001);
    ASSERT_EQ(8u, after.size());
    for (int v = 0; v < 8; v++) {
        SCOPED_TRACE(v);
        if (v == 3) {
            EXPECT_EQ(before[v], after[v]);
            continue;
        }
        // The green byte gives g, and the whole word is rebuilt from it. With g = 0x80, 0x0A0A0AFF
        // would become 0x0A8080FF. The form is checked, not the amount of occlusion.
        const uint32_t grey = (after[v] >> 8) & 0xFF;
        EXPECT_EQ((before[v] & 0xFF000000u) | (grey << 16) | (grey << 8) | 0xFFu, after[v]);
    }
    // The rest of the output is the input's.
    EXPECT_EQ(withColours(box, after), coloured);

    // An input without a colour block cannot take the colours: the output stays as it was.
    m_folder.write("input.Tav", box);
    m_folder.write("output.Tav", withColours(box, before));
    EXPECT_EQ(-1.f, m_plugin.call("ComputeAO", nullptr, 1.0));
    EXPECT_EQ(withColours(box, before), m_folder.read("output.Tav"));
    // A refused run must not leave a file with this added suffix beside the output either.
    EXPECT_FALSE(m_folder.exists("output.Tav.mwao"));

    // Another target writes nothing.
    setOutput("other.Tav");
    // A number other than the two modes is accepted as success, so the return value alone does not
    // tell that a file was written.
    EXPECT_EQ(0.f, m_plugin.call("ComputeAO", nullptr, 2.0));
    EXPECT_FALSE(m_folder.exists("other.Tav"));
    setInput("missing.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("ComputeAO", nullptr, 0.0));
}

TEST_F(CompanionTest, GenMeshWithUVTopoSplitsAlongTheUVSeams) {
    HostMesh mesh = gridMesh(2, true);
    // Eight floats make up the UVs of one quad, so k / 8 is the face and only the u of the
    // right-hand faces is raised.
    for (size_t k = 0; k < mesh.uvs.size(); k += 2)
        if (k / 8 % 2 == 1)
            mesh.uvs[k] += 0.1f;
    writeMesh("input.Tav", mesh);
    ASSERT_EQ(0.f, m_plugin.call("GenMeshWithUVTopo"));
    const HostMesh out = readMesh(m_output);
    // Three vertices of the middle column are doubled; every corner sits where the input's corner of the
    // same UV does.
    EXPECT_EQ(12, out.numVertices());
    // Exact floats can serve as keys because the UVs are expected to come through unchanged. The
    // middle column has u = 0.5 on the left and 0.6 on the right, so no UV stands for two
    // different vertices.
    std::map<std::pair<float, float>, int> vertexOfUV;
    for (size_t k = 0; k < mesh.faces.size(); k++)
        vertexOfUV[{mesh.uvs[2 * k], mesh.uvs[2 * k + 1]}] = mesh.faces[k];
    for (size_t k = 0; k < out.faces.size(); k++) {
        const int v = out.faces[k];
        if (v < 0)
            continue;
        const auto it = vertexOfUV.find({out.uvs[2 * k], out.uvs[2 * k + 1]});
        ASSERT_NE(vertexOfUV.end(), it);
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(mesh.positions[3 * it->second + c], out.positions[3 * v + c]);
    }
    writeMesh("input.Tav", boxMesh());
    EXPECT_EQ(-1.f, m_plugin.call("GenMeshWithUVTopo"));
    writeMesh("input.Tav", mesh);
    setOutput("no/such/folder/o.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("GenMeshWithUVTopo"));
}

TEST_F(CompanionTest, TestBaryMappingRunsOnAFile) {
    writeMesh("input.Tav", gridMesh(3, false));
    // The file comes from the text argument. Null fails even though an input file name is set, so
    // there is no fallback to that option.
    EXPECT_EQ(0.f, m_plugin.call("TestBaryMapping", m_input.c_str()));
    EXPECT_EQ(-1.f, m_plugin.call("TestBaryMapping", nullptr));
    EXPECT_EQ(-1.f, m_plugin.call("TestBaryMapping", m_folder.path("missing.Tav").c_str()));
}

TEST_F(CompanionTest, UnwrapKeepingTheSeams) {
    const float b = 4.f / 1024.f;
    struct Case {
        const char* name;
        HostMesh mesh;
        float result;
    };
    // A return of 1 goes with a mesh that brought no UVs and 0 with one whose UVs were used; both
    // are successes that write the output.
    const Case cases[] = {{"no UVs", gridMesh(4, false), 1.f}, {"UVs", gridMesh(4, true), 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMesh("input.Tav", c.mesh);
        ASSERT_EQ(c.result, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
        const HostMesh out = readMesh(m_output);
        EXPECT_EQ(c.mesh.faces, out.faces);
        EXPECT_EQ(c.mesh.positions, out.positions);
        // Four UV pairs per face must be present before the loop below steps through them eight
        // floats at a time.
        ASSERT_EQ(out.faces.size() * 2, out.uvs.size());
        // The grid turns counter-clockwise; u flipped in the file makes every UV triangle turn clockwise.
        const float sign = -1.f;
        for (int f = 0; f < out.numFaces(); f++) {
            const float* p = &out.uvs[8 * f];
            for (int k = 0; k < 4; k++) {
                EXPECT_GE(p[2 * k], b - 1e-5f);
                EXPECT_LE(p[2 * k], 1 - b + 1e-5f);
                EXPECT_GE(p[2 * k + 1], b - 1e-5f);
                EXPECT_LE(p[2 * k + 1], 1 - b + 1e-5f);
            }
            // The quad is checked as the two triangles 0 1 2 and 0 2 3. The value is twice the
            // signed area, so a fold or a collapsed triangle shows as a wrong sign or zero.
            for (int t = 0; t < 2; t++) {
                const int i = 0, j = 1 + t, k = 2 + t;
                const float area = (p[2 * j] - p[2 * i]) * (p[2 * k + 1] - p[2 * i + 1]) -
                                   (p[2 * k] - p[2 * i]) * (p[2 * j + 1] - p[2 * i + 1]);
                EXPECT_GT(area * sign, 0.f) << f;
            }
        }
    }
    // Closed shells, with or without seams of their own.
    HostMesh closed = boxMesh();
    for (const bool withUVs : {false, true}) {
        SCOPED_TRACE(withUVs);
        // The box is reused, so UVs of the previous pass must go before new ones are appended.
        closed.uvs.clear();
        if (withUVs)
            for (int v : closed.faces)
                closed.uvs.insert(closed.uvs.end(), {0.1f * float(v), 0.05f * float(v)});
        writeMesh("input.Tav", closed);
        setOutput("closed.Tav");
        EXPECT_EQ(-5.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
        EXPECT_EQ("Unwrap not performed because the mesh contains closed shells! Open them or disable "
                  "'UseExistingSeams'",
                  m_plugin.message());
        EXPECT_FALSE(m_folder.exists("closed.Tav"));
    }
    // A density map of one colour per vertex steers ARAP; one of another count is left out.
    const std::string density = m_folder.path("density.Tav");
    m_plugin.call("SetPixelDensityMapFileName", density.c_str());
    // The density map is set up together with this switch, which is turned off again below so that
    // the remaining calls run without it.
    m_plugin.call("SetUsePolyPaintingOption", nullptr, 1.0);
    setOutput("painted.Tav");
    writeMesh("input.Tav", gridMesh(4, false));
    // The 4 x 4 grid has 25 vertices, so 25 fits and 7 does not. The first half of the words is
    // coloured and the rest white; either way the unwrap succeeds and stays within the border.
    for (const size_t count : {25u, 7u}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> words(count, s_white);
        for (size_t i = 0; i < count / 2; i++)
            words[i] = 0xB4FF00u;
        m_folder.write("density.Tav", colourFile(words));
        EXPECT_EQ(1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
        const HostMesh out = readMesh(m_output);
        for (float f : out.uvs) {
            EXPECT_GE(f, b - 1e-5f);
            EXPECT_LE(f, 1 - b + 1e-5f);
        }
    }
    m_plugin.call("SetUsePolyPaintingOption", nullptr, 0.0);
    setInput("missing.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
    EXPECT_EQ("An error occured during the process!", m_plugin.message());
    writeMesh("input.Tav", gridMesh(2, false));
    setInput("input.Tav");
    setOutput("no/such/folder/o.Tav");
    EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
}

#ifndef MW_SANITIZE_BUILD
// The sanitizer reserves far more address space than a small limit allows.
TEST_F(CompanionTest, UnwrapKeepingTheSeamsOutOfMemory) {
    // 200 x 200 quads make the 80,000 triangles that the small limit cannot hold.
    writeMesh("input.Tav", gridMesh(200, false));
    // Output still buffered would be copied into the child and could be printed twice.
    fflush(nullptr);
    // The limit applies to a whole process, so the call runs in a child and the test process keeps
    // its memory.
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        // A child that hangs is ended by the signal after 60 seconds, and the WIFEXITED check then
        // fails in place of an endless wait.
        alarm(60);
        // What is in use now plus 4 MB: the reading of 80,000 triangles already runs out, before the solver
        // library, which retries a failed map of its buffer without end, is reached.
        if (const int refused = limitAddressSpace(size_t(4) << 20))
            _exit(9 + refused);
        // The exit status carries the outcome: 9 plus a code if the limit was refused, 20 minus
        // the result for an unexpected result (21 for -1), 12 for a wrong message and 0 for
        // success.
        const float result = m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256);
        if (result != -3.f)
            _exit(20 + int(-result));
        // _exit runs no destructors, so the child does not tear down the fixture that the parent
        // still uses.
        _exit(m_plugin.message() == "Not enough memory to complete this unwrap. Split your model into different "
                                    "SubPieces in order to reduce the polycount."
                  ? 0
                  : 12);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_FALSE(m_folder.exists("output.Tav"));
}
#endif

TEST_F(CompanionTest, NonFiniteUVsAreRefusedByEveryOperationThatReadsThem) {
    const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> good = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::string output = TavTestFile().header().points(pts).face4({0, 1, 2, 3}).uv4(good).end().bytes;
    // Infinity is tried as well as NaN, since a test for NaN alone would let it through.
    for (float bad : {NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        std::vector<float> uvs = good;
        // Index 5 is the v of the third corner, so the check has to cover both coordinates and
        // look past the first pair.
        uvs[5] = bad;
        m_folder.write("input.Tav", TavTestFile().header().points(pts).face4({0, 1, 2, 3}).uv4(uvs).end().bytes);
        for (const char* name : {"FlattenMesh", "GenMeshWithUVTopo", "TransferUVs"}) {
            SCOPED_TRACE(name);
            // Written anew for each operation, so that an unchanged file is proof for that
            // operation alone.
            m_folder.write("output.Tav", output);
            EXPECT_EQ(-1.f, m_plugin.call(name));
            EXPECT_EQ(output, m_folder.read("output.Tav"));
        }
    }
}

// A border that is negative or leaves no room inside the map (2 x border >= size), or a size of 0 or less,
// would collapse, turn over or push the UVs out of the square: every export that packs refuses it.
TEST_F(CompanionTest, UnusableMarginsAreRefusedByEveryExportThatPacks) {
    const std::vector<int> faces = {0, 1, 2, -1, 1, 3, 2, -1};
    const std::string mesh = TavTestFile()
                                 .header()
                                 .points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})
                                 .face4(faces)
                                 .uv4(std::vector<float>(16, 0.f))
                                 .end()
                                 .bytes;
    const std::string flat =
        TavTestFile().header().points({2, 2, 0, 3, 2, 0, 2, 3, 0, 3, 3, 0}).face4(faces).end().bytes;
    struct Case {
        double size, border;
    };
    // The cases include the exact limit, 2 x 512 = 1024 and 2 x 4 = 8, values beyond it, and sizes
    // of zero and below. {0, 0} shows that a border of 0 does not rescue an empty map.
    const Case refused[] = {{1024, -1}, {1024, 512}, {1024, 700}, {8, 4}, {0, 4}, {-1024, 4}, {0, 0}};
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.border);
        m_plugin.call("SetUVMapSize", nullptr, c.size);
        m_plugin.call("SetUVMapBorder", nullptr, c.border);
        m_folder.write("mesh.Tav", mesh);
        setOutput("mesh.Tav");
        // The input is a sound mesh with UVs, so only the margin can make the two unwraps fail.
        writeMesh("input.Tav", gridMesh(2, true));
        setInput("input.Tav");
        EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_StartSteps", nullptr, 0.0, 256));
        EXPECT_EQ("An error occured during the process!", m_plugin.message());
        // Ending the refused run hands the failure status back.
        EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_EndSteps", nullptr, -1.0, 256));
        EXPECT_EQ(-1.f, m_plugin.call("DoUnwrap_NoCut", nullptr, 0.0, 256));
        EXPECT_EQ("An error occured during the process!", m_plugin.message());
        m_folder.write("flat.Tav", flat);
        setInput("flat.Tav");
        EXPECT_EQ(-1.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
        // One comparison covers all the calls above, since they share this output path.
        EXPECT_EQ(mesh, m_folder.read("mesh.Tav"));
    }
    // The narrowest sound margin still fits the layout, inside it.
    m_plugin.call("SetUVMapSize", nullptr, 1024.0);
    m_plugin.call("SetUVMapBorder", nullptr, 511.0);
    // Input and output are still the layout and the mesh of the last pass. A border of 511 leaves
    // 2 of 1024 units, so the UVs must lie between 511 / 1024 and 513 / 1024.
    ASSERT_EQ(0.f, m_plugin.call("UnFlattenedMesh", nullptr, 0.5));
    const HostMesh back = readMesh(m_output);
    for (size_t k = 0; k < faces.size(); k++) {
        if (faces[k] < 0)
            continue;
        for (int c = 0; c < 2; c++) {
            EXPECT_GE(back.uvs[2 * k + c], 511.f / 1024.f - 1e-6f);
            EXPECT_LE(back.uvs[2 * k + c], 513.f / 1024.f + 1e-6f);
        }
    }
}

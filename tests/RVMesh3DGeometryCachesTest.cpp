/*
 * Checks the geometry a mesh derives from its vertices and triangles: normals, centres, edge
 * lengths and the tree of bounding boxes. Small meshes with results known by hand come first, then
 * copying, swapping and releasing of the caches, and last a comparison with a second tree builder.
 * The getters fill a cache on demand, while reading a cache member directly shows it as it is, so
 * some tests depend on a getter or build call made earlier. The tree tests share a recursive walk
 * that counts leaves and checks parent links.
 */
#include "RVMesh3D.h"

#include "fixtures/RVMeshFixtures.h"
#include "fixtures/RVTestExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using RVTestExpect::expectVecEq;

namespace {

// Leaf count and node count below a node, checking the parent links on the way.
int countLeaves(const RVMesh3DNode* n, int& numNodes) {
    // Adds to the caller's counter and never resets it, so the caller must start it at 0 to get a
    // node count. A node that is not a leaf is taken to have both children.
    numNodes++;
    if (n->isLeaf())
        return 1;
    EXPECT_EQ(n, n->left->parent);
    EXPECT_EQ(n, n->right->parent);
    return countLeaves(n->left, numNodes) + countLeaves(n->right, numNodes);
}

} // namespace

TEST(RVMesh3DGeometryCachesTest, SingleTriangle) {
    RVMesh3D mesh;
    RVMeshFixtures::singleTriangle(mesh);
    expectVecEq(RVVector3f(0, 0, 1), mesh.getTriangleNormals()[0]);
    ASSERT_EQ(3, mesh.getVertexNormals().size());
    ASSERT_EQ(3, mesh.getEdgeNormals().size());
    for (int k = 0; k < 3; k++) {
        expectVecEq(RVVector3f(0, 0, 1), mesh.getVertexNormals()[k]);
        expectVecEq(RVVector3f(0, 0, 1), mesh.getEdgeNormals()[k]);
    }
    expectVecEq(RVVector3f(1.f / 3, 1.f / 3, 0), mesh.getTriangleCenters()[0]);
    const RVArray<float>& lengths = mesh.getEdgeLengths();
    ASSERT_EQ(3, lengths.size());
    EXPECT_FLOAT_EQ(1.f, lengths[0]);
    EXPECT_FLOAT_EQ(std::sqrt(2.f), lengths[1]);
    EXPECT_FLOAT_EQ(1.f, lengths[2]);
    // Reads the cache member itself, so it relies on the getters above having filled it. Edge 1
    // joins (1, 0, 0) and (0, 1, 0), which gives the midpoint (0.5, 0.5, 0) and the length sqrt(2)
    // checked before.
    expectVecEq(RVVector3f(0.5f, 0.5f, 0), mesh.m_centersCache.m_edgeCenters[1]);

    const RVMesh3DTreeCache& tree = mesh.getTreeCache(true);
    ASSERT_NE(nullptr, tree.m_root);
    EXPECT_EQ(1, tree.m_nodes.size());
    EXPECT_TRUE(tree.m_root->isLeaf());
    EXPECT_EQ(0u, tree.m_root->triangle);
    expectVecEq(RVVector3f(0, 0, 0), mesh.getBBox().min);
    expectVecEq(RVVector3f(1, 1, 0), mesh.getBBox().max);
}

TEST(RVMesh3DGeometryCachesTest, NormalsAreUnweightedSumsOfTriangleNormals) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    const RVArray<RVVector3f>& vn = mesh.getVertexNormals();
    // Corner 0 of the cube: both triangles of the bottom and front faces, one of the left face.
    const double x = -1, y = -2, z = -2, len = std::sqrt(x * x + y * y + z * z);
    // The sum (-1, -2, -2) has length 3, so the expected normal is (-1/3, -2/3, -2/3). Counting
    // each face once, instead of each triangle, would give three equal components.
    expectVecEq(RVVector3f(float(x / len), float(y / len), float(z / len)), vn[0]);
    // The bottom diagonal (0, 2) is used by two bottom triangles only.
    const int diagonal = mesh.getTopoCache(true).findCommonEdgeFrom2Points(0, 2);
    expectVecEq(RVVector3f(0, 0, -1), mesh.getEdgeNormals()[diagonal]);
    expectVecEq(RVVector3f(0, 0, -1), mesh.getTriangleNormals()[0]);
    expectVecEq(RVVector3f(1, 0, 0), mesh.getTriangleNormals()[6]);
}

TEST(RVMesh3DGeometryCachesTest, DegenerateTriangleAndUnusedVertexGiveZeroNormals) {
    RVMesh3D mesh;
    // Three vertices at one point leave the triangle without a direction, and vertex 3 belongs to
    // no triangle. Both must end as a plain zero vector, not as the NaN that normalising a zero
    // length could give.
    RVMeshFixtures::buildFromPolygons(mesh, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {5, 5, 5}}, {{0, 1, 2, -1}});
    expectVecEq(RVVector3f(0, 0, 0), mesh.getTriangleNormals()[0]);
    expectVecEq(RVVector3f(0, 0, 0), mesh.getVertexNormals()[0]);
    expectVecEq(RVVector3f(0, 0, 0), mesh.getVertexNormals()[3]);
    EXPECT_EQ(0.f, mesh.getEdgeLengths()[0]);
}

TEST(RVMesh3DGeometryCachesTest, TreeSplitsByPowersOfTwo) {
    struct Case {
        const char* name;
        int numTriangles;
        int leftLeaves, rightLeaves;
    };
    // The left side takes the largest power of two strictly below the number of triangles: 5 gives
    // 4 and 1, 12 gives 8 and 4. A count of 8 is itself a power of two and still splits into 4 and
    // 4.
    const Case cases[] = {{"two", 2, 1, 1}, {"five", 5, 4, 1}, {"eight", 8, 4, 4}, {"twelve", 12, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        RVMeshFixtures::grid(mesh, c.numTriangles, 1, false);
        // Cuts the list to exactly the wanted number of triangles. This has to come before the
        // tree is requested, as the tree is built from this list.
        mesh.m_triangles.resize(size_t(3 * c.numTriangles));
        const RVMesh3DTreeCache& tree = mesh.getTreeCache(true);
        // A binary tree whose inner nodes all have two children has one inner node fewer than
        // leaves, hence 2n - 1 nodes, such as 9 for 5 triangles.
        ASSERT_EQ(2 * c.numTriangles - 1, tree.m_nodes.size());
        int numNodes = 0;
        EXPECT_EQ(c.numTriangles, countLeaves(tree.m_root, numNodes));
        EXPECT_EQ(2 * c.numTriangles - 1, numNodes);
        // Only the returned leaf counts matter here, so both calls may go on adding to the same
        // counter.
        int dummy = 0;
        EXPECT_EQ(c.leftLeaves, countLeaves(tree.m_root->left, dummy));
        EXPECT_EQ(c.rightLeaves, countLeaves(tree.m_root->right, dummy));
        EXPECT_EQ(nullptr, tree.m_root->parent);
        // Leaves fill the first slots in triangle order, whatever the partition does, so triangle
        // t can be looked up at node t. Inner nodes carry ~0u instead of a triangle.
        for (int t = 0; t < c.numTriangles; t++)
            EXPECT_EQ(unsigned(t), tree.m_nodes[t].triangle);
        EXPECT_EQ(~0u, tree.m_root->triangle);
    }
}

// Leaves whose centre lies above the node's go right until one side is full: on a row of triangles
// along x, the root's left subtree holds the leftmost ones.
TEST(RVMesh3DGeometryCachesTest, TreePartitionsAlongTheAxis) {
    RVMesh3D mesh;
    RVMeshFixtures::buildFromPolygons(mesh,
                                      {{3, 0, 0},
                                       {3.5f, 0, 0},
                                       {3, 1, 0},
                                       {0, 0, 0},
                                       {0.5f, 0, 0},
                                       {0, 1, 0},
                                       {2, 0, 0},
                                       {2.5f, 0, 0},
                                       {2, 1, 0},
                                       {1, 0, 0},
                                       {1.5f, 0, 0},
                                       {1, 1, 0}},
                                      {{0, 1, 2, -1}, {3, 4, 5, -1}, {6, 7, 8, -1}, {9, 10, 11, -1}});
    // The node's box spans x from 0 to 3.5. Triangle 0 (3 to 3.5) lies above its centre and trades
    // places with triangle 3 (1 to 1.5). Triangles 3 and 1 then fill the left side, giving it the
    // range 0 to 1.5, and triangles 2 and 0 start the right side at 2.
    const RVMesh3DTreeCache& tree = mesh.getTreeCache(true);
    const RVMesh3DNode* left = tree.m_root->left;
    EXPECT_FLOAT_EQ(0.f, left->box.min.x);
    EXPECT_FLOAT_EQ(1.5f, left->box.max.x);
    EXPECT_FLOAT_EQ(2.f, tree.m_root->right->box.min.x);
    expectVecEq(RVVector3f(0, 0, 0), tree.getBBox().min);
    expectVecEq(RVVector3f(3.5f, 1, 0), tree.getBBox().max);
}

TEST(RVMesh3DGeometryCachesTest, CopiedTreeOutlivesItsSource) {
    RVMesh3DTreeCache copy;
    {
        RVMesh3D mesh;
        RVMeshFixtures::sphere(mesh, 6, 4);
        copy = mesh.getTreeCache(true);
        RVMesh3D other(mesh);
        RVMesh3DTreeCache swapped;
        // The copied mesh has a tree of its own. Swapping with an empty cache moves that tree out
        // whole, leaving the mesh's cache invalid and the original mesh's tree untouched.
        swapped.swap(other.m_treeCache);
        EXPECT_FALSE(other.m_treeCache.isValid());
        int n = 0;
        EXPECT_EQ(mesh.getNumTriangles(), countLeaves(swapped.m_root, n));
    }
    ASSERT_TRUE(copy.isValid());
    int numNodes = 0;
    // The source mesh is gone by now, so this walk works only if the links between nodes were
    // redirected to the copy's own array. The 36 leaves need 2 * 36 - 1 = 71 nodes.
    EXPECT_EQ(36, countLeaves(copy.m_root, numNodes));
    EXPECT_EQ(71, numNodes);
    // The root must point into the copy's own storage; an address taken over from the source would
    // dangle.
    EXPECT_GE(copy.m_root, copy.m_nodes.data());
    EXPECT_LT(copy.m_root, copy.m_nodes.data() + copy.m_nodes.size());
    // Self-assignment must not free or empty the nodes it is about to read.
    copy = copy;
    EXPECT_TRUE(copy.isValid());
    copy.releaseMemory();
    EXPECT_FALSE(copy.isValid());
    EXPECT_FALSE(copy.getBBox().isInitialized());
}

TEST(RVMesh3DGeometryCachesTest, CopyAndSwapOfNormalsAndCentres) {
    RVMesh3D mesh;
    RVMeshFixtures::cube(mesh);
    RVMesh3DNormalsCache normals;
    // Nothing has asked for normals yet, and copying an unbuilt cache must give an invalid one
    // rather than trigger a build.
    normals = mesh.m_normalsCache;
    EXPECT_FALSE(normals.isValid());
    mesh.buildNormalsCache();
    normals = mesh.m_normalsCache;
    EXPECT_EQ(12, normals.m_triangleNormals.size());
    // Each of the 12 triangles has 3 edges and each edge is shared by two triangles: 12 * 3 / 2 =
    // 18.
    EXPECT_EQ(18, normals.m_edgeNormals.size());
    RVMesh3DCentersCache centres;
    mesh.buildCentersCache();
    centres.swap(mesh.m_centersCache);
    EXPECT_FALSE(mesh.m_centersCache.isValid());
    EXPECT_EQ(18, centres.m_edgeLengths.size());
    centres.releaseMemory();
    EXPECT_FALSE(centres.isValid());
}

namespace {

// The tree built as described: every node's box from its leaves, the partition on the node's box.
struct ReferenceTree {
    // Parallel arrays indexed by node. The caller puts one entry per triangle in them first, and
    // build appends the inner nodes behind these.
    std::vector<BBox> boxes;
    std::vector<int> left, right, triangle;

    // Builds the subtree over leaves[begin, end), reordering that range in place, and returns its
    // node index. The range must not be empty. A single leaf returns its existing index and adds
    // no node.
    int build(std::vector<int>& leaves, int begin, int end, int axis) {
        if (end - begin == 1)
            return leaves[begin];
        // The slot is taken before the children are built, so nodes are numbered parent first,
        // then the left subtree, then the right. The index comparison in the test depends on this
        // order.
        const int node = int(boxes.size());
        boxes.push_back(BBox());
        left.push_back(-1);
        right.push_back(-1);
        triangle.push_back(-1);
        BBox box;
        for (int k = begin; k < end; k++)
            box.add(boxes[leaves[k]]);
        boxes[node] = box;
        int s = 1;
        // Stops at the largest power of two strictly below the count: for 5 leaves s goes 1, 2, 4
        // and stays at 4.
        while (2 * s < end - begin)
            s *= 2;
        const int mid = begin + s;
        int i = begin, j = end - 1;
        for (;;) {
            const BBox& b = boxes[leaves[i]];
            // Equivalent to comparing the two centres, without halving. After a swap i stays put,
            // because the leaf that came in from the back is still untested. The loop ends once
            // either side is full, and the remaining leaves stay where they are, whatever their
            // centres.
            if (b.max[axis] - box.min[axis] > box.max[axis] - b.min[axis]) {
                std::swap(leaves[i], leaves[j]);
                if (j == mid)
                    break;
                j--;
            } else if (++i == mid) {
                break;
            }
        }
        // The indices are kept in locals because the recursion grows left and right, which can
        // move their storage and invalidate a reference taken beforehand.
        const int l = build(leaves, begin, mid, (axis + 1) % 3);
        const int r = build(leaves, mid, end, (axis + 1) % 3);
        left[node] = l;
        right[node] = r;
        return node;
    }
};

} // namespace

TEST(RVMesh3DGeometryCachesTest, TreeMatchesTheNodeByNodeBuild) {
    struct Case {
        const char* name;
        void (*make)(RVMesh3D&);
    };
    const Case cases[] = {
        {"sphere", [](RVMesh3D& m) { RVMeshFixtures::sphere(m, 7, 5); }},
        {"torus", [](RVMesh3D& m) { RVMeshFixtures::torus(m, 9, 4); }},
        {"moebius", [](RVMesh3D& m) { RVMeshFixtures::moebius(m, 11); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVMesh3D mesh;
        c.make(mesh);
        const int nt = mesh.getNumTriangles();
        ReferenceTree ref;
        std::vector<int> leaves;
        for (int t = 0; t < nt; t++) {
            BBox b;
            for (int k = 0; k < 3; k++)
                b.add(mesh.m_vertices[mesh.m_triangles[3 * t + k]]);
            ref.boxes.push_back(b);
            ref.left.push_back(-1);
            ref.right.push_back(-1);
            ref.triangle.push_back(t);
            leaves.push_back(t);
        }
        const int root = ref.build(leaves, 0, nt, 0);
        const RVMesh3DTreeCache& tree = mesh.getTreeCache(true);
        ASSERT_EQ(int(ref.boxes.size()), tree.m_nodes.size());
        // The root is the first inner node created, so it sits right after the leaves, at index
        // nt.
        EXPECT_EQ(root, int(tree.m_root - tree.m_nodes.data()));
        for (int k = 0; k < tree.m_nodes.size(); k++) {
            const RVMesh3DNode& n = tree.m_nodes[k];
            // Pointers are turned into offsets in the node array to compare them with the
            // reference, with null standing for the reference's -1.
            EXPECT_EQ(ref.left[k], n.left ? int(n.left - tree.m_nodes.data()) : -1);
            EXPECT_EQ(ref.right[k], n.right ? int(n.right - tree.m_nodes.data()) : -1);
            EXPECT_EQ(unsigned(ref.triangle[k]), n.triangle);
            for (int a = 0; a < 3; a++) {
                // Compared without tolerance: both sides must arrive at the very same box values,
                // not just close ones.
                EXPECT_EQ(ref.boxes[k].min[a], n.box.min[a]);
                EXPECT_EQ(ref.boxes[k].max[a], n.box.max[a]);
            }
        }
    }
}

#include "RVMesh3DTreeCache.h"

#include "RVMesh3D.h"

#include <limits>
#include <utility>

RVMesh3DTreeCache::RVMesh3DTreeCache() : m_root(nullptr) {}

RVMesh3DTreeCache::RVMesh3DTreeCache(const RVMesh3DTreeCache& other) : m_root(nullptr) {
    copy(other);
}

RVMesh3DTreeCache& RVMesh3DTreeCache::operator=(const RVMesh3DTreeCache& other) {
    copy(other);
    return *this;
}

bool RVMesh3DTreeCache::isValid() const {
    return m_root != nullptr;
}

void RVMesh3DTreeCache::clear() {
    m_nodes.clear();
    m_root = nullptr;
}

void RVMesh3DTreeCache::releaseMemory() {
    m_nodes.destroy();
    m_root = nullptr;
}

static RVMesh3DNode* s_rebase(RVMesh3DNode* p, const RVMesh3DNode* from, RVMesh3DNode* to) {
    return p ? to + (p - from) : nullptr;
}

void RVMesh3DTreeCache::copy(const RVMesh3DTreeCache& other) {
    if (&other == this)
        return;
    m_nodes = other.m_nodes;
    const RVMesh3DNode* from = other.m_nodes.data();
    RVMesh3DNode* to = m_nodes.data();
    for (RVMesh3DNode& n : m_nodes) {
        n.parent = s_rebase(n.parent, from, to);
        n.left = s_rebase(n.left, from, to);
        n.right = s_rebase(n.right, from, to);
    }
    m_root = s_rebase(other.m_root, from, to);
    m_emptyBox = other.m_emptyBox;
}

// Swapping the node arrays moves their buffers, so the links stay valid.
void RVMesh3DTreeCache::swap(RVMesh3DTreeCache& other) {
    m_nodes.swap(other.m_nodes);
    std::swap(m_root, other.m_root);
    std::swap(m_emptyBox, other.m_emptyBox);
}

// The union as adding the other box's two corners as points, inline for the tree's inner loop; a
// NaN coordinate never enters.
static inline void s_growAxis(float& lo, float& hi, float v) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
}

static inline void s_grow(BBox& box, const BBox& other) {
    s_growAxis(box.min.x, box.max.x, other.min.x);
    s_growAxis(box.min.y, box.max.y, other.min.y);
    s_growAxis(box.min.z, box.max.z, other.min.z);
    s_growAxis(box.min.x, box.max.x, other.max.x);
    s_growAxis(box.min.y, box.max.y, other.max.y);
    s_growAxis(box.min.z, box.max.z, other.max.z);
}

// The neutral box of the unions: every finite coordinate replaces its bounds. With NaN-free
// positions the unions equal those of adding the boxes one by one, in any order.
static inline BBox s_emptyUnion() {
    const float inf = std::numeric_limits<float>::infinity();
    BBox box;
    box.min = RVVector3f(inf, inf, inf);
    box.max = RVVector3f(-inf, -inf, -inf);
    return box;
}

template <class Items> static inline void s_growOver(BBox& box, const Items& leaves, int begin, int end) {
    for (int k = begin; k < end; k++)
        s_grow(box, leaves[k].box);
}

bool RVMesh3DTreeCache::build(const RVMesh3D& mesh) {
    clear();
    const RVArray<int>& tris = mesh.m_triangles;
    const int nt = tris.size() / 3;
    if (nt == 0)
        return true;
    if (!mesh.areTriangleIndicesInRange())
        return false;
    const RVArray<RVVector3f>& pos = mesh.m_vertices;
    // Reserved up front: links are pointers into this array.
    m_nodes.reserve(size_t(2) * size_t(nt) - 1);
    RVArray<LeafItem> leaves;
    leaves.resize(size_t(nt));
    for (int t = 0; t < nt; t++) {
        m_nodes.push_back(RVMesh3DNode());
        RVMesh3DNode& leaf = m_nodes.back();
        leaf.triangle = unsigned(t);
        leaf.box.add(pos[tris[3 * t]]);
        leaf.box.add(pos[tris[3 * t + 1]]);
        leaf.box.add(pos[tris[3 * t + 2]]);
        leaves[t].box = leaf.box;
        leaves[t].node = t;
    }
    BBox all = s_emptyUnion();
    s_growOver(all, leaves, 0, nt);
    m_root = buildTreeRec(leaves, 0, nt, 0, all);
    return true;
}

// The box of a node is the union of its leaves' boxes. It is gathered while the parent partitions,
// so each level of the tree reads every leaf once.
RVMesh3DNode* RVMesh3DTreeCache::buildTreeRec(RVArray<LeafItem>& leaves, int begin, int end, int axis,
                                              const BBox& box) {
    const int n = end - begin;
    if (n == 1)
        return &m_nodes[leaves[begin].node];
    m_nodes.push_back(RVMesh3DNode());
    RVMesh3DNode* node = &m_nodes.back();
    node->box = box;

    unsigned int s = 1u << 31;
    while (s >= unsigned(n))
        s >>= 1;
    const int mid = begin + int(s);

    // Leaves whose box centre lies above the node's go right until one side is full.
    const float nodeMin = box.min[axis], nodeMax = box.max[axis];
    BBox leftBox = s_emptyUnion(), rightBox = s_emptyUnion();
    int i = begin, j = end - 1;
    for (;;) {
        const BBox& b = leaves[i].box;
        if (b.max[axis] - nodeMin > nodeMax - b.min[axis]) {
            s_grow(rightBox, b);
            std::swap(leaves[i], leaves[j]);
            if (j == mid) {
                s_growOver(leftBox, leaves, i, mid);
                break;
            }
            j--;
        } else {
            s_grow(leftBox, b);
            i++;
            if (i == mid) {
                s_growOver(rightBox, leaves, mid, j + 1);
                break;
            }
        }
    }

    const int nextAxis = (axis + 1) % 3;
    RVMesh3DNode* left = buildTreeRec(leaves, begin, mid, nextAxis, leftBox);
    RVMesh3DNode* right = buildTreeRec(leaves, mid, end, nextAxis, rightBox);
    left->parent = node;
    right->parent = node;
    node->left = left;
    node->right = right;
    return node;
}

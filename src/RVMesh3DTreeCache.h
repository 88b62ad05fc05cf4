// Axis-aligned box tree over a mesh's triangles: one leaf per triangle, inner nodes split by count
// with power-of-two left subtrees and the split axis cycling x, y, z. The root box is the mesh's
// bounding box. Built on request by the mesh.
#pragma once

#include "RVBBox.h"
#include "RVArray.h"
#include "RVMesh3DCache.h"

struct RVMesh3DNode {
    RVMesh3DNode* parent;
    RVMesh3DNode* left;
    RVMesh3DNode* right;
    // The triangle of a leaf; all bits set in an inner node.
    unsigned int triangle;
    BBox box;

    RVMesh3DNode() : parent(nullptr), left(nullptr), right(nullptr), triangle(~0u) {}
    bool isLeaf() const { return left == nullptr; }
};

class RVMesh3DTreeCache : public RVMesh3DCache {
public:
    // The T leaves first (node t is the leaf of triangle t), then the T - 1 inner nodes in creation order.
    RVArray<RVMesh3DNode> m_nodes;
    RVMesh3DNode* m_root;
    BBox m_emptyBox;

    RVMesh3DTreeCache();
    RVMesh3DTreeCache(const RVMesh3DTreeCache& other);
    RVMesh3DTreeCache& operator=(const RVMesh3DTreeCache& other);

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    // False, leaving no root, when a triangle index is out of range.
    bool build(const RVMesh3D& mesh) override;

    // A copy links into its own nodes, so it outlives its source.
    void copy(const RVMesh3DTreeCache& other);
    void swap(RVMesh3DTreeCache& other);

    const BBox& getBBox() const { return m_root ? m_root->box : m_emptyBox; }

private:
    // A leaf's box beside its node index, so the partition scans contiguous memory.
    struct LeafItem {
        BBox box;
        int node;
    };
    RVMesh3DNode* buildTreeRec(RVArray<LeafItem>& leaves, int begin, int end, int axis, const BBox& box);
};

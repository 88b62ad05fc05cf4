// A mesh's named data layers (int, float, double or vector values per triangle, vertex or UV vertex)
// with the current layer of each kind and the colours computed from them, which the mesh and its UV
// layer borrow by pointer. Owned by its mesh.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

class RVMesh3D;

class RVMesh3DAttachedDatas {
public:
    RVMesh3D* m_mesh;
    RVArray<RVVector3f> m_cornerColors;
    RVArray<RVVector3f> m_vertexColors;
    RVArray<RVVector3f> m_triangleColors;
    RVArray<RVVector3f> m_uvsColors;
    int m_modifDepth;
    bool m_colorsDirty;

    explicit RVMesh3DAttachedDatas(RVMesh3D* mesh);
    ~RVMesh3DAttachedDatas();

    // Replaces this container's layers by copies of the other's; current ids, colours and owner stay.
    void copy(const RVMesh3DAttachedDatas& other);
    void swap(RVMesh3DAttachedDatas& other);
    // Removes the per-vertex and per-triangle layers; the per-UV ones stay.
    void clear();

    RVMesh3DAttachedDatas& startModif();
    int endModif();

private:
    RVMesh3DAttachedDatas(const RVMesh3DAttachedDatas&) = delete;
    RVMesh3DAttachedDatas& operator=(const RVMesh3DAttachedDatas&) = delete;
};

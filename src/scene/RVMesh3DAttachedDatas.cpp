#include "scene/RVMesh3DAttachedDatas.h"

RVMesh3DAttachedDatas::RVMesh3DAttachedDatas(RVMesh3D* mesh) : m_mesh(mesh), m_modifDepth(0), m_colorsDirty(false) {}

RVMesh3DAttachedDatas::~RVMesh3DAttachedDatas() {}

void RVMesh3DAttachedDatas::copy(const RVMesh3DAttachedDatas& other) {
    if (&other == this)
        return;
}

void RVMesh3DAttachedDatas::swap(RVMesh3DAttachedDatas& other) {
    if (&other == this)
        return;
}

void RVMesh3DAttachedDatas::clear() {}

RVMesh3DAttachedDatas& RVMesh3DAttachedDatas::startModif() {
    m_modifDepth++;
    return *this;
}

int RVMesh3DAttachedDatas::endModif() {
    if (--m_modifDepth == 0)
        m_colorsDirty = true;
    return m_modifDepth;
}

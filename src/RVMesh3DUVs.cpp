#include "RVMesh3DUVs.h"

#include <utility>

RVMesh3DUVs::RVMesh3DUVs()
    : m_mesh(nullptr), m_UVsToVerticesMappable(true), m_UVColorsPtr(nullptr), m_triangleUVColorsPtr(nullptr) {}

RVMesh3DUVs::~RVMesh3DUVs() {}

RVMesh3DUVs& RVMesh3DUVs::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

void RVMesh3DUVs::clear() {
    coordsUV.clear();
    indicesUV.clear();
    m_UVColorsPtr = nullptr;
    m_triangleUVColorsPtr = nullptr;
    clearAllCaches();
}

void RVMesh3DUVs::copy(const RVMesh3DUVs& other) {
    if (&other == this)
        return;
    coordsUV = other.coordsUV;
    indicesUV = other.indicesUV;
    m_UVColorsPtr = other.m_UVColorsPtr;
    m_triangleUVColorsPtr = other.m_triangleUVColorsPtr;
    m_topoCache.copy(other.m_topoCache);
    m_chartsCache.copy(other.m_chartsCache);
    m_UVsToVertices.clear();
    m_UVsToVerticesMappable = true;
    m_coords3D.clear();
}

void RVMesh3DUVs::swap(RVMesh3DUVs& other) {
    coordsUV.swap(other.coordsUV);
    indicesUV.swap(other.indicesUV);
    m_topoCache.swap(other.m_topoCache);
    m_chartsCache.swap(other.m_chartsCache);
    m_UVsToVertices.swap(other.m_UVsToVertices);
    std::swap(m_UVsToVerticesMappable, other.m_UVsToVerticesMappable);
    m_coords3D.swap(other.m_coords3D);
    std::swap(m_UVColorsPtr, other.m_UVColorsPtr);
    std::swap(m_triangleUVColorsPtr, other.m_triangleUVColorsPtr);
}

RVMesh3DUVs& RVMesh3DUVs::setUVColorsPtr(RVArray<RVVector3f>* colors) {
    m_UVColorsPtr = colors;
    return *this;
}

RVMesh3DUVs& RVMesh3DUVs::setTriangleUVColorsPtr(RVArray<RVVector3f>* colors) {
    m_triangleUVColorsPtr = colors;
    return *this;
}

const RVMesh3DUVsTopoCache& RVMesh3DUVs::getTopoCache(bool build) const {
    if (build && !m_topoCache.isValid())
        m_topoCache.build(*this);
    return m_topoCache;
}

const RVMesh3DUVsChartsCache& RVMesh3DUVs::getChartsCache(bool build) const {
    if (build && !m_chartsCache.isValid())
        m_chartsCache.build(*this);
    return m_chartsCache;
}

bool RVMesh3DUVs::buildTopoCache() const {
    return m_topoCache.build(*this);
}
bool RVMesh3DUVs::buildChartsCache() const {
    return m_chartsCache.build(*this);
}
bool RVMesh3DUVs::buildAllCaches() const {
    return buildTopoCache();
}

void RVMesh3DUVs::clearAllCaches() {
    m_topoCache.clear();
    m_chartsCache.clear();
    m_UVsToVerticesMappable = true;
    m_UVsToVertices.clear();
    m_coords3D.clear();
}

void RVMesh3DUVs::destroyAllCaches() {
    m_topoCache.releaseMemory();
    m_chartsCache.releaseMemory();
    m_UVsToVerticesMappable = true;
    m_UVsToVertices.destroy();
    m_coords3D.destroy();
}

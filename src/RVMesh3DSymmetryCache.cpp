#include "RVMesh3DSymmetryCache.h"

#include "RVMesh3D.h"

#include <utility>

RVMesh3DSymmetryCache::RVMesh3DSymmetryCache()
    : m_userMode(SymmetryModeAuto), m_tolerance(0.005f), m_topologicalSymmetryMode(true),
      m_symmetryPlaneAxis(0.f, 0.f, 0.f), m_symmetryPlaneCenter(0.f, 0.f, 0.f),
      m_symmetryRatio(0.f), m_axisRatios{-1.f, -1.f, -1.f}, m_mesh(nullptr), m_pointsCacheValid(false),
      m_edgesCacheValid(false), m_facesCacheValid(false) {
    clear();
}

RVMesh3DSymmetryCache::RVMesh3DSymmetryCache(const RVMesh3DSymmetryCache& other) : RVMesh3DSymmetryCache() {
    copy(other, true);
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::operator=(const RVMesh3DSymmetryCache& other) {
    copy(other, false);
    return *this;
}

RVMesh3DSymmetryCache::~RVMesh3DSymmetryCache() {}

bool RVMesh3DSymmetryCache::isValid() const {
    return m_mesh != nullptr;
}

void RVMesh3DSymmetryCache::clear() {
    m_mesh = nullptr;
    m_symmetryRatio = 0.f;
    m_axisRatios[0] = m_axisRatios[1] = m_axisRatios[2] = -1.f;
    clearEdgeAndFaceSubCaches();
    if (m_userMode == SymmetryModeUserPoints)
        return;
    if (m_userMode != SymmetryModeUserPlane) {
        m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
        m_symmetryPlaneCenter = RVVector3f(0.f, 0.f, 0.f);
    }
    m_symPointsInd.clear();
    m_pointInUpRegion.clearAll();
    m_pointsCacheValid = false;
}

void RVMesh3DSymmetryCache::releaseMemory() {
    m_mesh = nullptr;
    m_symmetryRatio = 0.f;
    m_axisRatios[0] = m_axisRatios[1] = m_axisRatios[2] = -1.f;
    destroyEdgeAndFaceSubCaches();
    if (m_userMode == SymmetryModeUserPoints)
        return;
    if (m_userMode != SymmetryModeUserPlane) {
        m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
        m_symmetryPlaneCenter = RVVector3f(0.f, 0.f, 0.f);
    }
    m_symPointsInd.destroy();
    m_pointInUpRegion.clearArray();
    m_pointsCacheValid = false;
}

void RVMesh3DSymmetryCache::clearEdgeAndFaceSubCaches() {
    m_symEdgesInd.clear();
    m_symFacesInd.clear();
    m_edgesCacheValid = false;
    m_facesCacheValid = false;
}

void RVMesh3DSymmetryCache::destroyEdgeAndFaceSubCaches() {
    m_symEdgesInd.destroy();
    m_symFacesInd.destroy();
    m_edgesCacheValid = false;
    m_facesCacheValid = false;
}

// Plane detection is not available on this cache: a build records the mesh and finds no plane.
bool RVMesh3DSymmetryCache::build(const RVMesh3D& mesh) {
    m_mesh = &mesh;
    m_symmetryRatio = 0.f;
    m_pointsCacheValid = true;
    m_symPointsInd.clear();
    m_pointInUpRegion.clearArray();
    m_symmetryPlaneAxis = RVVector3f(0.f, 0.f, 0.f);
    m_symmetryPlaneCenter = RVVector3f(0.f, 0.f, 0.f);
    return true;
}

void RVMesh3DSymmetryCache::copy(const RVMesh3DSymmetryCache& other, bool withMesh) {
    if (&other == this)
        return;
    m_tolerance = other.m_tolerance;
    m_symmetryPlaneAxis = other.m_symmetryPlaneAxis;
    m_symmetryPlaneCenter = other.m_symmetryPlaneCenter;
    m_symmetryPlane = other.m_symmetryPlane;
    m_symPointsInd = other.m_symPointsInd;
    m_pointInUpRegion = other.m_pointInUpRegion;
    m_symmetryRatio = other.m_symmetryRatio;
    for (int k = 0; k < 3; k++)
        m_axisRatios[k] = other.m_axisRatios[k];
    m_pointsCacheValid = other.m_pointsCacheValid;
    m_symEdgesInd = other.m_symEdgesInd;
    m_symFacesInd = other.m_symFacesInd;
    m_edgesCacheValid = other.m_edgesCacheValid;
    m_facesCacheValid = other.m_facesCacheValid;
    if (withMesh)
        m_mesh = other.m_mesh;
}

void RVMesh3DSymmetryCache::swap(RVMesh3DSymmetryCache& other, bool withMesh) {
    std::swap(m_symmetryPlaneAxis, other.m_symmetryPlaneAxis);
    std::swap(m_symmetryPlaneCenter, other.m_symmetryPlaneCenter);
    std::swap(m_tolerance, other.m_tolerance);
    std::swap(m_symmetryPlane, other.m_symmetryPlane);
    m_symPointsInd.swap(other.m_symPointsInd);
    m_pointInUpRegion.swap(other.m_pointInUpRegion);
    std::swap(m_symmetryRatio, other.m_symmetryRatio);
    for (int k = 0; k < 3; k++)
        std::swap(m_axisRatios[k], other.m_axisRatios[k]);
    std::swap(m_pointsCacheValid, other.m_pointsCacheValid);
    if (withMesh)
        std::swap(m_mesh, other.m_mesh);
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setUserMode(int mode) {
    m_userMode = mode;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setTopologicalSymmetryMode(bool on) {
    m_topologicalSymmetryMode = on;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setTolerance(float tolerance) {
    m_tolerance = tolerance;
    return *this;
}

RVMesh3DSymmetryCache& RVMesh3DSymmetryCache::setToleranceFromBBox(const RVMesh3D& mesh, float factor) {
    m_tolerance = factor * mesh.getBBox().getDiameter();
    if (m_tolerance < 1e-19f)
        m_tolerance = 1e-19f;
    return *this;
}

bool RVMesh3DSymmetryCache::hasSymmetryPlane() const {
    return m_symmetryPlaneAxis.x != 0.f || m_symmetryPlaneAxis.y != 0.f || m_symmetryPlaneAxis.z != 0.f;
}

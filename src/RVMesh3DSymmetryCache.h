// Mirror symmetry of a mesh: the plane, the mirror vertex of each vertex, the vertices above the
// plane, and on request the mirror edge of each edge and mirror triangle of each triangle. Valid
// while it refers to a mesh. Embedded in its mesh; triangle-only edits keep the plane and pairs.
#pragma once

#include "RVArray.h"
#include "RVBoolArray.h"
#include "RVMesh3DCache.h"
#include "RVPlane.h"
#include "RVVector.h"

class RVMesh3DSymmetryCache : public RVMesh3DCache {
public:
    enum { SymmetryModeAuto = 0, SymmetryModeUserPlane = 1, SymmetryModeUserPoints = 2 };

    int m_userMode;
    float m_tolerance;
    bool m_topologicalSymmetryMode;
    RVVector3f m_symmetryPlaneAxis;
    RVVector3f m_symmetryPlaneCenter;
    RVPlane m_symmetryPlane;
    // Mirror vertex of each vertex; -1 none; the vertex itself on the plane.
    RVArray<int> m_symPointsInd;
    RVBoolArray m_pointInUpRegion;
    float m_symmetryRatio;
    float m_axisRatios[3];
    // The mesh the cache was built for; null means not valid.
    const RVMesh3D* m_mesh;
    bool m_pointsCacheValid;
    RVArray<int> m_symEdgesInd;
    RVArray<int> m_symFacesInd;
    bool m_edgesCacheValid;
    bool m_facesCacheValid;

    RVMesh3DSymmetryCache();
    RVMesh3DSymmetryCache(const RVMesh3DSymmetryCache& other);
    RVMesh3DSymmetryCache& operator=(const RVMesh3DSymmetryCache& other);
    virtual ~RVMesh3DSymmetryCache();

    bool isValid() const override;
    void clear() override;
    void releaseMemory() override;
    bool build(const RVMesh3D& mesh) override;
    void clearEdgeAndFaceSubCaches();
    void destroyEdgeAndFaceSubCaches();

    void copy(const RVMesh3DSymmetryCache& other, bool withMesh);
    void swap(RVMesh3DSymmetryCache& other, bool withMesh);

    RVMesh3DSymmetryCache& setUserMode(int mode);
    RVMesh3DSymmetryCache& setTopologicalSymmetryMode(bool on);
    RVMesh3DSymmetryCache& setTolerance(float tolerance);
    // Tolerance = factor x the diameter of the mesh's bounding box, at least 1e-19.
    RVMesh3DSymmetryCache& setToleranceFromBBox(const RVMesh3D& mesh, float factor);
    float getTolerance() const { return m_tolerance; }
    bool hasSymmetry() const { return m_symmetryRatio != 0.f; }
    bool hasSymmetryPlane() const;
};

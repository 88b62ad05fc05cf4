// Mirror symmetry of a mesh: the plane, the mirror vertex of each vertex, the vertices above the
// plane, and on request the mirror edge of each edge and mirror triangle of each triangle. Valid
// while it refers to a mesh. Embedded in its mesh; triangle-only edits keep the plane and pairs.
#pragma once

#include "RVArray.h"
#include "RVBoolArray.h"
#include "RVMatrix4f.h"
#include "RVMesh3DCache.h"
#include "RVPlane.h"
#include "RVVector.h"

// Three-way comparison of the coordinate chosen by the last axis-aligned pairing or classification:
// 1 when a's is greater, 0 when equal, -1 otherwise (also when unordered).
int CmpVecByAxisType(const RVVector3f& a, const RVVector3f& b);

class RVMesh3DSymmetryCache : public RVMesh3DCache {
public:
    enum { SymmetryModeAuto = 0, SymmetryModeUserPlane = 1, SymmetryModeUserPoints = 2 };

    int m_userMode;
    float m_tolerance;
    // Complete the pairs along the host's polygons after a successful build.
    bool m_topologicalSymmetryMode;
    // Unit normal of the plane, (0, 0, 0) when there is none.
    RVVector3f m_symmetryPlaneAxis;
    RVVector3f m_symmetryPlaneCenter;
    RVMatrix4f m_symMat;
    RVMatrix4f m_projMat;
    RVPlane m_symmetryPlane;
    // Mirror vertex of each vertex; -1 none; the vertex itself on the plane.
    RVArray<int> m_symPointsInd;
    // Per vertex: strictly above the plane centre along the axis.
    RVBoolArray m_pointInUpRegion;
    // Share of the vertices that have a mirror; 0 without symmetry.
    float m_symmetryRatio;
    // Share found for each axis tried, -1 for an axis not tried.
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
    // Always true; hasSymmetry tells whether a plane was found.
    bool build(const RVMesh3D& mesh) override;
    void clearEdgeAndFaceSubCaches();
    void destroyEdgeAndFaceSubCaches();

    // Neither copies nor swaps the user mode or the topological mode; swap leaves the edge and face
    // maps with each cache.
    void copy(const RVMesh3DSymmetryCache& other, bool withMesh);
    void swap(RVMesh3DSymmetryCache& other, bool withMesh);

    RVMesh3DSymmetryCache& setUserMode(int mode);
    RVMesh3DSymmetryCache& setTopologicalSymmetryMode(bool on);
    RVMesh3DSymmetryCache& setTolerance(float tolerance);
    // Tolerance = factor x the diameter of the mesh's bounding box, at least 1e-19.
    RVMesh3DSymmetryCache& setToleranceFromBBox(const RVMesh3D& mesh, float factor);
    // Centre and axis type 0, 1 or 2 (X, Y, Z); another type leaves the axis.
    void setUserPlaneDef(const RVVector3f& centre, int axisType);
    // Swaps both arrays into the cache; the caller receives the previous ones.
    void setUserSymPointsDef(RVArray<int>& pairs, RVBoolArray& upFlags);

    float getTolerance() const { return m_tolerance; }
    const RVVector3f& getSymmetryPlaneAxis() const { return m_symmetryPlaneAxis; }
    const RVVector3f& getSymmetryPlaneCenter() const { return m_symmetryPlaneCenter; }
    const RVMatrix4f& getSymMat() const { return m_symMat; }
    const RVMatrix4f& getProjMat() const { return m_projMat; }
    const RVPlane& getSymmetryPlane() const { return m_symmetryPlane; }
    bool hasSymmetry() const { return m_symmetryRatio != 0.f; }
    bool hasSymmetryPlane() const;
    int getSymmetryPlaneType() const { return computePlaneType(m_symmetryPlaneAxis); }
    // 0, 1 or 2 when the axis is exactly the unit X, Y or Z axis, else -1.
    static int computePlaneType(const RVVector3f& axis);

    // The const getters bring the lazily built maps up to date first.
    const RVArray<int>& getSymPointsInd() const;
    const RVBoolArray& getPointInUpRegion() const;
    const RVArray<int>& getSymEdgesInd() const;
    const RVArray<int>& getSymFacesInd() const;
    // 2 on the plane (its own mirror), 1 in the up region, else 0; a vertex without a pair entry
    // is classified by its up-region flag alone.
    int getPointType(int i) const;
    bool getPointRegion(int i) const;
    int getEdgeRegion(int e) const;
    int getFaceRegion(int t) const;

    bool updatePointsCache();
    bool updatePointsCache() const;
    bool updateEdgesCache();
    bool updateEdgesCache() const;
    bool updateFacesCache();
    bool updateFacesCache() const;

    bool buildWithPlane_Vec(const RVVector3f& axis, const RVVector3f& centre, const RVMesh3D& mesh);
    static bool computeMatrices(RVMatrix4f& proj, RVMatrix4f& sym, int axisType, const RVVector3f& centre);
    static bool computeMatrices(RVMatrix4f& proj, RVMatrix4f& sym, const RVVector3f& axis, const RVVector3f& centre);
    // Completes the pairs along the host's polygons of the mesh.
    void extendByTopology();

    // ---- plane detection and point classification (RVMesh3DSymmetryCache_Detection.cpp)

    static int getPointType(int i, const RVArray<int>& pairs, const RVBoolArray& upFlags);
    int getPointType(const RVVector3f& p) const;
    void getPointsType(RVArray<int>& types, const RVArray<RVVector3f>& points) const;
    // 1 at or above centre + tol, 0 at or below centre - tol, 2 between.
    static void computePointsType(RVArray<int>& types, const RVArray<RVVector3f>& points, int axisType,
                                  const RVVector3f& centre, float tol);
    static void computePointsType_Vec(RVArray<int>& types, const RVArray<RVVector3f>& points, const RVVector3f& axis,
                                      const RVVector3f& centre, float tol);
    bool getPointRegion(const RVVector3f& p) const;
    void getPointsRegion(RVBoolArray& out, const RVArray<RVVector3f>& points) const;
    static void computeRegion(RVBoolArray& out, const RVArray<RVVector3f>& points, int axisType,
                              const RVVector3f& centre);
    static void computeRegion_Vec(RVBoolArray& out, const RVArray<RVVector3f>& points, const RVVector3f& axis,
                                  const RVVector3f& centre);

    bool computeWithSymmetryPlane(float& ratio, RVArray<int>& pairs, RVBoolArray& upFlags, int axisType,
                                  const RVVector3f& centre) const;
    bool computeWithSymmetryPlane_Vec(float& ratio, RVArray<int>& pairs, RVBoolArray& upFlags, const RVVector3f& axis,
                                      const RVVector3f& centre) const;
    bool computeBestSymmetryPlane(int& axisType, RVVector3f& centre, float& ratio, float ratios[3], RVArray<int>& pairs,
                                  RVBoolArray& upFlags) const;
    // Pairs every point with the point nearest to its mirror image through the plane, within tol.
    // False, outputs untouched, without points or with a tolerance that is negative or NaN.
    static bool computeCacheForOneAxis(RVArray<int>& pairs, RVBoolArray& upFlags, int& count,
                                       const RVArray<RVVector3f>& points, int axisType, const RVVector3f& centre,
                                       float tol);
    static bool computeCacheForOneAxis_Vec(RVArray<int>& pairs, RVBoolArray& upFlags, int& count,
                                           const RVArray<RVVector3f>& points, const RVVector3f& axis,
                                           const RVVector3f& centre, float tol);
};

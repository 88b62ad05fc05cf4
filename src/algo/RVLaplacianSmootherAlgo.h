// Smoothing of scalar fields over a mesh with a row-normalised Laplacian: one weight per edge of the
// target topology (mesh vertices or UV vertices), a smoothing matrix whose row i averages the
// neighbours of i, applied a number of passes; plus the moves of fields between triangles and vertices.
// Borrows the mesh; owns its weights and matrices.
#pragma once

#include "RVArray.h"
#include "RVSparseMatrix.h"
#include "RVVector.h"

class RVMesh3D;
class RVMesh3DTopoCache;

class RVLaplacianSmootherAlgo {
public:
    enum LaplacianType {
        LAPLACIAN_UNIFORM = 0,
        LAPLACIAN_COTANGENT = 1,
        LAPLACIAN_MEYER_COTANGENT = 2,
        LAPLACIAN_SHAPE_PRESERVING = 3,
        LAPLACIAN_MEAN_VALUE = 4,
        LAPLACIAN_WACHSPRESS = 5
    };
    enum SmoothTargetType { SMOOTH_TARGET_MESH = 0, SMOOTH_TARGET_UVS = 1, SMOOTH_TARGET_UVS_3D_GEOMETRY = 2 };

    RVMesh3D* m_mesh;
    int m_laplacianType;
    int m_smoothTargetType;
    // Blend of the neighbour average with the old value: 1 replaces, 0 keeps.
    float m_smoothFactor;
    int m_numPasses;
    // smoothGeometry rebuilds the matrix every this many passes (0: only once).
    int m_matrixRebuildPeriod;
    // -w off the diagonal, the row's sum of w on it.
    RVSparseMatrix_ByRow<float> m_laplacianMatrix;
    RVSparseMatrix_ByRow<float> m_smoothingMatrix;
    // One per edge of the target topology, in its edge order.
    RVArray<float> m_edgeWeights;

    RVLaplacianSmootherAlgo();
    ~RVLaplacianSmootherAlgo();

    RVLaplacianSmootherAlgo& setMesh(RVMesh3D* mesh);
    RVLaplacianSmootherAlgo& setLaplacianType(int type);
    RVLaplacianSmootherAlgo& setSmoothTargetType(int type);
    RVLaplacianSmootherAlgo& clearInputs();
    void clearOutputs();
    void clear();
    void releaseMemory();

    void buildEdgeWeights();
    void buildUniformEdgeWeights();
    void buildEdgeCotangentWeights();
    void buildEdgeMeyerCotangentWeights();
    void buildShapePreservingEdgeWeights();
    void buildMeanValueEdgeWeights();
    void buildWachspressEdgeWeights();
    void buildLaplacianSmoothingMatrix();
    void buildLaplacianMatrix();

    // Smooths a field of one value per vertex of the target; false, out untouched, when |in| is not the
    // target's vertex (or UV) count.
    template <class T> bool smoothVertexField(RVArray<T>& out, const RVArray<T>& in);
    // Smooths the mesh's vertex positions into out (the mesh is not changed); false for a UV target,
    // whose rows are not the vertices.
    bool smoothGeometry(RVArray<RVVector3f>& out);

    // Mean over the triangles around each vertex (or UV); a field whose size is not the triangle count
    // leaves out as it was. A vertex without corners gets 0.
    template <class T> bool triangleFieldToVertexField(RVArray<T>& out, const RVArray<T>& in, bool onUVs);
    // Mean of each triangle's three vertex (or UV) values; false, out untouched, when in lacks a value
    // for an index the triangles use.
    template <class T> bool vertexFieldToTriangleField(RVArray<T>& out, const RVArray<T>& in, bool onUVs);

    // Rows of the smoothing matrix: the mesh's vertex count, the UV count for the UV targets, else 0.
    int getNumTargetVertices() const;

private:
    bool isUVTarget() const;
    // The UV topology for the UV targets, the mesh topology otherwise; built on demand.
    const RVMesh3DTopoCache& getTargetTopology() const;
    // Weight of corner b's edge in the cotangent sum: 1 / tan of the angle opposite it, 0 when that is not
    // finite (an angle of 0 in a degenerate triangle or at a zero-length edge).
    float cotangentTermOfCorner(int b) const;
    void buildMatrix(RVSparseMatrix_ByRow<float>& matrix, bool normalised);
};

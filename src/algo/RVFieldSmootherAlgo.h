// Inputs of a field smoothing over a mesh: the mesh, the kind of Laplacian weights and the map from UV
// vertices to mesh vertices. It holds no operation and no results; the pipeline smooths its fields with
// the Laplacian smoother.
#pragma once

#include <cstdint>

#include "RVArray.h"

class RVMesh3D;

class RVFieldSmootherAlgo {
public:
    RVFieldSmootherAlgo() { clear(); }

    RVFieldSmootherAlgo& setMesh(RVMesh3D* mesh) {
        m_mesh = mesh;
        return *this;
    }
    RVFieldSmootherAlgo& setLaplacianType(int type) {
        m_laplacianType = type;
        return *this;
    }
    RVFieldSmootherAlgo& setUVsToVertices(RVArray<int>* map) {
        m_uvsToVertices = map;
        return *this;
    }

    RVFieldSmootherAlgo& clearInputs() {
        m_mesh = nullptr;
        m_laplacianType = 0;
        m_uvsToVertices = nullptr;
        return *this;
    }
    void clearOutputs() {}
    RVFieldSmootherAlgo& clear() { return clearInputs(); }

    RVMesh3D* m_mesh;
    int32_t m_laplacianType;
    RVArray<int>* m_uvsToVertices;
};

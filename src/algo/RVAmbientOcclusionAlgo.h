// Ambient occlusion of a mesh, rendered in software: the mesh is drawn from many directions into a
// 512 x 512 depth buffer and each triangle counts how much of it is seen; the per-triangle values are
// normalised, shaped and averaged onto the vertices. Borrows the mesh, owns the two value arrays.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

class RVMesh3D;

// A triangle corner on the screen.
struct RVVertex2D {
    int x;
    int y;
    float depth;
};

// Ascending by row, then column, then depth.
void mySort3(RVVertex2D& a, RVVertex2D& b, RVVertex2D& c);

class RVAmbientOcclusionAlgo {
public:
    const RVMesh3D* m_mesh;
    // One value per triangle, then one per vertex; larger means more exposed.
    RVArray<float> m_facesAO;
    RVArray<float> m_vertexAO;

    // The angle between successive view directions is this factor times 2 degrees.
    float m_angleStepFactor;
    // Fraction of the box diagonal; the fifty-view renderer accepts half of it behind the nearest depth.
    float m_depthTolerance;
    bool m_cosineWeighting;
    // False selects the axis renderer.
    bool m_useFiftyViews;
    int m_numSmoothingPasses;
    bool m_remap;
    bool m_exponentOn;
    float m_exponent;
    bool m_thresholdOn;
    float m_threshold;
    int m_numContrastPasses;
    // Kept for layout; no step reads it.
    float m_spareSetting;
    // Reset by each render; no step reads them.
    double m_statistics[5];
    // Processor seconds of the last buildAmbientOcclusion.
    double m_elapsedSeconds;

    RVAmbientOcclusionAlgo();
    ~RVAmbientOcclusionAlgo();

    RVAmbientOcclusionAlgo& setMesh(const RVMesh3D& mesh);
    void clear();

    // The whole pipeline. False, with both arrays empty, when there is nothing to render or the mesh
    // cannot be put on the screen (bad indices, non-finite positions, all vertices at one point).
    bool buildAmbientOcclusion();

    // The renderers: each replaces the face values, with the same refusals as the pipeline.
    bool buildFacesAO2();
    bool buildFacesAO();

    void remap();
    void applyExpCoef();
    void doShreshold();
    void smoothFacesAO();
    void buildVertexAOFromFacesAO();
    void contrastVertexAO();
    // Linear map of the vertex values onto [lo, hi] by their maximum; with a maximum of 0 or less every
    // value becomes lo.
    void remapVertexAO(float lo, float hi);

private:
    bool hasTriangles() const;
    bool hasFaceValues() const;
    bool prepareScreen(RVArray<RVVector3f>& scaled, float& scale) const;
    bool beginViews(RVArray<RVVector3f>& scaled);
};

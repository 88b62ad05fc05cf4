/*
 * Estimates two principal directions of bending at each vertex, and on request how far they can be
 * relied on. build() derives edge geometry and corner rotations, sums edges into one tensor per
 * vertex, takes vertex directions from the tensor's eigenvectors and turns them into the plane of
 * each triangle. Each stage reads arrays left by the one before, so the order is fixed. Edge data
 * and tensors that already have the right size are kept, while the directions are extracted anew.
 * buildConfidenceCoefs() is a separate step that needs a finished field.
 */
#include "RVMesh3DCurvatureCache.h"

#include "RVBufferedMemory.h"
#include "RVChrono.h"
#include "RVHugeMarkArray.h"
#include "RVList.h"
#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <cmath>

namespace {

const float s_pi = 3.1415927f;

int s_cornerVertex(const RVMesh3D& mesh, int triangle, int k) {
    // Triangle 2 with k = 1 reads entry 7. Nothing is tested here; build() checks the indices of
    // the whole mesh once.
    return mesh.m_triangles[3 * triangle + k];
}

// Gives each edge between exactly two triangles the dihedral angle that angle(c0, c1) finds from its two
// corners; other edges keep theirs.
template <class Angle>
void s_setEdgeAngles(RVArray<float>& edgeAngles, const RVArrayByBlocs<int>& edgeCorners, int numEdges, Angle angle) {
    for (int e = 0; e < numEdges; e++) {
        // The corners of an edge lie between two offsets: 4 and 6 mean entries 4 and 5, so the
        // edge qualifies. A border edge has one corner and a non-manifold edge three or more; both
        // stay at the 0 written by computeEdgeGeometry().
        const int first = edgeCorners.m_offsets[e];
        if (edgeCorners.m_offsets[e + 1] - first != 2)
            continue;
        edgeAngles[e] = angle(edgeCorners.m_data[first], edgeCorners.m_data[first + 1]);
    }
}

} // namespace

// By default the field is gathered in a ball whose radius is 0.5 percent of the box diagonal,
// without border edges or distance weighting, and the symmetry, eigenpair and sensitivity checks
// run with each build.
RVMesh3DCurvatureCache::RVMesh3DCurvatureCache()
    : m_tensorMethod(TensorMethodBall), m_ringCount(1), m_useBorderEdges(false), m_radiusPercent(0.5f),
      m_distanceWeighting(DistanceWeightingNone), m_confidenceMode(ConfidenceAgreement),
      m_eigenSolver(EigenSolverJacobi), m_powerIterations(20), m_jacobiMaxSweeps(70), m_precomputeSeconds(0),
      m_tensorSeconds(0), m_checkSymmetry(true), m_numSymVertices(0), m_numPlaneVertices(0), m_checkEigenPairs(true),
      m_numEigenPairMismatches(0), m_numEigenCheckFailed(0), m_numEigenCheckPassed(0), m_checkSensitivity(true),
      m_sensitivityNoise(1e-6f) {}

bool RVMesh3DCurvatureCache::isValid() const {
    // The tensors alone decide. Confidences can be absent from a valid cache, since build() does
    // not compute them.
    return !m_tensors.empty();
}

// Settings survive, so the next build uses the same method. Emptying m_edgeDirs and m_tensors is
// what makes that build redo the edge data and the field.
void RVMesh3DCurvatureCache::clear() {
    m_tensors.clear();
    m_builtTensors.clear();
    m_vertexConfidence.clear();
    m_faceConfidence.clear();
    m_vertexMajorDirs.clear();
    m_vertexMinorDirs.clear();
    m_cornerMajorDirs.clear();
    m_cornerMinorDirs.clear();
    m_numSignificantEigenValues.clear();
    m_tensorSeconds = 0;
    m_edgeDirs.clear();
    m_edgeLengths.clear();
    m_edgeAngles.clear();
    m_cornerNormalAngles.clear();
    m_cornerRotations.clear();
    m_cornerHasRotation.clear();
    clearDiagnostics();
}

void RVMesh3DCurvatureCache::releaseMemory() {
    m_tensors.destroy();
    m_builtTensors.destroy();
    m_vertexConfidence.destroy();
    m_faceConfidence.destroy();
    m_vertexMajorDirs.destroy();
    m_vertexMinorDirs.destroy();
    m_cornerMajorDirs.destroy();
    m_cornerMinorDirs.destroy();
    m_numSignificantEigenValues.destroy();
    m_tensorSeconds = 0;
    m_edgeDirs.destroy();
    m_edgeLengths.destroy();
    m_edgeAngles.destroy();
    m_cornerNormalAngles.destroy();
    m_cornerRotations.destroy();
    m_cornerHasRotation.destroy();
    destroyDiagnostics();
}

bool RVMesh3DCurvatureCache::build(const RVMesh3D& mesh) {
    // Tested before anything else because the loops that follow index vertices by these values
    // without further checks.
    if (!mesh.areTriangleIndicesInRange()) {
        RVLogServer::printLine("*** ERROR: curvature build, triangle indices out of range ***\n");
        return false;
    }
    const int numVertices = mesh.getNumVertices();
    // An existing field of the right size is kept, so a new tensor method, radius or weighting
    // takes effect only after clear(). A new eigen solver needs no clear, because the extraction
    // runs on every call.
    const bool needField = m_tensors.size() != numVertices;
    // An unknown method would leave a field that does not match the mesh, which the extraction reads.
    if (needField && (m_tensorMethod < TensorMethodBall || m_tensorMethod > TensorMethodOneRing)) {
        RVLogServer::printLine("*** ERROR: curvature build, unknown tensor method %d ***\n", m_tensorMethod);
        return false;
    }
    m_chrono.start("START");
    // This must precede the field: the ball build reads the box, edge lengths, directions and
    // angles stored here.
    if (m_edgeDirs.size() != mesh.getEdges().size() / 2)
        precompute_Max(mesh);
    if (needField) {
        if (m_checkSymmetry)
            checkGeomSymmetry(mesh);
        if (m_tensorMethod == TensorMethodOneRing)
            buildTensorField_Max(mesh);
        else
            buildTensorFieldGeodesic(mesh);
        // Keeps the field as it was built, apart from m_tensors, which the extraction reads.
        m_builtTensors = m_tensors;
        m_chrono.pushTime("TensorBuilt!");
    }
    if (m_checkSymmetry)
        checkTensorFieldSymmetry(mesh);
    m_chrono.pushTime("TensorSmoothed!");
    extractVertexCurvaturesFromTensorFields(mesh);
    if (m_checkSymmetry)
        checkExtractedDirSymmetry(mesh);
    if (m_checkSensitivity)
        checkEigenSensibility(mesh);
    m_chrono.pushTime("CurvatureExtracted!");
    computeFaceCurvatures(mesh);
    m_chrono.pushTime("END");
    return true;
}

// ---- precomputation

void RVMesh3DCurvatureCache::computeEdgeGeometry(const RVMesh3D& mesh) {
    const RVArray<int>& edges = mesh.getEdges();
    const int numEdges = edges.size() / 2;
    m_edgeLengths.reinit(numEdges, 0.f);
    m_edgeDirs.reinit(numEdges, RVVector3f::m_zero);
    m_edgeAngles.reinit(numEdges, 0.f);
    // Stored for the ball radius, which is a share of this box's diagonal.
    m_box = mesh.getBBox();
    for (int e = 0; e < numEdges; e++) {
        // The direction runs from the edge's first vertex to its second. Its sign does not matter
        // to the tensors, since d and -d give the same dyad.
        RVVector3f d = mesh.m_vertices[edges[2 * e + 1]] - mesh.m_vertices[edges[2 * e]];
        m_edgeLengths[e] = d.normalize();
        m_edgeDirs[e] = d;
    }
}

void RVMesh3DCurvatureCache::computeCornerRotations(const RVMesh3D& mesh) {
    const RVArray<RVVector3f>& vertexNormals = mesh.getVertexNormals();
    const RVArray<RVVector3f>& triangleNormals = mesh.getTriangleNormals();
    const int numCorners = mesh.m_triangles.size();
    m_cornerNormalAngles.reinit(numCorners, 0.f);
    m_cornerRotations.reinit(numCorners, RVMatrix3f::m_identity);
    m_cornerHasRotation.reinit(numCorners, 0);
    for (int c = 0; c < numCorners; c++) {
        const RVVector3f& vn = vertexNormals[mesh.m_triangles[c]];
        const RVVector3f& tn = triangleNormals[c / 3];
        const float angle = float(vn.angleD(tn));
        m_cornerNormalAngles[c] = angle;
        const RVVector3f axis = vn.cross(tn);
        // For unit normals this squared length is the squared sine of the angle, so 1e-5
        // corresponds to about 0.18 degrees. Below it the axis is too short to be dependable, and
        // the corner keeps the identity with its flag at 0.
        if (axis.length2() >= 1e-5f) {
            m_cornerRotations[c].setRotationAroundAxis(axis, angle);
            m_cornerHasRotation[c] = 1;
        }
    }
}

void RVMesh3DCurvatureCache::precompute_Max(const RVMesh3D& mesh) {
    const double start = RVChrono::GetSystemTime();
    // Must come first: it sizes the angle array and fills it with zeros, and the step below writes
    // only edges with two triangles.
    computeEdgeGeometry(mesh);
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    const RVArray<RVVector3f>& triangleNormals = mesh.getTriangleNormals();
    s_setEdgeAngles(m_edgeAngles, edgeCorners, m_edgeDirs.size(), [&](int c0, int c1) {
        const RVVector3d n1(triangleNormals[c0 / 3]), n2(triangleNormals[c1 / 3]);
        // An edge runs from its corner to the next one, so the corner after that is the apex. For
        // corner 7 of triangle 2, (7 + 2) % 3 is 0 and the apex is entry 6, opposite the edge
        // between entries 7 and 8.
        const RVVector3d o1(mesh.m_vertices[s_cornerVertex(mesh, c0 / 3, (c0 + 2) % 3)]);
        const RVVector3d o2(mesh.m_vertices[s_cornerVertex(mesh, c1 / 3, (c1 + 2) % 3)]);
        const double theta = n1.angle(n2);
        // The far triangle's apex below the near triangle's plane makes the edge convex.
        const double side = (o2 - o1).dot(n1);
        return float(side >= 0 ? -theta : theta);
    });
    computeCornerRotations(mesh);
    m_precomputeSeconds = RVChrono::GetSystemTime() - start;
}

// Fills the same arrays as precompute_Max(), but takes the sign from the second triangle's normal
// and the offset between the first triangle's apex and the edge.
void RVMesh3DCurvatureCache::precompute(const RVMesh3D& mesh) {
    const double start = RVChrono::GetSystemTime();
    computeEdgeGeometry(mesh);
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    const RVArray<RVVector3f>& triangleNormals = mesh.getTriangleNormals();
    s_setEdgeAngles(m_edgeAngles, edgeCorners, m_edgeDirs.size(), [&](int c0, int c1) {
        const int t0 = c0 / 3;
        const RVVector3f& n1 = triangleNormals[t0];
        const RVVector3f& n2 = triangleNormals[c1 / 3];
        const RVVector3d o(mesh.m_vertices[mesh.m_triangles[c0]]);
        const RVVector3d t(mesh.m_vertices[s_cornerVertex(mesh, t0, (c0 + 1) % 3)]);
        const RVVector3d o1(mesh.m_vertices[s_cornerVertex(mesh, t0, (c0 + 2) % 3)]);
        // w leads from the apex to the end of the edge. Removing its part along u leaves h at
        // right angles to the edge: with u = (2, 0, 0) and w = (1, 3, 0) the factor is 2 / 4 and h
        // is (0, 3, 0).
        const RVVector3d u = t - o, w = t - o1;
        const double uu = u.dot(u);
        // A zero-length edge has no line to project on; its apex offset is taken as it is.
        const RVVector3d h = uu > 0 ? w - u * (u.dot(w) / uu) : w;
        const double q = h.dot(RVVector3d(n2));
        const float angle = float(n1.angleD(n2));
        return q >= 0 ? -angle : angle;
    });
    computeCornerRotations(mesh);
    m_precomputeSeconds = RVChrono::GetSystemTime() - start;
}

// ---- tensor fields

void RVMesh3DCurvatureCache::buildTensorFieldGeodesic(const RVMesh3D& mesh) {
    const double start = RVChrono::GetSystemTime();
    const int numVertices = mesh.getNumVertices();
    const RVArray<int>& edges = mesh.getEdges();
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    const RVArrayByBlocs<int>& vertexEdges = mesh.getEdgesAdjacentToVertices();
    const RVArray<RVVector3f>& P = mesh.m_vertices;
    m_tensors.reinit(numVertices, RVTensor3f());
    // The percentage is squared, hence the 10000: a diagonal of 100 with 0.5 percent gives a
    // radius of 0.5 and r2 = 0.25.
    const float r2 = (m_box.max - m_box.min).length2() * (m_radiusPercent * m_radiusPercent / 10000.f);
    const bool ringLimited = m_tensorMethod == TensorMethodRings;

    // Mark arrays clear by a new stamp and queue items go back to the pool, so a centre costs no heap call.
    RVHugeMarkArray vertexMarks(numVertices);
    RVHugeMarkArray edgeMarks(edges.size() / 2);
    RVList<int> queue(RVBufferedMemory::getDefault());
    for (int q = 0; q < numVertices; q++) {
        const RVVector3f& Q = P[q];
        RVTensor3f& tensor = m_tensors[q];
        queue.clear();
        vertexMarks.clear();
        edgeMarks.clear();
        vertexMarks.mark(q);
        queue.pushFront(q);
        int ring = 0, remaining = 1, newInRing = 0;
        while (!queue.isEmpty()) {
            const int d = queue.pop();
            const RVVector3f& D = P[d];
            for (int i = vertexEdges.m_offsets[d]; i < vertexEdges.m_offsets[d + 1]; i++) {
                const int e = vertexEdges.m_data[i];
                // An edge is met from both of its ends; the mark makes it count once per centre.
                if (edgeMarks.isMarked(e))
                    continue;
                edgeMarks.mark(e);
                const int numCorners = edgeCorners.m_offsets[e + 1] - edgeCorners.m_offsets[e];
                const bool inner = numCorners == 2;
                // Skipped edges are not crossed either, so their far vertex is reached only if
                // another edge leads to it.
                if (!inner && !(numCorners == 1 && m_useBorderEdges))
                    continue;
                const int f = edges[2 * e] == d ? edges[2 * e + 1] : edges[2 * e];
                const RVVector3f& F = P[f];
                float s = 1.f;
                // Only vertices strictly inside the ball are queued. The walk therefore covers the
                // part connected to Q through such vertices, not everything that lies near it in
                // space, and the radius limits ring mode as well.
                if ((F - Q).length2() < r2) {
                    if (!vertexMarks.isMarked(f)) {
                        vertexMarks.mark(f);
                        queue.pushBack(f);
                        if (ringLimited)
                            newInRing++;
                    }
                } else {
                    // The part of the edge from D to the sphere of the ball; D is inside.
                    const RVVector3f p = F - D, g = D - Q;
                    // Solves |g + s * p|^2 = r2 for s. With D at Q, F at distance 2 and r2 = 1, L
                    // is 4, M is 0 and K is 2, so s = 0.5 and half of the edge counts. A
                    // zero-length edge keeps s = 1, which avoids a division by zero.
                    const float L = p.dot(p), M = g.dot(p);
                    if (L != 0.f) {
                        const float K = std::sqrt(std::max(0.f, M * M - L * (g.dot(g) - r2)));
                        s = (K - M) / L;
                        // With D inside and F outside, the first root lies between 0 and 1, and
                        // 1e-5 is allowed for rounding. A value beyond that selects the other
                        // root.
                        if (s < -1e-5f || s - 1.f > 1e-5f)
                            s = (-M - K) / L;
                    }
                }
                // The weighting depends on the end the edge was reached from. With r2 = 1 and d2 =
                // 0.25 the linear factor is 0.75 and the square root factor about 0.87.
                const float d2 = (D - Q).length2();
                if (m_distanceWeighting == DistanceWeightingSqrt)
                    s *= std::sqrt(std::max(0.f, r2 - d2));
                else if (m_distanceWeighting == DistanceWeightingLinear)
                    s *= r2 - d2;
                // A border edge has no second triangle to measure an angle with, so it enters with
                // a fixed angle of pi.
                const float w = inner ? m_edgeLengths[e] * m_edgeAngles[e] * s : s_pi * m_edgeLengths[e] * s;
                tensor.addDyad(w, m_edgeDirs[e]);
            }
            // remaining counts the vertices of the current ring still to be expanded, newInRing
            // those queued for the next. With m_ringCount = 1 the loop ends once Q's own edges are
            // done.
            if (ringLimited && --remaining == 0) {
                if (++ring >= m_ringCount)
                    break;
                remaining = newInRing;
                newInRing = 0;
            }
        }
    }
    // Leaving through the ring limit can keep items queued; those of the last centre are given
    // back here.
    queue.clear();
    m_tensorSeconds = RVChrono::GetSystemTime() - start;
}

// Uses just the edges that touch the vertex, each at full length. Radius, ring count, distance
// weighting and the border setting play no part.
void RVMesh3DCurvatureCache::buildTensorField_Max(const RVMesh3D& mesh) {
    const double start = RVChrono::GetSystemTime();
    const int numVertices = mesh.getNumVertices();
    const RVArray<int>& edges = mesh.getEdges();
    const RVArrayByBlocs<int>& edgeCorners = mesh.getTrianglesAdjacentToEdges();
    const RVArrayByBlocs<int>& vertexEdges = mesh.getEdgesAdjacentToVertices();
    const RVArray<RVVector3f>& triangleNormals = mesh.getTriangleNormals();
    // Kept so that the mirror maps are ready for the checks; nothing of them enters the tensors.
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    symmetry.getSymPointsInd();
    symmetry.getSymEdgesInd();
    m_tensors.reinit(numVertices, RVTensor3f());
    for (int v = 0; v < numVertices; v++) {
        for (int i = vertexEdges.m_offsets[v]; i < vertexEdges.m_offsets[v + 1]; i++) {
            const int e = vertexEdges.m_data[i];
            const int first = edgeCorners.m_offsets[e];
            if (edgeCorners.m_offsets[e + 1] - first != 2)
                continue;
            // The angle is measured afresh from the normals and gets no sign, so a ridge and a
            // valley with the same fold add the same amount.
            const float theta = float(triangleNormals[edgeCorners.m_data[first] / 3].angleD(
                triangleNormals[edgeCorners.m_data[first + 1] / 3]));
            RVVector3f d = mesh.m_vertices[edges[2 * e + 1]] - mesh.m_vertices[edges[2 * e]];
            const float length = d.normalize();
            m_tensors[v].addDyad(length * theta, d);
        }
    }
    m_tensorSeconds = RVChrono::GetSystemTime() - start;
}

// ---- eigen decomposition and directions

void RVMesh3DCurvatureCache::computeEigenPairs(const RVTensor3f& tensor, RVEigenPair3f pairs[3]) const {
    // The Jacobi solver is bounded by a number of sweeps and the power method by a number of
    // iterations. Any other solver value leaves the caller's pairs as they were.
    if (m_eigenSolver == EigenSolverJacobi)
        tensor.computeEigenPairsJacobi(pairs, m_jacobiMaxSweeps, 1e-20);
    else if (m_eigenSolver == EigenSolverPower)
        tensor.computeEigenPairsPower(pairs, m_powerIterations);
}

bool RVMesh3DCurvatureCache::extractVertexCurvaturesFromTensorFields(const RVMesh3D& mesh) {
    const int numVertices = mesh.getNumVertices();
    // The loop below reads one tensor per vertex, so a field of another size is refused before any
    // result is reset.
    if (m_tensors.size() != numVertices) {
        RVLogServer::printLine("*** ERROR: curvature extraction, %d tensors for %d vertices ***\n", m_tensors.size(),
                               numVertices);
        return false;
    }
    const RVArray<RVVector3f>& vertexNormals = mesh.getVertexNormals();
    // Counters and histograms restart with each extraction, so they describe the latest run only,
    // including one started by buildConfidenceCoefs().
    m_numEigenPairMismatches = 0;
    m_numEigenCheckFailed = 0;
    m_numEigenCheckPassed = 0;
    m_eigenResiduals.reinit(numVertices, 0.f);
    m_eigenAngles.reinit(numVertices, 0.f);
    m_eigenRefAngles.reinit(numVertices, 0.f);
    m_eigenResidualHisto.clear();
    m_eigenAngleHisto.clear();
    m_eigenRefAngleHisto.clear();
    m_vertexMajorDirs.reinit(numVertices, RVVector3f::m_zero);
    m_vertexMinorDirs.reinit(numVertices, RVVector3f::m_zero);
    m_numSignificantEigenValues.reinit(numVertices, 0);
    for (int v = 0; v < numVertices; v++) {
        const RVTensor3f& tensor = m_tensors[v];
        const RVVector3f& normal = vertexNormals[v];
        RVEigenPair3f pairs[3];
        computeEigenPairs(tensor, pairs);
        // The smallest pair estimates the normal; it faces the mesh's normal so that turning it onto that
        // normal is a small rotation.
        if (m_eigenSolver == EigenSolverJacobi && pairs[0].vec.dot(normal) < 0)
            pairs[0].vec = -pairs[0].vec;
        if (m_checkEigenPairs) {
            checkEigenPairs(tensor, pairs, v);
            compareEigenPairs(tensor, pairs);
        }
        // Counts eigenvalues that differ from zero by more than 1e-5. A flat neighbourhood, where
        // all angles are 0, gives 0; values of 0, -0.002 and 0.4 give 2.
        int significant = 0;
        for (int k = 0; k < 3; k++)
            if (std::fabs(pairs[k].value) > 1e-5f)
                significant++;
        m_numSignificantEigenValues[v] = significant;
        // The last pair supplies the major direction and the middle one the minor. Turning the
        // estimated normal onto the mesh's normal carries both into the tangent plane at the
        // vertex.
        m_vertexMajorDirs[v] = reorientDir(pairs[2].vec, pairs[0].vec, normal);
        m_vertexMinorDirs[v] = reorientDir(pairs[1].vec, pairs[0].vec, normal);
    }
    m_eigenResidualHisto.clean(8);
    m_eigenAngleHisto.clean(8);
    m_eigenRefAngleHisto.clean(8);
    return true;
}

RVVector3f RVMesh3DCurvatureCache::reorientDir(const RVVector3f& dir, const RVVector3f& from,
                                               const RVVector3f& to) const {
    return RVMatrix3f::reorientDir(dir, from, to);
}

RVVector3f RVMesh3DCurvatureCache::reorientDirVertexToFace(const RVMesh3D& mesh, const RVVector3f& dir,
                                                           int corner) const {
    // A corner outside either array returns the direction unchanged, so a caller gets no sign that
    // nothing was turned.
    if (corner < 0 || corner >= m_cornerHasRotation.size() || corner >= mesh.m_triangles.size())
        return dir;
    if (m_cornerHasRotation[corner])
        return m_cornerRotations[corner].multByVec(dir);
    // Without a stored rotation the two normals were nearly parallel and gave no usable axis. One
    // is made from the direction and the triangle normal instead, with the angle stored for the
    // corner.
    RVMatrix3f rotation;
    rotation.setRotationAroundAxis(dir.cross(mesh.getTriangleNormals()[corner / 3]), m_cornerNormalAngles[corner]);
    return rotation.multByVec(dir);
}

bool RVMesh3DCurvatureCache::computeFaceCurvatures(const RVMesh3D& mesh) {
    const int numTriangles = mesh.getNumTriangles();
    // Relies on the vertex directions of an earlier extraction; both arrays must match the mesh
    // before they are indexed by vertex.
    if (m_vertexMajorDirs.size() != mesh.getNumVertices() || m_vertexMinorDirs.size() != mesh.getNumVertices()) {
        RVLogServer::printLine("*** ERROR: curvature corner directions, vertex directions missing ***\n");
        return false;
    }
    const RVArray<RVVector3f>& vertexNormals = mesh.getVertexNormals();
    const RVArray<RVVector3f>& triangleNormals = mesh.getTriangleNormals();
    m_cornerMajorDirs.reinit(3 * numTriangles, RVVector3f::m_zero);
    m_cornerMinorDirs.reinit(3 * numTriangles, RVVector3f::m_zero);
    for (int t = 0; t < numTriangles; t++) {
        const RVVector3f& tn = triangleNormals[t];
        for (int k = 0; k < 3; k++) {
            const int v = s_cornerVertex(mesh, t, k);
            // The direction was already brought into the plane of the mesh's vertex normal, so it
            // is turned from that normal and not from the eigenvector that estimated it.
            m_cornerMajorDirs[3 * t + k] = reorientDir(m_vertexMajorDirs[v], vertexNormals[v], tn);
        }
        for (int k = 0; k < 3; k++) {
            const int v = s_cornerVertex(mesh, t, k);
            m_cornerMinorDirs[3 * t + k] = reorientDir(m_vertexMinorDirs[v], vertexNormals[v], tn);
        }
        // Directions are lines: pick the signs that agree with the first corner.
        for (RVArray<RVVector3f>* dirs : {&m_cornerMajorDirs, &m_cornerMinorDirs}) {
            RVVector3f* d = &(*dirs)[3 * t];
            // Corners 1 and 2 are compared with corner 0 only. Directions at 0, 80 and -80 degrees
            // all keep their signs, although the last two point away from each other.
            for (int k = 1; k < 3; k++)
                if (d[k].dot(d[0]) < 0)
                    d[k] = -d[k];
        }
    }
    return true;
}

// ---- confidence

int RVMesh3DCurvatureCache::buildConfidenceCoefs(const RVMesh3D& mesh) {
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    // The result is not a plain success flag: an unsupported mode is returned as itself, a field
    // of the wrong size gives -1, and a finished run returns a vertex or triangle count.
    if (m_confidenceMode < ConfidenceAgreement || m_confidenceMode > ConfidenceArcTangent)
        return m_confidenceMode;
    if (m_tensors.size() != numVertices) {
        RVLogServer::printLine("*** ERROR: curvature confidence, %d tensors for %d vertices ***\n", m_tensors.size(),
                               numVertices);
        return -1;
    }
    if (m_confidenceMode == ConfidenceAgreement) {
        // Refreshes the major directions read below, so they match the current tensors and solver.
        extractVertexCurvaturesFromTensorFields(mesh);
        // The corner rotations come from the precomputation, which must describe this mesh.
        if (m_cornerHasRotation.size() != mesh.m_triangles.size())
            precompute_Max(mesh);
        m_faceConfidence.reinit(numTriangles, 0.f);
        m_vertexConfidence.reinit(numVertices, 0.f);
        for (int t = 0; t < numTriangles; t++) {
            RVVector3f d[3];
            for (int k = 0; k < 3; k++)
                d[k] = reorientDirVertexToFace(mesh, m_vertexMajorDirs[s_cornerVertex(mesh, t, k)], 3 * t + k);
            // The worst of the three pairings decides, and absolute values make opposite signs
            // count as agreement. Directions at 0, 10 and 60 degrees in one plane give cosines of
            // about 0.98, 0.64 and 0.5, hence 0.5.
            m_faceConfidence[t] =
                std::min(std::fabs(d[1].dot(d[2])), std::min(std::fabs(d[0].dot(d[2])), std::fabs(d[0].dot(d[1]))));
        }
        // A vertex of no triangle keeps 0: nothing supports its directions.
        const RVArrayByBlocs<int>& vertexCorners = mesh.getTrianglesAdjacentToVertices();
        for (int v = 0; v < numVertices; v++) {
            const int first = vertexCorners.m_offsets[v], last = vertexCorners.m_offsets[v + 1];
            if (first == last)
                continue;
            // A vertex gets the plain mean of its triangles, found by dividing each corner by 3.
            // Two triangles with 0.5 and 0.9 give 0.7.
            float sum = 0.f;
            for (int i = first; i < last; i++)
                sum += m_faceConfidence[vertexCorners.m_data[i] / 3];
            m_vertexConfidence[v] = sum / float(last - first);
        }
        return numVertices;
    }
    // Old values may survive the resize, but the loop writes each entry.
    m_vertexConfidence.resize(size_t(numVertices), 0.f);
    for (int v = 0; v < numVertices; v++) {
        float values[3];
        m_tensors[v].computeEigenValues(values);
        const float a = std::fabs(values[2]), b = std::fabs(values[1]);
        float confidence = 0.f;
        // Confidence stays 0 when either magnitude is below 1e-7, so a surface bent in a single
        // direction also gets 0 here.
        if (a >= 1e-7f && b >= 1e-7f) {
            // Magnitudes of 4 and 1 give 0.75 with the ratio and about 0.34 with the arctangent.
            // Equal magnitudes give 0 in both modes, as no direction stands out; the a - b test
            // keeps the arctangent branch from dividing by zero. For a larger than b the
            // arctangent form stays below 0.5.
            if (m_confidenceMode == ConfidenceEigenRatio)
                confidence = 1.f - b / a;
            else if (a - b >= 1e-8f)
                confidence = 1.f - (2.f / s_pi) * std::atan((a + b) / (a - b));
        }
        m_vertexConfidence[v] = confidence;
    }
    m_faceConfidence.reinit(numTriangles, 0.f);
    // Here triangles follow from vertices, the reverse of the agreement mode, so the vertex loop
    // has to be complete first.
    for (int t = 0; t < numTriangles; t++)
        m_faceConfidence[t] =
            (m_vertexConfidence[s_cornerVertex(mesh, t, 0)] + m_vertexConfidence[s_cornerVertex(mesh, t, 1)] +
             m_vertexConfidence[s_cornerVertex(mesh, t, 2)]) /
            3.f;
    return numTriangles;
}

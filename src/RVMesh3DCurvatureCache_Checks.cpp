// The curvature cache's self-checks: mirror symmetry of the geometry, the tensors and the directions,
// accuracy of the eigen pairs, and the drift of the directions under noise. They only measure.
#include "RVMatrixCode.h"
#include "RVMesh3D.h"
#include "RVMesh3DCurvatureCache.h"
#include "native/posix/RVRandomServer.h"

#include <cmath>
#include <cstdlib>

namespace {

// The mirror as a 4x4 applied in double: as a point it carries the translation, as a direction not.
RVVector3d s_applyInDouble(const RVMatrix4f& m, const RVVector3f& v, bool asPoint) {
    RVVector3d out;
    // Products of two floats are summed in double so that rounding stays small next to the errors
    // measured later. The translation sits in column 3. Example: for x' = 2 - x, row 0 is (-1, 0,
    // 0, 2), so (3, 0, 0) gives x = -1 as a point and -3 as a direction.
    for (int r = 0; r < 3; r++) {
        double x = asPoint ? double(m(r, 3)) : 0.0;
        for (int c = 0; c < 3; c++)
            x += double(m(r, c)) * double(v[c]);
        out[r] = x;
    }
    return out;
}

// Drops the translation, which has no place in the tensor transform S * T * S^t.
RVMatrix3f s_linearPart(const RVMatrix4f& m) {
    RVMatrix3f out;
    RVMatrixCode::copyMat4fToMat3f(out.data(), m.data());
    return out;
}

RVMatrix3f s_transpose(const RVMatrix3f& m) {
    RVMatrix3f out;
    RVMatrixCode::transposeMatrix3x3(out.data(), m.data());
    return out;
}

// Takes its argument by value, so the stored direction passed in keeps its own length.
RVVector3f s_normalized(RVVector3f v) {
    v.normalize();
    return v;
}

// Pairs are usable only when the map holds one entry per element.
bool s_hasPartner(const RVArray<int>& map, int count, int i) {
    // The size test comes first and protects map[i], so an empty map, or one made for another
    // element count, means no partner. The caller keeps i within 0..count-1. An element mapped to
    // itself passes.
    return map.size() == count && map[i] >= 0 && map[i] < count;
}

// Empties every diagnostic list and histogram; release also gives their memory back.
void s_resetDiagnostics(RVMesh3DCurvatureCache& c, bool release) {
    c.m_numSymVertices = c.m_numPlaneVertices = 0;
    c.m_numEigenPairMismatches = c.m_numEigenCheckFailed = c.m_numEigenCheckPassed = 0;
    // These two lists decide what a reset covers: a new diagnostic array or histogram must be
    // added here, or it survives both clearing and release. Settings, tensors, directions and
    // m_numSignificantEigenValues are left alone.
    for (RVArray<float>* a :
         {&c.m_symFaceNormalErrors, &c.m_symVertexNormalErrors, &c.m_symFaceCenterErrors, &c.m_symVertexCenterErrors,
          &c.m_symEdgeAngleErrors, &c.m_symVertexAngleErrors, &c.m_symDirErrors, &c.m_symTensorErrors,
          &c.m_symEigenDirErrors, &c.m_eigenResiduals, &c.m_eigenAngles, &c.m_eigenRefAngles, &c.m_sensitivityAngles}) {
        if (release)
            a->destroy();
        else
            a->clear();
    }
    for (RVLogarithmicHistogram* h :
         {&c.m_symFaceNormalHisto, &c.m_symFaceCenterHisto, &c.m_symEdgeAngleHisto, &c.m_symDirHisto,
          &c.m_symTensorHisto, &c.m_symEigenDirHisto, &c.m_eigenResidualHisto, &c.m_eigenAngleHisto,
          &c.m_eigenRefAngleHisto, &c.m_sensitivityHisto}) {
        if (release)
            h->destroy();
        else
            h->clear();
    }
}

} // namespace

void RVMesh3DCurvatureCache::clearDiagnostics() {
    s_resetDiagnostics(*this, false);
}

void RVMesh3DCurvatureCache::destroyDiagnostics() {
    s_resetDiagnostics(*this, true);
}

// ---- mirror symmetry

void RVMesh3DCurvatureCache::checkGeomSymmetry(const RVMesh3D& mesh) {
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    const int numEdges = mesh.getEdges().size() / 2;
    const RVArray<int>& pairs = symmetry.getSymPointsInd();
    m_numSymVertices = m_numPlaneVertices = 0;
    for (int v = 0; v < numVertices; v++) {
        if (!s_hasPartner(pairs, numVertices, v))
            continue;
        // Only vertices with a usable partner are counted at all; type 2 goes to the plane count
        // and the rest to the symmetric count.
        if (symmetry.getPointType(v) == 2)
            m_numPlaneVertices++;
        else
            m_numSymVertices++;
    }

    // Elements without a partner keep the 0 set here, which reads the same as a perfect match. The
    // histograms receive paired elements only, so they are the place to tell the two apart.
    m_symFaceNormalErrors.reinit(numTriangles, 0.f);
    m_symFaceCenterErrors.reinit(numTriangles, 0.f);
    m_symVertexNormalErrors.reinit(numVertices, 0.f);
    m_symVertexCenterErrors.reinit(numVertices, 0.f);
    m_symFaceNormalHisto.clear();
    m_symFaceCenterHisto.clear();
    const RVMatrix4f& S = symmetry.getSymMat();
    const RVArray<int>& faces = symmetry.getSymFacesInd();
    const RVArray<RVVector3f>& normals = mesh.getTriangleNormals();
    const RVArray<RVVector3f>& centers = mesh.getTriangleCenters();
    for (int t = 0; t < numTriangles; t++) {
        if (!s_hasPartner(faces, numTriangles, t))
            continue;
        const int m = faces[t];
        // The mirrored normal is compared with the partner's as a difference vector: for unit
        // normals the error runs from 0 for a perfect match to 2 for opposite directions. Normals
        // go through as directions, centers as points, so only the center error feels the mirror's
        // translation.
        const float normalError = float((s_applyInDouble(S, normals[t], false) - RVVector3d(normals[m])).length());
        const float centerError = float((s_applyInDouble(S, centers[t], true) - RVVector3d(centers[m])).length());
        m_symFaceNormalErrors[t] = normalError;
        m_symFaceCenterErrors[t] = centerError;
        m_symFaceNormalHisto.addValue(normalError);
        m_symFaceCenterHisto.addValue(centerError);
        // Each corner receives a third of its triangle's errors. The vertex value is a sum over
        // the paired triangles around it, not a mean: six triangles with error 0.03 give 0.06, so
        // it grows with the vertex's triangle count.
        for (int k = 0; k < 3; k++) {
            const int v = mesh.m_triangles[3 * t + k];
            m_symVertexNormalErrors[v] += normalError / 3.f;
            m_symVertexCenterErrors[v] += centerError / 3.f;
        }
    }

    m_symEdgeAngleErrors.reinit(numEdges, 0.f);
    m_symVertexAngleErrors.reinit(numVertices, 0.f);
    m_symEdgeAngleHisto.clear();
    const RVArray<int>& mirrorEdges = symmetry.getSymEdgesInd();
    const RVArray<int>& edges = mesh.getEdges();
    // Needs the edge angles from the precomputation for this same edge count. Without them the
    // angle errors stay 0 and the histogram stays empty.
    if (m_edgeAngles.size() == numEdges) {
        for (int e = 0; e < numEdges; e++) {
            if (!s_hasPartner(mirrorEdges, numEdges, e))
                continue;
            // A mirror keeps convex edges convex, so the signed angles can be compared directly,
            // and a flipped sign shows up as an error.
            const float error = std::fabs(m_edgeAngles[e] - m_edgeAngles[mirrorEdges[e]]);
            m_symEdgeAngleErrors[e] = error;
            m_symEdgeAngleHisto.addValue(error);
            // Half of the edge's error goes to each end: 0.2 adds 0.1 to both vertices, again as a
            // sum over edges.
            m_symVertexAngleErrors[edges[2 * e]] += error / 2.f;
            m_symVertexAngleErrors[edges[2 * e + 1]] += error / 2.f;
        }
    }
    m_symFaceNormalHisto.clean(8);
    m_symFaceCenterHisto.clean(8);
    m_symEdgeAngleHisto.clean(8);
}

void RVMesh3DCurvatureCache::checkTensorFieldSymmetry(const RVMesh3D& mesh) {
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    const int numVertices = mesh.getNumVertices();
    // This also zeroes the direction errors that checkExtractedDirSymmetry fills, so run that
    // check after this one when both results are wanted.
    m_symDirErrors.reinit(numVertices, 0.f);
    m_symTensorErrors.reinit(numVertices, 0.f);
    m_symTensorHisto.clear();
    const RVArray<int>& pairs = symmetry.getSymPointsInd();
    if (m_tensors.size() == numVertices) {
        const RVMatrix3f S3 = s_linearPart(symmetry.getSymMat());
        const RVMatrix3f S3t = s_transpose(S3);
        for (int v = 0; v < numVertices; v++) {
            if (!s_hasPartner(pairs, numVertices, v))
                continue;
            const int type = symmetry.getPointType(v);
            if (type == 2) {
                m_numPlaneVertices++;
            } else if (type == 1) {
                const int p = pairs[v];
                // Compares the partner's tensor with this vertex's tensor carried through the
                // mirror. For a mirror in x, S3 is diag(-1, 1, 1): the xy and xz entries change
                // sign and the others stay, so D is zero for a symmetric pair.
                const RVMatrix3f D = m_tensors[p].getMatrix3f() - S3 * m_tensors[v].getMatrix3f() * S3t;
                // The error is the sum of the lengths of D's columns, not the root of all squares:
                // D = diag(3, 4, 0) gives 7, not 5.
                float error = 0.f;
                for (int c = 0; c < 3; c++)
                    error += RVVector3f(D(0, c), D(1, c), D(2, c)).length();
                // One visit sets both ends of the pair, and the histogram gets the value twice,
                // once for each vertex.
                m_symTensorErrors[v] = error;
                m_symTensorErrors[p] = error;
                m_symTensorHisto.addValue(error);
                m_symTensorHisto.addValue(error);
            }
        }
    }
    m_symTensorHisto.clean(8);
}

void RVMesh3DCurvatureCache::checkExtractedDirSymmetry(const RVMesh3D& mesh) {
    const int numVertices = mesh.getNumVertices();
    m_symDirErrors.clear();
    m_symEigenDirErrors.clear();
    m_symDirHisto.clear();
    m_symEigenDirHisto.clear();
    const RVMesh3DSymmetryCache& symmetry = mesh.getSymmetryCache(true);
    // An empty pair map triggers a build first, because the pairs and the mirror matrix are read
    // below.
    if (symmetry.getSymPointsInd().empty())
        mesh.m_symmetryCache.build(mesh);
    m_symDirErrors.reinit(numVertices, 0.f);
    m_symEigenDirErrors.reinit(numVertices, 0.f);
    const RVArray<int>& pairs = symmetry.getSymPointsInd();
    if (m_tensors.size() == numVertices && m_vertexMajorDirs.size() == numVertices) {
        const RVMatrix4f& S = symmetry.getSymMat();
        const RVMatrix3f S3 = s_linearPart(S);
        const RVMatrix3f S3t = s_transpose(S3);
        for (int v = 0; v < numVertices; v++) {
            if (!s_hasPartner(pairs, numVertices, v) || symmetry.getPointType(v) == 2)
                continue;
            const RVVector3f d = s_normalized(m_vertexMajorDirs[v]);
            // First measure: this vertex's direction is mirrored and compared with the partner's
            // stored one. The comparison is between lines, since the sign of an eigenvector is
            // arbitrary.
            const float dirError =
                float(s_normalized(S.multVec3fAsDir(d)).angleLineD(s_normalized(m_vertexMajorDirs[pairs[v]])));
            // Second measure: the vertex's own tensor is mirrored and solved again with the
            // current solver settings. It does not use the partner's tensor, so it shows how much
            // the solver depends on orientation rather than how symmetric the mesh is.
            const RVMatrix3f mirrored = S3 * m_tensors[v].getMatrix3f() * S3t;
            RVEigenPair3f eigen[3];
            if (m_eigenSolver == EigenSolverJacobi)
                mirrored.symmetricComputeEigenPairs_Jacobi(eigen, m_jacobiMaxSweeps, 1e-20);
            else if (m_eigenSolver == EigenSolverPower)
                mirrored.computeEigenPairs_GramSchmidt(eigen, m_powerIterations);
            // A reflection is its own inverse, so applying S3 again brings the eigenvector back to
            // the original side, where it can be compared with d.
            const float eigenDirError = float(d.angleLineD(S3.multByVec(eigen[1].vec)));
            m_symDirErrors[v] = dirError;
            m_symEigenDirErrors[v] = eigenDirError;
            m_symDirHisto.addValue(dirError);
            m_symEigenDirHisto.addValue(eigenDirError);
        }
    }
    m_symDirHisto.clean(8);
    m_symEigenDirHisto.clean(8);
}

// ---- eigen accuracy

void RVMesh3DCurvatureCache::checkEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs, int vertex) {
    float residual = 0.f, angle = 0.f, mean = 0.f;
    bool ok = true, referenceOk = true;
    testEigenPairs(tensor, pairs, residual, angle, ok, 1e-4f);
    testEigenPairs2(tensor, pairs, mean, referenceOk);
    // The counters follow the flag of testEigenPairs2, which judges the Jacobi reference. The
    // quality of the supplied pairs is recorded through the residual and the two angles.
    if (referenceOk)
        m_numEigenCheckPassed++;
    else
        m_numEigenCheckFailed++;
    // The per-vertex arrays must already be sized by the caller. An index outside them, such as
    // -1, skips only this storage; counters and histograms still take the values.
    if (vertex >= 0 && vertex < m_eigenResiduals.size() && vertex < m_eigenAngles.size() &&
        vertex < m_eigenRefAngles.size()) {
        m_eigenResiduals[vertex] = residual;
        m_eigenAngles[vertex] = angle;
        m_eigenRefAngles[vertex] = mean;
    }
    m_eigenResidualHisto.addValue(residual);
    m_eigenAngleHisto.addValue(angle);
    m_eigenRefAngleHisto.addValue(mean);
}

void RVMesh3DCurvatureCache::testEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs, float& residualSum,
                                            float& angleSum, bool& ok, float eps) {
    ok = true;
    residualSum = angleSum = 0.f;
    for (int k = 0; k < 3; k++) {
        // Avoids dividing by a value near zero; written as a negation so that NaN is skipped too.
        // If all three pairs are skipped, ok stays true and both sums stay 0.
        if (!(std::fabs(pairs[k].value) >= 1e-10f))
            continue;
        const RVVector3f v = s_normalized(pairs[k].vec);
        // For an exact pair, w equals v. With T = diag(2, 1, 0) and v = (1, 0, 0), the value 2
        // gives w = v, while a wrong value of 1 gives w = (2, 0, 0): residual 1 but angle 0. The
        // residual therefore catches wrong values, the angle only wrong directions.
        const RVVector3f w = tensor.multByVec(v) / pairs[k].value;
        if (!v.isEqualEps(w, eps))
            ok = false;
        residualSum += (v - w).length();
        angleSum += float(v.angleLineD(w));
    }
}

void RVMesh3DCurvatureCache::testEigenPairs2(const RVTensor3f& tensor, const RVEigenPair3f* pairs, float& meanAngle,
                                             bool& ok) {
    RVEigenPair3f reference[3];
    // The reference uses far stricter limits than a normal solve, so it can serve as the yardstick
    // for the supplied pairs.
    tensor.computeEigenPairsJacobi(reference, 800, 0.0);
    ok = true;
    for (int k = 0; k < 3; k++) {
        if (!(std::fabs(reference[k].value) > 1e-10f))
            continue;
        const RVVector3f residual = tensor.multByVec(reference[k].vec) / reference[k].value - reference[k].vec;
        // The negated test also makes a NaN residual fail.
        if (!(residual.length() < 1e-5f))
            ok = false;
    }
    double sum = 0.;
    int count = 0;
    for (int k = 0; k < 3; k++) {
        if (!(std::fabs(pairs[k].value) >= 1e-5f))
            continue;
        // Pairs are matched by index, so both solvers must return the same order. With equal
        // eigenvalues, as in diag(1, 1, 0), any direction in their plane is an eigenvector, and a
        // large angle there does not mean a wrong solution.
        sum += s_normalized(pairs[k].vec).angleLineD(s_normalized(reference[k].vec));
        count++;
    }
    meanAngle = count ? float(sum / count) : 0.f;
}

void RVMesh3DCurvatureCache::compareEigenPairs(const RVTensor3f& tensor, const RVEigenPair3f* pairs) {
    RVEigenPair3f recomputed[3];
    computeEigenPairs(tensor, recomputed);
    for (int k = 0; k < 3; k++) {
        // Works on copies, so the caller's pairs stay unchanged and vector length does not count
        // as a mismatch. The counter adds up over calls until the diagnostics are cleared.
        RVEigenPair3f a = pairs[k], b = recomputed[k];
        a.vec.normalize();
        b.vec.normalize();
        if (!a.isEqualEps(b, 1e-4f))
            m_numEigenPairMismatches++;
    }
}

// ---- sensitivity to noise

void RVMesh3DCurvatureCache::checkEigenSensibility(const RVMesh3D& mesh) {
    const int numVertices = mesh.getNumVertices();
    if (m_tensors.size() != numVertices || m_vertexMajorDirs.size() != numVertices)
        return;
    RVRandomServer::init();
    // The extraction below reads m_tensors and writes the vertex directions in place, so the
    // originals are kept for comparison and for restoring at the end.
    const RVArray<RVTensor3f> keptTensors = m_tensors;
    const RVArray<RVVector3f> keptMajor = m_vertexMajorDirs;
    const RVArray<RVVector3f> keptMinor = m_vertexMinorDirs;
    m_sensitivityAngles.reinit(numVertices, 0.f);
    m_sensitivityHisto.clear();
    // Uniform in [-noise, noise) whatever the generator's range.
    const double scale = 2.0 * double(m_sensitivityNoise) / (double(RAND_MAX) + 1.0);
    const int numRounds = 10;
    for (int round = 0; round < numRounds; round++) {
        // The tensors are not reset between rounds, so noise accumulates: the last round carries
        // the sum of ten draws per component.
        for (int v = 0; v < numVertices; v++)
            for (int k = 0; k < 6; k++)
                m_tensors[v][k] += float(double(std::rand()) * scale - double(m_sensitivityNoise));
        extractVertexCurvaturesFromTensorFields(mesh);
        for (int v = 0; v < numVertices; v++) {
            RVVector3d before(keptMajor[v]), after(m_vertexMajorDirs[v]);
            before.normalize();
            after.normalize();
            // Each round is measured against the undisturbed direction, not the previous round's,
            // and as a line angle, so a mere sign flip does not count as drift.
            const double angle = before.angleLine(after);
            m_sensitivityHisto.addValue(angle);
            m_sensitivityAngles[v] += float(angle);
        }
    }
    // Turns the per-vertex sum into a mean over the rounds, while the histogram keeps each round's
    // angle separately.
    for (int v = 0; v < numVertices; v++)
        m_sensitivityAngles[v] /= float(numRounds);
    // Restores all three arrays together, so that tensors and directions belong to each other
    // again. An early return added above must do the same.
    m_tensors = keptTensors;
    m_vertexMajorDirs = keptMajor;
    m_vertexMinorDirs = keptMinor;
    m_sensitivityHisto.clean(8);
}

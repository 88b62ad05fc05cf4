/*
 * Smooths values that sit on the vertices or UVs of a mesh by blending each one, pass after pass,
 * with a weighted mean of its neighbours. A smoothing call runs a chain: edge weights are computed
 * for the chosen Laplacian, buildMatrix turns them into one sparse row per vertex, and
 * smoothingPass applies those rows between two buffers that swap roles. Weights and matrices are
 * members refilled from the current settings, so a changed setting takes effect at the next build.
 * The transfers between triangles and vertices use only the mesh and touch none of that state.
 */
#include "algo/RVLaplacianSmootherAlgo.h"

#include "RVMesh3D.h"
#include "log/RVLogServer.h"

#include <cmath>

RVLaplacianSmootherAlgo::RVLaplacianSmootherAlgo()
    : m_mesh(nullptr), m_laplacianType(LAPLACIAN_COTANGENT), m_smoothTargetType(SMOOTH_TARGET_MESH),
      m_smoothFactor(1.f), m_numPasses(1), m_matrixRebuildPeriod(1) {
    clear();
}

RVLaplacianSmootherAlgo::~RVLaplacianSmootherAlgo() {
    releaseMemory();
}

// Stores the pointer and nothing else: matrices built for an earlier mesh stay as they are until
// the next build. The mesh must outlive its use here.
RVLaplacianSmootherAlgo& RVLaplacianSmootherAlgo::setMesh(RVMesh3D* mesh) {
    m_mesh = mesh;
    return *this;
}

RVLaplacianSmootherAlgo& RVLaplacianSmootherAlgo::setLaplacianType(int type) {
    m_laplacianType = type;
    return *this;
}

RVLaplacianSmootherAlgo& RVLaplacianSmootherAlgo::setSmoothTargetType(int type) {
    m_smoothTargetType = type;
    return *this;
}

RVLaplacianSmootherAlgo& RVLaplacianSmootherAlgo::clearInputs() {
    m_mesh = nullptr;
    m_laplacianType = LAPLACIAN_COTANGENT;
    m_smoothTargetType = SMOOTH_TARGET_MESH;
    m_smoothFactor = 1.f;
    m_numPasses = 1;
    m_matrixRebuildPeriod = 1;
    return *this;
}

void RVLaplacianSmootherAlgo::clearOutputs() {
    m_laplacianMatrix.clear();
    m_laplacianMatrix.setSize(0, 0);
    m_smoothingMatrix.clear();
    m_smoothingMatrix.setSize(0, 0);
    m_edgeWeights.clear();
}

void RVLaplacianSmootherAlgo::clear() {
    clearInputs();
    clearOutputs();
}

// Drops the outputs only. The settings and the mesh pointer stay, and the mesh itself is not
// deleted because it is borrowed.
void RVLaplacianSmootherAlgo::releaseMemory() {
    m_laplacianMatrix.releaseMemory();
    m_smoothingMatrix.releaseMemory();
    m_edgeWeights.destroy();
}

// Both UV kinds share the UV topology and one row per UV; they differ only in the positions that
// cotangentTermOfCorner measures.
bool RVLaplacianSmootherAlgo::isUVTarget() const {
    return m_smoothTargetType == SMOOTH_TARGET_UVS || m_smoothTargetType == SMOOTH_TARGET_UVS_3D_GEOMETRY;
}

const RVMesh3DTopoCache& RVLaplacianSmootherAlgo::getTargetTopology() const {
    // Without a mesh every build works on no edge and no vertex.
    static const RVMesh3DTopoCache s_noTopology;
    if (!m_mesh)
        return s_noTopology;
    if (isUVTarget())
        return m_mesh->m_UVs.getTopoCache(true);
    return m_mesh->getTopoCache(true);
}

// A target type outside the enum gives 0 rows here, although getTargetTopology falls back to the
// mesh topology for it.
int RVLaplacianSmootherAlgo::getNumTargetVertices() const {
    if (!m_mesh)
        return 0;
    if (m_smoothTargetType == SMOOTH_TARGET_MESH)
        return m_mesh->getNumVertices();
    if (isUVTarget())
        return m_mesh->m_UVs.coordsUV.size();
    return 0;
}

// ---- edge weights

void RVLaplacianSmootherAlgo::buildEdgeWeights() {
    switch (m_laplacianType) {
    case LAPLACIAN_UNIFORM:
        buildUniformEdgeWeights();
        break;
    case LAPLACIAN_COTANGENT:
        buildEdgeCotangentWeights();
        break;
    case LAPLACIAN_MEYER_COTANGENT:
        buildEdgeMeyerCotangentWeights();
        break;
    case LAPLACIAN_SHAPE_PRESERVING:
        buildShapePreservingEdgeWeights();
        break;
    case LAPLACIAN_MEAN_VALUE:
        buildMeanValueEdgeWeights();
        break;
    case LAPLACIAN_WACHSPRESS:
        buildWachspressEdgeWeights();
        break;
    default:
        break;
    }
}

void RVLaplacianSmootherAlgo::buildUniformEdgeWeights() {
    // With equal weights, the normalised row becomes the plain mean of the neighbours: 4 edges
    // give 0.25 each.
    m_edgeWeights.reinit(getTargetTopology().getNumEdges(), 1.f);
}

// Corners are numbered three per triangle, and corner b stands for the edge from b to the next
// corner b1; o is the corner facing that edge. For b = 7: t = 2, b1 = 8 and o = 6, so the angle is
// taken at corner 6 between the directions to 7 and 8.
float RVLaplacianSmootherAlgo::cotangentTermOfCorner(int b) const {
    const int t = b / 3;
    const int b1 = 3 * t + (b % 3 + 1) % 3;
    const int o = 3 * t + (b % 3 + 2) % 3;
    double gamma = 0.;
    if (m_smoothTargetType == SMOOTH_TARGET_UVS) {
        const RVArray<RVVector2f>& uv = m_mesh->m_UVs.coordsUV;
        const RVArray<int>& ind = m_mesh->m_UVs.indicesUV;
        const RVVector2f& p = uv[ind[o]];
        gamma = (uv[ind[b]] - p).angleD(uv[ind[b1]] - p);
    } else {
        // Both the mesh target and the UVs-with-3D-geometry target measure the corner's 3D vertices.
        const RVArray<RVVector3f>& x = m_mesh->m_vertices;
        const RVArray<int>& ind = m_mesh->m_triangles;
        const RVVector3f& p = x[ind[o]];
        gamma = (x[ind[b]] - p).angleD(x[ind[b1]] - p);
    }
    // A 60 degree angle gives 0.577, a right angle about 0 and an obtuse angle a negative term.
    // Edge weights can therefore be negative, and a row that has edges can still sum to 0.
    const float cot = float(1. / std::tan(gamma));
    return std::isfinite(cot) ? cot : 0.f;
}

void RVLaplacianSmootherAlgo::buildEdgeCotangentWeights() {
    const RVMesh3DTopoCache& topo = getTargetTopology();
    const int numEdges = topo.getNumEdges();
    m_edgeWeights.reinit(numEdges, 0.f);
    // A target type outside the enum would otherwise reach the 3D branch of cotangentTermOfCorner;
    // it leaves with one zero weight per edge instead.
    if (m_smoothTargetType != SMOOTH_TARGET_MESH && !isUVTarget())
        return;
    // The UV topology vouches for the UV indices; the 3D positions of the UVs need one UV per corner.
    if (isUVTarget() && m_mesh->m_UVs.indicesUV.size() != m_mesh->m_triangles.size()) {
        RVLogServer::printLine("*** ERROR: Laplacian Smoother, %d UV indices for %d corners ***",
                               m_mesh->m_UVs.indicesUV.size(), m_mesh->m_triangles.size());
        // The weights stay at 0, so a smoothing matrix built from them is the identity and a
        // smoothed field keeps its values.
        return;
    }
    // Sums one term per triangle corner listed for the edge and halves it. Between two equilateral
    // triangles the weight is 0.5 * (0.577 + 0.577) = 0.577; on a border edge with one such
    // triangle it is 0.289.
    for (int e = 0; e < numEdges; e++) {
        int start, end;
        topo.m_edgeCorners.getStartEndInd(start, end, e);
        float sum = 0.f;
        for (int k = start; k < end; k++)
            sum += cotangentTermOfCorner(topo.m_edgeCorners.m_data[k]);
        m_edgeWeights[e] = 0.5f * sum;
    }
}

void RVLaplacianSmootherAlgo::buildEdgeMeyerCotangentWeights() {
    m_edgeWeights.reinit(getTargetTopology().getNumEdges(), 0.f);
}

void RVLaplacianSmootherAlgo::buildShapePreservingEdgeWeights() {
    m_edgeWeights.reinit(getTargetTopology().getNumEdges(), 0.f);
}

void RVLaplacianSmootherAlgo::buildMeanValueEdgeWeights() {
    m_edgeWeights.reinit(getTargetTopology().getNumEdges(), 0.f);
}

void RVLaplacianSmootherAlgo::buildWachspressEdgeWeights() {
    m_edgeWeights.reinit(getTargetTopology().getNumEdges(), 0.f);
}

// ---- matrices

void RVLaplacianSmootherAlgo::buildMatrix(RVSparseMatrix_ByRow<float>& matrix, bool normalised) {
    // The weights are recomputed first, so the matrix matches the current mesh, Laplacian type and
    // target. Entries are pushed as column, row, value: the neighbour is the column and i the row,
    // which is how smoothingPass reads them.
    buildEdgeWeights();
    const RVMesh3DTopoCache& topo = getTargetTopology();
    const int n = getNumTargetVertices();
    // A UV count above the largest used index leaves the last rows without edges.
    const int numTopoVertices = topo.getNumVertices();
    matrix.clear();
    matrix.setSize(n, n);
    for (int i = 0; i < n; i++) {
        int start = 0, end = 0;
        // With n = 10 and numTopoVertices = 8, rows 8 and 9 keep the empty range 0 to 0, and the
        // edge table is not asked for vertices it does not have.
        if (i < numTopoVertices)
            topo.m_vertexEdges.getStartEndInd(start, end, i);
        float sum = 0.f;
        for (int k = start; k < end; k++)
            sum += m_edgeWeights[topo.m_vertexEdges.m_data[k]];
        if (normalised) {
            // A row whose weights sum to 0 (no edge, or the kinds without a formula) keeps its own value
            // instead of dividing by 0.
            if (sum == 0.f || !std::isfinite(sum)) {
                // A pass then computes f * v + (1 - f) * v, which is v again up to rounding.
                matrix.pushValue(i, i, 1.f);
                continue;
            }
            // Weights 1, 1 and 2 become 0.25, 0.25 and 0.5. The row sums to 1, so a constant field
            // stays constant, and it has no diagonal entry: the vertex's old value enters only
            // through the blend in smoothingPass.
            matrix.reserveBeforePushingValues(i, end - start);
            for (int k = start; k < end; k++) {
                const int e = topo.m_vertexEdges.m_data[k];
                matrix.pushValue(topo.getOtherVertex(e, i), i, m_edgeWeights[e] / sum);
            }
        } else {
            // One more entry than there are edges, for the diagonal. Weights 1, 1 and 2 give -1,
            // -1, -2 and 4, a row summing to 0, so a constant field maps to 0.
            matrix.reserveBeforePushingValues(i, end - start + 1);
            for (int k = start; k < end; k++) {
                const int e = topo.m_vertexEdges.m_data[k];
                matrix.pushValue(topo.getOtherVertex(e, i), i, -m_edgeWeights[e]);
            }
            matrix.pushValue(i, i, sum);
        }
    }
    matrix.reorderAfterSomePush();
}

void RVLaplacianSmootherAlgo::buildLaplacianSmoothingMatrix() {
    buildMatrix(m_smoothingMatrix, true);
}

void RVLaplacianSmootherAlgo::buildLaplacianMatrix() {
    buildMatrix(m_laplacianMatrix, false);
}

// ---- smoothing

namespace {

// One pass over n entries: each becomes f times its row's weighted sum plus g times itself.
template <class T>
void smoothingPass(RVArray<T>& out, const RVArray<T>& work, const RVSparseMatrix_ByRow<float>& M, int n, float f,
                   float g, const T& zero) {
    // out and work must be different arrays: each row needs its neighbours' values from before the
    // pass. The zero is passed in because T can also be a 3D vector.
    out.reinit(n, zero);
    for (int j = 0; j < n; j++) {
        const RVSparseVector<float>& row = M.m_rows[j];
        T s = zero;
        for (int k = 0; k < row.size(); k++)
            s += row[k].m_value * work[row[k].m_index];
        // With f = 0.5, an old value of 4 and a neighbour mean of 2, the result is 0.5 * 2 + 0.5 *
        // 4 = 3.
        out[j] = f * s + g * work[j];
    }
}

} // namespace

template <class T> bool RVLaplacianSmootherAlgo::smoothVertexField(RVArray<T>& out, const RVArray<T>& in) {
    const int n = getNumTargetVertices();
    if (in.size() != n) {
        RVLogServer::printLine("*** ERROR: Laplacian Smoother, field of %d values for %d vertices ***", in.size(), n);
        return false;
    }
    // in is not read after this copy, so out may be the same array as in.
    RVArray<T> work(in);
    const float f = m_smoothFactor;
    const float g = 1.f - f;
    // One matrix serves all the passes, since the weights depend on the mesh and not on the field.
    buildLaplacianSmoothingMatrix();
    for (int pass = 0; pass < m_numPasses; pass++) {
        smoothingPass(out, work, m_smoothingMatrix, n, f, g, T(0));
        // work now holds the newest values, ready to be read by the next pass; out holds the older
        // ones, which that pass overwrites.
        out.swap(work);
    }
    // With no pass the exchange hands back the copy of in.
    out.swap(work);
    return true;
}

bool RVLaplacianSmootherAlgo::smoothGeometry(RVArray<RVVector3f>& out) {
    if (!m_mesh || m_smoothTargetType != SMOOTH_TARGET_MESH) {
        RVLogServer::printLine("*** ERROR: Laplacian Smoother, geometry smoothing needs the mesh target ***");
        return false;
    }
    const int n = m_mesh->getNumVertices();
    RVArray<RVVector3f> work(m_mesh->m_vertices);
    const float f = m_smoothFactor;
    const float g = 1.f - f;
    for (int pass = 0; pass < m_numPasses; pass++) {
        // The first pass needs a matrix whatever the period is, and the test against 0 must come
        // before the remainder, which would divide by 0.
        if (pass == 0 || (m_matrixRebuildPeriod != 0 && pass % m_matrixRebuildPeriod == 0))
            buildLaplacianSmoothingMatrix();
        smoothingPass(out, work, m_smoothingMatrix, n, f, g, RVVector3f(0.f, 0.f, 0.f));
        out.swap(work);
    }
    // The newest positions are in work after the last swap; with no pass this returns a copy of
    // the mesh's vertices.
    out.swap(work);
    return true;
}

// ---- transfers

template <class T>
bool RVLaplacianSmootherAlgo::triangleFieldToVertexField(RVArray<T>& out, const RVArray<T>& in, bool onUVs) {
    // For UVs the mean is taken per UV index, so a vertex split into two UVs gets a separate mean
    // on each side of the split. in must not be the same array as out, which is reset before in is
    // read.
    if (!m_mesh || in.size() != m_mesh->getNumTriangles())
        return false;
    const RVArray<int>& indices = onUVs ? m_mesh->m_UVs.indicesUV : m_mesh->m_triangles;
    const int n = onUVs ? m_mesh->m_UVs.coordsUV.size() : m_mesh->getNumVertices();
    if (indices.size() != m_mesh->m_triangles.size())
        return false;
    // All indices are checked before out is touched, so a failure leaves it as it was.
    for (int c = 0; c < indices.size(); c++) {
        if (indices[c] < 0 || indices[c] >= n) {
            RVLogServer::printLine("*** ERROR: Laplacian Smoother, index %d out of range at corner %d ***", indices[c],
                                   c);
            return false;
        }
    }
    RVArray<int> numCorners(n, 0);
    out.reinit(n, T(0));
    for (int c = 0; c < indices.size(); c++) {
        // Corner c belongs to triangle c / 3. Each triangle counts equally whatever its area:
        // values 2, 4 and 9 around a vertex give 15 / 3 = 5.
        out[indices[c]] += in[c / 3];
        numCorners[indices[c]]++;
    }
    for (int i = 0; i < n; i++)
        if (numCorners[i] > 0)
            out[i] /= float(numCorners[i]);
    return true;
}

template <class T>
bool RVLaplacianSmootherAlgo::vertexFieldToTriangleField(RVArray<T>& out, const RVArray<T>& in, bool onUVs) {
    if (!m_mesh)
        return false;
    const RVArray<int>& indices = onUVs ? m_mesh->m_UVs.indicesUV : m_mesh->m_triangles;
    const int numTriangles = m_mesh->getNumTriangles();
    // Only the first three indices per triangle are used, so a longer index array is accepted.
    if (indices.size() < 3 * numTriangles) {
        RVLogServer::printLine("*** ERROR: Laplacian Smoother, %d indices for %d triangles ***", indices.size(),
                               numTriangles);
        return false;
    }
    for (int c = 0; c < 3 * numTriangles; c++) {
        if (indices[c] < 0 || indices[c] >= in.size()) {
            RVLogServer::printLine("*** ERROR: Laplacian Smoother, no value for index %d at corner %d ***", indices[c],
                                   c);
            return false;
        }
    }
    // The reset comes before in is read, so the two arrays must be distinct.
    out.reinit(numTriangles, T(0));
    for (int t = 0; t < numTriangles; t++)
        out[t] = (in[indices[3 * t]] + in[indices[3 * t + 1]] + in[indices[3 * t + 2]]) / T(3);
    return true;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here; a further field type needs its own lines.
template bool RVLaplacianSmootherAlgo::smoothVertexField<float>(RVArray<float>&, const RVArray<float>&);
template bool RVLaplacianSmootherAlgo::smoothVertexField<double>(RVArray<double>&, const RVArray<double>&);
template bool RVLaplacianSmootherAlgo::triangleFieldToVertexField<float>(RVArray<float>&, const RVArray<float>&, bool);
template bool RVLaplacianSmootherAlgo::triangleFieldToVertexField<double>(RVArray<double>&, const RVArray<double>&,
                                                                          bool);
template bool RVLaplacianSmootherAlgo::vertexFieldToTriangleField<float>(RVArray<float>&, const RVArray<float>&, bool);
template bool RVLaplacianSmootherAlgo::vertexFieldToTriangleField<double>(RVArray<double>&, const RVArray<double>&,
                                                                          bool);

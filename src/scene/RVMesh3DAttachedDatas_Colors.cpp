// Colours of the current data layers, lent to the mesh and its UV layer by pointer. A pointer is only ever
// set to an array holding one colour per element of its kind, so whoever reads through it stays inside.
#include <climits>
#include <cmath>

#include "RVColorServer.h"
#include "RVMesh3D.h"
#include "scene/RVMesh3DAttachedDatas.h"

// Int layers take their colour range truncated to int; a range beyond the int range is clamped first.
static int s_truncToInt(float v) {
    // Converting NaN or an out-of-range float to int is undefined in C++, so those cases are
    // answered before the cast.
    if (std::isnan(v))
        return 0;
    // The bound is 2^31 because INT_MAX has no exact float; the largest float below it,
    // 2147483520, still fits an int.
    if (v >= 2147483648.f)
        return INT_MAX;
    if (v <= -2147483648.f)
        return INT_MIN;
    return int(v);
}

// Int layers go to the non-template overload below, which overload resolution prefers; it
// truncates the range and ignores the log scale flag.
template <class T>
static void s_genColors(RVArray<RVVector3f>& out, const RVMesh3DAttachedData<T>& data, bool setRamp) {
    const float lo = data.getMinValueForColors(), hi = data.getMaxValueForColors();
    // The ramp is static in the colour server, so it stays set for later calls.
    if (setRamp)
        RVColorServer::m_mixColors = data.m_rampColors;
    out.clear();
    if (data.m_useLogScale)
        RVColorServer::genColorsFromValues_LogScale(out, data.m_values, data.m_colorMode, T(lo), T(hi), T(-1));
    else
        RVColorServer::genColorsFromValues(out, data.m_values, data.m_colorMode, T(lo), T(hi));
}

static void s_genColors(RVArray<RVVector3f>& out, const RVMesh3DAttachedData<int>& data, bool setRamp) {
    const float lo = data.getMinValueForColors(), hi = data.getMaxValueForColors();
    if (setRamp)
        RVColorServer::m_mixColors = data.m_rampColors;
    out.clear();
    RVColorServer::genColorsFromValues(out, data.m_values, data.m_colorMode, s_truncToInt(lo), s_truncToInt(hi));
}

// A layer of colour mode 5 brings its own ramp.
template <class T> static bool s_layerColors(RVArray<RVVector3f>& out, const RVMesh3DAttachedData<T>* data) {
    // A missing layer leaves out untouched, so the caller can try the next value type with the
    // same array.
    if (!data)
        return false;
    // Explicit colours are taken whatever their number; the compute methods compare the count with
    // the mesh before lending the array.
    if (data->m_colorMode == RVMesh3DAttachedDataBase::COLOR_MODE_EXPLICIT)
        out = data->m_explicitColors;
    else
        s_genColors(out, *data, data->m_colorMode == 5);
    return true;
}

// Tries float, double, int and then vector layers, stopping at the first type that has this id.
// Vector values serve directly as colours. Without a layer, out keeps its former content.
bool RVMesh3DAttachedDatas::computeColors_Generic(RVArray<RVVector3f>& out, const RVString& id) {
    if (s_layerColors(out, getAttachedData<float>(id)) || s_layerColors(out, getAttachedData<double>(id)) ||
        s_layerColors(out, getAttachedData<int>(id)))
        return true;
    if (const RVMesh3DAttachedData<RVVector3f>* d = getAttachedData<RVVector3f>(id)) {
        out = d->m_values;
        return true;
    }
    return false;
}

bool RVMesh3DAttachedDatas::computeVertexColors() {
    if (!m_mesh)
        return false;
    // updateColors empties the array beforehand, so without a layer the size test below normally
    // sees no colours.
    computeColors_Generic(m_vertexColors, m_currentVertexDataId);
    m_mesh->setTriangleColorsPtr(nullptr).setCornerColorsPtr(nullptr);
    if (m_vertexColors.size() == m_mesh->getNumVertices()) {
        m_mesh->setVertexColorsPtr(&m_vertexColors);
        return true;
    }
    // Only this object's own array is withdrawn; a pointer to other colours stays.
    if (m_mesh->m_vertexColorsPtr == &m_vertexColors)
        m_mesh->setVertexColorsPtr(nullptr);
    return false;
}

bool RVMesh3DAttachedDatas::computeTriangleColors() {
    if (!m_mesh)
        return false;
    computeColors_Generic(m_triangleColors, m_currentTriangleDataId);
    m_mesh->setVertexColorsPtr(nullptr).setCornerColorsPtr(nullptr);
    // Unlike the vertex case, an empty array fails even on a mesh without triangles.
    if (!m_triangleColors.empty() && m_triangleColors.size() == m_mesh->getNumTriangles()) {
        m_mesh->setTriangleColorsPtr(&m_triangleColors);
        return true;
    }
    if (m_mesh->m_triangleColorsPtr == &m_triangleColors)
        m_mesh->setTriangleColorsPtr(nullptr);
    return false;
}

bool RVMesh3DAttachedDatas::computeUVsColors() {
    if (!m_mesh)
        return false;
    computeColors_Generic(m_uvsColors, m_currentUVsDataId);
    // Triangle colours are left in place, so they can coexist with UV colours.
    m_mesh->setVertexColorsPtr(nullptr).setCornerColorsPtr(nullptr);
    if (!m_uvsColors.empty() && m_uvsColors.size() == m_mesh->m_UVs.coordsUV.size()) {
        m_mesh->m_UVs.setUVColorsPtr(&m_uvsColors);
        return true;
    }
    if (m_mesh->m_UVs.m_UVColorsPtr == &m_uvsColors)
        m_mesh->m_UVs.setUVColorsPtr(nullptr);
    return false;
}

// Each corner reads the colour of its vertex and of its triangle, so both layers must have their element
// counts and the triangles valid indices; otherwise nothing changes.
bool RVMesh3DAttachedDatas::computeCornerColors() {
    if (!m_mesh)
        return false;
    // Only a float vertex layer together with an int triangle layer gives corner colours.
    const RVMesh3DAttachedData<float>* vertexData = getAttachedData<float>(m_currentVertexDataId);
    const RVMesh3DAttachedData<int>* triangleData = getAttachedData<int>(m_currentTriangleDataId);
    if (!vertexData || !triangleData)
        return false;
    if (vertexData->m_values.size() != m_mesh->getNumVertices() ||
        triangleData->m_values.size() != m_mesh->getNumTriangles() || !m_mesh->areTriangleIndicesInRange())
        return false;
    // The pointers go first because the vertex and triangle arrays serve as scratch space from
    // here on and end up empty.
    m_mesh->setTriangleColorsPtr(nullptr).setVertexColorsPtr(nullptr).setCornerColorsPtr(nullptr);
    s_genColors(m_vertexColors, *vertexData, true);
    // Generated second, so the triangle layer's ramp is the one left in the colour server.
    s_genColors(m_triangleColors, *triangleData, true);
    const RVArray<int>& triangles = m_mesh->m_triangles;
    const int n = triangles.size();
    // Black is the fallback: if a generated array has the wrong size, the loop is skipped and each
    // corner still has a colour.
    m_cornerColors.reinit(n, RVVector3f(0, 0, 0));
    // Three successive corners form a triangle, so corner 7 takes triangle 2. The vertex colour's
    // x acts as brightness: triangle colour (1, 0.4, 0) with x = 0.5 gives (0.5, 0.2, 0).
    if (m_vertexColors.size() == vertexData->m_values.size() &&
        m_triangleColors.size() == triangleData->m_values.size())
        for (int c = 0; c < n; c++)
            m_cornerColors[c] = m_triangleColors[c / 3] * m_vertexColors[triangles[c]].x;
    m_vertexColors.clear();
    m_triangleColors.clear();
    m_mesh->setCornerColorsPtr(&m_cornerColors);
    return true;
}

void RVMesh3DAttachedDatas::updateColors() {
    if (!m_colorsDirty)
        return;
    m_colorsDirty = false;
    if (m_mesh) {
        // Each pointer is dropped before its array is emptied, so the mesh never points to an
        // array that is too short.
        m_mesh->setVertexColorsPtr(nullptr);
        m_vertexColors.clear();
        m_mesh->setTriangleColorsPtr(nullptr);
        m_triangleColors.clear();
    }
    clearUVsColors();
    // A failed corner attempt changes nothing, so the vertex attempt starts from the emptied
    // arrays; triangle colours are computed only when both fail.
    if (!computeCornerColors() && !computeVertexColors())
        computeTriangleColors();
    if (!m_currentUVsDataId.isEmpty())
        computeUVsColors();
}

// Unlike the compute methods, the clear methods drop the mesh's pointer whichever array it leads
// to.
void RVMesh3DAttachedDatas::clearCornerColors() {
    if (m_mesh)
        m_mesh->setCornerColorsPtr(nullptr);
    m_cornerColors.clear();
}

void RVMesh3DAttachedDatas::clearVertexColors() {
    if (m_mesh)
        m_mesh->setVertexColorsPtr(nullptr);
    m_vertexColors.clear();
}

void RVMesh3DAttachedDatas::clearTriangleColors() {
    if (m_mesh)
        m_mesh->setTriangleColorsPtr(nullptr);
    m_triangleColors.clear();
}

void RVMesh3DAttachedDatas::clearUVsColors() {
    if (m_mesh)
        m_mesh->m_UVs.setUVColorsPtr(nullptr);
    m_uvsColors.clear();
}

/*
 * Triangulates one closed 2D contour, which may cross itself, with the GLU tessellator. Each
 * contour vertex travels through GLU as its position in the polygon, packed into a pointer, and
 * vertices GLU adds take the positions after those. While the polygon is being closed, GLU calls
 * back: begin and vertex gather one primitive, end unpacks it into triangles, combine creates an
 * added point. The callbacks reach the caller's arrays through member pointers set only during a
 * call, so one object cannot serve two calls at once.
 */
#include "algo/RVGLTrianguler.h"

#include "log/RVLogServer.h"

#include <cmath>
#include <cstdint>

namespace {

const std::intptr_t s_basePointer = 0;

typedef void(GLAPIENTRY* s_GLUCallback)();

} // namespace

// Index 0 becomes a null pointer here, so a null vertex pointer is a valid index; ptrToInt must
// subtract the same base.
void* RVGLTrianguler::intToPtr(int l) {
    return reinterpret_cast<void*>(std::intptr_t(l) + s_basePointer);
}

int RVGLTrianguler::ptrToInt(void* p) {
    return int(reinterpret_cast<std::intptr_t>(p) - s_basePointer);
}

RVGLTrianguler::RVGLTrianguler()
    : m_tess(nullptr), m_primitiveType(0), m_polygon(nullptr), m_points(nullptr), m_numPoints(0), m_polygonSize(0),
      m_triangles(nullptr), m_localIndices(nullptr), m_newPoints(nullptr), m_edgeParams(nullptr) {
    m_tess = gluNewTess();
    if (!m_tess)
        return;
    gluTessProperty(m_tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The _DATA variants hand each callback the pointer given to gluTessBeginPolygon. The casts
    // hide the signatures from the compiler, so a changed parameter list must still match what GLU
    // passes.
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<s_GLUCallback>(&RVGLTrianguler::beginCallback));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<s_GLUCallback>(&RVGLTrianguler::vertexCallback));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<s_GLUCallback>(&RVGLTrianguler::endCallback));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<s_GLUCallback>(&RVGLTrianguler::errorCallback));
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<s_GLUCallback>(&RVGLTrianguler::combineCallback));
}

RVGLTrianguler::~RVGLTrianguler() {
    if (m_tess)
        gluDeleteTess(m_tess);
}

// The rule is one of the GLU_TESS_WINDING constants and stays in force for later triangulations,
// replacing the nonzero rule set at construction.
void RVGLTrianguler::setWindingRules(int rule) {
    if (m_tess)
        gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLdouble(rule));
}

// Results are appended, never cleared. Triangle entries index points followed by newPoints, while
// localIndices holds the matching contour positions, entry for entry.
bool RVGLTrianguler::triangulatePolygon2D(RVArray<int>& triangles, RVArray<int>& localIndices,
                                          RVArray<RVVector2f>& newPoints, RVArray<float>& edgeParams,
                                          const RVArray<int>& polygon, const RVArray<RVVector2f>& points) {
    if (!m_tess) {
        RVLogServer::printLine("*** ERROR: GLU Tesselator could not be created ***");
        return false;
    }
    // The tessellator orders its sweep by coordinate comparisons, which a NaN would leave without order.
    const int numPoints = points.size();
    // Checking everything before the polygon is opened means a rejected input leaves the outputs
    // untouched and the tessellator idle.
    for (int p : polygon) {
        if (p < 0 || p >= numPoints || !std::isfinite(points[p].x) || !std::isfinite(points[p].y)) {
            RVLogServer::printLine("*** ERROR: Polygon triangulation, bad polygon point %d (of %d points) ***", p,
                                   numPoints);
            return false;
        }
    }
    gluTessBeginPolygon(m_tess, this);
    m_triangles = &triangles;
    m_localIndices = &localIndices;
    m_newPoints = &newPoints;
    m_edgeParams = &edgeParams;
    m_polygon = &polygon;
    m_points = &points;
    m_numPoints = numPoints;
    m_polygonSize = polygon.size();
    m_currentVertices.reserve(15);
    newPoints.reserveMore(5);
    edgeParams.reserveMore(10);
    gluTessBeginContour(m_tess);
    for (int i = 0; i < m_polygonSize; i++) {
        // The tessellator copies the coordinates, so one scratch triple serves every vertex.
        GLdouble xyz[3] = {GLdouble(points[polygon[i]].x), GLdouble(points[polygon[i]].y), 0.0};
        gluTessVertex(m_tess, xyz, intToPtr(i));
    }
    gluTessEndContour(m_tess);
    // The primitives are delivered inside this call, so the member pointers must stay set until it
    // returns.
    gluTessEndPolygon(m_tess);
    m_triangles = nullptr;
    m_localIndices = nullptr;
    m_newPoints = nullptr;
    m_edgeParams = nullptr;
    m_polygon = nullptr;
    m_points = nullptr;
    return true;
}

bool RVGLTrianguler::triangulatePolygon2D(RVArray<int>& triangles, RVArray<RVVector2f>& newPoints,
                                          const RVArray<RVVector2f>& points) {
    RVArray<int> polygon, localIndices;
    RVArray<float> edgeParams;
    // With every point in order as the contour, local and point indices coincide, so dropping
    // localIndices loses nothing.
    polygon.assignArithmeticalSuite(points.size(), 0, 1);
    return triangulatePolygon2D(triangles, localIndices, newPoints, edgeParams, polygon, points);
}

void RVGLTrianguler::beginCallback(GLenum type, void* self) {
    RVGLTrianguler* t = static_cast<RVGLTrianguler*>(self);
    t->m_primitiveType = type;
    t->m_currentVertices.clear();
}

void RVGLTrianguler::vertexCallback(void* data, void* self) {
    static_cast<RVGLTrianguler*>(self)->m_currentVertices.push_back(data);
}

void RVGLTrianguler::emitVertex(int local) {
    // With a contour of 4 out of 10 points, local 2 gives polygon[2], and local 5, the second
    // added point, gives 5 - 4 + 10 = 11.
    const int point = local < m_polygonSize ? (*m_polygon)[local] : local - m_polygonSize + m_numPoints;
    m_triangles->push_back(point);
    m_localIndices->push_back(local);
}

void RVGLTrianguler::emitTriangle(int a, int b, int c) {
    emitVertex(a);
    emitVertex(b);
    emitVertex(c);
}

void RVGLTrianguler::endCallback(void* self) {
    RVGLTrianguler* t = static_cast<RVGLTrianguler*>(self);
    const int n = t->m_currentVertices.size();
    RVArray<void*>& e = t->m_currentVertices;
    // With no edge flag callback registered, GLU is free to send strips and fans as well as
    // separate triangles.
    switch (t->m_primitiveType) {
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3)
            t->emitTriangle(ptrToInt(e[i]), ptrToInt(e[i + 1]), ptrToInt(e[i + 2]));
        break;
    case GL_TRIANGLE_STRIP:
        // Odd triangles of a strip swap their last two corners to keep the strip's orientation.
        for (int i = 2; i < n; i++) {
            // Vertices 0 1 2 3 give (0, 1, 2) and then (1, 3, 2).
            if (i % 2 == 0)
                t->emitTriangle(ptrToInt(e[i - 2]), ptrToInt(e[i - 1]), ptrToInt(e[i]));
            else
                t->emitTriangle(ptrToInt(e[i - 2]), ptrToInt(e[i]), ptrToInt(e[i - 1]));
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 2; i < n; i++)
            t->emitTriangle(ptrToInt(e[0]), ptrToInt(e[i - 1]), ptrToInt(e[i]));
        break;
    default:
        break;
    }
}

void RVGLTrianguler::errorCallback(GLenum, void*) {
    RVLogServer::printLine("-- error in GLU Tesselator --");
}

void RVGLTrianguler::combineCallback(GLdouble coords[3], void* data[4], GLfloat weight[4], void** out, void* self) {
    RVGLTrianguler* t = static_cast<RVGLTrianguler*>(self);
    // Taken before the push below, so that the index matches the new point's place in newPoints.
    // GLU hands it back in later vertex and combine calls.
    const int local = t->m_polygonSize + t->m_newPoints->size();
    *out = intToPtr(local);
    t->m_newPoints->push_back(RVVector2f(float(coords[0]), float(coords[1])));
    // Each pair is one crossing edge with end weights summing to 0.5: m + 2w is the crossing's place along it.
    for (int pair = 0; pair < 2; pair++) {
        const int a = ptrToInt(data[2 * pair]);
        const int b = ptrToInt(data[2 * pair + 1]);
        const int m = a < b ? a : b;
        // w is the weight of the end with the larger index. A crossing a quarter of the way from 3
        // to 4 has weights 0.375 and 0.125, giving 3 + 2 * 0.125 = 3.25.
        const float w = a < b ? weight[2 * pair + 1] : (b < a ? weight[2 * pair] : weight[2 * pair + 1]);
        t->m_edgeParams->push_back(float(m) + 2.f * w);
    }
}

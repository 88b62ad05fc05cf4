// Triangulation of one 2D polygon contour through the GLU tessellator. The tessellator's lists, strips
// and fans come back as plain triangles, both as point indices and as positions in the polygon; points
// it makes where edges cross are numbered after the caller's points and handed back for the caller to
// append. One object per polygon: the output pointers are valid for one call only.
#pragma once

#include "RVArray.h"
#include "RVVector.h"

#include <GL/glu.h>

class RVGLTrianguler {
public:
    RVGLTrianguler();
    ~RVGLTrianguler();

    // A GLU winding value (GLU_TESS_WINDING_NONZERO by default).
    void setWindingRules(int rule);

    // Appends to the four outputs, never empties them. Local index l is polygon position l, or for a made
    // point L + its position in newPoints; its point index is polygon[l], or l - L + points.size().
    // edgeParams gets two values per made point, the first placing it along the polygon boundary in the
    // measure of the polygon positions. False, with nothing appended, when a polygon index is out of
    // range or a point it uses is not finite.
    bool triangulatePolygon2D(RVArray<int>& triangles, RVArray<int>& localIndices, RVArray<RVVector2f>& newPoints,
                              RVArray<float>& edgeParams, const RVArray<int>& polygon,
                              const RVArray<RVVector2f>& points);
    // The polygon 0, 1, ..., points.size() - 1.
    bool triangulatePolygon2D(RVArray<int>& triangles, RVArray<RVVector2f>& newPoints,
                              const RVArray<RVVector2f>& points);

    // GLU callbacks; `self` is the object.
    static void GLAPIENTRY beginCallback(GLenum type, void* self);
    static void GLAPIENTRY vertexCallback(void* data, void* self);
    static void GLAPIENTRY endCallback(void* self);
    static void GLAPIENTRY errorCallback(GLenum error, void* self);
    static void GLAPIENTRY combineCallback(GLdouble coords[3], void* data[4], GLfloat weight[4], void** out,
                                           void* self);

    // Local indices travel as the tessellator's vertex-data pointers, through intptr_t so no bits are lost.
    static void* intToPtr(int l);
    static int ptrToInt(void* p);

private:
    GLUtesselator* m_tess;
    GLenum m_primitiveType;
    RVArray<void*> m_currentVertices;
    const RVArray<int>* m_polygon;
    const RVArray<RVVector2f>* m_points;
    int m_numPoints;
    int m_polygonSize;
    RVArray<int>* m_triangles;
    RVArray<int>* m_localIndices;
    RVArray<RVVector2f>* m_newPoints;
    RVArray<float>* m_edgeParams;

    RVGLTrianguler(const RVGLTrianguler&) = delete;
    RVGLTrianguler& operator=(const RVGLTrianguler&) = delete;

    void emitVertex(int local);
    void emitTriangle(int a, int b, int c);
};

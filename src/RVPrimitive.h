// A reference to one element of a mesh or of its UV layer: a vertex, an edge or a face by its number,
// or none. The connection queries of the mesh answer with it.
#pragma once

struct RVPrimitive {
    enum { NONE = 0, VERTEX = 1, EDGE = 2, FACE = 3 };

    int type;
    int index;

    RVPrimitive() : type(NONE), index(-1) {}
    RVPrimitive(int t, int i) : type(t), index(i) {}

    static RVPrimitive none() { return RVPrimitive(); }
    bool isNone() const { return type == NONE; }
    bool operator==(const RVPrimitive& p) const { return type == p.type && index == p.index; }
    bool operator!=(const RVPrimitive& p) const { return !(*this == p); }

    // The element connecting p and q, from owner's query for their two kinds in either order; none
    // when either is no vertex, edge or face.
    template <class Owner>
    static RVPrimitive connecting(const Owner& owner, const RVPrimitive& p, const RVPrimitive& q) {
        if (p.type == FACE && q.type == FACE)
            return owner.getPrimitiveConnectingFaceFace(p.index, q.index);
        if (p.type == FACE && q.type == VERTEX)
            return owner.getPrimitiveConnectingFaceVertex(p.index, q.index);
        if (p.type == VERTEX && q.type == FACE)
            return owner.getPrimitiveConnectingFaceVertex(q.index, p.index);
        if (p.type == FACE && q.type == EDGE)
            return owner.getPrimitiveConnectingFaceEdge(p.index, q.index);
        if (p.type == EDGE && q.type == FACE)
            return owner.getPrimitiveConnectingFaceEdge(q.index, p.index);
        if (p.type == EDGE && q.type == EDGE)
            return owner.getPrimitiveConnectingEdgeEdge(p.index, q.index);
        if (p.type == EDGE && q.type == VERTEX)
            return owner.getPrimitiveConnectingEdgeVertex(p.index, q.index);
        if (p.type == VERTEX && q.type == EDGE)
            return owner.getPrimitiveConnectingEdgeVertex(q.index, p.index);
        if (p.type == VERTEX && q.type == VERTEX)
            return owner.getPrimitiveConnectingVertexVertex(p.index, q.index);
        return none();
    }
};

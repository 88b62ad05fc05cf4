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
};

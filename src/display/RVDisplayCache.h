// Base of the drawing-side caches of the mesh model. The library draws nothing: the operations are
// empty and exist for the types that embed them.
#pragma once

class RVDisplayCache {
public:
    RVDisplayCache() {}
    virtual ~RVDisplayCache();
    virtual void clear() {}
    virtual void invalidVertices() {}
    virtual void invalidIndices() {}
    void swap(RVDisplayCache&) {}
};

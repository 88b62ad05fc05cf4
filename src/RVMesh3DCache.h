// Common interface of the structures a mesh (or its UV layer) derives from its data on request.
// A cache never notices edits: the code that changes the mesh clears it.
#pragma once

class RVMesh3D;

class RVMesh3DCache {
public:
    virtual bool isValid() const = 0;
    virtual void clear() = 0;
    virtual void releaseMemory() = 0;
    virtual bool build(const RVMesh3D& mesh) = 0;

protected:
    // Caches are held by value and never deleted through this base.
    ~RVMesh3DCache() = default;
};

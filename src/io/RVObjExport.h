// Wavefront OBJ text of a mesh, for looking at intermediate meshes in other tools: the triangle mesh with
// its UVs and, when asked, the host's quads rebuilt from triangle pairs, or a polygon mesh. Written to a temporary file
// of the same folder and renamed, so a failed write leaves any older file as it was.
#pragma once

#include "RVString.h"

class RVFacetMesh3D;
class RVMesh3D;

class RVObjExport {
public:
    static bool exportMesh(const RVString& path, RVMesh3D& mesh, bool useQuads);
    // The polygon mesh: one "f" line per facet with all its corners.
    static bool exportFacetMesh(const RVString& path, const RVFacetMesh3D& facetMesh);
};

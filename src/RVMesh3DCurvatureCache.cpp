#include "RVMesh3DCurvatureCache.h"

RVMesh3DCurvatureCache::RVMesh3DCurvatureCache() {}

bool RVMesh3DCurvatureCache::isValid() const {
    return false;
}

void RVMesh3DCurvatureCache::clear() {}

void RVMesh3DCurvatureCache::releaseMemory() {}

bool RVMesh3DCurvatureCache::build(const RVMesh3D&) {
    return true;
}

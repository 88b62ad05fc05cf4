// The barycentric mapping under an address-space shortage, run in forked children: a factorisation that
// runs out of memory ends the call with an exception, never as a chart that merely failed.
#include "algo/RVBarycentricMapping.h"

#include "RVLinearSolver.h"
#include "RVMesh3D.h"
#include "fixtures/RVAddressLimit.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MW_SANITIZE_BUILD
namespace {

enum Outcome {
    s_flattened = 0,
    s_superLUMemory = 1, // RVSuperLUMemoryAllocError
    s_badAlloc = 2,      // std::bad_alloc from the mapping's own arrays
    s_chartFailed = 3,   // the fault: a shortage passed off as a failed chart
    s_setUpFailed = 10,
};

// In the child: the address space limited to what is in use plus headroom, then one flattening.
int flattenUnderAddressLimit(RVMesh3D& mesh, long headroom) {
    // The free heap that earlier runs left counts as in use under the limit and would serve the flattening
    // beyond its headroom.
    RVLinearSolver::releaseFreeHeapPages();
    if (limitAddressSpace(size_t(headroom)) != RV_ADDRESS_LIMIT_SET)
        return s_setUpFailed;
    try {
        RVBarycentricMapping bary;
        bary.m_log = bary.m_logErrors = false;
        bary.setMesh(&mesh).setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
        bary.doUnwrap(-1);
        return bary.m_failedCharts.empty() ? s_flattened : s_chartFailed;
    } catch (const RVSuperLUMemoryAllocError&) {
        return s_superLUMemory;
    } catch (const std::bad_alloc&) {
        return s_badAlloc;
    }
}

} // namespace

// The sanitizer reserves far more address space than any small limit allows.
TEST(RVBarycentricMapping_MemoryTest, ShortageInTheInteriorSystemIsAnException) {
    // One disc chart of about 20 000 unknowns, its caches and layer built before the children start.
    RVMesh3D mesh;
    RVMeshFixtures::grid(mesh, 140, 140, false);
    {
        // A first run here: it must flatten, and the dense kernels keep the workspace they take on it.
        RVBarycentricMapping bary;
        bary.m_log = bary.m_logErrors = false;
        bary.setMesh(&mesh).setInteriorMappingType(RVBarycentricMapping::INTERIOR_MAPPING_MEAN_VALUE);
        bary.doUnwrap(-1);
        ASSERT_TRUE(bary.m_failedCharts.empty());
    }
    // Limits rise from almost nothing until the flattening fits, so the room it needs is measured, not
    // assumed; below that every shortage must come out as an exception, SuperLU's among them.
    int superLU = 0, outcome = -1;
    for (long headroom = 256 << 10; headroom < (1L << 31) && outcome != s_flattened; headroom = headroom * 5 / 4) {
        SCOPED_TRACE(headroom);
        outcome = exitStatusInChild([&] { return flattenUnderAddressLimit(mesh, headroom); });
        EXPECT_TRUE(outcome == s_flattened || outcome == s_superLUMemory || outcome == s_badAlloc) << outcome;
        superLU += outcome == s_superLUMemory;
    }
    EXPECT_EQ(s_flattened, outcome);
    EXPECT_LT(0, superLU);
}
#endif

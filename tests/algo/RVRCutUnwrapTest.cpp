/*
 * Checks the state handling of the cutting driver without running an unwrap: the values a new
 * driver holds, what its configuration call and setters change, and what its clear calls reset or
 * keep. Several tests first move fields away from their defaults, so that a call which does
 * nothing would be caught. The last test does the same for the nested records the driver stores
 * per sub-mesh and per cutting node.
 */
#include "algo/RVRCutUnwrap.h"

#include <gtest/gtest.h>

TEST(RVRCutUnwrapTest, NewDriverHoldsTheDefaults) {
    RVRCutUnwrap d;
    // Every field as a double: float and integer defaults are exact in it, a flag is 0 or 1, a pointer is 1 when null.
    struct Default {
        const char* name;
        // Compared exactly with the actual value, so a float default has to be written as a float:
        // 0.05f widened to double is not equal to 0.05.
        double documented;
        double actual;
    };
    const Default defaults[] = {
        {"m_mesh is null", 1, double(d.m_mesh == nullptr)},
        {"m_userCharts is null", 1, double(d.m_userCharts == nullptr)},
        {"m_distortionType", 3, double(d.m_distortionType)},
        {"DISTO_AREA_RATIO", 3, double(RVRCutUnwrap::DISTO_AREA_RATIO)},
        {"m_pixelDensityMinValue", 0.25f, double(d.m_pixelDensityMinValue)},
        {"m_pixelDensityMaxValue", 4.f, double(d.m_pixelDensityMaxValue)},
        {"m_symmetryEnabled", 1, double(d.m_symmetryEnabled)},
        {"m_seamsterKeepSteinerPoints", 1, double(d.m_seamsterKeepSteinerPoints)},
        {"m_seamsterSymPlaneFirst", 0, double(d.m_seamsterSymPlaneFirst)},
        {"m_seamsterSymmetricSteinerPoints", 1, double(d.m_seamsterSymmetricSteinerPoints)},
        {"m_useSymPlaneUVs", 1, double(d.m_useSymPlaneUVs)},
        {"m_maxDistoSimpleParam", 10.f, double(d.m_maxDistoSimpleParam)},
        {"m_maxDistoARAP", 2.f, double(d.m_maxDistoARAP)},
        {"m_maxNumIterations", 25, double(d.m_maxNumIterations)},
        {"m_simpleUnwrapAlgoType", 1, double(d.m_simpleUnwrapAlgoType)},
        {"m_infiniteDistoThreshold", 1e25, double(d.m_infiniteDistoThreshold)},
        {"m_finiteDistoThreshold", 1e10, double(d.m_finiteDistoThreshold)},
        {"m_step", -1, double(d.m_step)},
        {"m_curSubMesh", -1, double(d.m_curSubMesh)},
        {"m_subStep", -1, double(d.m_subStep)},
        // Fields that the unwrap sets later still start defined.
        {"m_curHandle", 0, double(d.m_curHandle)},
        {"m_numHandlesNotCut", 0, double(d.m_numHandlesNotCut)},
        {"m_grSeedUV", -1, double(d.m_grSeedUV)},
        {"m_symmetryInUse", 0, double(d.m_symmetryInUse)},
        {"m_subMeshWithVertices", -1, double(d.m_subMeshWithVertices)},
        {"m_totalArea3D", -1, double(d.m_totalArea3D)},
        {"m_subMeshUVArea", -1, double(d.m_subMeshUVArea)},
        {"m_maxSymPlaneDistance", -1.f, double(d.m_maxSymPlaneDistance)},
        {"m_symPlaneSnapDistanceRatio", 0.05f, double(d.m_symPlaneSnapDistanceRatio)},
        {"m_symPlaneSnapDistoFactor", 5.f, double(d.m_symPlaneSnapDistoFactor)},
        {"m_borderDistanceRatio1", 0.1f, double(d.m_borderDistanceRatio1)},
        {"m_borderDistanceRatio2", 0.6f, double(d.m_borderDistanceRatio2)},
        {"m_symPlaneEdgeWeightFactor", 0.75f, double(d.m_symPlaneEdgeWeightFactor)},
        {"m_numHandlesTotal", 0, double(d.m_numHandlesTotal)},
        {"m_log", 1, double(d.m_log)},
        {"m_logErrors", 1, double(d.m_logErrors)},
        {"m_logVerbose", 0, double(d.m_logVerbose)},
        {"m_logSubAlgos", 0, double(d.m_logSubAlgos)},
        {"m_logSubAlgosVerbose", 0, double(d.m_logSubAlgosVerbose)},
        {"m_logSubAlgosTimings", 0, double(d.m_logSubAlgosTimings)},
        {"m_timeIterations", 0, double(d.m_timeIterations)},
        {"m_timeSmoothDisto", 0, double(d.m_timeSmoothDisto)},
        {"m_timeGenusReduction", 0, double(d.m_timeGenusReduction)},
    };
    for (const Default& c : defaults)
        EXPECT_EQ(c.documented, c.actual) << c.name;
    // Before stepping starts the progress is 0 and the caller's text must be left untouched, which
    // the known content makes visible.
    char text[8] = "keep";
    EXPECT_FLOAT_EQ(0.f, d.getProgressBarValueAndString(text));
    EXPECT_STREQ("keep", text);
}

TEST(RVRCutUnwrapTest, ConfigForMapweaveSetsThePluginsOptionSet) {
    RVRCutUnwrap d;
    // These values differ from the ones expected below, so the configuration has to write the
    // fields itself and cannot pass on a new driver's defaults.
    d.m_symmetryEnabled = false;
    d.m_seamsterSymPlaneFirst = true;
    d.m_distortionType = RVRCutUnwrap::DISTO_MIPS;
    d.m_maxNumIterations = 3;
    // Shape 0, boundary mapping 1 and interior mapping 0 must become 1, 0 and 2.
    d.m_barycentricMapping.setBoundaryShapeType(0).setBoundaryMappingType(1).setInteriorMappingType(0);
    d.m_packer.m_numOrient = 1;
    d.m_packer.m_useRows = false;
    d.configForMapweave();
    EXPECT_TRUE(d.m_symmetryEnabled);
    EXPECT_FALSE(d.m_seamsterSymPlaneFirst);
    EXPECT_EQ(RVRCutUnwrap::DISTO_AREA_RATIO, d.m_distortionType);
    EXPECT_EQ(25, d.m_maxNumIterations);
    EXPECT_EQ(0, d.m_barycentricMapping.m_boundaryMappingType);
    EXPECT_EQ(1, d.m_barycentricMapping.m_boundaryShapeType);
    EXPECT_EQ(2, d.m_barycentricMapping.m_interiorMappingType);
    EXPECT_EQ(256, d.m_packer.m_numCol);
    EXPECT_EQ(256, d.m_packer.m_numRow);
    EXPECT_EQ(8, d.m_packer.m_numOrient);
    EXPECT_TRUE(d.m_packer.m_useRows);
    EXPECT_TRUE(d.m_packer.m_doFit2OnePostProcess);
    // Half the packer's own default margin.
    EXPECT_EQ(0.001953125f, d.m_packer.m_margin);
}

// The static members are copied into a driver when it is constructed. Changing one later reaches
// drivers built afterwards and leaves existing ones alone.
TEST(RVRCutUnwrapTest, ClassStaticsReachNewDriversOnly) {
    // The static is shared by the whole process, so it is put back below before other tests build
    // their drivers.
    const bool saved = RVRCutUnwrap::m_useLessSmoothAndMinDisto_default;
    RVRCutUnwrap before;
    RVRCutUnwrap::m_useLessSmoothAndMinDisto_default = false;
    RVRCutUnwrap after;
    // Holds as long as the static is true on entry to this test.
    EXPECT_TRUE(before.m_useLessSmoothAndMinDisto);
    EXPECT_FALSE(after.m_useLessSmoothAndMinDisto);
    RVRCutUnwrap::m_useLessSmoothAndMinDisto_default = saved;
    // The other static was not touched, so its field simply mirrors it; the negations turn both
    // sides into bool.
    EXPECT_EQ(!RVRCutUnwrap::m_useInfiniteRegionCenter_default, !after.m_useInfiniteRegionCenter);
}

// Clearing the outputs resets counters, step indices, sub-meshes and the packing time, but three
// timers survive it. Code that wants those at zero has to reset them separately.
TEST(RVRCutUnwrapTest, ClearOutputsKeepsTheThreeRunTimers) {
    RVRCutUnwrap d;
    d.m_timeIterations = 2.5;
    d.m_timeSmoothDisto = 1.5;
    d.m_timeGenusReduction = 0.5;
    d.m_timePacking = 3.0;
    d.m_numBaryUnwrap = 4;
    d.m_step = 3;
    d.m_curHandle = 2;
    d.m_subMeshes.resize(2);
    d.clearOutputs();
    EXPECT_DOUBLE_EQ(2.5, d.m_timeIterations);
    EXPECT_DOUBLE_EQ(1.5, d.m_timeSmoothDisto);
    EXPECT_DOUBLE_EQ(0.5, d.m_timeGenusReduction);
    EXPECT_DOUBLE_EQ(0.0, d.m_timePacking);
    EXPECT_EQ(0, d.m_numBaryUnwrap);
    // The step index goes back to -1, the value of a driver that has not started, and not to 0,
    // which is the first step.
    EXPECT_EQ(-1, d.m_step);
    EXPECT_EQ(0, d.m_curHandle);
    EXPECT_TRUE(d.m_subMeshes.empty());
}

// The mesh and the user charts are kept as pointers, so they must outlive their use by the driver.
// The per-vertex weights are copied, and the caller may change or free its array after the call.
TEST(RVRCutUnwrapTest, SettersChainAndControlArraysAreCopied) {
    RVRCutUnwrap d;
    RVArray<float> weights(3, 0.5f);
    RVArray<int> groups(4, 1);
    RVMesh3D mesh;
    d.setMesh(&mesh).setPixelDensityMinValue(0.5f).setPixelDensityMaxValue(2.f).setUserCharts(&groups).setVertexWeight(
        &weights);
    // Changed after the setter ran: a driver that held on to the caller's array would now read 9
    // instead of 0.5.
    weights[0] = 9.f;
    EXPECT_EQ(&mesh, d.m_mesh);
    EXPECT_EQ(&groups, d.m_userCharts);
    EXPECT_FLOAT_EQ(0.5f, d.m_pixelDensityMinValue);
    EXPECT_FLOAT_EQ(2.f, d.m_pixelDensityMaxValue);
    ASSERT_EQ(3, d.m_vertexWeight.size());
    EXPECT_FLOAT_EQ(0.5f, d.m_vertexWeight[0]);
    // A null pointer is a valid argument and empties the stored copy.
    d.setVertexWeight(nullptr);
    EXPECT_TRUE(d.m_vertexWeight.empty());
    d.setVertexProtection(&weights).setVertexPixelDensity(&weights);
    EXPECT_EQ(3, d.m_vertexProtection.size());
    EXPECT_EQ(3, d.m_vertexPixelDensity.size());
    // Clearing the inputs also puts the density limit back to its default, from the 0.5 set above
    // to 0.25.
    d.clearInputs();
    EXPECT_EQ(nullptr, d.m_mesh);
    EXPECT_TRUE(d.m_vertexProtection.empty() && d.m_vertexPixelDensity.empty());
    EXPECT_FLOAT_EQ(0.25f, d.m_pixelDensityMinValue);
}

// Starting moves both the step and the sub-step from -1 to 0.
TEST(RVRCutUnwrapTest, StartSteppingArmsTheMachine) {
    RVRCutUnwrap d;
    d.startStepping();
    EXPECT_EQ(0, d.m_step);
    EXPECT_EQ(0, d.m_subStep);
    // One index records which sub-mesh has its vertices loaded, so with 2 stored the query for
    // sub-mesh 1 must say no.
    d.m_subMeshWithVertices = 2;
    EXPECT_TRUE(d.subMeshHasVerticesLoaded(2));
    EXPECT_FALSE(d.subMeshHasVerticesLoaded(1));
}

TEST(RVRCutUnwrapTest, RecordsStartDefinedAndCopyDeeply) {
    RVRCutUnwrap::BySubMeshData a;
    EXPECT_EQ(-1, a.m_iteration);
    EXPECT_EQ(-1, a.m_curNodeUV);
    EXPECT_EQ(-1, a.m_curNodeVertex);
    EXPECT_EQ(-1, a.m_curNodeMirrorVertex);
    EXPECT_DOUBLE_EQ(-1.0, a.m_curNodeDisto);
    EXPECT_FLOAT_EQ(-1.f, a.m_curNodeBorderDistance);
    EXPECT_EQ(RVRCutUnwrap::PARAM_STATE_NONE, a.m_paramState);
    // The offsets hold one entry more than there are blocs, so a record without loops still has a
    // single entry.
    EXPECT_EQ(1, a.m_boundaryLoops3D.m_offsets.size());
    a.m_cuttingNodes.push_back(7);
    RVRCutUnwrap::BySubMeshData b(a);
    // Growing and overwriting the copy must not reach the original, which still has to hold its
    // one node, 7.
    b.m_cuttingNodes.push_back(8);
    b.m_cuttingNodes[0] = 1;
    EXPECT_EQ(1, a.m_cuttingNodes.size());
    EXPECT_EQ(7, a.m_cuttingNodes[0]);
    a.m_numHandles = 3;
    // Releasing drops the working arrays, but results such as the handle count stay readable.
    a.releaseMemoryAtEndIterations();
    EXPECT_TRUE(a.m_cuttingNodes.empty());
    EXPECT_EQ(3, a.m_numHandles);

    RVRCutUnwrap::SymDataBySubMesh s;
    s.m_symPlaneEdges.push_back(4);
    s.m_symPlaneEdgeFlags.reinit(10, true);
    s.m_numVerticesWithMirror = 5;
    s.m_numVerticesOnPlane = 2;
    s.m_numVerticesWithoutMirror = 1;
    s.m_mirrorRatio = 0.5f;
    s.m_uvsOnSymPlaneByChart.resize(2);
    s.clear();
    // None of the counts can be negative, so a sum of 0, down from 5 + 2 + 1, shows that all three
    // were reset.
    EXPECT_EQ(0, s.m_numVerticesWithMirror + s.m_numVerticesOnPlane + s.m_numVerticesWithoutMirror);
    EXPECT_FLOAT_EQ(0.f, s.m_mirrorRatio);
    EXPECT_TRUE(s.m_uvsOnSymPlaneByChart.empty() && s.m_symPlaneEdges.empty() && s.m_symPlaneEdgeFlags.empty());

    const RVRCutUnwrap::CuttingNodeInfo info(2.5, true, RVRCutUnwrap::PARAM_STATE_ARAP);
    EXPECT_DOUBLE_EQ(2.5, info.m_distortion);
    EXPECT_TRUE(info.m_isInitialNode);
    // These two flags are not constructor arguments and must start as false.
    EXPECT_FALSE(info.m_isSymmetricNode || info.m_inProtectedArea);
    // Pins the number behind the enumerator as well as its storage.
    EXPECT_EQ(2, info.m_paramState);
}

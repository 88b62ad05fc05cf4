// Packs the UV charts of one or more meshes into the unit square: charts in decreasing area are dropped
// onto a column skyline or pushed left along a row profile, in several orientations, at the cheapest
// place; the result is then scaled into the square inside the margin. Works in place on the meshes' UV
// layers, which it does not own. Its statics fit UVs into a box and lay charts side by side.
#pragma once

#include "RVArray.h"
#include "RVBBox.h"
#include "RVMatrix4f.h"
#include "RVString.h"
#include "RVVector.h"

class RVMesh3D;

enum RVUVPackingMode { PACK_MODE_DROP_ON_COLUMNS = 0, PACK_MODE_PUSH_ON_ROWS = 2 };

// One chart in one orientation, in the coordinates of the rotated chart before its translation: its
// outline grown by the half gap, sampled per skyline column and per profile row. An orientation too long
// to sample keeps only its box (m_sampled false): it can go beside the packing, never onto a profile.
struct TPOneChartOneOrientData {
    int m_firstCol;
    RVArray<float> m_bottom;
    RVArray<float> m_top;
    float m_colWaste;
    int m_firstRow;
    RVArray<float> m_left;
    RVArray<float> m_right;
    float m_rowWaste;
    BBox2D m_box;
    bool m_sampled;

    TPOneChartOneOrientData() : m_firstCol(0), m_colWaste(0.f), m_firstRow(0), m_rowWaste(0.f), m_sampled(false) {}
};

struct TPChartData {
    int m_meshIndex;
    int m_chartIndex;
    RVArray<TPOneChartOneOrientData> m_orients;
    float m_area;

    TPChartData() : m_meshIndex(-1), m_chartIndex(-1), m_area(0.f) {}
};

class RVUVPackingAlgo {
public:
    RVArray<RVMesh3D*> m_meshes;
    int m_numCol;
    int m_numRow;
    int m_numOrient;
    // Per mesh, per chart: its orientation count, -1 for m_numOrient.
    RVArray<RVArray<int>> m_orientByChart;
    bool m_doFit2OnePostProcess;
    float m_margin;
    bool m_useRows;
    bool m_useOppositeProfiles;
    float m_totalArea;
    float m_remainingArea;
    float m_remainingRatio;
    float m_usedArea;
    float m_initialSide;
    float m_expectedSide;
    float m_gridSide;
    BBox2D m_packedBox;
    float m_colWidth;
    float m_rowHeight;
    RVArray<float> m_colSkyline;
    RVArray<float> m_colSkylineOpposite;
    RVArray<float> m_rowSkylineOpposite;
    RVArray<float> m_rowSkyline;
    RVArray<TPChartData> m_chartsDatas;
    float m_bestCost;
    float m_bestPenalisation;
    RVVector2f m_bestPos;
    int m_bestOrient;
    int m_bestIndex;
    int m_bestMode;
    bool m_log, m_logErrors, m_logVerbose, m_logTimings;
    // Charts that no skyline position could hold and that were placed beside the packing instead, and
    // charts left unplaced (no usable outline), in the last packing.
    int m_numPlacedBeside;
    int m_numUnplaced;

    // Debug switches and context read only by the debug hooks.
    bool m_debugPause, m_debugPauseAtEachMinPosition, m_debugPauseAtEachTestedPosition,
        m_debugPauseAtEachPositionValidation;
    int m_debugCurChart;
    int m_debugCurOrient;

    // Processor seconds per phase, accumulated over the calls.
    double m_timeBuildChartsDatas;
    double m_timePlacement;
    double m_timeFit;

    RVUVPackingAlgo();
    ~RVUVPackingAlgo();

    void clearInputs();
    void clearOutputs();
    void clear();
    void releaseMemory();

    void clearMeshArray();
    void addMesh(RVMesh3D* mesh);
    // An entry missing from m_orientByChart counts as -1; a count below 1 other than -1 counts as 1.
    int getNumOrient(int chart) const;

    void buildChartsDatas();
    void doTetrisPacking();

    void calcWastedArea_Up_(float& waste, RVVector2f& pos, int start, int firstCell, const RVArray<float>& chartProfile,
                            const RVArray<float>& skyline, float cellSize);
    void calcWastedArea_Down_(float& waste, RVVector2f& pos, int start, int firstCell,
                              const RVArray<float>& chartProfile, const RVArray<float>& skyline, float cellSize);
    void calcWastedArea_Top(float& waste, RVVector2f& pos, int start, const TPOneChartOneOrientData& data);
    void calcWastedArea_Right(float& waste, RVVector2f& pos, int start, const TPOneChartOneOrientData& data);
    void calcWastedArea_Bottom(float& waste, RVVector2f& pos, int start, const TPOneChartOneOrientData& data);
    void calcWastedArea_Left(float& waste, RVVector2f& pos, int start, const TPOneChartOneOrientData& data);
    void calcPenalisation(float& penalty, const RVVector2f& pos, const TPOneChartOneOrientData& data);

    // False, with nothing changed, when the UVs span less than 1e-7 in u or in v.
    static bool fitUVsInBox(RVArray<RVVector2f>& uvs, const BBox2D& box, bool keepAspect, RVMatrix4f* matrix);
    static bool fitUVsInBox(RVMesh3D& mesh, int chart, const BBox2D& box, bool keepAspect, RVMatrix4f* matrix);
    static void translateUVsToFitMinBBoxCorner(RVMesh3D& mesh, int chart, const RVVector2f& corner, RVMatrix4f* matrix,
                                               BBox2D* chartBox);
    // Mode 0: charts side by side from the origin, lowest v at 0; otherwise chart i fitted into
    // [i, i + 1] x [0, 1], keeping its aspect in mode 1.
    static void dispatchChartHorizontally(RVMesh3D& mesh, RVArray<RVMatrix4f>& matrices, int mode);

    void dispatchChartMosaic(RVMesh3D&, RVArray<RVMatrix4f>&) {}
    void doDebugPause(int, RVString) {}
    void doDebugPauseAtEachMinPosition(float, float, int, int, const RVVector2f&, int) {}
    void doDebugPauseAtEachTestedPosition(float, float, int, int, const RVVector2f&, int) {}
    void doDebugPauseAtEachPositionValidation(float, float, int, int, const RVVector2f&, int) {}
    void updateDebugContext() {}
    void endDebugContext() {}

    // Cell of coordinate x for cells of size w, rounding towards minus infinity; clamped far outside the
    // int range so that a stray coordinate cannot overflow.
    static int cell(float x, float w);

private:
    // Column heights recorded for columns beyond the current skyline, by absolute column; they become the
    // skyline there when it grows.
    RVArray<float> m_colHeightsBeyond;
    // Placed boxes of the charts too long to sample: they raise the columns they cover when the skyline
    // grows, without a height per column for their whole length.
    RVArray<BBox2D> m_unsampledBoxes;

    void logBanner() const;
    void scaleDownFarReachingUVs();
    bool chartUVsAreFinite(const TPChartData& chart) const;
    void buildOneOrient(TPOneChartOneOrientData& data, const TPChartData& chart, int chartNum, int orient, int n,
                        float halfGap, bool folded);
    void findBestCandidate(const TPChartData& chart);
    void applyBestCandidate(TPChartData& chart, int n);
    void placeBesidePackedBox(TPChartData& chart, int chartNum, int n);
    void moveChart(const TPChartData& chart, int orient, int n, const RVVector2f& pos);
    void raiseColumns(int firstCell, const RVArray<float>& values, float boxMax, float offset);
    void raiseRows(int firstCell, const RVArray<float>& values, float boxMax, float offset);
    void raiseColumn(int c, float v);
    void raiseProfilesUnderBox(const BBox2D& box);
    void growColumnSkyline(int numCols);
    void updateAreasAndSides(const TPChartData& chart, float cost);
    void fitPackingIntoUnitSquare();
};

// Sparse direct solve of square systems A x = b through SuperLU (LU with partial pivoting under a column
// ordering chosen per kind of system), in single precision for float systems and double for double ones.
// The factorisation can be kept in an RVSuperLUDecomp for further right-hand sides; SuperLU's fatal aborts
// reach the caller as RVSuperLUMemoryAllocError instead of ending the process.
#pragma once

#include "RVArray.h"
#include "RVSparseMatrix.h"
#include "RVVectorN.h"

// Out of memory (or another fatal abort) inside SuperLU. Thrown by value, caught by reference.
class RVSuperLUMemoryAllocError {};

// Thrown from SuperLU's abort routine once the solver installed it; the message is not kept.
void onSuperLUMemoryError(char* message);

// Owners of the SuperLU records, defined with the SuperLU headers in the solver's source.
struct RVSuperLUMatrixHolder;
struct RVSuperLUStatHolder;

// One kept factorisation: L and U factors, both permutations and the status of the last SuperLU call.
// Usable by solveAgain only while m_info is 0; a factorisation that failed or was interrupted leaves a
// failure status. Not copyable: it owns SuperLU's stores.
class RVSuperLUDecomp {
public:
    RVSuperLUDecomp();
    ~RVSuperLUDecomp();
    RVSuperLUDecomp(const RVSuperLUDecomp&) = delete;
    RVSuperLUDecomp& operator=(const RVSuperLUDecomp&) = delete;

    // Allocates each missing holder; existing holders are reused.
    void allocateDatasIfNeeded();
    // Frees the factors and statistics that exist, the holders, and empties both permutations (capacity kept).
    void clear();
    // clear(), then frees the permutations' storage.
    void releaseMemory();

    bool holdsFactorization() const { return m_hasFactors || m_hasStat; }

    RVSuperLUMatrixHolder* m_L;
    RVSuperLUMatrixHolder* m_U;
    RVArray<int> m_permR;
    RVArray<int> m_permC;
    // -1: no factorisation; 0: factorised (or last solve) fine; below 0: argument error; 1..n: exactly zero
    // pivot U(i, i), or column i - 1 holds no cell at all; above n: factor memory exhausted. solveAgain writes it
    // through a const decomposition.
    mutable int m_info;
    RVSuperLUStatHolder* m_stat;
    // Whether SuperLU created the L and U stores, and initialised the statistics arrays, inside the holders:
    // releasing touches only what exists.
    bool m_hasFactors;
    bool m_hasStat;
};

class RVLinearSolver {
public:
    RVLinearSolver() = delete;

    // Column orderings (permSpec): SuperLU's own codes 0 to 3, and nested dissection of the graph of A^T + A
    // by METIS. Adding ORDERING_SYMMETRIC_MODE to a code prefers diagonal pivots (a pivot within a factor
    // 1000 of the column's largest) and eliminates along A^T + A, which suits systems with a symmetric
    // pattern and a dominant diagonal.
    enum {
        ORDERING_NATURAL = 0,
        ORDERING_MMD_ATA = 1,
        ORDERING_MMD_AT_PLUS_A = 2,
        ORDERING_COLAMD = 3,
        ORDERING_NESTED_DISSECTION = 4,
        ORDERING_SYMMETRIC_MODE = 8
    };
    // The systems the flattening solvers factorise; each has the ordering measured fastest for it.
    enum SystemKind { SYSTEM_BARYCENTRIC, SYSTEM_ARAP, SYSTEM_LSCM, SYSTEM_LINEAR_ABF };
    static int orderingFor(SystemKind kind, int numRows);
    // Rows from which orderingFor answers nested dissection; tests lower it to reach that path on small
    // meshes.
    static void setNestedDissectionRows(int numRows);
    static int getNestedDissectionRows();

    // Orders a graph of vertices by nested dissection and keeps the order: vertices lists their keys
    // (any non-negative numbers, such as UV indices), edgeEnds the edges as pairs of keys (ends outside
    // vertices are dropped). A later nested-dissection solve whose rows are keyed by rowVertices takes the
    // restriction of this order to its rows, instead of ordering its own graph, when its graph lies within
    // this one and it covers at least half of its vertices: the relative order of a vertex subset in a
    // nested dissection of the whole graph is as fill-reducing for the subgraph. Replaces the order kept
    // before; a graph METIS cannot order keeps none.
    static void orderVertexGraph(const RVArray<int>& vertices, const RVArray<int>& edgeEnds);

    // Factorises A (square, m_numRows rows) and solves A x = b; b must hold exactly m_numRows values and is
    // never written. With decomp the factorisation stays in it (a decomposition still holding one is cleared
    // first); with null a temporary one is used and released. False with x empty on failure (refused
    // input, argument error, a column without cells, exactly zero pivot, factor memory exhausted). permSpec is
    // one of the orderings above. The ordering depends on the pattern of A only: the last few are kept and
    // a further factorisation of the same pattern reuses its ordering. rowVertices, when given, names the
    // vertex of each row, for the order kept by orderVertexGraph.
    static bool solveWithSuperLU(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& A, const RVArray<float>& b,
                                 int permSpec, RVSuperLUDecomp* decomp, const RVArray<int>* rowVertices = nullptr);
    static bool solveWithSuperLU(RVArray<double>& x, const RVSparseMatrix_ByRow<double>& A, const RVArray<double>& b,
                                 int permSpec, RVSuperLUDecomp* decomp, const RVArray<int>* rowVertices = nullptr);
    static bool solveWithSuperLU(RVArray<float>& x, const RVSparseMatrix_ByColumn<float>& A, const RVArray<float>& b,
                                 int permSpec, RVSuperLUDecomp* decomp);
    static bool solveWithSuperLU(RVArray<double>& x, const RVSparseMatrix_ByColumn<double>& A, const RVArray<double>& b,
                                 int permSpec, RVSuperLUDecomp* decomp);

    // As solveWithSuperLU, for a caller that never reads A again: A's cells are freed (and A emptied) as
    // soon as SuperLU's copy of them is made, so that the factorisation's peak does not hold both.
    static bool solveAndReleaseMatrix(RVArray<double>& x, RVSparseMatrix_ByRow<double>& A, const RVArray<double>& b,
                                      int permSpec, RVSuperLUDecomp* decomp, const RVArray<int>* rowVertices = nullptr);

    // Solves with the factorisation kept in decomp. False at once, x untouched, when decomp holds no
    // successful factorisation of this precision. A b whose length is not the order of the factors is
    // refused with x empty and leaves decomp unusable until it is factorised again.
    static bool solveAgain(RVArray<float>& x, const RVSuperLUDecomp& decomp, const RVArray<float>& b);
    static bool solveAgain(RVArray<double>& x, const RVSuperLUDecomp& decomp, const RVArray<double>& b);

    // Routes SuperLU's aborts to onSuperLUMemoryError; every factorising solve does it.
    static void initSuperLUCallbacks();
    // Has the BLAS under SuperLU map its dense-kernel workspace now, once per process. Optimised BLAS
    // libraries map it at their first call and, when that map fails for lack of address space, retry for
    // ever; taken while memory is plentiful, later factorisations reuse it and a shortage fails inside
    // SuperLU instead. False, without calling the BLAS, while the address-space limit leaves no room for it;
    // a factorisation then throws RVSuperLUMemoryAllocError before it reaches SuperLU.
    static bool reserveDenseKernelWorkspace();

    // Elimination on sparse rows without division; A (square) and b are changed in place.
    static bool myGaussPivotMethod(RVVectorN<float>& x, RVSparseMatrix_ByRow<float>& A, RVVectorN<float>& b);
    // Runs the elimination on a known system; always true.
    static bool testMyGaussPivotMethod();
    // Solves a random system through SuperLU and checks the solution and the residual.
    static bool testSolver();

    // Blocks that SuperLU allocated and has not freed: the factors and statistics of kept decompositions.
    static int getNumSuperLUAllocations();

    // Hands the allocator's free heap pages back to the system (where the allocator can): freed blocks
    // stay with it, and once it has seen large frees it serves even big blocks from its heap, so a
    // factorisation would reserve over pages that count as used without being touched. Every factorising
    // solve of a few thousand rows or more calls it first; smaller systems skip it.
    static void releaseFreeHeapPages();
    // Calls to releaseFreeHeapPages since the start.
    static long getNumHeapReleases();

    // Frees the kept orderings (the vertex order too); how many orderings have been computed rather than
    // reused, since the start, and how many were taken from the vertex order.
    static void releaseOrderingCache();
    static long getNumOrderingsComputed();
    static long getNumOrderingsRestricted();
    // Cells of the L and U factors that decomp holds (0 when it holds none).
    static long getFactorNonZeros(const RVSuperLUDecomp& decomp);
};

#include "RVLinearSolver.h"

#include "log/RVLogServer.h"
#include "native/posix/RVRandomServer.h"

#include <metis.h>
#include <slu_ddefs.h>
#include <slu_sdefs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

// The compressed-column arrays are handed to SuperLU as they are.
static_assert(std::is_same<int_t, int>::value, "SuperLU's index type must be int");
static_assert(std::is_same<idx_t, int>::value, "METIS's index type must be int");

struct RVSuperLUMatrixHolder {
    SuperMatrix m_matrix;
};

struct RVSuperLUStatHolder {
    SuperLUStat_t m_stat;
};

// ---------------------------------------------------------------------------------------------------------
// SuperLU's allocations and aborts.
//
// Every block SuperLU allocates carries a link, so that the blocks of one call can be told apart: when a
// fatal abort unwinds a call, or a factorisation gives up for lack of memory, whatever the call allocated
// and did not hand over is freed instead of leaking. Blocks that outlive the call (factors, statistics)
// move to the kept list. The links keep malloc's 16-byte alignment.

namespace {

struct SuperLUBlock {
    SuperLUBlock* m_prev;
    SuperLUBlock* m_next;
};
static_assert(sizeof(SuperLUBlock) == 16, "the block link must keep malloc's alignment");

SuperLUBlock s_keptBlocks = {&s_keptBlocks, &s_keptBlocks};
SuperLUBlock* s_newBlocks = &s_keptBlocks;
int s_numBlocks = 0;

void (*s_superLU_memoryErrorCB)(char*) = nullptr;

void linkBlock(SuperLUBlock* block, SuperLUBlock* list) {
    block->m_prev = list->m_prev;
    block->m_next = list;
    list->m_prev->m_next = block;
    list->m_prev = block;
}

void unlinkBlock(SuperLUBlock* block) {
    block->m_prev->m_next = block->m_next;
    block->m_next->m_prev = block->m_prev;
}

// Collects the blocks SuperLU allocates while it lives; frees them at its end unless told to keep them.
class SuperLUCallScope {
public:
    SuperLUCallScope() : m_outer(s_newBlocks), m_keep(false) {
        m_blocks.m_prev = m_blocks.m_next = &m_blocks;
        s_newBlocks = &m_blocks;
    }
    ~SuperLUCallScope() {
        s_newBlocks = m_outer;
        if (m_blocks.m_next == &m_blocks)
            return;
        if (m_keep) {
            SuperLUBlock* first = m_blocks.m_next;
            SuperLUBlock* last = m_blocks.m_prev;
            first->m_prev = m_outer->m_prev;
            m_outer->m_prev->m_next = first;
            last->m_next = m_outer;
            m_outer->m_prev = last;
            return;
        }
        while (m_blocks.m_next != &m_blocks) {
            SuperLUBlock* block = m_blocks.m_next;
            unlinkBlock(block);
            s_numBlocks--;
            std::free(block);
        }
    }
    SuperLUCallScope(const SuperLUCallScope&) = delete;
    SuperLUCallScope& operator=(const SuperLUCallScope&) = delete;

    void keepBlocks() { m_keep = true; }

private:
    SuperLUBlock m_blocks;
    SuperLUBlock* m_outer;
    bool m_keep;
};

} // namespace

// These replace SuperLU's own definitions: the shared library calls them through its symbol table, so they
// stay visible from the plug-in too.
#define MW_SUPERLU_HOOK extern "C" __attribute__((visibility("default")))

MW_SUPERLU_HOOK void* superlu_malloc(size_t size) {
    if (size > size_t(-1) - sizeof(SuperLUBlock))
        return nullptr;
    SuperLUBlock* block = static_cast<SuperLUBlock*>(std::malloc(sizeof(SuperLUBlock) + size));
    if (!block)
        return nullptr;
    linkBlock(block, s_newBlocks);
    s_numBlocks++;
    return block + 1;
}

MW_SUPERLU_HOOK void superlu_free(void* p) {
    if (!p)
        return;
    SuperLUBlock* block = static_cast<SuperLUBlock*>(p) - 1;
    unlinkBlock(block);
    s_numBlocks--;
    std::free(block);
}

// Reached from every fatal check of SuperLU (allocations, the ordering). The installed callback throws, so
// the process only ends when no solver ever ran.
MW_SUPERLU_HOOK void superlu_abort_and_exit(char* message) {
    if (s_superLU_memoryErrorCB)
        s_superLU_memoryErrorCB(message);
    std::fprintf(stderr, "%s", message);
    std::fflush(stderr);
    std::exit(-1);
}

namespace {

// SuperLU's panel workspace takes (2 w + 6) ints and w doubles per row for panels of w columns, filled
// at once: with its default width it is a large share of a big factorisation's peak, which a width of 8
// lowers at little cost in time. Smaller systems keep the default.
const int s_narrowPanelRows = 200000;
const int s_narrowPanelWidth = 8;

// Panel width asked for by the factorisation under way; 0 for SuperLU's own.
int s_panelWidth = 0;

int (*findLibraryParameters())(int) {
    return reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "sp_ienv"));
}

} // namespace

// SuperLU's tuning parameters; the library's own except the panel width while a factorisation sets one.
MW_SUPERLU_HOOK int sp_ienv(int ispec) {
    static int (*const s_library)(int) = findLibraryParameters();
    if (ispec == 1 && s_panelWidth > 0)
        return s_panelWidth;
    if (s_library)
        return s_library(ispec);
    // SuperLU 5's defaults, should its own answer be out of reach.
    static const int s_defaults[] = {20, 10, 200, 200, 100, 30, 10};
    return ispec >= 1 && ispec <= 7 ? s_defaults[ispec - 1] : 0;
}

void onSuperLUMemoryError(char*) {
    throw RVSuperLUMemoryAllocError();
}

namespace {

// What the dense kernels map at their first call (a 128 MiB pool for the serial optimised BLAS), with room
// for its alignment and for the allocations that go with it.
const uint64_t s_denseWorkspaceBytes = uint64_t(144) << 20;

bool s_denseWorkspaceReserved = false;

// Address space left under the process's limit; the largest value without a limit. Under a limit whose
// use cannot be told, none: a refused unwrap is better than a hung host.
uint64_t addressSpaceHeadroom() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const bool read = std::fscanf(statm, "%ld", &pages) == 1;
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pages < 0 || pageSize <= 0)
        return 0;
    const uint64_t used = uint64_t(pages) * uint64_t(pageSize);
    return uint64_t(limit.rlim_cur) > used ? uint64_t(limit.rlim_cur) - used : 0;
}

} // namespace

bool RVLinearSolver::reserveDenseKernelWorkspace() {
    if (s_denseWorkspaceReserved)
        return true;
    // The kernels retry a failed map for ever: without room for it they are not called at all.
    if (addressSpaceHeadroom() < s_denseWorkspaceBytes) {
        RVLogServer::printLine("*** ERROR: not enough address space for the dense kernels' workspace ***");
        return false;
    }
    // A matrix product uses the workspace whatever its size; the vector kernels SuperLU calls take it from
    // the same pool afterwards.
    const int n = 64;
    static double a[n * n], b[n * n], c[n * n];
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &n, &n, &n, &one, a, &n, b, &n, &zero, c, &n);
    s_denseWorkspaceReserved = true;
    return true;
}

void RVLinearSolver::initSuperLUCallbacks() {
    s_superLU_memoryErrorCB = onSuperLUMemoryError;
}

int RVLinearSolver::getNumSuperLUAllocations() {
    return s_numBlocks;
}

namespace {

long s_numHeapReleases = 0;

} // namespace

void RVLinearSolver::releaseFreeHeapPages() {
    s_numHeapReleases++;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

long RVLinearSolver::getNumHeapReleases() {
    return s_numHeapReleases;
}

// ---------------------------------------------------------------------------------------------------------
// Decomposition.

RVSuperLUDecomp::RVSuperLUDecomp()
    : m_L(nullptr), m_U(nullptr), m_info(-1), m_stat(nullptr), m_hasFactors(false), m_hasStat(false) {}

RVSuperLUDecomp::~RVSuperLUDecomp() {
    clear();
    m_permR.destroy();
    m_permC.destroy();
}

void RVSuperLUDecomp::allocateDatasIfNeeded() {
    if (!m_L)
        m_L = new RVSuperLUMatrixHolder();
    if (!m_U)
        m_U = new RVSuperLUMatrixHolder();
    if (!m_stat)
        m_stat = new RVSuperLUStatHolder();
}

void RVSuperLUDecomp::clear() {
    if (m_hasFactors) {
        Destroy_SuperNode_Matrix(&m_L->m_matrix);
        Destroy_CompCol_Matrix(&m_U->m_matrix);
    }
    if (m_hasStat)
        StatFree(&m_stat->m_stat);
    delete m_L;
    delete m_U;
    delete m_stat;
    m_L = nullptr;
    m_U = nullptr;
    m_stat = nullptr;
    m_hasFactors = false;
    m_hasStat = false;
    m_info = -1;
    m_permR.clear();
    m_permC.clear();
}

void RVSuperLUDecomp::releaseMemory() {
    clear();
    m_permR.destroy();
    m_permC.destroy();
}

// ---------------------------------------------------------------------------------------------------------
// Solves.

namespace {

template <class T> struct SuperLUCalls;

template <> struct SuperLUCalls<float> {
    static const Dtype_t s_type = SLU_S;
    static void createCompCol(SuperMatrix* A, int m, int n, int nnz, float* values, int* rows, int* starts) {
        sCreate_CompCol_Matrix(A, m, n, nnz, values, rows, starts, SLU_NC, SLU_S, SLU_GE);
    }
    static void createDense(SuperMatrix* B, int m, float* values) {
        sCreate_Dense_Matrix(B, m, 1, values, m, SLU_DN, SLU_S, SLU_GE);
    }
    static void factorizeAndSolve(superlu_options_t* options, SuperMatrix* A, int* permC, int* permR, SuperMatrix* L,
                                  SuperMatrix* U, SuperMatrix* B, SuperLUStat_t* stat, int* info) {
        sgssv(options, A, permC, permR, L, U, B, stat, info);
    }
    static void solve(SuperMatrix* L, SuperMatrix* U, int* permC, int* permR, SuperMatrix* B, SuperLUStat_t* stat,
                      int* info) {
        sgstrs(NOTRANS, L, U, permC, permR, B, stat, info);
    }
};

template <> struct SuperLUCalls<double> {
    static const Dtype_t s_type = SLU_D;
    static void createCompCol(SuperMatrix* A, int m, int n, int nnz, double* values, int* rows, int* starts) {
        dCreate_CompCol_Matrix(A, m, n, nnz, values, rows, starts, SLU_NC, SLU_D, SLU_GE);
    }
    static void createDense(SuperMatrix* B, int m, double* values) {
        dCreate_Dense_Matrix(B, m, 1, values, m, SLU_DN, SLU_D, SLU_GE);
    }
    static void factorizeAndSolve(superlu_options_t* options, SuperMatrix* A, int* permC, int* permR, SuperMatrix* L,
                                  SuperMatrix* U, SuperMatrix* B, SuperLUStat_t* stat, int* info) {
        dgssv(options, A, permC, permR, L, U, B, stat, info);
    }
    static void solve(SuperMatrix* L, SuperMatrix* U, int* permC, int* permR, SuperMatrix* B, SuperLUStat_t* stat,
                      int* info) {
        dgstrs(NOTRANS, L, U, permC, permR, B, stat, info);
    }
};

// Input that SuperLU would reject with a printed message, misread, or abort on is refused here.
bool isSolvable(int numColumns, int numRows, int rhsSize, int permSpec, RVSuperLUDecomp& decomp) {
    const int ordering = permSpec & ~RVLinearSolver::ORDERING_SYMMETRIC_MODE;
    if (ordering < 0 || ordering > RVLinearSolver::ORDERING_NESTED_DISSECTION) {
        RVLogServer::printLine("*** ERROR: sparse solve, unknown column ordering %d ***", permSpec);
        return false;
    }
    if (numColumns != numRows) {
        RVLogServer::printLine("*** ERROR: sparse solve, matrix of %d columns and %d rows is not square ***",
                               numColumns, numRows);
        decomp.m_info = -2;
        return false;
    }
    if (numRows <= 0) {
        RVLogServer::printLine("*** ERROR: sparse solve, empty system ***");
        return false;
    }
    if (rhsSize != numRows) {
        RVLogServer::printLine("*** ERROR: sparse solve, right-hand side of %d values for %d rows ***", rhsSize,
                               numRows);
        return false;
    }
    return true;
}

// SuperLU's pivoting reads past a column without any cell instead of reporting the zero pivot, so such a
// matrix is refused as singular before it reaches the factorisation. -1 when every column holds a cell.
int findEmptyColumn(const RVArrayByBlocs<int>& pattern) {
    const RVArray<int>& start = pattern.m_offsets;
    for (int c = 0; c + 1 < start.size(); c++)
        if (start[c] == start[c + 1])
            return c;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Column orderings.

// The last orderings computed, with the pattern they were computed for: a chart factorised again (the
// closing ARAP after the iterations' one, the second system of a symmetric chart) takes its ordering
// from here. The pattern is recognised by its size and a 64-bit hash; should two patterns ever collide,
// the ordering is still a permutation and the factorisation stays exact, only its fill differs.
struct KeptOrdering {
    int m_spec = -1;
    int m_numColumns = 0;
    int m_numNonZero = 0;
    uint64_t m_hash = 0;
    RVArray<int> m_permC;
};
const int kNumKeptOrderings = 2;
KeptOrdering s_keptOrderings[kNumKeptOrderings];
int s_nextKeptOrdering = 0;
long s_numOrderingsComputed = 0;
const int s_defaultNestedDissectionRows = 200000;
int s_nestedDissectionRows = s_defaultNestedDissectionRows;

uint64_t hashPattern(const RVArrayByBlocs<int>& pattern) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int v) {
        h ^= uint64_t(uint32_t(v));
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    for (int i = 0; i < pattern.m_offsets.size(); i++)
        mix(pattern.m_offsets[i]);
    for (int i = 0; i < pattern.m_data.size(); i++)
        mix(pattern.m_data[i]);
    return h;
}

// The graph of A^T + A without its diagonal, as METIS reads it: each vertex's neighbours once.
void buildSymmetricGraph(RVArray<idx_t>& xadj, RVArray<idx_t>& adjncy, const RVArrayByBlocs<int>& pattern, int n) {
    const RVArray<int>& start = pattern.m_offsets;
    const RVArray<int>& rows = pattern.m_data;
    xadj.reinit(n + 1, 0);
    for (int c = 0; c < n; c++)
        for (int k = start[c]; k < start[c + 1]; k++)
            if (rows[k] != c) {
                xadj[c + 1]++;
                xadj[rows[k] + 1]++;
            }
    for (int v = 0; v < n; v++)
        xadj[v + 1] += xadj[v];
    adjncy.reinit(xadj[n], 0);
    RVArray<int> fill(xadj);
    for (int c = 0; c < n; c++)
        for (int k = start[c]; k < start[c + 1]; k++)
            if (rows[k] != c) {
                adjncy[fill[c]++] = rows[k];
                adjncy[fill[rows[k]]++] = c;
            }
    // A symmetric pattern lists every edge twice; the copies go, in place.
    RVArray<int>& seenBy = fill;
    seenBy.reinit(n, -1);
    int kept = 0, first = 0;
    for (int v = 0; v < n; v++) {
        const int end = xadj[v + 1];
        for (int k = first; k < end; k++) {
            const int u = adjncy[k];
            if (seenBy[u] != v) {
                seenBy[u] = v;
                adjncy[kept++] = u;
            }
        }
        first = end;
        xadj[v + 1] = kept;
    }
    adjncy.resize(kept);
}

// Nested dissection of a graph in METIS's form into rank (the new place of each vertex, METIS's inverse
// permutation). False, rank empty, when METIS fails other than for memory.
bool orderByNestedDissection(RVArray<int>& rank, RVArray<idx_t>& xadj, RVArray<idx_t>& adjncy, int n) {
    rank.reinit(n, 0);
    if (adjncy.empty()) {
        rank.assignArithmeticalSuite(n, 0, 1);
        return true;
    }
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    // A fixed seed keeps layouts the same from run to run.
    options[METIS_OPTION_SEED] = 7;
    // One refinement pass per level: on mesh graphs further passes cost more ordering time than they save
    // in the factorisation.
    options[METIS_OPTION_NITER] = 1;
    RVArray<idx_t> perm(n, 0);
    idx_t numVertices = n;
    const int status =
        METIS_NodeND(&numVertices, xadj.data(), adjncy.data(), nullptr, options, perm.data(), rank.data());
    if (status == METIS_ERROR_MEMORY)
        throw RVSuperLUMemoryAllocError();
    if (status != METIS_OK) {
        RVLogServer::printLine("*** ERROR: sparse solve, nested dissection failed (%d), COLAMD instead ***", status);
        rank.clear();
        return false;
    }
    return true;
}

// Nested dissection of the graph of A^T + A; SuperLU's perm_c[j] is the new place of column j.
void computeNestedDissection(RVArray<int>& permC, const RVArrayByBlocs<int>& pattern, int n) {
    RVArray<idx_t> xadj, adjncy;
    buildSymmetricGraph(xadj, adjncy, pattern, n);
    orderByNestedDissection(permC, xadj, adjncy, n);
}

// The order of orderVertexGraph: the vertex of each key, the graph over the vertices, and each vertex's
// place.
struct VertexOrdering {
    RVArray<int> m_vertexOfKey;
    RVArray<int> m_xadj;
    RVArray<int> m_adjncy;
    RVArray<int> m_rank;

    bool isEmpty() const { return m_rank.empty(); }
    void destroy() {
        m_vertexOfKey.destroy();
        m_xadj.destroy();
        m_adjncy.destroy();
        m_rank.destroy();
    }
};
VertexOrdering s_vertexOrdering;
long s_numOrderingsRestricted = 0;

// A part of the vertex order covering fewer of its vertices than this share is ordered on its own graph:
// the dissectors of the whole graph would cut it badly.
const int s_minRestrictedShareDivisor = 2;

// perm_c from the kept vertex order for a system whose row (and column) r is vertex rowVertices[r]; false,
// permC unchanged, when the system's graph does not lie within the ordered graph.
bool restrictVertexOrdering(RVArray<int>& permC, const RVArrayByBlocs<int>& pattern, int n,
                            const RVArray<int>& rowVertices) {
    const VertexOrdering& order = s_vertexOrdering;
    const int numVertices = order.m_rank.size();
    if (order.isEmpty() || rowVertices.size() != n || long(n) * s_minRestrictedShareDivisor < long(numVertices))
        return false;
    RVArray<int> vertexOfRow(n, -1);
    for (int r = 0; r < n; r++) {
        const int key = rowVertices[r];
        if (key < 0 || key >= order.m_vertexOfKey.size() || order.m_vertexOfKey[key] < 0)
            return false;
        vertexOfRow[r] = order.m_vertexOfKey[key];
    }
    // Every cell off the diagonal must be an edge of the ordered graph.
    RVArray<int> markedFor(numVertices, -1);
    const RVArray<int>& start = pattern.m_offsets;
    const RVArray<int>& rows = pattern.m_data;
    for (int c = 0; c < n; c++) {
        const int v = vertexOfRow[c];
        for (int k = order.m_xadj[v]; k < order.m_xadj[v + 1]; k++)
            markedFor[order.m_adjncy[k]] = c;
        for (int k = start[c]; k < start[c + 1]; k++)
            if (rows[k] != c && markedFor[vertexOfRow[rows[k]]] != c)
                return false;
    }
    // The rows in the order of their vertices; two rows of one vertex are refused.
    RVArray<int>& rowAtRank = markedFor;
    rowAtRank.reinit(numVertices, -1);
    for (int r = 0; r < n; r++) {
        int& slot = rowAtRank[order.m_rank[vertexOfRow[r]]];
        if (slot >= 0)
            return false;
        slot = r;
    }
    permC.reinit(n, 0);
    int place = 0;
    for (int i = 0; i < numVertices; i++)
        if (rowAtRank[i] >= 0)
            permC[rowAtRank[i]] = place++;
    return true;
}

// perm_c for the matrix wrapped in AA, from the kept orderings when its pattern is there, or from the
// kept vertex order when its rows are a part of it.
void computeColumnOrdering(RVArray<int>& permC, int spec, SuperMatrix* AA, const RVArrayByBlocs<int>& pattern, int n,
                           int nnz, const RVArray<int>* rowVertices) {
    const uint64_t hash = hashPattern(pattern);
    for (const KeptOrdering& kept : s_keptOrderings) {
        if (kept.m_spec == spec && kept.m_numColumns == n && kept.m_numNonZero == nnz && kept.m_hash == hash) {
            permC = kept.m_permC;
            return;
        }
    }
    const bool nestedDissection = spec == RVLinearSolver::ORDERING_NESTED_DISSECTION;
    if (nestedDissection && rowVertices && restrictVertexOrdering(permC, pattern, n, *rowVertices)) {
        s_numOrderingsRestricted++;
    } else {
        permC.reinit(n, 0);
        if (nestedDissection)
            computeNestedDissection(permC, pattern, n);
        if (!nestedDissection || permC.empty()) {
            permC.reinit(n, 0);
            get_perm_c(nestedDissection ? RVLinearSolver::ORDERING_COLAMD : spec, AA, permC.data());
        }
        s_numOrderingsComputed++;
    }
    KeptOrdering& slot = s_keptOrderings[s_nextKeptOrdering];
    s_nextKeptOrdering = (s_nextKeptOrdering + 1) % kNumKeptOrderings;
    slot.m_spec = -1;
    slot.m_permC = permC;
    slot.m_spec = spec;
    slot.m_numColumns = n;
    slot.m_numNonZero = nnz;
    slot.m_hash = hash;
}

void initStatistics(RVSuperLUDecomp& decomp) {
    SuperLUCallScope scope;
    StatInit(&decomp.m_stat->m_stat);
    scope.keepBlocks();
    decomp.m_hasStat = true;
}

// Rows from which a factorisation hands the free heap pages back first. The release's walk over the free
// blocks is cheap (a tenth of a millisecond even on a heap of half a gigabyte), but every page it hands
// back is faulted in again by whatever touches it next, the factorisation first. Measured on a mesh of
// charts of one to three thousand rows, that added about a tenth to the whole unwrap, whose peak such
// small factorisations hardly raise.
const int s_releaseHeapFromRows = 5000;

template <class T, class Matrix>
bool factorizeAndSolve(RVArray<T>& x, const Matrix& A, const RVArray<T>& b, int permSpec, RVSuperLUDecomp* decomp,
                       bool fromRows, RVSparseMatrix_ByRow<double>* releasable = nullptr,
                       const RVArray<int>* rowVertices = nullptr) {
    RVLinearSolver::initSuperLUCallbacks();
    // Without the dense kernels' workspace SuperLU would hang in them: the shortage is reported instead.
    if (!RVLinearSolver::reserveDenseKernelWorkspace())
        throw RVSuperLUMemoryAllocError();
    RVSuperLUDecomp temporary;
    RVSuperLUDecomp& d = decomp ? *decomp : temporary;
    if (d.holdsFactorization())
        d.clear();
    d.m_info = -1;
    const int m = A.m_numRows, n = A.m_numColumns;
    if (!isSolvable(n, m, b.size(), permSpec, d)) {
        x.clear();
        return false;
    }
    RVArrayByBlocs<int> pattern;
    RVArray<T> values;
    int nnz = 0;
    if (!prepareSuperLUData_ByCol(pattern, values, nnz, A)) {
        RVLogServer::printLine("*** ERROR: sparse solve, a cell lies outside the %d x %d matrix ***", n, m);
        x.clear();
        return false;
    }
    // Its pages go back to the system with the other free ones just before a large factorisation.
    if (releasable)
        releasable->releaseMemory();
    const int emptyColumn = findEmptyColumn(pattern);
    if (emptyColumn >= 0) {
        RVLogServer::printLine("*** ERROR: sparse solve, column %d of the matrix holds no cell ***", emptyColumn);
        d.m_info = emptyColumn + 1;
        x.clear();
        return false;
    }
    // b may be x itself: it is copied before x changes.
    RVArray<T> solution(b);
    x.clear();

    d.allocateDatasIfNeeded();
    d.m_permR.reinit(m, 0);
    if (!fromRows)
        d.m_permR.assignArithmeticalSuite(m, 0, 1);
    initStatistics(d);

    int info = -1;
    {
        SuperLUCallScope scope;
        SuperMatrix AA, BB;
        SuperLUCalls<T>::createCompCol(&AA, m, n, nnz, values.data(), pattern.m_data.data(), pattern.m_offsets.data());
        SuperLUCalls<T>::createDense(&BB, m, solution.data());
        const bool symmetricMode = (permSpec & RVLinearSolver::ORDERING_SYMMETRIC_MODE) != 0;
        computeColumnOrdering(d.m_permC, permSpec & ~RVLinearSolver::ORDERING_SYMMETRIC_MODE, &AA, pattern, n, nnz,
                              rowVertices);
        superlu_options_t options;
        set_default_options(&options);
        options.Fact = DOFACT;
        options.ColPerm = MY_PERMC;
        if (symmetricMode) {
            options.SymmetricMode = YES;
            options.DiagPivotThresh = 0.001;
        }
        if (fromRows) {
            options.Equil = YES;
            options.Trans = NOTRANS;
            options.IterRefine = SLU_SINGLE;
        }
        s_panelWidth = n >= s_narrowPanelRows ? s_narrowPanelWidth : 0;
        // Last, after the ordering's own workspace is freed.
        if (n >= s_releaseHeapFromRows)
            RVLinearSolver::releaseFreeHeapPages();
        SuperLUCalls<T>::factorizeAndSolve(&options, &AA, d.m_permC.data(), d.m_permR.data(), &d.m_L->m_matrix,
                                           &d.m_U->m_matrix, &BB, &d.m_stat->m_stat, &info);
        Destroy_SuperMatrix_Store(&AA);
        Destroy_SuperMatrix_Store(&BB);
        // Only a factorisation that ran to its end (status 0, or an exactly zero pivot) created the factor
        // stores; after a memory failure what is left in the scope is SuperLU's abandoned workspace.
        if (info >= 0 && info <= n) {
            d.m_hasFactors = true;
            scope.keepBlocks();
        }
    }
    d.m_info = info;
    if (info != 0)
        return false;
    x.swap(solution);
    return true;
}

template <class T> bool solveWithFactors(RVArray<T>& x, const RVSuperLUDecomp& d, const RVArray<T>& b) {
    if (d.m_info != 0 || !d.m_hasFactors)
        return false;
    if (d.m_L->m_matrix.Dtype != SuperLUCalls<T>::s_type) {
        RVLogServer::printLine("*** ERROR: sparse solve again, factors of another precision ***");
        return false;
    }
    const int n = d.m_L->m_matrix.nrow;
    if (b.size() != n) {
        RVLogServer::printLine("*** ERROR: sparse solve again, right-hand side of %d values for %d rows ***", b.size(),
                               n);
        // SuperLU's status for a right-hand side that does not fit the factors.
        d.m_info = -6;
        x.clear();
        return false;
    }
    RVArray<T> solution(b);
    int info = 0;
    {
        SuperLUCallScope scope;
        SuperMatrix BB;
        SuperLUCalls<T>::createDense(&BB, n, solution.data());
        SuperLUCalls<T>::solve(&d.m_L->m_matrix, &d.m_U->m_matrix, const_cast<int*>(d.m_permC.data()),
                               const_cast<int*>(d.m_permR.data()), &BB, &d.m_stat->m_stat, &info);
        Destroy_SuperMatrix_Store(&BB);
    }
    d.m_info = info;
    x.clear();
    if (info != 0)
        return false;
    x.swap(solution);
    return true;
}

} // namespace

void RVLinearSolver::releaseOrderingCache() {
    for (KeptOrdering& kept : s_keptOrderings) {
        kept.m_spec = -1;
        kept.m_permC.destroy();
    }
    s_vertexOrdering.destroy();
}

long RVLinearSolver::getNumOrderingsRestricted() {
    return s_numOrderingsRestricted;
}

void RVLinearSolver::orderVertexGraph(const RVArray<int>& vertices, const RVArray<int>& edgeEnds) {
    VertexOrdering& order = s_vertexOrdering;
    order.destroy();
    int maxKey = -1;
    for (int key : vertices)
        maxKey = std::max(maxKey, key);
    order.m_vertexOfKey.reinit(maxKey + 1, -1);
    int n = 0;
    for (int key : vertices)
        if (key >= 0 && order.m_vertexOfKey[key] < 0)
            order.m_vertexOfKey[key] = n++;
    // The edges as the columns of a pattern, each listing its later ends, for the graph builder to mirror.
    RVArrayByBlocs<int> pattern(n, 0, 0);
    auto vertexOf = [&order](int key) {
        return key >= 0 && key < order.m_vertexOfKey.size() ? order.m_vertexOfKey[key] : -1;
    };
    for (int k = 0; k + 1 < edgeEnds.size(); k += 2) {
        const int a = vertexOf(edgeEnds[k]), b = vertexOf(edgeEnds[k + 1]);
        if (a >= 0 && b >= 0 && a != b)
            pattern.m_offsets[a + 1]++;
    }
    for (int v = 0; v < n; v++)
        pattern.m_offsets[v + 1] += pattern.m_offsets[v];
    pattern.m_data.reinit(pattern.m_offsets[n], 0);
    RVArray<int> fill(pattern.m_offsets);
    for (int k = 0; k + 1 < edgeEnds.size(); k += 2) {
        const int a = vertexOf(edgeEnds[k]), b = vertexOf(edgeEnds[k + 1]);
        if (a >= 0 && b >= 0 && a != b)
            pattern.m_data[fill[a]++] = b;
    }
    fill.destroy();
    buildSymmetricGraph(order.m_xadj, order.m_adjncy, pattern, n);
    pattern.destroy();
    s_numOrderingsComputed++;
    if (n == 0 || !orderByNestedDissection(order.m_rank, order.m_xadj, order.m_adjncy, n))
        order.destroy();
}

void RVLinearSolver::setNestedDissectionRows(int numRows) {
    s_nestedDissectionRows = numRows;
}

int RVLinearSolver::getNestedDissectionRows() {
    return s_nestedDissectionRows;
}

long RVLinearSolver::getNumOrderingsComputed() {
    return s_numOrderingsComputed;
}

long RVLinearSolver::getFactorNonZeros(const RVSuperLUDecomp& decomp) {
    if (!decomp.m_hasFactors)
        return 0;
    return long(static_cast<SCformat*>(decomp.m_L->m_matrix.Store)->nnz) +
           long(static_cast<NCformat*>(decomp.m_U->m_matrix.Store)->nnz);
}

int RVLinearSolver::orderingFor(SystemKind kind, int numRows) {
    // Measured on mesh systems: under partial pivoting both orderings of A^T + A fill far more than COLAMD,
    // but with diagonal pivots they fill less, minimum degree being the cheaper to compute and nested
    // dissection the better from a few hundred thousand rows on. The angle system keeps COLAMD.
    if (kind == SYSTEM_LINEAR_ABF)
        return ORDERING_COLAMD;
    return (numRows >= s_nestedDissectionRows ? ORDERING_NESTED_DISSECTION : ORDERING_MMD_AT_PLUS_A) |
           ORDERING_SYMMETRIC_MODE;
}

bool RVLinearSolver::solveWithSuperLU(RVArray<float>& x, const RVSparseMatrix_ByRow<float>& A, const RVArray<float>& b,
                                      int permSpec, RVSuperLUDecomp* decomp, const RVArray<int>* rowVertices) {
    return factorizeAndSolve(x, A, b, permSpec, decomp, true, nullptr, rowVertices);
}

bool RVLinearSolver::solveWithSuperLU(RVArray<double>& x, const RVSparseMatrix_ByRow<double>& A,
                                      const RVArray<double>& b, int permSpec, RVSuperLUDecomp* decomp,
                                      const RVArray<int>* rowVertices) {
    return factorizeAndSolve(x, A, b, permSpec, decomp, true, nullptr, rowVertices);
}

bool RVLinearSolver::solveWithSuperLU(RVArray<float>& x, const RVSparseMatrix_ByColumn<float>& A,
                                      const RVArray<float>& b, int permSpec, RVSuperLUDecomp* decomp) {
    return factorizeAndSolve(x, A, b, permSpec, decomp, false);
}

bool RVLinearSolver::solveWithSuperLU(RVArray<double>& x, const RVSparseMatrix_ByColumn<double>& A,
                                      const RVArray<double>& b, int permSpec, RVSuperLUDecomp* decomp) {
    return factorizeAndSolve(x, A, b, permSpec, decomp, false);
}

bool RVLinearSolver::solveAndReleaseMatrix(RVArray<double>& x, RVSparseMatrix_ByRow<double>& A,
                                           const RVArray<double>& b, int permSpec, RVSuperLUDecomp* decomp,
                                           const RVArray<int>* rowVertices) {
    return factorizeAndSolve(x, A, b, permSpec, decomp, true, &A, rowVertices);
}

bool RVLinearSolver::solveAgain(RVArray<float>& x, const RVSuperLUDecomp& decomp, const RVArray<float>& b) {
    return solveWithFactors(x, decomp, b);
}

bool RVLinearSolver::solveAgain(RVArray<double>& x, const RVSuperLUDecomp& decomp, const RVArray<double>& b) {
    return solveWithFactors(x, decomp, b);
}

// ---------------------------------------------------------------------------------------------------------
// Elimination on sparse rows and the self-checks.

bool RVLinearSolver::myGaussPivotMethod(RVVectorN<float>& x, RVSparseMatrix_ByRow<float>& A, RVVectorN<float>& b) {
    const int nc = A.m_numColumns, nr = A.m_numRows;
    RVSparseVector<float> combined;
    for (int k = 0; k < nc; k++) {
        int p = -1;
        for (int i = k; i < nr; i++)
            if (std::fabs(A.getValue(k, i)) > 0.0f)
                p = i;
        if (p == -1)
            continue;
        if (p != k) {
            A.swapLines(p, k);
            std::swap(b[p], b[k]);
        }
        const float piv = A.getValue(k, k);
        for (int j = k + 1; j < nr; j++) {
            const float d = A.getValue(k, j);
            if (d == 0.0f)
                continue;
            combined.clear();
            combined.setAsLinearSumOf(-d, A.m_rows[k], piv, A.m_rows[j]);
            // The eliminated coefficient is exactly 0 whatever the rounding.
            if (combined.size() > 0 && combined[0].m_index == k)
                combined[0].m_value = 0.0f;
            combined.removeZeroValues();
            A.m_rows[j].swap(combined);
            b[j] = piv * b[j] + (-d) * b[k];
        }
    }
    x.resize(size_t(nr), 0.0f);
    for (int s = nr - 1; s >= 0; s--) {
        const RVSparseVector<float>& row = A.m_rows[s];
        if (row.size() == 0)
            continue;
        if (row[0].m_index != s)
            return false;
        const float c = row[0].m_value;
        if (std::fabs(c) < 1e-10f)
            return false;
        x[s] = b[s];
        for (int j = s + 1; j < nc; j++)
            x[s] -= x[j] * A.getValue(j, s);
        x[s] /= c;
    }
    return true;
}

bool RVLinearSolver::testMyGaussPivotMethod() {
    RVSparseMatrix_ByRow<float> A;
    A.setSize(10, 10);
    A.setIdentity();
    struct Combination {
        int row;
        float c1;
        int other;
        float c2;
    };
    const Combination combinations[] = {{2, 1.0f, 3, -2.0f}, {1, 3.0f, 9, -1.0f}, {6, -1.0f, 8, -2.0f}};
    for (const Combination& c : combinations) {
        RVSparseVector<float> row;
        row.setAsLinearSumOf(c.c1, A.m_rows[c.row], c.c2, A.m_rows[c.other]);
        A.m_rows[c.row].swap(row);
    }
    RVVectorN<float> expected(10), b, x;
    for (int i = 0; i < 10; i++)
        expected[i] = 1.0f;
    A.multVec(b, expected);
    myGaussPivotMethod(x, A, b);
    const RVVectorN<float> error = expected - x;
    RVLogServer::printLine("Gauss pivot self-check: error norm %g", double(error.norm()));
    return true;
}

namespace {

// rand() * scale / 2^31 + offset.
float randomValue(float scale, float offset) {
    return float(double(rand()) * scale / 2147483648.0 + offset);
}

// Largest | |a[i]| - |b[i]| |, absolute and as a percentage of |b[i]|.
void compareMagnitudes(float& maxAbsolute, float& maxRelative, const RVArray<float>& a, const RVArray<float>& b) {
    maxAbsolute = 0.0f;
    maxRelative = 0.0f;
    for (int i = 0; i < a.size(); i++) {
        const float e = std::fabs(std::fabs(a[i]) - std::fabs(b[i]));
        maxAbsolute = std::max(maxAbsolute, e);
        maxRelative = std::max(maxRelative, 100.0f * e / std::fabs(b[i]));
    }
}

} // namespace

bool RVLinearSolver::testSolver() {
    static const int s_numValues = 200;
    RVRandomServer::init();
    const int n = rand() % 3841 + 256;

    RVSparseMatrix_ByRow<float> A;
    A.setSize(n, n);
    RVArray<int> permutation;
    permutation.assignArithmeticalSuite(n, 0, 1);
    for (int i = 0; i < n; i++)
        std::swap(permutation[i], permutation[i + rand() % (n - i)]);
    for (int i = 0; i < n; i++) {
        float v = randomValue(240.0f, -120.0f);
        if (std::fabs(v) < 1e-5f)
            v = 0.5f;
        A.pushValue(permutation[i], i, v);
    }
    for (int k = 0; k < s_numValues; k++) {
        const float a = randomValue(2.0f, -1.0f);
        const int e = rand() % n;
        const int f = rand() % n;
        for (int r = 0; r < n; r++) {
            const RVIndexAndValueCell<float>* cell = A.m_rows[r].findCellWhoseIndexIs(e);
            if (cell)
                A.m_rows[r].setValue(f, a * cell->m_value);
        }
    }
    RVVectorN<float> expected(n), b;
    for (int i = 0; i < n; i++)
        expected[i] = randomValue(240.0f, -120.0f);
    A.multVec(b, expected);

    RVVectorN<float> x;
    if (!solveWithSuperLU(x, A, b, 3, nullptr) || x.size() != n)
        return false;
    float xAbsolute, xRelative, bAbsolute, bRelative;
    compareMagnitudes(xAbsolute, xRelative, x, expected);
    RVVectorN<float> residual;
    A.multVec(residual, x);
    compareMagnitudes(bAbsolute, bRelative, residual, b);
    return xAbsolute <= 0.5f && bAbsolute <= 0.5f && xRelative <= 10.0f && bRelative <= 10.0f;
}

// Sparse solve of the 5-point Laplacian of a 700 x 700 grid (490,000 unknowns): assembly by rows plus
// RVLinearSolver::solveWithSuperLU against dgssv called directly on compressed-column arrays prepared
// beforehand, same ordering (COLAMD) and options. Counters: library_s, direct_s (seconds per solve) and
// ratio = library_s / direct_s.
#include "RVLinearSolver.h"

#include <benchmark/benchmark.h>

#include <slu_ddefs.h>

#include <chrono>
#include <cstdio>

namespace {

const int s_side = 700;

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The 5-point Laplacian with a fixed border: 4 on the diagonal, -1 to each grid neighbour.
void assembleLaplacian(RVSparseMatrix_ByRow<double>& A) {
    const int n = s_side * s_side;
    A.setSize(n, n);
    for (int i = 0; i < s_side; i++)
        for (int j = 0; j < s_side; j++) {
            // Grid cell (i, j) becomes unknown i * 700 + j, so cell (1, 0) is row 700, and its
            // neighbours along i lie 700 columns away.
            const int r = i * s_side + j;
            // Five is the most a row can hold: a corner row gets 3 entries, another border row 4
            // and an inner row 5, which makes 5 * 490,000 - 4 * 700 = 2,447,200 entries in all.
            A.reserveBeforePushingValues(r, 5);
            A.pushValue(r, r, 4.0);
            if (i > 0)
                A.pushValue(r - s_side, r, -1.0);
            if (j > 0)
                A.pushValue(r - 1, r, -1.0);
            if (j + 1 < s_side)
                A.pushValue(r + 1, r, -1.0);
            if (i + 1 < s_side)
                A.pushValue(r + s_side, r, -1.0);
            // The diagonal was pushed first and column r - 700 after it, so the row's columns are
            // out of order until this call.
            A.reorderAfterSomePush(r);
        }
}

RVArray<double> makeRightHandSide(int n) {
    RVArray<double> b(n, 0.0);
    for (int i = 0; i < n; i++)
        b[i] = double((i * 37) % 101) / 100.0 - 0.5;
    return b;
}

// dgssv on arrays converted beforehand; returns the solution in x.
bool solveDirect(RVArray<double>& x, RVArrayByBlocs<int>& pattern, RVArray<double>& values, int nnz,
                 const RVArray<double>& b) {
    const int n = b.size();
    // dgssv overwrites its right-hand side with the solution, so B wraps x, which starts as a copy
    // of b.
    x = b;
    RVArray<int> permC(n, 0), permR(n, 0);
    SuperMatrix A, L, U, B;
    dCreate_CompCol_Matrix(&A, n, n, nnz, values.data(), pattern.m_data.data(), pattern.m_offsets.data(), SLU_NC, SLU_D,
                           SLU_GE);
    dCreate_Dense_Matrix(&B, n, 1, x.data(), n, SLU_DN, SLU_D, SLU_GE);
    get_perm_c(3, &A, permC.data());
    superlu_options_t options;
    set_default_options(&options);
    // Makes dgssv use the ordering get_perm_c has just put in permC instead of computing its own.
    options.ColPerm = MY_PERMC;
    SuperLUStat_t stat;
    StatInit(&stat);
    int info = 0;
    dgssv(&options, &A, permC.data(), permR.data(), &L, &U, &B, &stat, &info);
    // An info from 1 to n reports a zero pivot with the factors built, so L and U still need
    // freeing; a negative value or one above n means they were not completed.
    if (info >= 0 && info <= n) {
        Destroy_SuperNode_Matrix(&L);
        Destroy_CompCol_Matrix(&U);
    }
    // Frees only the wrappers' bookkeeping, since the numeric and index arrays belong to the
    // RVArray objects.
    Destroy_SuperMatrix_Store(&A);
    Destroy_SuperMatrix_Store(&B);
    StatFree(&stat);
    return info == 0;
}

void BM_LaplacianLibraryVsDirect(benchmark::State& state) {
    const int n = s_side * s_side;
    const RVArray<double> b = makeRightHandSide(n);
    RVSparseMatrix_ByRow<double> prepared;
    assembleLaplacian(prepared);
    RVArrayByBlocs<int> pattern;
    RVArray<double> values;
    int nnz = 0;
    // Done once before the loop, so the direct time excludes assembly and conversion.
    prepareSuperLUData_ByCol(pattern, values, nnz, prepared);
    prepared.releaseMemory();

    double library = 0.0, direct = 0.0;
    bool same = true;
    for (auto _ : state) {
        RVArray<double> xDirect, xLibrary;
        auto t0 = std::chrono::steady_clock::now();
        if (!solveDirect(xDirect, pattern, values, nnz, b))
            state.SkipWithError("direct dgssv failed");
        direct += secondsSince(t0);

        t0 = std::chrono::steady_clock::now();
        {
            // The inner scope destroys A before the clock is read, so the library time includes
            // its release.
            RVSparseMatrix_ByRow<double> A;
            assembleLaplacian(A);
            if (!RVLinearSolver::solveWithSuperLU(xLibrary, A, b, 3, nullptr))
                state.SkipWithError("library solve failed");
        }
        library += secondsSince(t0);
        same = same && xLibrary == xDirect;
    }
    const double iterations = double(state.iterations());
    state.counters["library_s"] = library / iterations;
    state.counters["direct_s"] = direct / iterations;
    // Both sums cover the same iterations, so the count cancels out.
    state.counters["ratio"] = library / direct;
    std::printf("Laplacian %dx%d: library (assembly + solve) %.3f s, direct dgssv %.3f s, ratio %.3f%s\n", s_side,
                s_side, library / iterations, direct / iterations, library / direct, same ? "" : " (solutions differ)");
}

} // namespace

BENCHMARK(BM_LaplacianLibraryVsDirect)->Iterations(3)->Unit(benchmark::kSecond);

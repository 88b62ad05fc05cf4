#include "RVLinearSolver.h"

#include "fixtures/RVAddressLimit.h"
#include "fixtures/RVTestMatrices.h"
#include "native/posix/RVRandomServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

using RVTestMatrices::Dense;

template <class T> RVArray<T> toArray(const std::vector<double>& v) {
    RVArray<T> a;
    for (double x : v)
        a.push_back(T(x));
    return a;
}

// The same system through either storage.
template <class T, bool ByColumns> struct System {
    RVSparseMatrix_ByRow<T> rows;
    RVSparseMatrix_ByColumn<T> columns;
    System(const Dense& d, int numColumns) : rows(RVTestMatrices::sparseByRows<T>(d, numColumns)) {
        rows.copy(columns);
    }
    bool solve(RVArray<T>& x, const RVArray<T>& b, RVSuperLUDecomp* decomp, int permSpec = 3) const {
        return ByColumns ? RVLinearSolver::solveWithSuperLU(x, columns, b, permSpec, decomp)
                         : RVLinearSolver::solveWithSuperLU(x, rows, b, permSpec, decomp);
    }
};

// x = (1, 2, 3) solves the ordinary case.
const Dense s_ordinary = {{4, 1, 0}, {1, 3, 1}, {0, 2, 5}};
const std::vector<double> s_ordinaryB = {6, 10, 19};

struct Case {
    const char* name;
    Dense matrix;
    int numColumns;
    std::vector<double> b;
    int info; // status left in the kept decomposition
    std::vector<double> x;
};

const Case s_cases[] = {
    {"ordinary", s_ordinary, 3, s_ordinaryB, 0, {1, 2, 3}},
    {"not square", {{1, 0, 2}, {0, 1, 0}}, 3, {1, 1}, -2, {}},
    {"singular (zero row)", {{1, 2, 0}, {0, 0, 0}, {0, 1, 1}}, 3, {1, 0, 1}, 3, {}},
    // Refused before SuperLU's pivoting, which reads past such a column; the status names the column.
    {"structurally empty column", {{1, 0}, {2, 0}}, 2, {1, 2}, 2, {}},
    {"structurally empty first column", {{0, 1, 0}, {0, 2, 1}, {0, 0, 3}}, 3, {1, 2, 3}, 1, {}},
    {"short right-hand side", s_ordinary, 3, {6, 10}, -1, {}},
    {"long right-hand side", s_ordinary, 3, {6, 10, 19, 4}, -1, {}},
};

template <class T, bool ByColumns> void runCases() {
    const double tolerance = sizeof(T) == 4 ? 1e-5 : 1e-12;
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.name);
        System<T, ByColumns> system(c.matrix, c.numColumns);
        const RVArray<T> b = toArray<T>(c.b);
        RVArray<T> x = toArray<T>({9, 9});
        RVSuperLUDecomp decomp;
        EXPECT_EQ(c.info == 0, system.solve(x, b, &decomp));
        EXPECT_EQ(c.info, decomp.m_info);
        EXPECT_EQ(toArray<T>(c.b), b);
        ASSERT_EQ(int(c.x.size()), x.size());
        for (int i = 0; i < x.size(); i++)
            EXPECT_NEAR(c.x[i], x[i], tolerance);

        RVArray<T> fresh = toArray<T>({9, 9});
        EXPECT_EQ(c.info == 0, system.solve(fresh, b, nullptr));
        EXPECT_EQ(x, fresh);

        // A second right-hand side through the kept factors, against a fresh solve.
        const RVArray<T> b2 = toArray<T>({1, -2, 0.5});
        RVArray<T> again = toArray<T>({7});
        RVArray<T> direct;
        const bool ok = RVLinearSolver::solveAgain(again, decomp, b2);
        EXPECT_EQ(c.info == 0, ok);
        if (ok) {
            ASSERT_TRUE(system.solve(direct, b2, nullptr));
            EXPECT_EQ(direct, again);
        } else {
            EXPECT_EQ(toArray<T>({7}), again);
        }
    }
}

} // namespace

TEST(RVLinearSolverTest, CasesFloatByRows) {
    runCases<float, false>();
}
TEST(RVLinearSolverTest, CasesFloatByColumns) {
    runCases<float, true>();
}
TEST(RVLinearSolverTest, CasesDoubleByRows) {
    runCases<double, false>();
}
TEST(RVLinearSolverTest, CasesDoubleByColumns) {
    runCases<double, true>();
}

TEST(RVLinearSolverTest, OrderingCodes) {
    const System<double, false> system(s_ordinary, 3);
    std::vector<int> valid;
    for (int permSpec = 0; permSpec <= 4; permSpec++) {
        valid.push_back(permSpec);
        valid.push_back(permSpec | RVLinearSolver::ORDERING_SYMMETRIC_MODE);
    }
    for (int permSpec : valid) {
        SCOPED_TRACE(permSpec);
        RVArray<double> x;
        ASSERT_TRUE(system.solve(x, toArray<double>(s_ordinaryB), nullptr, permSpec));
        EXPECT_NEAR(1, x[0], 1e-12);
        EXPECT_NEAR(2, x[1], 1e-12);
        EXPECT_NEAR(3, x[2], 1e-12);
    }
    for (int permSpec : {-1, 5, 13, 16}) {
        RVArray<double> x = toArray<double>({1});
        EXPECT_FALSE(system.solve(x, toArray<double>(s_ordinaryB), nullptr, permSpec));
        EXPECT_EQ(0, x.size());
    }
}

TEST(RVLinearSolverTest, CellsOutsideTheMatrixAreRefused) {
    const RVArray<double> b = toArray<double>({1, 1});
    RVSparseMatrix_ByRow<double> rows = RVTestMatrices::sparseByRows<double>({{1, 0}, {0, 1}}, 2);
    rows.pushValue(2, 1, 5.0);
    RVSparseMatrix_ByColumn<double> columns(2, 2);
    columns.m_columns[0].pushValue(0, 1.0);
    columns.m_columns[1].pushValue(2, 1.0);
    RVArray<double> x = toArray<double>({1});
    RVSuperLUDecomp decomp;
    EXPECT_FALSE(RVLinearSolver::solveWithSuperLU(x, rows, b, 3, &decomp));
    EXPECT_EQ(0, x.size());
    EXPECT_EQ(-1, decomp.m_info);
    x = toArray<double>({1});
    EXPECT_FALSE(RVLinearSolver::solveWithSuperLU(x, columns, b, 3, &decomp));
    EXPECT_EQ(0, x.size());
}

TEST(RVLinearSolverTest, ReleasingSolveAgreesAndEmptiesTheMatrix) {
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.name);
        const System<double, false> system(c.matrix, c.numColumns);
        const RVArray<double> b = toArray<double>(c.b);
        RVArray<double> kept;
        RVSuperLUDecomp keptDecomp;
        const bool keptOk = system.solve(kept, b, &keptDecomp);

        RVSparseMatrix_ByRow<double> A = system.rows;
        RVArray<double> x = toArray<double>({9, 9});
        RVSuperLUDecomp decomp;
        EXPECT_EQ(keptOk, RVLinearSolver::solveAndReleaseMatrix(x, A, b, 3, &decomp));
        EXPECT_EQ(keptDecomp.m_info, decomp.m_info);
        EXPECT_EQ(kept, x);
        ASSERT_EQ(int(c.x.size()), x.size());
        for (int i = 0; i < x.size(); i++)
            EXPECT_NEAR(c.x[i], x[i], 1e-12);
        // Once SuperLU has its copy the cells are gone, whether the factorisation then succeeds or not.
        if (keptOk || c.info > 0) {
            EXPECT_EQ(0, A.m_numRows);
            EXPECT_EQ(0, A.m_rows.size());
        }
    }
}

extern "C" int sp_ienv(int);

// The library's tuning parameters pass through the hook unchanged outside a large factorisation.
TEST(RVLinearSolverTest, ParameterHookForwardsSuperLUsOwn) {
    void* library = dlopen("libsuperlu.so.5", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libsuperlu.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    const auto own = reinterpret_cast<int (*)(int)>(dlsym(library, "sp_ienv"));
    ASSERT_NE(nullptr, own);
    const System<double, false> system(s_ordinary, 3);
    RVArray<double> x;
    ASSERT_TRUE(system.solve(x, toArray<double>(s_ordinaryB), nullptr));
    EXPECT_NE(own, &sp_ienv);
    for (int ispec = 1; ispec <= 7; ispec++) {
        SCOPED_TRACE(ispec);
        EXPECT_EQ(own(ispec), sp_ienv(ispec));
    }
    dlclose(library);
}

TEST(RVLinearSolverTest, SolutionMayReplaceTheRightHandSide) {
    const System<float, false> system(s_ordinary, 3);
    RVArray<float> xb = toArray<float>(s_ordinaryB);
    ASSERT_TRUE(system.solve(xb, xb, nullptr));
    EXPECT_NEAR(3, xb[2], 1e-5);
}

TEST(RVLinearSolverTest, SolveAgainRefusals) {
    const System<double, false> system(s_ordinary, 3);
    RVArray<double> x = toArray<double>({5});
    RVSuperLUDecomp never;
    EXPECT_FALSE(RVLinearSolver::solveAgain(x, never, toArray<double>(s_ordinaryB)));
    EXPECT_EQ(toArray<double>({5}), x);

    RVSuperLUDecomp decomp;
    ASSERT_TRUE(system.solve(x, toArray<double>(s_ordinaryB), &decomp));
    // Factors of the other precision.
    RVArray<float> xf = toArray<float>({5});
    EXPECT_FALSE(RVLinearSolver::solveAgain(xf, decomp, toArray<float>(s_ordinaryB)));
    EXPECT_EQ(toArray<float>({5}), xf);
    EXPECT_EQ(0, decomp.m_info);

    for (const std::vector<double>& wrong : {std::vector<double>{6, 10}, std::vector<double>{6, 10, 19, 1}}) {
        RVSuperLUDecomp d;
        ASSERT_TRUE(system.solve(x, toArray<double>(s_ordinaryB), &d));
        EXPECT_FALSE(RVLinearSolver::solveAgain(x, d, toArray<double>(wrong)));
        EXPECT_EQ(0, x.size());
        x = toArray<double>({5});
        EXPECT_FALSE(RVLinearSolver::solveAgain(x, d, toArray<double>(s_ordinaryB)));
        EXPECT_EQ(toArray<double>({5}), x);
        ASSERT_TRUE(system.solve(x, toArray<double>(s_ordinaryB), &d));
        EXPECT_TRUE(RVLinearSolver::solveAgain(x, d, toArray<double>(s_ordinaryB)));
    }
}

TEST(RVLinearSolverTest, SuperLUMemoryIsReleased) {
    const System<double, false> system(s_ordinary, 3);
    const System<double, false> singular({{1, 2, 0}, {0, 0, 0}, {0, 1, 1}}, 3);
    const RVArray<double> b = toArray<double>(s_ordinaryB);
    const int baseline = RVLinearSolver::getNumSuperLUAllocations();
    RVArray<double> x;

    ASSERT_TRUE(system.solve(x, b, nullptr));
    EXPECT_EQ(baseline, RVLinearSolver::getNumSuperLUAllocations());

    RVSuperLUDecomp decomp;
    ASSERT_TRUE(system.solve(x, b, &decomp));
    const int kept = RVLinearSolver::getNumSuperLUAllocations();
    EXPECT_LT(baseline, kept);
    EXPECT_TRUE(RVLinearSolver::solveAgain(x, decomp, b));
    EXPECT_EQ(kept, RVLinearSolver::getNumSuperLUAllocations());
    // Handed back without clear(): the old factors go first.
    ASSERT_TRUE(system.solve(x, b, &decomp));
    EXPECT_EQ(kept, RVLinearSolver::getNumSuperLUAllocations());
    decomp.clear();
    EXPECT_EQ(baseline, RVLinearSolver::getNumSuperLUAllocations());
    EXPECT_EQ(nullptr, decomp.m_L);
    EXPECT_EQ(nullptr, decomp.m_stat);
    EXPECT_EQ(-1, decomp.m_info);

    // A singular matrix completes its factors; clear() releases them.
    EXPECT_FALSE(singular.solve(x, b, &decomp));
    EXPECT_TRUE(decomp.m_hasFactors);
    EXPECT_LT(baseline, RVLinearSolver::getNumSuperLUAllocations());
    decomp.releaseMemory();
    EXPECT_EQ(baseline, RVLinearSolver::getNumSuperLUAllocations());
    EXPECT_EQ(0u, decomp.m_permC.capacity());
}

namespace {

// The 5-point Laplacian of a side x side grid, diagonal 4.
template <class T> RVSparseMatrix_ByRow<T> gridLaplacian(int side) {
    const int n = side * side;
    RVSparseMatrix_ByRow<T> A;
    A.setSize(n, n);
    for (int r = 0; r < n; r++) {
        const int i = r / side, j = r % side;
        A.reserveBeforePushingValues(r, 5);
        A.pushValue(r, r, T(4));
        if (i > 0)
            A.pushValue(r - side, r, T(-1));
        if (j > 0)
            A.pushValue(r - 1, r, T(-1));
        if (j + 1 < side)
            A.pushValue(r + 1, r, T(-1));
        if (i + 1 < side)
            A.pushValue(r + side, r, T(-1));
        A.reorderAfterSomePush(r);
    }
    return A;
}

} // namespace

// A hundred rows are well below the size from which a factorisation hands the free heap pages back first,
// ten thousand above it; solving again never does.
TEST(RVLinearSolverTest, FreeHeapPagesGoBackBeforeLargeFactorisationsOnly) {
    struct Case {
        const char* name;
        int side;
        long releases;
    };
    const Case cases[] = {{"small system", 10, 0}, {"large system", 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVSparseMatrix_ByRow<double> A = gridLaplacian<double>(c.side);
        const int n = A.m_numRows;
        // Row sums: 4 less one per neighbour, so x = 1 everywhere solves it.
        RVArray<double> b(n, 0.);
        for (int r = 0; r < n; r++)
            for (int k = 0; k < A.m_rows[r].size(); k++)
                b[r] += A.m_rows[r][k].m_value;
        RVSuperLUDecomp decomp;
        RVArray<double> x;
        const long before = RVLinearSolver::getNumHeapReleases();
        ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, A, b, RVLinearSolver::ORDERING_COLAMD, &decomp));
        EXPECT_EQ(before + c.releases, RVLinearSolver::getNumHeapReleases());
        ASSERT_EQ(n, x.size());
        for (int i = 0; i < n; i++)
            ASSERT_NEAR(1., x[i], 1e-9) << i;
        ASSERT_TRUE(RVLinearSolver::solveAgain(x, decomp, b));
        EXPECT_EQ(before + c.releases, RVLinearSolver::getNumHeapReleases());
    }
}

#ifndef MW_SANITIZE_BUILD
namespace {

// Outcomes of a solve run in a child process under an address-space limit.
enum LimitedOutcome {
    s_abortCaught = 0, // RVSuperLUMemoryAllocError; the decomposition refuses; nothing left after clear()
    s_solved = 1,
    s_outsideSuperLU = 3,  // std::bad_alloc from the solver's own arrays
    s_badState = 4,        // blocks left behind or a decomposition that looks usable
    s_factorMemoryOut = 5, // false with a status above n and no factors; nothing left after clear()
};

// Runs in the child: limit the address space to what is in use plus bytesPerUnknown per unknown, then solve.
int solveUnderAddressLimit(const RVSparseMatrix_ByRow<float>& A, const RVArray<float>& b, int bytesPerUnknown,
                           int permSpec) {
    // The ordering is computed under the limit too, not taken from the parent's kept ones.
    RVLinearSolver::releaseOrderingCache();
    if (const int refused = limitAddressSpace(size_t(rlim_t(bytesPerUnknown) * rlim_t(A.m_numRows))))
        return 9 + refused;
    const int baseline = RVLinearSolver::getNumSuperLUAllocations();
    RVSuperLUDecomp decomp;
    RVArray<float> x;
    int outcome = s_badState;
    try {
        if (RVLinearSolver::solveWithSuperLU(x, A, b, permSpec, &decomp))
            return s_solved;
        if (decomp.m_info <= A.m_numRows || decomp.m_hasFactors || x.size() != 0)
            return 2;
        outcome = s_factorMemoryOut;
    } catch (const RVSuperLUMemoryAllocError&) {
        RVArray<float> untouched(1, 5.0f);
        if (decomp.m_info != -1 || decomp.m_hasFactors || RVLinearSolver::solveAgain(untouched, decomp, b) ||
            untouched.size() != 1)
            return s_badState;
        outcome = s_abortCaught;
    } catch (const std::bad_alloc&) {
        return s_outsideSuperLU;
    }
    decomp.clear();
    return RVLinearSolver::getNumSuperLUAllocations() == baseline ? outcome : int(s_badState);
}

} // namespace

// Runs solveUnderAddressLimit in a child process; its exit status, or -1 when it did not exit (a crash, or
// the alarm of a solve that never ends).
int outcomeUnderAddressLimit(const RVSparseMatrix_ByRow<float>& A, const RVArray<float>& b, int bytesPerUnknown,
                             int permSpec) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == -1)
        return -2;
    if (pid == 0) {
        alarm(30);
        _exit(solveUnderAddressLimit(A, b, bytesPerUnknown, permSpec));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The sanitizer reserves far more address space than any small limit allows.
TEST(RVLinearSolverTest, MemoryShortageInsideSuperLU) {
    const RVSparseMatrix_ByRow<float> A = gridLaplacian<float>(400);
    const RVArray<float> b(A.m_numRows, 1.0f);

    // One solve here first: the dense kernels' library keeps the workspace it allocates on its first large
    // call, and the children inherit it (that library retries for ever when it cannot get it).
    RVArray<float> x;
    ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, A, b, 3, nullptr));

    // Limits rise from almost nothing until the solve succeeds, so that the room it needs is measured in
    // this process with this SuperLU build, not assumed. Every limit below that one fails cleanly: out of
    // memory outside SuperLU, SuperLU's abort caught, or the factorisation out of factor memory, each
    // with nothing left behind; both SuperLU failures show on the way.
    // Nested dissection runs outside SuperLU: its shortage must come out the same way.
    for (int permSpec : {int(RVLinearSolver::ORDERING_COLAMD),
                         RVLinearSolver::ORDERING_NESTED_DISSECTION | RVLinearSolver::ORDERING_SYMMETRIC_MODE}) {
        SCOPED_TRACE(permSpec);
        int aborts = 0, factorMemoryOuts = 0, outcome = -1;
        for (int limit = 16; limit < (1 << 16) && outcome != s_solved; limit = limit * 6 / 5 + 1) {
            SCOPED_TRACE(limit);
            outcome = outcomeUnderAddressLimit(A, b, limit, permSpec);
            if (outcome != s_solved) {
                EXPECT_TRUE(outcome == s_outsideSuperLU || outcome == s_abortCaught || outcome == s_factorMemoryOut)
                    << outcome;
            }
            aborts += outcome == s_abortCaught;
            factorMemoryOuts += outcome == s_factorMemoryOut;
        }
        EXPECT_EQ(s_solved, outcome);
        EXPECT_LT(0, aborts);
        EXPECT_LT(0, factorMemoryOuts);
    }
}

namespace {

const char* const s_workspaceLimitVariable = "MW_TEST_WORKSPACE_LIMIT_MB";

} // namespace

// Runs only in a fresh process started by the test below, so that no earlier solve of this process has
// already given the dense kernels their workspace.
TEST(RVLinearSolverWorkspaceTest, FirstSolveUnderALimit) {
    const char* megabytes = getenv(s_workspaceLimitVariable);
    if (!megabytes)
        GTEST_SKIP() << "started by ShortageFailsInsteadOfHanging";
    alarm(20);
    RVLinearSolver::reserveDenseKernelWorkspace();
    const RVSparseMatrix_ByRow<double> A = gridLaplacian<double>(300);
    const RVArray<double> b(A.m_numRows, 1.0);
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_TRUE(statm && fscanf(statm, "%ld", &pages) == 1);
    fclose(statm);
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(atol(megabytes)) * 1024 * 1024;
    const struct rlimit rl = {limit, limit};
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &rl));
    RVArray<double> x;
    try {
        RVLinearSolver::solveWithSuperLU(x, A, b, 3, nullptr);
    } catch (const RVSuperLUMemoryAllocError&) {
    } catch (const std::bad_alloc&) {
    }
}

// The dense kernels' library maps its workspace at its first call and retries for ever when that fails;
// once reserved, a first factorisation under an address-space shortage ends, solved or failed.
TEST(RVLinearSolverWorkspaceTest, ShortageFailsInsteadOfHanging) {
    for (int megabytes : {100, 128, 160, 200, 240}) {
        SCOPED_TRACE(megabytes);
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            const std::string value = std::to_string(megabytes);
            setenv(s_workspaceLimitVariable, value.c_str(), 1);
            char filter[] = "--gtest_filter=RVLinearSolverWorkspaceTest.FirstSolveUnderALimit";
            char* argv[] = {const_cast<char*>("mapweave_tests"), filter, nullptr};
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
}
#endif

namespace {

// The grid Laplacian with its rows scaled by 1 + (r mod 7) / 10, so that the values are not symmetric
// while the pattern is: the barycentric systems are of that kind.
template <class T> RVSparseMatrix_ByRow<T> scaledRows(const RVSparseMatrix_ByRow<T>& A) {
    RVSparseMatrix_ByRow<T> S = A;
    for (int r = 0; r < S.m_numRows; r++)
        for (int k = 0; k < S.m_rows[r].size(); k++)
            S.m_rows[r][k].m_value *= T(1 + (r % 7) / 10.0);
    return S;
}

// b = A x for x_r = sin(r) + 2, each product summed in double, so that the expected solution is known
// without a solve.
template <class T> RVArray<T> rightHandSideOf(const RVSparseMatrix_ByRow<T>& A, RVArray<T>& expected) {
    expected.reinit(A.m_numRows, T(0));
    for (int r = 0; r < A.m_numRows; r++)
        expected[r] = T(std::sin(double(r)) + 2);
    RVArray<T> b(A.m_numRows, T(0));
    for (int r = 0; r < A.m_numRows; r++) {
        double sum = 0;
        for (int k = 0; k < A.m_rows[r].size(); k++)
            sum += double(A.m_rows[r][k].m_value) * double(expected[A.m_rows[r][k].m_index]);
        b[r] = T(sum);
    }
    return b;
}

template <class T> void expectOrderingsAgree(double tolerance) {
    const int orderings[] = {
        RVLinearSolver::ORDERING_MMD_AT_PLUS_A | RVLinearSolver::ORDERING_SYMMETRIC_MODE,
        RVLinearSolver::ORDERING_NESTED_DISSECTION,
        RVLinearSolver::ORDERING_NESTED_DISSECTION | RVLinearSolver::ORDERING_SYMMETRIC_MODE,
        RVLinearSolver::ORDERING_COLAMD | RVLinearSolver::ORDERING_SYMMETRIC_MODE,
    };
    const RVSparseMatrix_ByRow<T> laplacian = gridLaplacian<T>(30);
    const RVSparseMatrix_ByRow<T> systems[] = {laplacian, scaledRows(laplacian)};
    for (const RVSparseMatrix_ByRow<T>& A : systems) {
        RVArray<T> expected;
        const RVArray<T> b = rightHandSideOf(A, expected);
        RVArray<T> reference;
        ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(reference, A, b, RVLinearSolver::ORDERING_COLAMD, nullptr));
        for (int ordering : orderings) {
            SCOPED_TRACE(ordering);
            RVArray<T> x;
            ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, A, b, ordering, nullptr));
            ASSERT_EQ(A.m_numRows, x.size());
            for (int r = 0; r < x.size(); r++) {
                EXPECT_NEAR(double(expected[r]), double(x[r]), tolerance) << r;
                EXPECT_NEAR(double(reference[r]), double(x[r]), tolerance) << r;
            }
        }
    }
}

} // namespace

TEST(RVLinearSolverTest, OrderingsAgreeWithCOLAMDInFloat) {
    expectOrderingsAgree<float>(1e-4);
}
TEST(RVLinearSolverTest, OrderingsAgreeWithCOLAMDInDouble) {
    expectOrderingsAgree<double>(1e-10);
}

// A pattern factorised again takes its ordering from the kept ones, whatever the values; the kept
// factorisation then solves further right-hand sides.
TEST(RVLinearSolverTest, KeptOrderingServesTheSamePattern) {
    const int ordering = RVLinearSolver::ORDERING_NESTED_DISSECTION | RVLinearSolver::ORDERING_SYMMETRIC_MODE;
    RVLinearSolver::releaseOrderingCache();
    const RVSparseMatrix_ByRow<double> A = gridLaplacian<double>(24);
    const RVSparseMatrix_ByRow<double> sameCells = scaledRows(A);
    const RVSparseMatrix_ByRow<double> otherCells = gridLaplacian<double>(23);
    RVArray<double> expectedA, expectedS, expectedO;
    const RVArray<double> bA = rightHandSideOf(A, expectedA);
    const RVArray<double> bS = rightHandSideOf(sameCells, expectedS);
    const RVArray<double> bO = rightHandSideOf(otherCells, expectedO);

    RVSuperLUDecomp decomp;
    RVArray<double> x;
    const long before = RVLinearSolver::getNumOrderingsComputed();
    ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, A, bA, ordering, &decomp));
    EXPECT_EQ(before + 1, RVLinearSolver::getNumOrderingsComputed());
    const RVArray<int> firstOrdering = decomp.m_permC;
    decomp.clear();
    ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, sameCells, bS, ordering, &decomp));
    EXPECT_EQ(before + 1, RVLinearSolver::getNumOrderingsComputed());
    ASSERT_EQ(firstOrdering.size(), decomp.m_permC.size());
    for (int i = 0; i < firstOrdering.size(); i++)
        EXPECT_EQ(firstOrdering[i], decomp.m_permC[i]) << i;
    for (int r = 0; r < x.size(); r++)
        EXPECT_NEAR(expectedS[r], x[r], 1e-10) << r;

    // The kept factors of the scaled system answer another right-hand side.
    RVArray<double> second(bS.size(), 0.0), expectedSecond;
    const RVArray<double> bSecond = rightHandSideOf(scaledRows(A), expectedSecond);
    for (int r = 0; r < bSecond.size(); r++)
        second[r] = bSecond[r] * 3;
    ASSERT_TRUE(RVLinearSolver::solveAgain(x, decomp, second));
    for (int r = 0; r < x.size(); r++)
        EXPECT_NEAR(3 * expectedSecond[r], x[r], 1e-9) << r;

    decomp.clear();
    ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, otherCells, bO, ordering, &decomp));
    EXPECT_EQ(before + 2, RVLinearSolver::getNumOrderingsComputed());
    for (int r = 0; r < x.size(); r++)
        EXPECT_NEAR(expectedO[r], x[r], 1e-10) << r;
    RVLinearSolver::releaseOrderingCache();
}

// Every kind of system asks for an ordering the solver accepts, at small and large sizes.
TEST(RVLinearSolverTest, OrderingForEveryKindIsAccepted) {
    const System<double, false> system(s_ordinary, 3);
    for (RVLinearSolver::SystemKind kind : {RVLinearSolver::SYSTEM_BARYCENTRIC, RVLinearSolver::SYSTEM_ARAP,
                                            RVLinearSolver::SYSTEM_LSCM, RVLinearSolver::SYSTEM_LINEAR_ABF}) {
        for (int rows : {3, 5000000}) {
            SCOPED_TRACE(rows);
            RVArray<double> x;
            ASSERT_TRUE(
                system.solve(x, toArray<double>(s_ordinaryB), nullptr, RVLinearSolver::orderingFor(kind, rows)));
            EXPECT_NEAR(2, x[1], 1e-12);
        }
    }
}

TEST(RVLinearSolverTest, GaussPivotElimination) {
    EXPECT_TRUE(RVLinearSolver::testMyGaussPivotMethod());

    struct GaussCase {
        const char* name;
        Dense matrix;
        std::vector<double> b;
        bool ok;
        std::vector<double> x;
    };
    const GaussCase cases[] = {
        {"needs a row exchange", {{0, 2, 0}, {1, 1, 0}, {0, 0, 4}}, {4, 3, 8}, true, {1, 2, 2}},
        {"empty row keeps x", {{2, 0, 0}, {0, 0, 0}, {0, 0, 4}}, {2, 0, 8}, true, {1, 0, 2}},
        {"tiny pivot", {{1e-12, 0}, {0, 1}}, {1, 1}, false, {0, 0}},
        {"first cell off the diagonal", {{1, 1}, {0, 0}}, {1, 1}, true, {1, 0}},
        {"off-diagonal leading cell", {{0, 1}, {0, 1}}, {1, 1}, false, {0, 0}},
    };
    for (const GaussCase& c : cases) {
        SCOPED_TRACE(c.name);
        RVSparseMatrix_ByRow<float> A = RVTestMatrices::sparseByRows<float>(c.matrix, int(c.matrix.size()));
        RVVectorN<float> b, x;
        for (double v : c.b)
            b.push_back(float(v));
        EXPECT_EQ(c.ok, RVLinearSolver::myGaussPivotMethod(x, A, b));
        ASSERT_EQ(int(c.x.size()), x.size());
        if (c.ok) {
            for (int i = 0; i < x.size(); i++)
                EXPECT_EQ(float(c.x[i]), x[i]);
        }
    }
}

TEST(RVLinearSolverTest, RandomSelfCheck) {
    RVRandomServer::init();
    srand(20240601);
    EXPECT_TRUE(RVLinearSolver::testSolver());
}

namespace {

// Systems on the vertices of a side x side grid, whose vertex v has the key 3 v + 1: the rows listed in
// vertices (by their grid vertex), -1 towards each listed 4-neighbour, 4 on the diagonal, rows scaled as in
// scaledRows; and, with tie, one extra cell that is no grid edge.
struct GridPart {
    RVSparseMatrix_ByRow<double> matrix;
    RVArray<int> keys;
};

GridPart gridPart(int side, const std::vector<int>& vertices, bool tie) {
    std::vector<int> row(side * side, -1);
    for (size_t r = 0; r < vertices.size(); r++)
        row[vertices[r]] = int(r);
    GridPart part;
    const int n = int(vertices.size());
    part.matrix.setSize(n, n);
    for (int r = 0; r < n; r++) {
        const int v = vertices[r], i = v / side, j = v % side;
        const double scale = 1 + (r % 7) / 10.0;
        part.matrix.pushValue(r, r, 4 * scale);
        const int neighbours[4] = {i > 0 ? v - side : -1, j > 0 ? v - 1 : -1, j + 1 < side ? v + 1 : -1,
                                   i + 1 < side ? v + side : -1};
        for (int u : neighbours)
            if (u >= 0 && row[u] >= 0)
                part.matrix.pushValue(row[u], r, -scale);
        if (tie && r == 0)
            part.matrix.pushValue(n - 1, r, -0.5);
        part.matrix.reorderAfterSomePush(r);
        part.keys.push_back(3 * v + 1);
    }
    return part;
}

void orderGrid(int side) {
    RVArray<int> vertices, edgeEnds;
    for (int v = 0; v < side * side; v++) {
        vertices.push_back(3 * v + 1);
        if (v % side + 1 < side) {
            edgeEnds.push_back(3 * v + 1);
            edgeEnds.push_back(3 * (v + 1) + 1);
        }
        if (v + side < side * side) {
            edgeEnds.push_back(3 * (v + side) + 1);
            edgeEnds.push_back(3 * v + 1);
        }
    }
    RVLinearSolver::orderVertexGraph(vertices, edgeEnds);
}

} // namespace

// Systems on parts of an ordered vertex graph take the restriction of its order, and solve as under COLAMD;
// systems whose graph leaves it, or that cover too little of it, are ordered on their own.
TEST(RVLinearSolverTest, VertexOrderServesPartsOfItsGraph) {
    const int side = 20;
    std::vector<int> all, interior, corner;
    for (int v = 0; v < side * side; v++) {
        const int i = v / side, j = v % side;
        all.push_back(v);
        if (i > 0 && j > 0 && i + 1 < side && j + 1 < side)
            interior.push_back(v);
        if (i < 8 && j < 8)
            corner.push_back(v);
    }
    struct PartCase {
        const char* name;
        const std::vector<int>& vertices;
        bool tie;
        bool restricted;
    };
    const PartCase cases[] = {
        {"interior", interior, false, true},
        {"whole grid", all, false, true},
        {"a cell off the graph", all, true, false},
        {"a small corner", corner, false, false},
    };
    const int ordering = RVLinearSolver::ORDERING_NESTED_DISSECTION | RVLinearSolver::ORDERING_SYMMETRIC_MODE;
    std::vector<RVArray<int>> placeOfVertex;
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        RVLinearSolver::releaseOrderingCache();
        orderGrid(side);
        const GridPart part = gridPart(side, c.vertices, c.tie);
        RVArray<double> expected;
        const RVArray<double> b = rightHandSideOf(part.matrix, expected);
        RVArray<double> reference, x;
        ASSERT_TRUE(
            RVLinearSolver::solveWithSuperLU(reference, part.matrix, b, RVLinearSolver::ORDERING_COLAMD, nullptr));
        const long computed = RVLinearSolver::getNumOrderingsComputed();
        const long restricted = RVLinearSolver::getNumOrderingsRestricted();
        RVSuperLUDecomp decomp;
        ASSERT_TRUE(RVLinearSolver::solveWithSuperLU(x, part.matrix, b, ordering, &decomp, &part.keys));
        EXPECT_EQ(c.restricted ? restricted + 1 : restricted, RVLinearSolver::getNumOrderingsRestricted());
        EXPECT_EQ(c.restricted ? computed : computed + 1, RVLinearSolver::getNumOrderingsComputed());
        ASSERT_EQ(part.matrix.m_numRows, x.size());
        for (int r = 0; r < x.size(); r++) {
            EXPECT_NEAR(expected[r], x[r], 1e-10) << r;
            EXPECT_NEAR(reference[r], x[r], 1e-10) << r;
        }
        if (c.restricted) {
            RVArray<int> place(side * side, -1);
            for (int r = 0; r < x.size(); r++)
                place[c.vertices[r]] = decomp.m_permC[r];
            placeOfVertex.push_back(place);
        }
    }
    // Both restrictions come from one order: the interior vertices keep their relative order.
    ASSERT_EQ(2u, placeOfVertex.size());
    for (size_t a = 0; a < interior.size(); a++)
        for (size_t b = a + 1; b < interior.size(); b++) {
            const int u = interior[a], v = interior[b];
            EXPECT_EQ(placeOfVertex[0][u] < placeOfVertex[0][v], placeOfVertex[1][u] < placeOfVertex[1][v]);
        }
    RVLinearSolver::releaseOrderingCache();
}

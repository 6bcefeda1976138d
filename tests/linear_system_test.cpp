/*
 * Solves small linear systems and checks what Solve leaves in x, b and a. The arrays are 1-based
 * while the test data is 0-based, so Fill shifts the indices. Solve returns 1 on success and 0 on
 * refusal. A successful run overwrites a with its factors and keeps b, so a test that needs the
 * matrix afterwards holds its own copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/linear_system.h"

using solidar::LinearSystem;

namespace {

// Fills a 1-based system from row-major 0-based values.
void Fill(LinearSystem &system, const std::vector<float> &matrix, const std::vector<float> &rhs) {
    // With n = 2, a[2][1] takes matrix[2] and b[2] takes rhs[1]; index 0 is never written.
    for (int i = 1; i <= system.n; ++i) {
        for (int j = 1; j <= system.n; ++j) system.a[i][j] = matrix[(i - 1) * system.n + (j - 1)];
        system.b[i] = rhs[i - 1];
    }
}

}  // namespace

TEST(LinearSystem, SolvesWellPosedSystems) {
    struct Case {
        const char *name;
        int n;
        std::vector<float> matrix, rhs, expected;
    } cases[] = {
        {"n = 1", 1, {2}, {6}, {3}},
        {"row exchange at column 1", 2, {0, 1, 1, 0}, {3, 5}, {5, 3}},
        {"3x3", 3, {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3}, {2, 3, -1}},
        {"leading zeros in the right-hand side", 3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {0, 0, 1},
         {1.0f / 18, -2.0f / 9, 11.0f / 18}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinearSystem system(c.n);
        Fill(system, c.matrix, c.rhs);
        ASSERT_EQ(1, system.Solve());
        for (int i = 1; i <= c.n; ++i) {
            EXPECT_NEAR(c.expected[i - 1], system.x[i], 1e-5f) << "x[" << i << "]";
            EXPECT_EQ(c.rhs[i - 1], system.b[i]) << "b[" << i << "] changed";
        }
    }
}

// A refused system keeps its matrix, but x already holds a copy of the right-hand side, so x is no
// solution when Solve returns 0.
TEST(LinearSystem, ZeroRowIsRefusedAndLeavesMatrix) {
    LinearSystem system(2);
    Fill(system, {3, 1, 0, 0}, {7, 9});
    EXPECT_EQ(0, system.Solve());
    EXPECT_EQ(3, system.a[1][1]);
    EXPECT_EQ(1, system.a[1][2]);
    EXPECT_EQ(0, system.a[2][1]);
    EXPECT_EQ(0, system.a[2][2]);
    EXPECT_EQ(7, system.x[1]);
    EXPECT_EQ(9, system.x[2]);
}

TEST(LinearSystem, SingularWithoutZeroRowSolvesThroughTinyPivot) {
    // Equal scaled candidates in column 1: the later row becomes the pivot, and the second
    // pivot comes out exactly 0.
    struct Case {
        std::vector<float> rhs;
        float x1, x2, tolerance;
    } cases[] = {
        {{1, 2}, 1, 0, 1e-6f},
        {{1, 3}, 1e20f, -5e19f, 1e15f},
    };
    for (const Case &c : cases) {
        LinearSystem system(2);
        Fill(system, {1, 2, 2, 4}, c.rhs);
        ASSERT_EQ(1, system.Solve());
        // The factors share one array: the upper part is the pivot row 2, 4 and the entry below it
        // is the multiplier 1 / 2. The second pivot, 2 - 0.5 * 4 = 0, is replaced by 1e-20. For
        // {1, 3} this gives x2 = (1 - 0.5 * 3) / 1e-20 = -5e19.
        EXPECT_EQ(2, system.a[1][1]);
        EXPECT_EQ(4, system.a[1][2]);
        EXPECT_EQ(0.5f, system.a[2][1]);
        EXPECT_EQ(1.0e-20f, system.a[2][2]);
        EXPECT_NEAR(c.x1, system.x[1], c.tolerance);
        EXPECT_NEAR(c.x2, system.x[2], c.tolerance);
    }
}

TEST(LinearSystem, EightByEightResidualIsSmall) {
    const int n = 8;
    LinearSystem system(n);
    std::vector<float> matrix(n * n), rhs(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) matrix[i * n + j] = std::sin(1.0f + i * 7 + j * 3) * (i == j ? 10 : 1);
        rhs[i] = std::cos(0.5f * i);
    }
    Fill(system, matrix, rhs);
    ASSERT_EQ(1, system.Solve());
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        // Summing in double keeps the check's own rounding out of the residual.
        for (int j = 0; j < n; ++j) sum += double(matrix[i * n + j]) * system.x[j + 1];
        EXPECT_NEAR(rhs[i], sum, 1e-5) << "row " << i;
    }
}

/*
 * Solves a small dense system in place. Solve copies b into x, LuDecompose replaces a with its
 * factors and records the row swaps in index, and LuBackSubstitute replays those swaps on x before
 * solving the two triangular systems. Since a is overwritten, it must be filled again before
 * another Solve, while b survives.
 */
#include "camera/linear_system.h"

#include <cmath>

namespace solidar {
namespace {

// Element 0 is never used; a size below 1 behaves as an empty system.
size_t Slots(int n) { return n > 0 ? static_cast<size_t>(n) + 1 : 1; }

}  // namespace

LinearSystem::LinearSystem(int size)
    : n(size), elements(Slots(size) * Slots(size)), rows(Slots(size)), rightHandSide(Slots(size)),
      solution(Slots(size)) {
    // Row pointers into one block: for size 8 it holds 81 floats and a[1][1] is elements[10]. The
    // vectors must not be resized afterwards, or a, b and x would dangle.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = &elements[i * rows.size()];
    a = rows.data();
    b = rightHandSide.data();
    x = solution.data();
}

LinearSystem::~LinearSystem() = default;

int LinearSystem::Solve() {
    for (int i = 1; i <= n; ++i) x[i] = b[i];
    std::vector<int> index(rows.size());
    if (!LuDecompose(index.data())) return 0;
    LuBackSubstitute(index.data());
    return 1;
}

int LinearSystem::LuDecompose(int *index) {
    std::vector<float> scale(rows.size());
    for (int i = 1; i <= n; ++i) {
        float big = 0.0f;
        for (int j = 1; j <= n; ++j)
            if (std::fabs(a[i][j]) > big) big = std::fabs(a[i][j]);
        if (big == 0.0f) return 0;
        // Scaling compares pivots relative to their row: in column 1 the row (1, 1000) scores
        // 0.001 and the row (1, 1) scores 1, so the second is chosen although both entries are
        // equal.
        scale[i] = 1.0f / big;
    }

    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }

        float big = 0.0f;
        int pivotRow = j;
        for (int i = j; i <= n; ++i) {
            float sum = a[i][j];
            for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            float candidate = scale[i] * std::fabs(sum);
            if (candidate >= big) {  // >= so that ties go to the later row
                big = candidate;
                pivotRow = i;
            }
        }

        if (pivotRow != j) {
            for (int k = 1; k <= n; ++k) {
                float held = a[pivotRow][k];
                a[pivotRow][k] = a[j][k];
                a[j][k] = held;
            }
            // Row j is finished after this pass, so only the displaced row's scale needs keeping.
            scale[pivotRow] = scale[j];
        }
        index[j] = pivotRow;

        // A singular matrix still yields a (meaningless) solution rather than a division by 0.
        if (a[j][j] == 0.0f) a[j][j] = 1.0e-20f;

        // The multipliers below the diagonal form the lower factor, whose diagonal of ones is not
        // stored. For rows (2, 1) and (4, 4) the tie picks row 2, and a becomes (4, 4), (0.5, -1).
        if (j != n) {
            float factor = 1.0f / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] *= factor;
        }
    }
    return 1;
}

void LinearSystem::LuBackSubstitute(const int *index) {
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        int p = index[i];
        float sum = x[p];
        x[p] = x[i];
        if (first != 0) {
            for (int k = first; k < i; ++k) sum -= a[i][k] * x[k];
        } else if (sum != 0.0f) {
            // Marks the first nonzero right-hand value; the terms before it are zero and are
            // skipped in later sums.
            first = i;
        }
        x[i] = sum;
    }

    for (int i = n; i >= 1; --i) {
        float sum = x[i];
        for (int k = i + 1; k <= n; ++k) sum -= a[i][k] * x[k];
        x[i] = sum / a[i][i];
    }
}

}  // namespace solidar

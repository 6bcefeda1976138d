// A dense system A·x = b of single-precision floats, solved by LU decomposition
// (Crout's method, implicit partial pivoting). All indices are 1-based: element 0 of
// every array exists and is never used.
#pragma once

#include <vector>

namespace solidar {

class LinearSystem {
public:
    explicit LinearSystem(int n);
    ~LinearSystem();
    LinearSystem(const LinearSystem &) = delete;
    LinearSystem &operator=(const LinearSystem &) = delete;

    // Fill a[1..n][1..n] and b[1..n] completely before solving. 1 = x[1..n] holds the
    // solution; 0 = some row of a is all zero (a unchanged, x a copy of b).
    int Solve();

    int n;
    float **a;  // rows 1..n, each n+1 floats; overwritten by the LU factors
    float *b;
    float *x;

private:
    // Owners of the storage that a, b and x point into.
    std::vector<float> elements;
    std::vector<float *> rows;
    std::vector<float> rightHandSide;
    std::vector<float> solution;

    // Both work on a in place: its LU factors, then x from them.
    int LuDecompose(int *index);
    void LuBackSubstitute(const int *index);
};

}  // namespace solidar

/*
 * Checks the vector and matrix arithmetic against values worked out by hand, against products of
 * elementary rotations and, for the row-based versions, bit for bit against the plain matrix
 * functions. A matrix is twelve floats in row order, with the translation in elements 3, 7 and 11.
 * The rotation tests share one table of cases, so a further angle order needs only a new entry
 * there. Outputs are often filled with junk first, so an element left unwritten shows up. The
 * bitwise tests at the end draw their inputs from a seeded generator, and their results depend on
 * the order of the draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "math/matrix3x4.h"
#include "math/matrix_rows.h"
#include "math/vector3.h"

using namespace solidar;

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;
// About eight float steps at 1.0, enough for the rounding of a few products of sines and cosines,
// whose results stay within -1 to 1.
constexpr float kTolerance = 1e-6f;

// Elementary rotations built independently of the constructors under test.
Matrix3x4 Rx(float a) {
    return Matrix3x4{{1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0}};
}
Matrix3x4 Ry(float b) {
    return Matrix3x4{{std::cos(b), 0, std::sin(b), 0, 0, 1, 0, 0, -std::sin(b), 0, std::cos(b), 0}};
}
Matrix3x4 Rz(float c) {
    return Matrix3x4{{std::cos(c), -std::sin(c), 0, 0, std::sin(c), std::cos(c), 0, 0, 0, 0, 1, 0}};
}

// Gives a·b·c. A point is multiplied from the right, so c acts on it first and a last. Each step
// writes to a matrix of its own, because MatrixMultiply is not tested here with an output that is
// also an input.
Matrix3x4 Product(const Matrix3x4 &a, const Matrix3x4 &b, const Matrix3x4 &c) {
    Matrix3x4 ab, abc;
    MatrixMultiply(a, b, ab);
    MatrixMultiply(ab, c, abc);
    return abc;
}

// A tolerance of 0 demands equal values, yet still accepts -0 for 0. A NaN on either side fails,
// which is why the bitwise tests use ExpectSameBits instead.
void ExpectMatrixNear(const Matrix3x4 &expected, const Matrix3x4 &actual, float tolerance) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

void ExpectVectorNear(const Vector3 &expected, const Vector3 &actual, float tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

using RotationConstructor = Matrix3x4 &(*)(Matrix3x4 &, const Vector3 &);

// One angle order: the function under test, the same rotation built from Rx, Ry and Rz, and a
// result worked out by hand. The hand-made matrix guards against a mistake shared by the other
// two.
struct RotationCase {
    const char *name;
    RotationConstructor build;
    Matrix3x4 (*reference)(const Vector3 &);
    Matrix3x4 atHalfPi;  // all three angles pi/2
};

// The letters read as the product from left to right, so XYZ is Rx·Ry·Rz and turns a point about z
// first. At pi/2 the point (1, 0, 0) goes to (0, 1, 0) by Rz, stays there under Ry and ends at (0,
// 0, 1) by Rx, which is the first column of the XYZ matrix.
const RotationCase kRotations[] = {
    {"XYZ", MatrixRotationXYZ,
     [](const Vector3 &v) { return Product(Rx(v.x), Ry(v.y), Rz(v.z)); },
     {{0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0}}},
    {"YZX", MatrixRotationYZX,
     [](const Vector3 &v) { return Product(Ry(v.y), Rz(v.z), Rx(v.x)); },
     {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0}}},
    {"ZYX", MatrixRotationZYX,
     [](const Vector3 &v) { return Product(Rz(v.z), Ry(v.y), Rx(v.x)); },
     {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0}}},
};

// Every element of the output is overwritten, whatever was there before.
Matrix3x4 Garbage() {
    Matrix3x4 m;
    for (int i = 0; i < 12; ++i) m[i] = 99.0f + i;
    return m;
}

}  // namespace

// The function returns the length from before the scaling: (3, 0, 4) gives 5 and becomes (0.6, 0,
// 0.8). A zero vector must return 0 and stay zero; a division by its length would leave NaN, which
// fails the comparison.
TEST(Vector3Normalize, ZeroAndNonZero) {
    struct Case {
        Vector3 in;
        float length;
        Vector3 out;
    } cases[] = {
        {{0, 0, 0}, 0.0f, {0, 0, 0}},
        {{3, 0, 4}, 5.0f, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, 2.0f, {0, -1, 0}},
    };
    for (const Case &c : cases) {
        Vector3 v = c.in;
        EXPECT_FLOAT_EQ(c.length, Vector3Normalize(v));
        ExpectVectorNear(c.out, v, kTolerance);
    }
}

TEST(Vector3NearlyEqual, ExactlyAtToleranceAndJustAbove) {
    const float tol = 0.001f;
    // The very next float above the tolerance, so the cases pin the limit itself as inclusive.
    const float above = std::nextafter(tol, 1.0f);
    struct Case {
        Vector3 b;
        int expected;
    } cases[] = {
        {{0, 0, 0}, 1},
        {{tol, 0, 0}, 1},
        {{0, -tol, 0}, 1},
        {{0, 0, tol}, 1},
        {{tol, -tol, tol}, 1},
        {{above, 0, 0}, 0},
        {{0, above, 0}, 0},
        {{0, 0, -above}, 0},
        {{tol, tol, above}, 0},
    };
    // With one side at the origin the differences are exactly the listed components, with no
    // rounding to blur the limit. The comparison is per component: (tol, -tol, tol) counts as
    // equal although its length is about 1.7 times the tolerance.
    const Vector3 a = {0, 0, 0};
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, Vector3NearlyEqual(a, c.b, tol)) << c.b.x << " " << c.b.y << " " << c.b.z;
        EXPECT_EQ(c.expected, Vector3NearlyEqual(c.b, a, tol));
    }
}

TEST(Vector3Arithmetic, AddSubtractAliasAndCross) {
    Vector3 a = {1, 2, 3};
    const Vector3 b = {4, -5, 6};
    // The output is also the first input. The subtraction then undoes the addition, and the cross
    // product further down relies on a being (1, 2, 3) again.
    Vector3Add(a, b, a);
    ExpectVectorNear({5, -3, 9}, a, 0);
    Vector3Subtract(a, b, a);
    ExpectVectorNear({1, 2, 3}, a, 0);

    Vector3 out;
    Vector3Cross({1, 0, 0}, {0, 1, 0}, out);
    ExpectVectorNear({0, 0, 1}, out, 0);
    Vector3Cross(a, b, out);
    ExpectVectorNear({2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4}, out, 0);
}

TEST(MatrixConstructors, FillEveryElement) {
    const Vector3 v = {2, -3, 4};
    struct Case {
        const char *name;
        Matrix3x4 built;
        Matrix3x4 expected;
    };
    // A separate matrix for each constructor, the last one for MatrixCopy.
    Matrix3x4 m[5] = {Garbage(), Garbage(), Garbage(), Garbage(), Garbage()};
    // Each case copies the matrix through the returned reference, so what the constructors return
    // is tested as well as what they write.
    Case cases[] = {
        {"identity", MatrixIdentity(m[0]), {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}},
        {"translation", MatrixTranslation(m[1], v), {{1, 0, 0, 2, 0, 1, 0, -3, 0, 0, 1, 4}}},
        {"inverse translation", MatrixInverseTranslation(m[2], v), {{1, 0, 0, -2, 0, 1, 0, 3, 0, 0, 1, -4}}},
        {"scaling", MatrixScaling(m[3], v), {{2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 4, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMatrixNear(c.expected, c.built, 0);
    }
    MatrixCopy(m[4], cases[1].expected);
    ExpectMatrixNear(cases[1].expected, m[4], 0);
}

TEST(MatrixRotation, ZeroAnglesGiveIdentity) {
    const Matrix3x4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    for (const RotationCase &r : kRotations) {
        SCOPED_TRACE(r.name);
        Matrix3x4 m = Garbage();
        ExpectMatrixNear(identity, r.build(m, {0, 0, 0}), 0);
    }
}

TEST(MatrixRotation, SingleAxisIsTheSameForEveryOrder) {
    const float angle = 0.7f;
    struct Axis {
        Vector3 angles;
        Matrix3x4 elementary;
    } axes[] = {
        {{angle, 0, 0}, Rx(angle)},
        {{0, angle, 0}, Ry(angle)},
        {{0, 0, angle}, Rz(angle)},
    };
    for (const Axis &axis : axes) {
        for (const RotationCase &r : kRotations) {
            SCOPED_TRACE(r.name);
            Matrix3x4 m = Garbage();
            ExpectMatrixNear(axis.elementary, r.build(m, axis.angles), kTolerance);
        }
    }
}

TEST(MatrixRotation, AllAnglesHalfPiDifferByOrder) {
    for (const RotationCase &r : kRotations) {
        SCOPED_TRACE(r.name);
        Matrix3x4 m = Garbage();
        // The tolerance is needed because kHalfPi is pi/2 rounded to a float: its cosine comes out
        // near -4.4e-8 rather than 0.
        ExpectMatrixNear(r.atHalfPi, r.build(m, {kHalfPi, kHalfPi, kHalfPi}), kTolerance);
    }
}

TEST(MatrixRotation, MatchesProductOfElementaryRotations) {
    const Vector3 angleSets[] = {{0.3f, -0.5f, 1.1f}, {-2.0f, 0.8f, 0.25f}, {kHalfPi, 0, kHalfPi}};
    for (const Vector3 &angles : angleSets) {
        for (const RotationCase &r : kRotations) {
            SCOPED_TRACE(r.name);
            Matrix3x4 m = Garbage();
            ExpectMatrixNear(r.reference(angles), r.build(m, angles), kTolerance);
        }
    }
}

// With z at 0, Rz is the identity and both orders reduce to Ry·Rx.
TEST(MatrixRotation, YZXAndZYXCoincideWhenZIsZero) {
    Matrix3x4 yzx, zyx;
    MatrixRotationYZX(yzx, {0.4f, -1.2f, 0});
    MatrixRotationZYX(zyx, {0.4f, -1.2f, 0});
    ExpectMatrixNear(yzx, zyx, kTolerance);
}

TEST(MatrixMultiply, LinearPartAndTranslation) {
    const Matrix3x4 a = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const Matrix3x4 b = {{2, 0, 1, -1, 0, 3, 0, 2, 1, 1, 1, 5}};
    // Linear part a_L·b_L, translation a_L·b_t + a_t.
    const Matrix3x4 expected = {{5, 9, 4, 22, 17, 25, 12, 50, 29, 41, 20, 78}};
    Matrix3x4 out = Garbage();
    MatrixMultiply(a, b, out);
    // Element 0 is 1·2 + 2·0 + 3·1 = 5. Element 3 is 1·(-1) + 2·2 + 3·5 = 18, plus a's own
    // translation of 4, giving 22.
    ExpectMatrixNear(expected, out, 0);
}

TEST(MatrixMultiplySafe, OutMayBeEitherInput) {
    const Matrix3x4 a = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const Matrix3x4 b = {{2, 0, 1, -1, 0, 3, 0, 2, 1, 1, 1, 5}};
    Matrix3x4 expected;
    MatrixMultiply(a, b, expected);

    struct Case {
        const char *name;
        Matrix3x4 left, right;
        bool outIsLeft;
    } cases[] = {{"out is a", a, b, true}, {"out is b", a, b, false}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The output refers to one of the case's own copies, so the call overwrites an operand it
        // is still reading from, while a and b stay intact.
        Matrix3x4 &out = c.outIsLeft ? c.left : c.right;
        MatrixMultiplySafe(c.left, c.right, out);
        ExpectMatrixNear(expected, out, 0);
    }

    Matrix3x4 square = a, squared;
    MatrixMultiply(a, a, squared);
    // Both inputs and the output are the same matrix here.
    MatrixMultiplySafe(square, square, square);
    ExpectMatrixNear(squared, square, 0);
}

TEST(MatrixTransformPoint, PlainAndInPlace) {
    const Matrix3x4 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const Vector3 p = {1, -1, 2};
    const Vector3 expected = {1 - 2 + 6 + 4, 5 - 6 + 14 + 8, 9 - 10 + 22 + 12};
    Vector3 out;
    MatrixTransformPoint(m, p, out);
    ExpectVectorNear(expected, out, 0);

    Vector3 inPlace = p;
    // Each output component depends on all three inputs, so x must not be stored before y and z
    // have been computed from the old value.
    MatrixTransformPoint(m, inPlace, inPlace);
    ExpectVectorNear(expected, inPlace, 0);

    const Vector3 turned = {1 - 2 + 6, 5 - 6 + 14, 9 - 10 + 22};  // no translation
    MatrixRotatePoint(m, p, out);
    ExpectVectorNear(turned, out, 0);
}

TEST(MatrixInverseTransformPoint, UndoesRotationAndTranslationOrRotationAlone) {
    Matrix3x4 m;
    MatrixRotationZYX(m, {0.3f, -1.1f, 2.4f});
    // The translation is set after the rotation, which writes all twelve elements and would wipe
    // it.
    m[3] = 5;
    m[7] = -7;
    m[11] = 0.5f;
    const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-40, 12.5f, 0.25f}};
    for (const Vector3 &p : points) {
        Vector3 there, back;
        MatrixTransformPoint(m, p, there);
        MatrixInverseTransformPoint(m, there, back);
        // Looser than kTolerance, since coordinates up to 40 are rounded on the way there and
        // again on the way back.
        ExpectVectorNear(p, back, 1e-4f);
        MatrixInverseTransformPoint(m, there, there);  // in place
        ExpectVectorNear(p, there, 1e-4f);

        MatrixRotatePoint(m, p, there);
        MatrixInverseRotatePoint(m, there, there);  // in place, translation ignored both ways
        ExpectVectorNear(p, there, 1e-4f);
    }
}

TEST(MatrixScaleLinear, ScalesLinearPartOnly) {
    Matrix3x4 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    MatrixScaleLinear(m, -2.0f);
    // Elements 3, 7 and 11 keep 4, 8 and 12.
    const Matrix3x4 expected = {{-2, -4, -6, 4, -10, -12, -14, 8, -18, -20, -22, 12}};
    ExpectMatrixNear(expected, m, 0);
}

namespace {

// Equal bits, or both NaN: which NaN comes out is the processor's choice of operand.
bool SameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (std::isnan(a) && std::isnan(b));
}

void ExpectSameBits(const Matrix3x4 &expected, const Matrix3x4 &actual) {
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(SameBits(expected[i], actual[i])) << "element " << i << ": " << expected[i] << " vs " << actual[i];
}

// Random matrices whose elements are now and then a signed zero, an infinity, a NaN, a
// subnormal or a value whose products overflow, where a reordered sum or an added zero
// would show.
struct RandomMatrices {
    // The fixed seed makes each run draw the same sequence, so a failure can be repeated by its
    // iteration number. Adding or reordering draws changes all the later values.
    std::mt19937 bits{23};
    float Element() {
        static const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), std::nanf(""), 1e-40f, -3e38f,
                                         1.0f, -1.0f};
        const uint32_t pick = bits() % 16;
        // Nine of the sixteen picks land in the table, so specials make up more than half of the
        // elements.
        if (pick < sizeof specials / sizeof specials[0]) return specials[pick];
        const float unit = float(bits() % 2000001) / 1000000.0f - 1.0f;  // -1 to 1
        // Scales by a power of two from 2^-20 to 2^20, so that sums mix very different magnitudes
        // and a changed order of addition alters the rounding.
        return std::ldexp(unit, int(bits() % 41) - 20);
    }
    Matrix3x4 Next() {
        Matrix3x4 m;
        for (float &e : m.m) e = Element();
        return m;
    }
};

}  // namespace

TEST(MatrixRows, SameBitsAsTheMatrixFunctions) {
    RandomMatrices random;
    for (int n = 0; n < 2000; ++n) {
        SCOPED_TRACE(n);
        const Matrix3x4 a = random.Next(), b = random.Next();
        const Vector3 t = {random.Element(), random.Element(), random.Element()};
        Matrix3x4 expected, actual;

        MatrixMultiply(a, b, expected);
        StoreRows(RowsProduct(RowsOf(a), RowsOf(b)), actual);
        ExpectSameBits(expected, actual);

        MatrixNormalTransform(a, expected);
        StoreRows(RowsNormalTransform(RowsOf(a)), actual);
        ExpectSameBits(expected, actual);

        // Starts again from a, as expected still holds the normal transform. Only the three
        // translation elements may differ from a.
        expected = a;
        expected[3] = t.x, expected[7] = t.y, expected[11] = t.z;
        StoreRows(RowsWithTranslation(RowsOf(a), t), actual);
        ExpectSameBits(expected, actual);

        expected = a;
        expected[3] += t.x, expected[7] += t.y, expected[11] += t.z;
        StoreRows(RowsAddTranslation(RowsOf(a), t), actual);
        ExpectSameBits(expected, actual);
    }
}

// The compiler may take an angle's sine and cosine from one call (sincosf): the bits must be
// those of the two functions called apart, here through pointers it cannot see through.
TEST(SinesCosines, SameBitsAsSineAndCosineApart) {
    // The pointer's type selects the float overload of the function; a double result rounded to
    // float could differ in the last bit.
    float (*volatile sine)(float) = std::sin;
    float (*volatile cosine)(float) = std::cos;
    RandomMatrices random;
    for (int n = 0; n < 20000; ++n) {
        const float spread = n < 10000 ? 8.0f : 1e5f;  // near the keys' turns, then far out
        // x is spread evenly over the range, y brings in the special values and z climbs steadily
        // from 0 to just under 20. An infinite angle has a NaN sine and cosine, which SameBits
        // accepts when both sides are NaN.
        const Vector3 angles = {(float(random.bits() % 2000001) / 1000000.0f - 1.0f) * spread, random.Element(),
                                float(n) * 0.001f};
        Vector3 s, c;
        SinesCosines(angles, s, c);
        const float in[3] = {angles.x, angles.y, angles.z}, gotSine[3] = {s.x, s.y, s.z},
                    gotCosine[3] = {c.x, c.y, c.z};
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(SameBits(sine(in[k]), gotSine[k])) << "sin " << in[k];
            EXPECT_TRUE(SameBits(cosine(in[k]), gotCosine[k])) << "cos " << in[k];
        }
    }
}

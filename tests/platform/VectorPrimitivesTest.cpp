// The primitives' strides, sub-matrix row strides and status codes: paths the
// math engine never takes (it always passes whole contiguous images), but
// other engines may.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/VectorPrimitives.h"

namespace {

template <typename T>
class VectorPrimitivesTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VectorPrimitivesTest, Precisions);

// Each row wraps one primitive behind the same two arguments, so a single loop can check the order
// of refusals. A null buffer with length 0 breaks both rules and must report the pointer.
TYPED_TEST(VectorPrimitivesTest, StatusFunctionsRefuseMissingBuffersFirstThenShortLengths)
{
    using T = TypeParam;
    std::vector<T> x(4, T(1)), y(4, T(1));
    T* p = x.data();
    T* q = y.data();
    T r = 0;
    // The complex row uses c as both source and destination, so it also runs in place.
    Complex<T> c[2] = {{1, 1}, {1, 1}};
    struct Row {
        std::string name;
        std::function<int(T*, int)> call;  // buffer (null or p), length
        // Smallest length accepted: stdDev refuses one element and takes two, the others take one.
        int minimum;
    };
    // The length under test is the row count of the first matrix in matMul and transpose, but its
    // column count in matMulTransposed.
    const std::vector<Row> rows = {
        {"addConst", [&](T* s, int n) { return vp::addConst(s, T(1), q, n); }, 1},
        {"addConst complex",
         [&](T* s, int n) {
             // s points to T, not to Complex<T>, so only its being null is passed on.
             return vp::addConst(s ? c : nullptr, Complex<T>{1, 1}, c, n);
         },
         1},
        {"mulConst", [&](T* s, int n) { return vp::mulConst(s, T(1), q, n); }, 1},
        {"divConst", [&](T* s, int n) { return vp::divConst(s, T(1), q, n); }, 1},
        {"addStrided", [&](T* s, int n) { return vp::addStrided(s, 1, p, 1, q, 1, n); }, 1},
        {"copyStrided", [&](T* s, int n) { return vp::copyStrided(s, 1, q, 1, n); }, 1},
        {"sum", [&](T* s, int n) { return vp::sum(s, n, &r); }, 1},
        {"stdDev", [&](T* s, int n) { return vp::stdDev(s, n, &r); }, 2},
        {"magnitude", [&](T* s, int n) { return vp::magnitude(s, p, q, n); }, 1},
        {"matMul", [&](T* s, int n) { return vp::matMul(s, 2, n, 2, p, 2, 2, q, 2); }, 1},
        {"matMulTransposed", [&](T* s, int n) { return vp::matMulTransposed(s, 2, 2, n, p, 2, 2, q, 2); }, 1},
        {"transpose", [&](T* s, int n) { return vp::transpose(s, 2, n, 1, q, 2); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(nullptr, 0), vp::nullPointerError);
        EXPECT_EQ(row.call(p, row.minimum - 1), vp::sizeError);
        EXPECT_EQ(row.call(p, -1), vp::sizeError);
        EXPECT_EQ(row.call(p, row.minimum), vp::noError);
    }
}

TYPED_TEST(VectorPrimitivesTest, StridedVectorsVisitEveryStrideThElement)
{
    using T = TypeParam;
    // Stride 3 picks 1, 2, 3 here and stride 2 picks 4, 5, 6 from b, so the dot product is 4 + 10
    // + 18 = 32.
    std::vector<T> a = {1, 0, 0, 2, 0, 0, 3, 0, 0};
    std::vector<T> b = {4, -1, 5, -1, 6, -1};
    EXPECT_EQ(vp::dot(3, a.data(), 3, b.data(), 2), T(1 * 4 + 2 * 5 + 3 * 6));
    EXPECT_EQ(vp::dot(0, a.data(), 3, b.data(), 2), T(0));

    // The -7 fill shows up a write that lands between two strides.
    std::vector<T> d(6, T(-7));
    ASSERT_EQ(vp::copyStrided(a.data(), 3, d.data(), 2, 3), vp::noError);
    EXPECT_EQ(d, (std::vector<T>{1, -7, 2, -7, 3, -7}));

    ASSERT_EQ(vp::addStrided(a.data(), 3, b.data(), 2, d.data(), 2, 3), vp::noError);
    EXPECT_EQ(d, (std::vector<T>{5, -7, 7, -7, 9, -7}));
}

// Matrices embedded in wider buffers: row strides larger than the row, and
// the padding between rows left untouched.
TYPED_TEST(VectorPrimitivesTest, MatricesHonourRowStrides)
{
    using T = TypeParam;
    // Padding read by mistake would spoil the products, and padding overwritten would show in the
    // comparison.
    const T pad = T(-99);
    // A is 2 x 3 in rows of 4, B is 3 x 2 in rows of 3.
    std::vector<T> a = {1, 2, 3, pad, 4, 5, 6, pad};
    std::vector<T> b = {7, 8, pad, 9, 10, pad, 11, 12, pad};
    std::vector<T> r(2 * 5, pad);
    // First element: 1*7 + 2*9 + 3*11 = 58. Each result row holds two products, then three
    // untouched pads.
    ASSERT_EQ(vp::matMul(a.data(), 4, 2, 3, b.data(), 3, 2, r.data(), 5), vp::noError);
    EXPECT_EQ(r, (std::vector<T>{58, 64, pad, pad, pad, 139, 154, pad, pad, pad}));

    // B transposed (2 x 3) in rows of 4 gives the same product.
    std::vector<T> bt = {7, 9, 11, pad, 8, 10, 12, pad};
    std::vector<T> rt(2 * 3, pad);
    // The rows of bt are the columns of B, so each result is a dot product of two rows.
    ASSERT_EQ(vp::matMulTransposed(a.data(), 4, 2, 3, bt.data(), 4, 2, rt.data(), 3), vp::noError);
    EXPECT_EQ(rt, (std::vector<T>{58, 64, pad, 139, 154, pad}));

    std::vector<T> t(3 * 3, pad);
    ASSERT_EQ(vp::transpose(a.data(), 4, 2, 3, t.data(), 3), vp::noError);
    EXPECT_EQ(t, (std::vector<T>{1, 4, pad, 2, 5, pad, 3, 6, pad}));
}

}  // namespace

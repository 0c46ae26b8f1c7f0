/*
 * Walks the case table in float and in double, giving each case its own engine and operands.
 * `runCase` turns the arguments into images, calls the operation, and then either checks the
 * refusal, with the memory pool watched where no allocation is allowed, or compares size, values
 * and identity with the reference. Separate tests check that some refused calls leave their image
 * as it was. The last one replaces the device runtime with a fake, so that images of 2^31 elements
 * can exist without memory behind them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "MathEngineCases.h"
#include "calculation/engines/IPPMathEngine.h"
#include "platform/CudaRuntime.h"
#include "support/StatusMatchers.h"
#include "support/Tolerance.h"

namespace {

using namespace mathcases;

// A default-made image stands for the operand without a block, which the cases keep apart from an
// image of size 0x0. Otherwise the values are copied by their own count, so there must not be more
// of them than the size has pixels.
template <typename T>
RawImage<T> makeReal(const Arg& a)
{
    if (a.noBlock) return RawImage<T>();
    RawImage<T> image(a.size);
    T* p = image.data();
    for (std::size_t i = 0; i < a.values.size(); ++i) p[i] = static_cast<T>(a.values[i]);
    return image;
}

template <typename T>
RawImage<Complex<T>> makeComplex(const Arg& a)
{
    if (a.noBlock) return RawImage<Complex<T>>();
    RawImage<Complex<T>> image(a.size);
    Complex<T>* p = image.data();
    // Two neighbouring values form one pixel, so values 2 and 3 become the real and imaginary
    // parts of pixel 1.
    for (std::size_t i = 0; i < a.values.size() / 2; ++i)
        p[i] = {static_cast<T>(a.values[2 * i]), static_cast<T>(a.values[2 * i + 1])};
    return image;
}
// pool tracks (and counts) any block taken while armed.
template <typename T>
class AllocationWatch {
public:
    // Registers each pairing of the operands' widths and heights, with 0 and 1 added. Operands of
    // 2x3 and 3x2 give the dimensions 0, 1, 2 and 3, hence 16 sizes, among them the transposed
    // shapes and single rows or columns.
    explicit AllocationWatch(const std::vector<Arg>& args)
    {
        std::set<std::size_t> dims{0, 1};
        for (const Arg& a : args) {
            dims.insert(a.size.width);
            dims.insert(a.size.height);
        }
        for (std::size_t w : dims)
            for (std::size_t h : dims) sizes.push_back({w, h});
        for (const Size& s : sizes) {
            MemoryPool<T>::registerSize(s);
            MemoryPool<Complex<T>>::registerSize(s);
        }
        // Read last, so that the operands' own blocks and the effects of registering belong to the
        // baseline.
        before = blocks();
    }
    // The pool's registrations are static, shared by all cases, so each watch takes back the sizes
    // it added.
    ~AllocationWatch()
    {
        for (const Size& s : sizes) {
            MemoryPool<T>::unregisterSize(s);
            MemoryPool<Complex<T>>::unregisterSize(s);
        }
    }
    std::size_t allocated() const { return blocks() - before; }

private:
    // Adds used and free blocks, real and complex: a block that only moves from used to free
    // leaves the sum as it is, so a result made and released again still counts.
    static std::size_t blocks()
    {
        return MemoryPool<T>::usedCount() + MemoryPool<T>::freeCount() + MemoryPool<Complex<T>>::usedCount() +
               MemoryPool<Complex<T>>::freeCount();
    }
    std::vector<Size> sizes;
    std::size_t before = 0;
};

// NaN matches NaN, infinities match exactly, zeros match with their sign.
template <typename T>
::testing::AssertionResult near(double actual, double expected, bool exact)
{
    // Only a mismatch is decided here. An exact match goes on to the tests below, where a zero
    // must still have the right sign.
    if (exact && actual != expected) {
        return ::testing::AssertionFailure() << "got " << actual << ", expected exactly " << expected;
    } else if (std::isnan(expected)) {
        if (std::isnan(actual)) return ::testing::AssertionSuccess();
    } else if (std::isinf(expected) || expected == 0) {
        // An expected zero gets no tolerance, so a residue such as 1e-12 fails too.
        if (actual == expected && std::signbit(actual) == std::signbit(expected)) return ::testing::AssertionSuccess();
    } else if (std::fabs(actual - expected) <= Tolerance<T>::accumulated * std::max(1.0, std::fabs(expected))) {
        // The allowance is absolute up to a magnitude of 1 and relative above it: an expected 0.01
        // is treated like 1, while an expected 200 is allowed 200 times as much.
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

template <typename T>
void runCase(const Case<T>& c)
{
    SCOPED_TRACE(c.name);
    IPPMathEngine<T> engine;
    Operands<T> operands;
    // Real and complex operands go to separate lists, each in argument order, so an operation's
    // `v.r[1]` is the second real operand wherever complex ones stand.
    for (const Arg& a : c.args) {
        if (a.complex)
            operands.c.push_back(makeComplex<T>(a));
        else
            operands.r.push_back(makeReal<T>(a));
    }

    if (const Refusal* refusal = std::get_if<Refusal>(&c.expect)) {
        std::optional<AllocationWatch<T>> watch;
        // Armed only after the operands exist, and only when the refusal has to come before any
        // allocation; the watch ends when this function returns.
        if (refusal->allocationFree) watch.emplace(c.args);
        EXPECT_STATUS(c.op(engine, operands), refusal->title, refusal->message, refusal->code);
        if (watch) {
            EXPECT_EQ(watch->allocated(), 0u) << "allocated before refusing";
        }
        return;
    }

    const Expected& expected = std::get<Expected>(c.expect);
    Outcome got;
    try {
        got = c.op(engine, operands);
    } catch (const Status& s) {
        // FAIL leaves this function only, so the walk over the table carries on with the next
        // case.
        FAIL() << "unexpected Status \"" << s.title << "\" / \"" << s.message << "\"";
    }
    EXPECT_TRUE(got.identity) << "result not tied to its argument";
    EXPECT_EQ(got.isScalar, expected.isScalar);
    EXPECT_EQ(got.size.width, expected.size.width);
    EXPECT_EQ(got.size.height, expected.size.height);
    // Has to be an ASSERT: the loop below indexes the expected values by the count of the actual
    // ones.
    ASSERT_EQ(got.values.size(), expected.values.size());
    for (std::size_t i = 0; i < got.values.size(); ++i)
        EXPECT_TRUE(near<T>(got.values[i], expected.values[i], expected.exact)) << "at " << i;
}

// All families draw from one generator with a fixed seed, so every run sees the same operands.
// Changing the order of the calls would change them for the families that follow.
template <typename T>
std::vector<Case<T>> table()
{
    Table<T> t;
    Inputs<T> in;
    addBinaryReal(t, in);
    addBinaryComplex(t, in);
    addUnary(t, in);
    addConstants(t, in);
    addReductions(t, in);
    addMatrices(t, in);
    addRefusedSlots(t);
    addRegions(t, in);
    return t.cases;
}

template <typename T>
class MathEngineTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MathEngineTest, Precisions);

TYPED_TEST(MathEngineTest, EveryOperationMatchesItsReferenceOrRefuses)
{
    for (const Case<TypeParam>& c : table<TypeParam>()) runCase(c);
}

// The three mended faults, each on its own so a sanitizer run names it.
TYPED_TEST(MathEngineTest, MultiplyInplaceRefusesABiggerB)
{
    IPPMathEngine<TypeParam> engine;
    RawImage<TypeParam> a(Size{2, 2}, TypeParam(2));
    // With 4096 elements in b and 4 in a, a loop sized by b would run far past a's block.
    RawImage<TypeParam> b(Size{64, 64}, TypeParam(3));
    EXPECT_STATUS(engine.multiplyInplace(a, b), "Incorrect parameters", "multiply: arguments must have the same size",
                  0);
    // The refusal has to come before the first write: every element is still 2, not 6.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data()[i], TypeParam(2));
}

TYPED_TEST(MathEngineTest, DiagRefusesHeightZero)
{
    IPPMathEngine<TypeParam> engine;
    // The width of 5 promises values that a height of 0 does not hold, so a check of the width
    // alone would read past the image.
    RawImage<TypeParam> v(Size{5, 0});
    EXPECT_STATUS(engine.diag(v), "Incorrect parameters", "source should be aa vector", 0);
}

TYPED_TEST(MathEngineTest, ModRefusesZeroAndLeavesTheImage)
{
    IPPMathEngine<TypeParam> engine;
    RawImage<TypeParam> a(Size{3, 1}, TypeParam(7));
    EXPECT_STATUS(engine.mod(a, 0), "Incorrect parameters", "mod: divisor must not be zero", 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.data()[i], TypeParam(7));
}

// A device runtime whose blocks are never backed, so an image can claim 2^31
// elements without the memory; any host access would fault.
class UnbackedRuntime : public ICudaRuntime {
public:
    // Installs itself for as long as it lives, so images that use it must be gone before it is.
    UnbackedRuntime() { setCudaRuntime(this); }
    ~UnbackedRuntime() override { setCudaRuntime(nullptr); }
    int getDeviceCount(int* count) override { return *count = 1, 0; }
    int getDeviceProperties(CudaDeviceProperties*, int) override { return 0; }
    int setDevice(int) override { return 0; }
    int memGetInfo(std::size_t*, std::size_t*) override { return 0; }
    int deviceReset() override { return 0; }
    int deviceSynchronize() override { return 0; }
    // Hands out the same made-up, non-null address for every request and reports success with 0;
    // the comma assigns first and then returns the status.
    int malloc(void** block, std::size_t) override { return *block = reinterpret_cast<void*>(0x1000), 0; }
    int free(void*) override { return 0; }
    int memset(void*, int, std::size_t) override { return 0; }
    // Counts the copies, so the test can show that no refused call moved pixels.
    int memcpy(void*, const void*, std::size_t, CudaCopyKind) override { return copies++, 0; }
    int fill(float*, std::size_t, float) override { return 0; }
    int fill(double*, std::size_t, double) override { return 0; }
    int fillIndexes(std::uint64_t*, std::size_t, std::size_t) override { return 0; }
    std::string errorString(int) override { return "unbacked"; }
    int copies = 0;
};

TYPED_TEST(MathEngineTest, ImagesOf2To31ElementsAreRefusedBeforeAnyWork)
{
    using T = TypeParam;
    UnbackedRuntime runtime;
    // Set before the images are made, so that their blocks come from the fake runtime.
    RawImage<T>::setUseGpu(1);
    RawImage<Complex<T>>::setUseGpu(1);
    {
        // 2^16 * 2^15 is exactly 2^31, the smallest refused count and one more than a 32-bit
        // signed int can hold. `wide` reaches the same count in a single row.
        RawImage<T> big(Size{std::size_t(1) << 16, std::size_t(1) << 15});
        RawImage<Complex<T>> bigComplex(Size{std::size_t(1) << 16, std::size_t(1) << 15});
        RawImage<T> wide(Size{std::size_t(1) << 31, 1});
        IPPMathEngine<T> e;
        const std::string title = "Not supported";
        // The name in the message is passed separately because it is not always the method's:
        // addComplex reports "add", while addInplace reports its own name.
        auto expectRefused = [&](const std::function<void()>& call, const std::string& operation) {
            EXPECT_STATUS(call(), title, operation + ": images of 2^31 elements or more are not supported", 0);
        };
        expectRefused([&] { e.add(big, big); }, "add");
        expectRefused([&] { e.addInplace(big, big); }, "addInplace");
        expectRefused([&] { e.addComplex(bigComplex, bigComplex); }, "add");
        expectRefused([&] { e.multiplyConjugatedInplace(bigComplex, bigComplex); }, "multiplyConjugated");
        expectRefused([&] { e.addScalar(big, T(1)); }, "add");
        expectRefused([&] { e.multiplyConstInplace(big, T(2)); }, "multiply");
        expectRefused([&] { e.divideConst(big, T(2)); }, "divide");
        expectRefused([&] { e.sum(big); }, "sum");
        expectRefused([&] { e.dot(big, big); }, "dot");
        expectRefused([&] { e.directionalSum(big, 1); }, "directionalSum");
        expectRefused([&] { e.sqrt(big); }, "sqrt");
        expectRefused([&] { e.invert(big); }, "invert");
        expectRefused([&] { e.transpose(big); }, "transpose");
        // The inner dimensions agree and the product would be only 1x1, so the refusal must come
        // from the operands' size.
        expectRefused([&] { e.matrixMultiply(wide, RawImage<T>(Size{1, std::size_t(1) << 31})); }, "matrixMultiply");
        expectRefused([&] { e.rowStandardDeviation(wide); }, "rowStandardDeviation");
        expectRefused([&] { e.addRegions(wide, {0, 0}, wide, {0, 0}, wide.size()); }, "add");
        expectRefused([&] { e.multiplyInplace(wide, wide); }, "multiply");
        EXPECT_EQ(runtime.copies, 0) << "a refused call touched the pixels";
    }
    // The flag is static per pixel type and would otherwise carry over into later tests. The
    // images are already gone here, while the fake runtime is still installed.
    RawImage<T>::setUseGpu(0);
    RawImage<Complex<T>>::setUseGpu(0);
}

}  // namespace

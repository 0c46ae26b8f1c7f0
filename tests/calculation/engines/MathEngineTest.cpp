#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calculation/engines/IPPMathEngine.h"
#include "platform/CudaRuntime.h"
#include "support/StatusMatchers.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Values = std::vector<double>;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One operand: a real or complex image (complex values interleaved re, im),
// or an image without any pixel block.
struct Arg {
    bool complex = false;
    Size size;
    Values values;
    bool noBlock = false;
};

Arg real(Size s, Values v)
{
    return {false, s, std::move(v), false};
}
Arg cplx(Size s, Values v)
{
    return {true, s, std::move(v), false};
}
Arg blockless(bool complex = false)
{
    return {complex, {0, 0}, {}, true};
}

// What an operation gave: an image's size and values, or a scalar. `identity`
// turns false when a shared or reference result is not tied to its argument.
struct Outcome {
    Size size;
    Values values;
    bool isScalar = false;
    bool identity = true;
};

struct Expected {
    Size size;
    Values values;
    bool isScalar = false;
    bool exact = false;  // no tolerance
};

struct Refusal {
    std::string title;
    std::string message;
    int code = 0;
    // Argument refusals come before any allocation; failures of the vector
    // call may release a result they had made.
    bool allocationFree = true;
};

template <typename T>
struct Operands {
    std::vector<RawImage<T>> r;
    std::vector<RawImage<Complex<T>>> c;
};

template <typename T>
struct Case {
    std::string name;
    std::vector<Arg> args;
    std::function<Outcome(IPPMathEngine<T>&, Operands<T>&)> op;
    std::variant<Expected, Refusal> expect;
};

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
    for (std::size_t i = 0; i < a.values.size() / 2; ++i)
        p[i] = {static_cast<T>(a.values[2 * i]), static_cast<T>(a.values[2 * i + 1])};
    return image;
}

template <typename T>
Outcome out(const RawImage<T>& image)
{
    Outcome o{image.size(), {}};
    const T* p = image.data();
    for (std::size_t i = 0; i < image.width() * image.height(); ++i) o.values.push_back(p[i]);
    return o;
}

template <typename T>
Outcome out(const RawImage<Complex<T>>& image)
{
    Outcome o{image.size(), {}};
    const Complex<T>* p = image.data();
    for (std::size_t i = 0; i < image.width() * image.height(); ++i) {
        o.values.push_back(p[i].re);
        o.values.push_back(p[i].im);
    }
    return o;
}

Outcome scalarOut(double v)
{
    return {{1, 1}, {v}, true};
}

// The argument's values after a shared-form call, which must also be the
// values of the returned image (one buffer).
template <typename I>
Outcome sharedOut(const I& result, const I& argument)
{
    Outcome o = out(argument);
    o.identity = result.data() == argument.data() && result.size() == argument.size();
    return o;
}

// The argument's values after a call that returns a reference to it.
template <typename I>
Outcome refOut(const I& result, const I& argument)
{
    Outcome o = out(argument);
    o.identity = &result == &argument;
    return o;
}

// Registers every size an operation on these operands could allocate, so the
// pool tracks (and counts) any block taken while armed.
template <typename T>
class AllocationWatch {
public:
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
        before = blocks();
    }
    ~AllocationWatch()
    {
        for (const Size& s : sizes) {
            MemoryPool<T>::unregisterSize(s);
            MemoryPool<Complex<T>>::unregisterSize(s);
        }
    }
    std::size_t allocated() const { return blocks() - before; }

private:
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
    if (exact && actual != expected) {
        return ::testing::AssertionFailure() << "got " << actual << ", expected exactly " << expected;
    } else if (std::isnan(expected)) {
        if (std::isnan(actual)) return ::testing::AssertionSuccess();
    } else if (std::isinf(expected) || expected == 0) {
        if (actual == expected && std::signbit(actual) == std::signbit(expected)) return ::testing::AssertionSuccess();
    } else if (std::fabs(actual - expected) <= Tolerance<T>::accumulated * std::max(1.0, std::fabs(expected))) {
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
    for (const Arg& a : c.args) {
        if (a.complex)
            operands.c.push_back(makeComplex<T>(a));
        else
            operands.r.push_back(makeReal<T>(a));
    }

    if (const Refusal* refusal = std::get_if<Refusal>(&c.expect)) {
        std::optional<AllocationWatch<T>> watch;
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
        FAIL() << "unexpected Status \"" << s.title << "\" / \"" << s.message << "\"";
    }
    EXPECT_TRUE(got.identity) << "result not tied to its argument";
    EXPECT_EQ(got.isScalar, expected.isScalar);
    EXPECT_EQ(got.size.width, expected.size.width);
    EXPECT_EQ(got.size.height, expected.size.height);
    ASSERT_EQ(got.values.size(), expected.values.size());
    for (std::size_t i = 0; i < got.values.size(); ++i)
        EXPECT_TRUE(near<T>(got.values[i], expected.values[i], expected.exact)) << "at " << i;
}

// Inputs are drawn as T so that the reference sees exactly what the engine sees.
template <typename T>
class Inputs {
public:
    Values uniform(std::size_t n, double lo, double hi)
    {
        std::uniform_real_distribution<double> d(lo, hi);
        Values v(n);
        for (double& x : v) x = static_cast<T>(d(generator));
        return v;
    }
    // Magnitudes in [lo, hi] with random signs: safe divisors.
    Values awayFromZero(std::size_t n, double lo, double hi)
    {
        Values v = uniform(n, lo, hi);
        std::bernoulli_distribution sign(0.5);
        for (double& x : v)
            if (sign(generator)) x = -x;
        return v;
    }

private:
    std::mt19937 generator{20240611};
};

std::size_t area(Size s)
{
    return s.width * s.height;
}

// Shapes every element-wise operation is walked over: single pixel, one row,
// one column, odd, and the empty ones.
const std::vector<Size> shapes = {{1, 1}, {7, 1}, {1, 6}, {5, 3}, {0, 0}, {0, 4}, {3, 0}};
const std::vector<Size> nonEmptyShapes = {{1, 1}, {7, 1}, {1, 6}, {5, 3}};

using C = std::complex<double>;

Values map1(const Values& a, const std::function<double(double)>& f)
{
    Values r;
    for (double x : a) r.push_back(f(x));
    return r;
}

Values map2(const Values& a, const Values& b, const std::function<double(double, double)>& f)
{
    Values r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(f(a[i], b[i]));
    return r;
}

Values mapComplex(const Values& a, const Values& b, const std::function<C(C, C)>& f)
{
    Values r;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        C z = f(C(a[i], a[i + 1]), C(b[i], b[i + 1]));
        r.push_back(z.real());
        r.push_back(z.imag());
    }
    return r;
}

// Rounds each reference value to T, as the engine stores it.
template <typename T>
Values inT(Values v)
{
    for (double& x : v) x = static_cast<T>(x);
    return v;
}

template <typename T>
using Op = std::function<Outcome(IPPMathEngine<T>&, Operands<T>&)>;

template <typename T>
struct Table {
    std::vector<Case<T>> cases;

    void value(std::string name, std::vector<Arg> args, Op<T> op, Size size, Values values)
    {
        cases.push_back({std::move(name), std::move(args), std::move(op), Expected{size, std::move(values)}});
    }
    void scalar(std::string name, std::vector<Arg> args, Op<T> op, double v, bool exact = false)
    {
        cases.push_back({std::move(name), std::move(args), std::move(op), Expected{{1, 1}, {v}, true, exact}});
    }
    void refuse(std::string name, std::vector<Arg> args, Op<T> op, std::string title, std::string message, int code,
                bool allocationFree = true)
    {
        cases.push_back({std::move(name), std::move(args), std::move(op),
                         Refusal{std::move(title), std::move(message), code, allocationFree}});
    }
};

// Two real images -> one real image; `form` tells how the result comes back.
enum class Form { fresh, inPlace, reference, shared };

template <typename T>
struct BinaryReal {
    std::string name;
    Form form;
    std::function<Outcome(IPPMathEngine<T>&, RawImage<T>&, RawImage<T>&)> call;
    std::function<double(double, double)> reference;
    std::string title, message;  // the size refusal
    bool safeDivisor = false;
};

template <typename T>
void addBinaryReal(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<T>;
    const std::vector<BinaryReal<T>> ops = {
        {"add", Form::fresh, [](E& e, I& a, I& b) { return out(e.add(a, b)); },
         [](double x, double y) { return x + y; }, "Size mismatch", "add: size of values must be the same"},
        {"subtract", Form::fresh, [](E& e, I& a, I& b) { return out(e.subtract(a, b)); },
         [](double x, double y) { return x - y; }, "Size mismatch", "subtract: size of values must be the same"},
        {"addInplace", Form::inPlace,
         [](E& e, I& a, I& b) {
             e.addInplace(a, b);
             return out(a);
         },
         [](double x, double y) { return x + y; }, "Size mismatch", "addInplace: size of values must be the same"},
        {"subInplace", Form::inPlace,
         [](E& e, I& a, I& b) {
             e.subInplace(a, b);
             return out(a);
         },
         [](double x, double y) { return x - y; }, "Size mismatch", "subInplace: size of values must be the same"},
        {"addAbs", Form::fresh, [](E& e, I& a, I& b) { return out(e.addAbs(a, b)); },
         [](double x, double y) { return std::fabs(x) + std::fabs(y); }, "Size mismatch",
         "addAbs: size of values must be the same"},
        {"multiply", Form::fresh, [](E& e, I& a, I& b) { return out(e.multiply(a, b)); },
         [](double x, double y) { return x * y; }, "Size mismatch", "multiply: size of values must be the same"},
        {"divide", Form::fresh, [](E& e, I& a, I& b) { return out(e.divide(a, b)); },
         [](double x, double y) { return x / y; }, "Incorrect parameters", "divide: arguments must have the same size",
         true},
        {"divideInplace", Form::reference, [](E& e, I& a, I& b) { return refOut(e.divideInplace(a, b), a); },
         [](double x, double y) { return x / y; }, "Incorrect parameters", "divide: arguments must have the same size",
         true},
        {"divideShared", Form::shared, [](E& e, I& a, I& b) { return sharedOut(e.divideShared(a, b), a); },
         [](double x, double y) { return x / y; }, "Incorrect parameters", "divide: arguments must have the same size",
         true},
        {"magnitude2", Form::fresh, [](E& e, I& a, I& b) { return out(e.magnitude2(a, b)); },
         [](double x, double y) { return x * x + y * y; }, "Incorrect parameters",
         "magnitude2: arguments must have the same size"},
        {"atan2", Form::fresh, [](E& e, I& a, I& b) { return out(e.atan2(a, b)); },
         [](double x, double y) { return std::atan2(x, y); }, "Incorrect parameters",
         "atan2: arguments must have the same size"},
        {"multiplyInplace", Form::inPlace,
         [](E& e, I& a, I& b) {
             e.multiplyInplace(a, b);
             return out(a);
         },
         [](double x, double y) { return x * y; }, "", ""},
    };
    for (const BinaryReal<T>& o : ops) {
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.r[0], v.r[1]); };
        for (Size s : shapes) {
            Values a = in.uniform(area(s), -10, 10);
            Values b = o.safeDivisor ? in.awayFromZero(area(s), 0.5, 10) : in.uniform(area(s), -10, 10);
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a), real(s, b)},
                    op, s, map2(a, b, o.reference));
        }
        // A 2 x 3 and a 3 x 2 image hold as many elements but differ in size.
        if (!o.title.empty())
            t.refuse(o.name + " 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, op, o.title,
                     o.message, 0);
    }

    // The Parts' own examples.
    auto sub = [](E& e, Operands<T>& v) { return out(e.subtract(v.r[0], v.r[1])); };
    t.value("subtract (5, 7) - (2, 10)", {real({2, 1}, {5, 7}), real({2, 1}, {2, 10})}, sub, {2, 1}, {3, -3});
    t.value("subInplace (5, 7) - (2, 10)", {real({2, 1}, {5, 7}), real({2, 1}, {2, 10})},
            [](E& e, Operands<T>& v) {
                e.subInplace(v.r[0], v.r[1]);
                return out(v.r[0]);
            },
            {2, 1}, {3, -3});
    t.value("addAbs (-1, 2) and (3, -4)", {real({2, 1}, {-1, 2}), real({2, 1}, {3, -4})},
            [](E& e, Operands<T>& v) { return out(e.addAbs(v.r[0], v.r[1])); }, {2, 1}, {4, 6});
    t.value("multiply (1, 2, 3) by (4, 5, 6)", {real({3, 1}, {1, 2, 3}), real({3, 1}, {4, 5, 6})},
            [](E& e, Operands<T>& v) { return out(e.multiply(v.r[0], v.r[1])); }, {3, 1}, {4, 10, 18});
    t.refuse(
        "multiply 4x3 by 3x4", {real({4, 3}, Values(12, 1)), real({3, 4}, Values(12, 1))},
        [](E& e, Operands<T>& v) { return out(e.multiply(v.r[0], v.r[1])); }, "Size mismatch",
        "multiply: size of values must be the same", 0);
    t.value("divide by zeros gives IEEE values", {real({3, 1}, {1, -1, 0}), real({3, 1}, {0, 0, 0})},
            [](E& e, Operands<T>& v) { return out(e.divide(v.r[0], v.r[1])); }, {3, 1}, {inf, -inf, nan});
    t.value("divideShared (6, 8) by (2, 4) leaves b alone", {real({2, 1}, {6, 8}), real({2, 1}, {2, 4})},
            [](E& e, Operands<T>& v) {
                Outcome o = sharedOut(e.divideShared(v.r[0], v.r[1]), v.r[0]);
                Outcome b = out(v.r[1]);
                o.values.insert(o.values.end(), b.values.begin(), b.values.end());
                return o;
            },
            {2, 1}, {3, 2, 2, 4});
    t.value("magnitude2 of 3 and 4", {real({1, 1}, {3}), real({1, 1}, {4})},
            [](E& e, Operands<T>& v) { return out(e.magnitude2(v.r[0], v.r[1])); }, {1, 1}, {25});
    t.value("atan2 (1, -1)", {real({1, 1}, {1}), real({1, 1}, {-1})},
            [](E& e, Operands<T>& v) { return out(e.atan2(v.r[0], v.r[1])); }, {1, 1}, {3 * std::numbers::pi / 4});

    // multiplyInplace with a smaller b multiplies a's top-left block only.
    auto mulIn = [](E& e, Operands<T>& v) {
        e.multiplyInplace(v.r[0], v.r[1]);
        return out(v.r[0]);
    };
    t.value("multiplyInplace by a 2x1 block", {real({3, 2}, {1, 2, 3, 4, 5, 6}), real({2, 1}, {10, 100})}, mulIn,
            {3, 2}, {10, 200, 3, 4, 5, 6});
    {
        Values a = in.uniform(20, -10, 10);
        Values b = in.uniform(6, -10, 10);
        Values r = a;
        for (std::size_t y = 0; y < 2; ++y)
            for (std::size_t x = 0; x < 3; ++x) r[y * 5 + x] = a[y * 5 + x] * b[y * 3 + x];
        t.value("multiplyInplace by a 3x2 block of 5x4", {real({5, 4}, a), real({3, 2}, b)}, mulIn, {5, 4}, r);
        t.value("multiplyInplace by an empty b", {real({5, 4}, a), real({0, 0}, {})}, mulIn, {5, 4}, a);
    }
    // A b wider or taller than a would run past a's buffer.
    t.refuse("multiplyInplace by a wider b", {real({2, 2}, Values(4, 1)), real({3, 2}, Values(6, 1))}, mulIn,
             "Incorrect parameters", "multiply: arguments must have the same size", 0);
    t.refuse("multiplyInplace by a taller b", {real({2, 2}, Values(4, 1)), real({2, 3}, Values(6, 1))}, mulIn,
             "Incorrect parameters", "multiply: arguments must have the same size", 0);
    t.refuse("multiplyInplace by a b of the same count", {real({4, 1}, Values(4, 1)), real({1, 4}, Values(4, 1))},
             mulIn, "Incorrect parameters", "multiply: arguments must have the same size", 0);
}

template <typename T>
struct BinaryComplex {
    std::string name;
    std::function<Outcome(IPPMathEngine<T>&, RawImage<Complex<T>>&, RawImage<Complex<T>>&)> call;
    std::function<C(C, C)> reference;
    std::string title, message;
};

template <typename T>
void addBinaryComplex(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<Complex<T>>;
    const std::vector<BinaryComplex<T>> ops = {
        {"addComplex", [](E& e, I& a, I& b) { return out(e.addComplex(a, b)); }, [](C x, C y) { return x + y; },
         "Size mismatch", "add: size of values must be the same"},
        {"addInplaceComplex",
         [](E& e, I& a, I& b) {
             e.addInplaceComplex(a, b);
             return out(a);
         },
         [](C x, C y) { return x + y; }, "Size mismatch", "addInplace: size of values must be the same"},
        {"multiplyComplex", [](E& e, I& a, I& b) { return out(e.multiplyComplex(a, b)); },
         [](C x, C y) { return x * y; }, "Size mismatch", "multiply: size of values must be the same"},
        {"multiplyInplaceComplex",
         [](E& e, I& a, I& b) {
             e.multiplyInplaceComplex(a, b);
             return out(a);
         },
         [](C x, C y) { return x * y; }, "Incorrect parameters", "multiply: arguments must have the same size"},
        {"divideInplaceComplex", [](E& e, I& a, I& b) { return refOut(e.divideInplaceComplex(a, b), a); },
         [](C x, C y) { return x / y; }, "Size mismatch", "divideInplace: size of values must be the same"},
        {"multiplyConjugated", [](E& e, I& a, I& b) { return out(e.multiplyConjugated(a, b)); },
         [](C x, C y) { return x * std::conj(y); }, "Incorrect parameters",
         "multiply: arguments must have the same size"},
        {"multiplyConjugatedInplace",
         [](E& e, I& a, I& b) {
             e.multiplyConjugatedInplace(a, b);
             return out(a);
         },
         [](C x, C y) { return x * std::conj(y); }, "Incorrect parameters",
         "multiply: arguments must have the same size"},
    };
    for (const BinaryComplex<T>& o : ops) {
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.c[0], v.c[1]); };
        for (Size s : shapes) {
            Values a = in.uniform(2 * area(s), -10, 10);
            Values b = in.awayFromZero(2 * area(s), 0.5, 10);
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {cplx(s, a), cplx(s, b)},
                    op, s, mapComplex(a, b, o.reference));
        }
        t.refuse(o.name + " 2x3 by 3x2", {cplx({2, 3}, Values(12, 1)), cplx({3, 2}, Values(12, 1))}, op, o.title,
                 o.message, 0);
    }
    t.refuse(
        "multiplyInplaceComplex 2x2 by 2x1", {cplx({2, 2}, Values(8, 1)), cplx({2, 1}, Values(4, 1))},
        [](E& e, Operands<T>& v) {
            e.multiplyInplaceComplex(v.c[0], v.c[1]);
            return out(v.c[0]);
        },
        "Incorrect parameters", "multiply: arguments must have the same size", 0);
    t.value("addComplex (1, 2) + (3, 4)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {3, 4})},
            [](E& e, Operands<T>& v) { return out(e.addComplex(v.c[0], v.c[1])); }, {1, 1}, {4, 6});
    t.value("multiplyComplex (1, 2) by (1, 1)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {1, 1})},
            [](E& e, Operands<T>& v) { return out(e.multiplyComplex(v.c[0], v.c[1])); }, {1, 1}, {-1, 3});
    t.value("divideInplaceComplex (-1, 3) by (1, 1)", {cplx({1, 1}, {-1, 3}), cplx({1, 1}, {1, 1})},
            [](E& e, Operands<T>& v) { return refOut(e.divideInplaceComplex(v.c[0], v.c[1]), v.c[0]); }, {1, 1},
            {1, 2});
    t.value("multiplyConjugated (1, 2) by (3, 4)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {3, 4})},
            [](E& e, Operands<T>& v) { return out(e.multiplyConjugated(v.c[0], v.c[1])); }, {1, 1}, {11, 2});
}

template <typename T>
struct Unary {
    std::string name;
    Form form;
    std::function<Outcome(IPPMathEngine<T>&, RawImage<T>&)> call;
    std::function<double(double)> reference;
    double lo, hi;
};

// The integer remainder the way the engine defines it inside the int range.
double intMod(double x, int m)
{
    long long q = static_cast<long long>(std::trunc(x));
    long long r = q % m;
    if (r < 0) r += m;
    return static_cast<double>(r);
}

template <typename T>
void addUnary(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<T>;
    const std::vector<Unary<T>> ops = {
        {"sqr", Form::fresh, [](E& e, I& a) { return out(e.sqr(a)); }, [](double x) { return x * x; }, -10, 10},
        {"sqrt", Form::fresh, [](E& e, I& a) { return out(e.sqrt(a)); }, [](double x) { return std::sqrt(x); }, 0, 10},
        {"cos", Form::fresh, [](E& e, I& a) { return out(e.cos(a)); }, [](double x) { return std::cos(x); }, -10, 10},
        {"abs", Form::fresh, [](E& e, I& a) { return out(e.abs(a)); }, [](double x) { return std::fabs(x); }, -10, 10},
        {"ln", Form::fresh, [](E& e, I& a) { return out(e.ln(a)); }, [](double x) { return std::log(x); }, 0.01, 10},
        {"expInplace", Form::inPlace,
         [](E& e, I& a) {
             e.expInplace(a);
             return out(a);
         },
         [](double x) { return std::exp(x); }, -10, 10},
        {"round", Form::shared, [](E& e, I& a) { return sharedOut(e.round(a), a); },
         [](double x) { return std::round(x); }, -10, 10},
        {"invert", Form::shared, [](E& e, I& a) { return sharedOut(e.invert(a), a); }, [](double x) { return 1 / x; },
         0.1, 10},
        {"mod 4", Form::shared, [](E& e, I& a) { return sharedOut(e.mod(a, 4), a); },
         [](double x) { return intMod(x, 4); }, -50, 50},
        {"mod -3", Form::shared, [](E& e, I& a) { return sharedOut(e.mod(a, -3), a); },
         [](double x) { return intMod(x, -3); }, -50, 50},
    };
    for (const Unary<T>& o : ops) {
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.r[0]); };
        for (Size s : shapes) {
            Values a = in.uniform(area(s), o.lo, o.hi);
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)}, op, s,
                    inT<T>(map1(a, o.reference)));
        }
    }
    for (Size s : shapes) {
        Values a = in.uniform(2 * area(s), -10, 10);
        Values r;
        for (std::size_t i = 0; i < a.size(); i += 2) r.push_back(std::hypot(a[i], a[i + 1]));
        t.value(
            "absComplex " + std::to_string(s.width) + "x" + std::to_string(s.height), {cplx(s, a)},
            [](E& e, Operands<T>& v) { return out(e.absComplex(v.c[0])); }, s, r);
    }

    auto fn = [](std::function<Outcome(E&, I&)> f) { return [f](E& e, Operands<T>& v) { return f(e, v.r[0]); }; };
    auto roundOp = fn([](E& e, I& a) { return sharedOut(e.round(a), a); });
    t.value("round halves away from zero", {real({6, 1}, {2.5, -2.5, 0.49, -0.49, 0.5, -1.5})}, roundOp, {6, 1},
            {3, -3, 0, -0.0, 1, -2});
    auto mod4 = fn([](E& e, I& a) { return sharedOut(e.mod(a, 4), a); });
    t.value("mod 4 of positives, negatives, an exact multiple and -0", {real({5, 1}, {7.9, -5.7, -4, 3.99, -0.0})},
            mod4, {5, 1}, {3, 3, 0, 3, 0});
    // Outside the int range the remainder stays exact; NaN stays NaN and the
    // infinities have no remainder.
    const double big = static_cast<T>(4294967299.0);  // 2^32 + 3 in double, 2^32 in float
    t.value("mod 4 of NaN, infinities and values beyond int", {real({5, 1}, {nan, inf, -inf, big, -big})}, mod4, {5, 1},
            {nan, nan, nan, std::fmod(big, 4), std::fmod(4 - std::fmod(big, 4), 4)});
    // INT_MIN % -1 traps in int arithmetic.
    t.value("mod -1 of INT_MIN", {real({3, 1}, {-2147483648.0, 5.5, -3})},
            fn([](E& e, I& a) { return sharedOut(e.mod(a, -1), a); }), {3, 1}, {0, 0, 0});
    t.refuse("mod by 0", {real({3, 1}, {1, 2, 3})}, fn([](E& e, I& a) { return sharedOut(e.mod(a, 0), a); }),
             "Incorrect parameters", "mod: divisor must not be zero", 0);
    t.value("invert of 0 and -0", {real({2, 1}, {0, -0.0})}, fn([](E& e, I& a) { return sharedOut(e.invert(a), a); }),
            {2, 1}, {inf, -inf});
    t.value("sqrt and ln outside their domains", {real({3, 1}, {-1, 0, -2})}, fn([](E& e, I& a) {
                Outcome o = out(e.sqrt(a));
                Outcome l = out(e.ln(a));
                o.values.insert(o.values.end(), l.values.begin(), l.values.end());
                return o;
            }),
            {3, 1}, {nan, 0, nan, nan, -inf, nan});
}

template <typename T>
void addConstants(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<T>;
    using CI = RawImage<Complex<T>>;
    const T value = static_cast<T>(-1.75);
    const Complex<T> cvalue{static_cast<T>(0.5), static_cast<T>(-2)};
    const C cv(0.5, -2);
    const std::string addTitle = "Error in adding scalar to matrix";
    const std::string mulTitle = "Error in multiplying matrix on scalar";

    struct RealConst {
        std::string name;
        std::function<Outcome(E&, I&)> call;
        std::function<double(double)> reference;
        std::string title, message;  // failure on an image without elements
    };
    const std::vector<RealConst> reals = {
        {"addScalar", [value](E& e, I& a) { return sharedOut(e.addScalar(a, value), a); },
         [value](double x) { return x + value; }, addTitle, "Add returned an error"},
        {"addConstInplace", [value](E& e, I& a) { return refOut(e.addConstInplace(a, value), a); },
         [value](double x) { return x + value; }, addTitle, "Add returned an error"},
        {"scaleInplace",
         [value](E& e, I& a) {
             e.scaleInplace(a, value);
             return out(a);
         },
         [value](double x) { return x * value; }, mulTitle, "Mul returned an error"},
        {"multiplyConst", [value](E& e, I& a) { return out(e.multiplyConst(a, value)); },
         [value](double x) { return x * value; }, mulTitle, "Mul returned an error"},
        {"multiplyConstInplace", [value](E& e, I& a) { return refOut(e.multiplyConstInplace(a, value), a); },
         [value](double x) { return x * value; }, mulTitle, "Mul returned an error"},
        {"divideConst", [value](E& e, I& a) { return out(e.divideConst(a, value)); },
         [value](double x) { return x / value; }, "", ""},
    };
    for (const RealConst& o : reals) {
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.r[0]); };
        for (Size s : shapes) {
            Values a = in.uniform(area(s), -10, 10);
            std::string name = o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
            // The add and multiply calls refuse a length of 0; divideConst does not look.
            if (area(s) == 0 && !o.title.empty())
                t.refuse(name, {real(s, a)}, op, o.title, o.message, -6, false);
            else
                t.value(name, {real(s, a)}, op, s, inT<T>(map1(a, o.reference)));
        }
        if (!o.title.empty())
            t.refuse(o.name + " without a pixel block", {blockless()}, op, o.title, o.message, -8, false);
        else
            t.value(o.name + " without a pixel block", {blockless()}, op, {0, 0}, {});
    }

    struct ComplexConst {
        std::string name;
        std::function<Outcome(E&, CI&)> call;
        std::function<C(C)> reference;
        std::string title, message;
    };
    const std::vector<ComplexConst> complexes = {
        {"addComplexConstInplace", [cvalue](E& e, CI& a) { return refOut(e.addComplexConstInplace(a, cvalue), a); },
         [cv](C x) { return x + cv; }, "Error in adding matrix on scalar", "Add returned an error"},
        {"multiplyComplexConst", [cvalue](E& e, CI& a) { return out(e.multiplyComplexConst(a, cvalue)); },
         [cv](C x) { return x * cv; }, mulTitle, "Mul returned an error"},
        {"multiplyComplexConstInplace",
         [cvalue](E& e, CI& a) { return refOut(e.multiplyComplexConstInplace(a, cvalue), a); },
         [cv](C x) { return x * cv; }, mulTitle, "Mul returned an error"},
    };
    for (const ComplexConst& o : complexes) {
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.c[0]); };
        for (Size s : shapes) {
            Values a = in.uniform(2 * area(s), -10, 10);
            std::string name = o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
            if (area(s) == 0)
                t.refuse(name, {cplx(s, a)}, op, o.title, o.message, -6, false);
            else
                t.value(name, {cplx(s, a)}, op, s, mapComplex(a, a, [&](C x, C) { return o.reference(x); }));
        }
        t.refuse(o.name + " without a pixel block", {blockless(true)}, op, o.title, o.message, -8, false);
    }

    // The Parts' own examples.
    t.value("addScalar 1.5 on (1, 2)", {real({2, 1}, {1, 2})},
            [](E& e, Operands<T>& v) { return sharedOut(e.addScalar(v.r[0], T(1.5)), v.r[0]); }, {2, 1}, {2.5, 3.5});
    t.value("addComplexConstInplace (1, -1)", {cplx({2, 1}, {0, 0, 2, 3})},
            [](E& e, Operands<T>& v) {
                return refOut(e.addComplexConstInplace(v.c[0], {T(1), T(-1)}), v.c[0]);
            },
            {2, 1}, {1, -1, 3, 2});
    t.value("scaleInplace 0.5 on (2, -4)", {real({2, 1}, {2, -4})},
            [](E& e, Operands<T>& v) {
                e.scaleInplace(v.r[0], T(0.5));
                return out(v.r[0]);
            },
            {2, 1}, {1, -2});
    t.value("multiplyConst 3 on (1, 2) leaves the argument", {real({2, 1}, {1, 2})},
            [](E& e, Operands<T>& v) {
                Outcome o = out(e.multiplyConst(v.r[0], T(3)));
                Outcome a = out(v.r[0]);
                o.values.insert(o.values.end(), a.values.begin(), a.values.end());
                return o;
            },
            {2, 1}, {3, 6, 1, 2});
    t.value("multiplyComplexConstInplace (0, 1) on (1, 2)", {cplx({1, 1}, {1, 2})},
            [](E& e, Operands<T>& v) {
                return refOut(e.multiplyComplexConstInplace(v.c[0], {T(0), T(1)}), v.c[0]);
            },
            {1, 1}, {-2, 1});
    auto divBy = [](T d) { return [d](E& e, Operands<T>& v) { return out(e.divideConst(v.r[0], d)); }; };
    t.value("divideConst 4 on (2, 8)", {real({2, 1}, {2, 8})}, divBy(T(4)), {2, 1}, {0.5, 2});
    t.value("divideConst NaN", {real({2, 1}, {2, 8})}, divBy(std::numeric_limits<T>::quiet_NaN()), {2, 1}, {nan, nan});
    t.refuse("divideConst 0", {real({2, 1}, {2, 8})}, divBy(T(0)), "Cannot divide by zero", "", 0);
    t.refuse("divideConst -0", {real({2, 1}, {2, 8})}, divBy(-T(0)), "Cannot divide by zero", "", 0);
}

template <typename T>
void addReductions(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    auto sumOp = [](E& e, Operands<T>& v) { return scalarOut(e.sum(v.r[0])); };
    auto dotOp = [](E& e, Operands<T>& v) { return scalarOut(e.dot(v.r[0], v.r[1])); };
    auto rowSum = [](int direction) {
        return [direction](E& e, Operands<T>& v) { return out(e.directionalSum(v.r[0], direction)); };
    };
    auto rowStd = [](E& e, Operands<T>& v) { return out(e.rowStandardDeviation(v.r[0])); };

    for (Size s : shapes) {
        std::string tag = " " + std::to_string(s.width) + "x" + std::to_string(s.height);
        Values a = in.uniform(area(s), -10, 10);
        Values b = in.uniform(area(s), -10, 10);
        double total = 0, products = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            total += a[i];
            products += a[i] * b[i];
        }
        t.scalar("sum" + tag, {real(s, a)}, sumOp, static_cast<T>(total));
        t.scalar("dot" + tag, {real(s, a), real(s, b)}, dotOp, static_cast<T>(products));
        Values rows(s.height, 0.0);
        for (std::size_t y = 0; y < s.height; ++y)
            for (std::size_t x = 0; x < s.width; ++x) rows[y] += a[y * s.width + x];
        t.value("directionalSum 1" + tag, {real(s, a)}, rowSum(1), {1, s.height}, rows);
        t.value("directionalSum 0" + tag, {real(s, a)}, rowSum(0), {1, s.height}, rows);
    }
    t.scalar("sum of (1, 2, 3, 4)", {real({4, 1}, {1, 2, 3, 4})}, sumOp, 10);
    t.scalar("sum without a pixel block", {blockless()}, sumOp, 0);
    // Float sums are formed in double: added one by one (or lane by lane) in
    // float, 2^24 + 1 stays 2^24.
    {
        Values a(33, 1.0);
        a[0] = std::ldexp(1.0, 24);
        t.scalar("sum is accumulated wide", {real({33, 1}, a)}, sumOp, std::ldexp(1.0, 24) + 32, true);
    }
    t.refuse("dot 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, dotOp,
             "Inconsistent sizes for vector multiplication", "", 0);
    t.value("directionalSum of rows (1, 2, 3), (4, 5, 6)", {real({3, 2}, {1, 2, 3, 4, 5, 6})}, rowSum(1), {1, 2},
            {6, 15});
    t.value("directionalSum of a 0x3 image", {real({0, 3}, {})}, rowSum(1), {1, 3}, {0, 0, 0});
    t.refuse("directionalSum down the height", {real({3, 2}, Values(6, 1))}, rowSum(2), "Incorrect parameters",
             "height direction sum not implemented", 0);

    for (Size s : std::vector<Size>{{2, 1}, {4, 3}, {7, 2}}) {
        Values a = in.uniform(area(s), -10, 10);
        Values r;
        for (std::size_t y = 0; y < s.height; ++y) {
            double mean = 0, squares = 0;
            for (std::size_t x = 0; x < s.width; ++x) mean += a[y * s.width + x] / s.width;
            for (std::size_t x = 0; x < s.width; ++x) squares += std::pow(a[y * s.width + x] - mean, 2);
            r.push_back(std::sqrt(squares / s.width));
        }
        t.value("rowStandardDeviation " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)},
                rowStd, {1, s.height}, r);
    }
    t.value("rowStandardDeviation of 1, 2, 3, 4 is the population one", {real({4, 1}, {1, 2, 3, 4})}, rowStd, {1, 1},
            {1.1180339887498949});
    t.refuse("rowStandardDeviation of width 1", {real({1, 3}, {1, 2, 3})}, rowStd,
             "Error in standart deviation calculation", "ippsStdDev returned an error", -6, false);
    t.refuse("rowStandardDeviation of width 0", {real({0, 2}, {})}, rowStd, "Error in standart deviation calculation",
             "ippsStdDev returned an error", -6, false);
    t.value("rowStandardDeviation of height 0", {real({4, 0}, {})}, rowStd, {1, 0}, {});
}

// Naive row-major product of A (ah x aw) and B (aw x bw).
Values product(const Values& a, std::size_t ah, std::size_t aw, const Values& b, std::size_t bw)
{
    Values r(ah * bw, 0.0);
    for (std::size_t i = 0; i < ah; ++i)
        for (std::size_t j = 0; j < bw; ++j)
            for (std::size_t k = 0; k < aw; ++k) r[i * bw + j] += a[i * aw + k] * b[k * bw + j];
    return r;
}

Values transposed(const Values& a, Size s)
{
    Values r(a.size());
    for (std::size_t y = 0; y < s.height; ++y)
        for (std::size_t x = 0; x < s.width; ++x) r[x * s.height + y] = a[y * s.width + x];
    return r;
}

template <typename T>
void addMatrices(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    auto mul = [](E& e, Operands<T>& v) { return out(e.matrixMultiply(v.r[0], v.r[1])); };
    auto mulT = [](E& e, Operands<T>& v) { return out(e.matrixMultiplyTransposed(v.r[0], v.r[1])); };
    auto tr = [](E& e, Operands<T>& v) { return out(e.transpose(v.r[0])); };
    auto dg = [](E& e, Operands<T>& v) { return out(e.diag(v.r[0])); };

    // (A size, B size) with A.width = B.height: a 3x2 by 4x3, a row by a matrix,
    // row by column, column by row (outer product) and 1x1.
    for (auto [sa, sb] : std::vector<std::pair<Size, Size>>{
             {{3, 2}, {4, 3}}, {{5, 1}, {3, 5}}, {{5, 1}, {1, 5}}, {{1, 4}, {3, 1}}, {{1, 1}, {1, 1}}}) {
        Values a = in.uniform(area(sa), -10, 10);
        Values b = in.uniform(area(sb), -10, 10);
        std::string tag = " " + std::to_string(sa.width) + "x" + std::to_string(sa.height) + " by " +
                          std::to_string(sb.width) + "x" + std::to_string(sb.height);
        t.value("matrixMultiply" + tag, {real(sa, a), real(sb, b)}, mul, {sb.width, sa.height},
                product(a, sa.height, sa.width, b, sb.width));
        // B transposed has B's width as its height: the same product through A * (B^T)^T.
        Size sbt{sb.height, sb.width};
        t.value("matrixMultiplyTransposed" + tag, {real(sa, a), real(sbt, transposed(b, sb))}, mulT,
                {sb.width, sa.height}, product(a, sa.height, sa.width, b, sb.width));
    }
    t.refuse("matrixMultiply with A.width != B.height", {real({3, 2}, Values(6, 1)), real({4, 2}, Values(8, 1))}, mul,
             "Inconsistent sizes for matrix multiplication", "", 0);
    t.refuse("matrixMultiplyTransposed with A.width != B.width",
             {real({3, 2}, Values(6, 1)), real({2, 3}, Values(6, 1))}, mulT,
             "Inconsistent sizes for matrix multiplication", "", 0);
    t.refuse("matrixMultiply of empty matrices", {real({0, 0}, {}), real({0, 0}, {})}, mul, "Error in matrix multipy",
             "Error calling ippmMul()", -6, false);
    t.refuse("matrixMultiply without pixel blocks", {blockless(), blockless()}, mul, "Error in matrix multipy",
             "Error calling ippmMul()", -8, false);
    t.refuse("matrixMultiplyTransposed of empty matrices", {real({0, 2}, {}), real({0, 3}, {})}, mulT,
             "Error in matrix multipy", "Error calling ippmMul()", -6, false);

    for (Size s : nonEmptyShapes) {
        Values a = in.uniform(area(s), -10, 10);
        t.value("transpose " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)}, tr,
                {s.height, s.width}, transposed(a, s));
    }
    t.refuse("transpose of an empty image", {real({0, 3}, {})}, tr, "Error in matrix transpose",
             "ippmTranspose returned an error", -6, false);

    for (std::size_t n : {1, 3, 6}) {
        Values v = in.uniform(n, -10, 10);
        Values r(n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i) r[i * n + i] = v[i];
        t.value("diag of a row of " + std::to_string(n), {real({n, 1}, v)}, dg, {n, n}, r);
    }
    t.refuse("diag of a column", {real({1, 3}, {1, 2, 3})}, dg, "Incorrect parameters", "source should be aa vector",
             0);
    // Height 0 has no values to put on the diagonal.
    t.refuse("diag of height 0", {real({3, 0}, {})}, dg, "Incorrect parameters", "source should be aa vector", 0);
    t.refuse("diag without a pixel block", {blockless()}, dg, "Incorrect parameters", "source should be aa vector", 0);

    t.value("magnitude of 3 and 4", {real({1, 1}, {3}), real({1, 1}, {4})},
            [](E& e, Operands<T>& v) { return out(e.magnitude(v.r[0], v.r[1])); }, {1, 1}, {5});
    for (Size s : nonEmptyShapes) {
        Values a = in.uniform(area(s), -10, 10);
        Values b = in.uniform(area(s), -10, 10);
        t.value(
            "magnitude " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a), real(s, b)},
            [](E& e, Operands<T>& v) { return out(e.magnitude(v.r[0], v.r[1])); }, s,
            map2(a, b, [](double x, double y) { return std::hypot(x, y); }));
    }
    auto mag = [](E& e, Operands<T>& v) { return out(e.magnitude(v.r[0], v.r[1])); };
    t.refuse("magnitude 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, mag,
             "Incorrect parameters", "magnitude: arguments must have the same size", 0);
    t.refuse("magnitude of empty images", {real({0, 2}, {}), real({0, 2}, {})}, mag,
             "Error occurred when computing magnitude", "ippsMagnitude returned an error", -6, false);
}

template <typename T>
void addRefusedSlots(Table<T>& t)
{
    using E = IPPMathEngine<T>;
    for (Size s : std::vector<Size>{{2, 2}, {0, 0}}) {
        std::vector<Arg> same = {real(s, Values(area(s), 1)), real(s, Values(area(s), 1))};
        t.refuse(
            "multiplyConjugatedReal", same,
            [](E& e, Operands<T>& v) { return out(e.multiplyConjugatedReal(v.r[0], v.r[1])); }, "Not supported",
            "multiplyConjugated: Real image is not supported", 0);
        t.refuse(
            "multiplyConjugatedRealInplace", same,
            [](E& e, Operands<T>& v) {
                e.multiplyConjugatedRealInplace(v.r[0], v.r[1]);
                return out(v.r[0]);
            },
            "Not supported", "multiplyConjugated: Real image is not supported", 0);
    }
    t.refuse(
        "multiplyInplaceBatch", {},
        [](E& e, Operands<T>&) {
            BatchImage<Complex<T>> a, b;
            e.multiplyInplaceBatch(a, b);
            return Outcome{};
        },
        "Not implemented", "'multiply' method is not implemented for BatchImage arguments", 0);
    t.refuse(
        "multiplyConjugatedBatch", {},
        [](E& e, Operands<T>&) {
            BatchImage<Complex<T>> a, b;
            e.multiplyConjugatedBatch(a, b);
            return Outcome{};
        },
        "Not implemented", "'multiplyConjugated' is not implemented for BatchImage arguments", 0);
}

// Regions: X1 is 6x5, X2 is 4x7; row r of a region starts at (y0 + r) * W + x0.
template <typename T>
void addRegions(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    const Size s1{6, 5}, s2{4, 7};
    struct Placement {
        Size o1, o2, size;
    };
    const std::vector<Placement> fits = {
        {{1, 2}, {0, 3}, {3, 2}},  // inside both
        {{3, 3}, {1, 5}, {3, 2}},  // touching the right and bottom edges of both
        {{0, 0}, {0, 0}, {4, 5}},  // X1's full height
        {{2, 1}, {1, 1}, {1, 1}},  // one element
        {{2, 1}, {1, 1}, {3, 0}},  // no rows
        {{6, 5}, {4, 7}, {0, 0}},  // empty, at the far corner
    };
    auto region = [](const Values& x, Size s, Size o, Size size) {
        Values r;
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t c = 0; c < size.width; ++c) r.push_back(x[(o.height + y) * s.width + o.width + c]);
        return r;
    };
    auto paste = [](Values x, Size s, Size o, Size size, const Values& r) {
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t c = 0; c < size.width; ++c)
                x[(o.height + y) * s.width + o.width + c] = r[y * size.width + c];
        return x;
    };
    for (const Placement& p : fits) {
        Values a = in.uniform(area(s1), -10, 10);
        Values b = in.uniform(area(s2), -10, 10);
        Values ra = region(a, s1, p.o1, p.size), rb = region(b, s2, p.o2, p.size);
        std::string tag = " " + std::to_string(p.size.width) + "x" + std::to_string(p.size.height) + " at (" +
                          std::to_string(p.o1.width) + ", " + std::to_string(p.o1.height) + ")";
        t.value(
            "addRegions" + tag, {real(s1, a), real(s2, b)},
            [p](E& e, Operands<T>& v) { return out(e.addRegions(v.r[0], p.o1, v.r[1], p.o2, p.size)); }, p.size,
            map2(ra, rb, std::plus<double>()));
        t.value(
            "subtractRegions" + tag, {real(s1, a), real(s2, b)},
            [p](E& e, Operands<T>& v) { return out(e.subtractRegions(v.r[0], p.o1, v.r[1], p.o2, p.size)); }, p.size,
            map2(ra, rb, std::minus<double>()));
        // The in-place forms change the region of X1 and nothing else.
        t.value(
            "addRegionsInplace" + tag, {real(s1, a), real(s2, b)},
            [p](E& e, Operands<T>& v) {
                return sharedOut(e.addRegionsInplace(v.r[0], p.o1, v.r[1], p.o2, p.size), v.r[0]);
            },
            s1, paste(a, s1, p.o1, p.size, map2(ra, rb, std::plus<double>())));
        t.value(
            "multiplyRegion" + tag, {real(s1, a), real(s2, b)},
            [p](E& e, Operands<T>& v) {
                e.multiplyRegion(v.r[0], p.o1, v.r[1], p.o2, p.size);
                return out(v.r[0]);
            },
            s1, paste(a, s1, p.o1, p.size, map2(ra, rb, std::multiplies<double>())));
    }

    t.value("addRegions of a 3x3 ramp and a 2x2 of ones",
            {real({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), real({2, 2}, {1, 1, 1, 1})},
            [](E& e, Operands<T>& v) {
                return out(e.addRegions(v.r[0], {1, 1}, v.r[1], {0, 0}, {2, 2}));
            },
            {2, 2}, {6, 7, 9, 10});

    // Refusals: one column or one row too many for the first or the second
    // region; an offset so large that offset + width would wrap to a small number.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    struct Misfit {
        std::string what;
        Placement p;
        bool first;
    };
    const std::vector<Misfit> misfits = {
        {"first one column over", {{4, 3}, {0, 0}, {3, 2}}, true},
        {"first one row over", {{3, 4}, {0, 0}, {3, 2}}, true},
        {"first offset wrapping", {{huge, 0}, {0, 0}, {2, 1}}, true},
        {"first taller than the image", {{0, 0}, {0, 0}, {1, 6}}, true},
        {"second one column over", {{0, 0}, {2, 5}, {3, 2}}, false},
        {"second one row over", {{0, 0}, {1, 6}, {3, 2}}, false},
        {"second offset wrapping", {{0, 0}, {0, huge}, {1, 2}}, false},
        {"both", {{4, 4}, {2, 6}, {3, 2}}, true},
    };
    const std::vector<Arg> operands = {real(s1, Values(area(s1), 1)), real(s2, Values(area(s2), 1))};
    for (const Misfit& m : misfits) {
        Placement p = m.p;
        t.refuse(
            "addRegions " + m.what, operands,
            [p](E& e, Operands<T>& v) { return out(e.addRegions(v.r[0], p.o1, v.r[1], p.o2, p.size)); },
            "Size mismatch", m.first ? "add: first matrix region is too big" : "add: second matrix region is too big",
            0);
        t.refuse(
            "addRegionsInplace " + m.what, operands,
            [p](E& e, Operands<T>& v) { return out(e.addRegionsInplace(v.r[0], p.o1, v.r[1], p.o2, p.size)); },
            "Size mismatch", m.first ? "add: first matrix region is too big" : "add: second matrix region is too big",
            0);
        t.refuse(
            "subtractRegions " + m.what, operands,
            [p](E& e, Operands<T>& v) { return out(e.subtractRegions(v.r[0], p.o1, v.r[1], p.o2, p.size)); },
            "Size mismatch",
            m.first ? "subtract: first matrix region is too big" : "subtract: second matrix region is too big", 0);
        t.refuse(
            "multiplyRegion " + m.what, operands,
            [p](E& e, Operands<T>& v) {
                e.multiplyRegion(v.r[0], p.o1, v.r[1], p.o2, p.size);
                return out(v.r[0]);
            },
            "Incorrect parameters",
            m.first ? "multiplyRegion: patch must be smaller than destination starting from specified offset"
                    : "multiplyRegion: patch is out of source bounds",
            0);
    }
}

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
    RawImage<TypeParam> b(Size{64, 64}, TypeParam(3));
    EXPECT_STATUS(engine.multiplyInplace(a, b), "Incorrect parameters", "multiply: arguments must have the same size",
                  0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data()[i], TypeParam(2));
}

TYPED_TEST(MathEngineTest, DiagRefusesHeightZero)
{
    IPPMathEngine<TypeParam> engine;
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
    UnbackedRuntime() { setCudaRuntime(this); }
    ~UnbackedRuntime() override { setCudaRuntime(nullptr); }
    int getDeviceCount(int* count) override { return *count = 1, 0; }
    int getDeviceProperties(CudaDeviceProperties*, int) override { return 0; }
    int setDevice(int) override { return 0; }
    int memGetInfo(std::size_t*, std::size_t*) override { return 0; }
    int deviceReset() override { return 0; }
    int deviceSynchronize() override { return 0; }
    int malloc(void** block, std::size_t) override { return *block = reinterpret_cast<void*>(0x1000), 0; }
    int free(void*) override { return 0; }
    int memset(void*, int, std::size_t) override { return 0; }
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
    RawImage<T>::setUseGpu(1);
    RawImage<Complex<T>>::setUseGpu(1);
    {
        RawImage<T> big(Size{std::size_t(1) << 16, std::size_t(1) << 15});
        RawImage<Complex<T>> bigComplex(Size{std::size_t(1) << 16, std::size_t(1) << 15});
        RawImage<T> wide(Size{std::size_t(1) << 31, 1});
        IPPMathEngine<T> e;
        const std::string title = "Not supported";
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
        expectRefused([&] { e.matrixMultiply(wide, RawImage<T>(Size{1, std::size_t(1) << 31})); }, "matrixMultiply");
        expectRefused([&] { e.rowStandardDeviation(wide); }, "rowStandardDeviation");
        expectRefused([&] { e.addRegions(wide, {0, 0}, wide, {0, 0}, wide.size()); }, "add");
        expectRefused([&] { e.multiplyInplace(wide, wide); }, "multiply");
        EXPECT_EQ(runtime.copies, 0) << "a refused call touched the pixels";
    }
    RawImage<T>::setUseGpu(0);
    RawImage<Complex<T>>::setUseGpu(0);
}

}  // namespace

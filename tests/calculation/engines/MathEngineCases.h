#pragma once

// The case table the math engine test walks: operands, expected values or refusals,
// and the helpers that build them. The cases are split over several sources so that
// they compile in parallel; `table()` in MathEngineTest.cpp adds them in a fixed order.

#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calculation/engines/IPPMathEngine.h"

namespace mathcases {

using Size = GeneralSize<std::size_t>;
using Values = std::vector<double>;
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One operand: a real or complex image (complex values interleaved re, im),
// or an image without any pixel block.
struct Arg {
    bool complex = false;
    Size size;
    Values values;
    bool noBlock = false;
};

inline Arg real(Size s, Values v)
{
    return {false, s, std::move(v), false};
}
inline Arg cplx(Size s, Values v)
{
    return {true, s, std::move(v), false};
}
inline Arg blockless(bool complex = false)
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

inline Outcome scalarOut(double v)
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

inline std::size_t area(Size s)
{
    return s.width * s.height;
}

// Shapes every element-wise operation is walked over: single pixel, one row,
// one column, odd, and the empty ones.
inline const std::vector<Size> shapes = {{1, 1}, {7, 1}, {1, 6}, {5, 3}, {0, 0}, {0, 4}, {3, 0}};
inline const std::vector<Size> nonEmptyShapes = {{1, 1}, {7, 1}, {1, 6}, {5, 3}};

using C = std::complex<double>;

inline Values map1(const Values& a, const std::function<double(double)>& f)
{
    Values r;
    for (double x : a) r.push_back(f(x));
    return r;
}

inline Values map2(const Values& a, const Values& b, const std::function<double(double, double)>& f)
{
    Values r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(f(a[i], b[i]));
    return r;
}

inline Values mapComplex(const Values& a, const Values& b, const std::function<C(C, C)>& f)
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

// How a result comes back: a new image, the argument changed, a reference to it,
// or an image sharing its buffer.
enum class Form { fresh, inPlace, reference, shared };

// Each adds one family of operations; the Inputs are drawn in the order `table()` calls them.
template <typename T>
void addBinaryReal(Table<T>& t, Inputs<T>& in);
template <typename T>
void addBinaryComplex(Table<T>& t, Inputs<T>& in);
template <typename T>
void addUnary(Table<T>& t, Inputs<T>& in);
template <typename T>
void addConstants(Table<T>& t, Inputs<T>& in);
template <typename T>
void addReductions(Table<T>& t, Inputs<T>& in);
template <typename T>
void addMatrices(Table<T>& t, Inputs<T>& in);
template <typename T>
void addRefusedSlots(Table<T>& t);
template <typename T>
void addRegions(Table<T>& t, Inputs<T>& in);

}  // namespace mathcases

/*
 * Builds test cases for the engine's operations on one image and on an image with a constant, and
 * adds them to a table for float and double. A case joins operands and a callable either with
 * expected values, taken from a plain double reference or worked by hand, or with an expected
 * refusal. Random operands over the shared shapes cover ordinary input, and the fixed cases after
 * them pin down signed zero, NaN, infinities and bad divisors. The callables get the engine and
 * the operands as arguments, so no engine is created here.
 */
#include "MathEngineCases.h"

#include <cmath>

namespace mathcases {

namespace {

// One row of the operation table in addUnary: the engine call and a scalar double function that
// must agree with it pixel by pixel.
template <typename T>
struct Unary {
    std::string name;
    Form form;
    // Runs the engine on the operand and packs what came back, so operations that return an image
    // and operations that write into it look alike to the loop.
    std::function<Outcome(IPPMathEngine<T>&, RawImage<T>&)> call;
    std::function<double(double)> reference;
    // Bounds of the random operands, chosen per operation to stay inside its domain: sqrt starts
    // at 0, ln at 0.01 and invert at 0.1.
    double lo, hi;
};

// The integer remainder the way the engine defines it inside the int range.
double intMod(double x, int m)
{
    // The fraction is dropped toward zero before the remainder is taken, so -5.7 becomes -5 and
    // not -6. The cast needs a finite x that fits into long long, which holds for the -50 to 50
    // range used with it.
    long long q = static_cast<long long>(std::trunc(x));
    long long r = q % m;
    // C++ gives the remainder the sign of q, so a negative one is moved by m: -5 % 4 is -1 and
    // becomes 3. With m = -3 the same step lowers the value: -5 % -3 is -2 and becomes -5.
    if (r < 0) r += m;
    return static_cast<double>(r);
}

}  // namespace

// Adds the random cases from the operation table first, then absComplex, which needs complex
// operands and so has its own loop, and last the fixed edge cases.
template <typename T>
void addUnary(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<T>;
    // A new operation on one real image needs only a row here; the loop below crosses it with the
    // shapes.
    const std::vector<Unary<T>> ops = {
        {"sqr", Form::fresh, [](E& e, I& a) { return out(e.sqr(a)); }, [](double x) { return x * x; }, -10, 10},
        {"sqrt", Form::fresh, [](E& e, I& a) { return out(e.sqrt(a)); }, [](double x) { return std::sqrt(x); }, 0, 10},
        {"cos", Form::fresh, [](E& e, I& a) { return out(e.cos(a)); }, [](double x) { return std::cos(x); }, -10, 10},
        {"abs", Form::fresh, [](E& e, I& a) { return out(e.abs(a)); }, [](double x) { return std::fabs(x); }, -10, 10},
        {"ln", Form::fresh, [](E& e, I& a) { return out(e.ln(a)); }, [](double x) { return std::log(x); }, 0.01, 10},
        {"expInplace", Form::inPlace,
         [](E& e, I& a) {
             // The result is written into the operand, so the outcome has to be read from a after
             // the call.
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
        // op captures its own copy of the callable. A reference to o would dangle once ops goes
        // out of scope, should the table run op after this function has returned.
        auto call = o.call;
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.r[0]); };
        for (Size s : shapes) {
            // The same doubles feed the operand and the reference, so the two sides differ only by
            // the engine's arithmetic and the precision of T.
            Values a = in.uniform(area(s), o.lo, o.hi);
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)}, op, s,
                    inT<T>(map1(a, o.reference)));
        }
    }
    for (Size s : shapes) {
        // Two numbers are drawn per pixel because a complex operand is given as real and imaginary
        // parts in turn.
        Values a = in.uniform(2 * area(s), -10, 10);
        Values r;
        // Steps over pairs, so r holds one real magnitude per pixel; the pair (3, 4) would give 5.
        for (std::size_t i = 0; i < a.size(); i += 2) r.push_back(std::hypot(a[i], a[i + 1]));
        t.value(
            "absComplex " + std::to_string(s.width) + "x" + std::to_string(s.height), {cplx(s, a)},
            [](E& e, Operands<T>& v) { return out(e.absComplex(v.c[0])); }, s, r);
    }

    // Adapts an operation on a single real image to the callable form the table takes. f is
    // captured by value, so the returned closure does not depend on the temporary passed in.
    auto fn = [](std::function<Outcome(E&, I&)> f) { return [f](E& e, Operands<T>& v) { return f(e, v.r[0]); }; };
    auto roundOp = fn([](E& e, I& a) { return sharedOut(e.round(a), a); });
    // The halves tell this rule from rounding to even, which would give 2 for 2.5. The values 0.49
    // and -0.49 must not be pushed over to 1 and -1.
    t.value("round halves away from zero", {real({6, 1}, {2.5, -2.5, 0.49, -0.49, 0.5, -1.5})}, roundOp, {6, 1},
            {3, -3, 0, -0.0, 1, -2});
    auto mod4 = fn([](E& e, I& a) { return sharedOut(e.mod(a, 4), a); });
    // Truncation comes first: 7.9 becomes 7 and leaves 3, while -5.7 becomes -5, leaves -1 and is
    // moved up to 3. An exact negative multiple must stay 0 and not turn into 4.
    t.value("mod 4 of positives, negatives, an exact multiple and -0", {real({5, 1}, {7.9, -5.7, -4, 3.99, -0.0})},
            mod4, {5, 1}, {3, 3, 0, 3, 0});
    // Outside the int range the remainder stays exact; NaN stays NaN and the
    // infinities have no remainder.
    const double big = static_cast<T>(4294967299.0);  // 2^32 + 3 in double, 2^32 in float
    // In double, big leaves 3 and -big leaves 4 - 3 = 1. In float, big is a multiple of 4, so both
    // leave 0; the outer fmod is there to fold 4 - 0 back to 0.
    t.value("mod 4 of NaN, infinities and values beyond int", {real({5, 1}, {nan, inf, -inf, big, -big})}, mod4, {5, 1},
            {nan, nan, nan, std::fmod(big, 4), std::fmod(4 - std::fmod(big, 4), 4)});
    // INT_MIN % -1 traps in int arithmetic.
    t.value("mod -1 of INT_MIN", {real({3, 1}, {-2147483648.0, 5.5, -3})},
            fn([](E& e, I& a) { return sharedOut(e.mod(a, -1), a); }), {3, 1}, {0, 0, 0});
    // A zero divisor has no remainder, so the case expects a refusal with this title and message
    // in place of values.
    t.refuse("mod by 0", {real({3, 1}, {1, 2, 3})}, fn([](E& e, I& a) { return sharedOut(e.mod(a, 0), a); }),
             "Incorrect parameters", "mod: divisor must not be zero", 0);
    // Division by zero is not refused here: IEEE arithmetic gives an infinity that takes the sign
    // of the zero, so 0 and -0 must be told apart.
    t.value("invert of 0 and -0", {real({2, 1}, {0, -0.0})}, fn([](E& e, I& a) { return sharedOut(e.invert(a), a); }),
            {2, 1}, {inf, -inf});
    t.value("sqrt and ln outside their domains", {real({3, 1}, {-1, 0, -2})}, fn([](E& e, I& a) {
                // Both functions read the same operand, so the ln values below also depend on sqrt
                // having left it unchanged.
                Outcome o = out(e.sqrt(a));
                Outcome l = out(e.ln(a));
                // The ln values are appended to the sqrt values, which is why a 3x1 case expects
                // six numbers: three for sqrt, then three for ln. Zero is in the domain of sqrt
                // but gives -inf for ln.
                o.values.insert(o.values.end(), l.values.begin(), l.values.end());
                return o;
            }),
            {3, 1}, {nan, 0, nan, nan, -inf, nan});
}

// Adds the cases for operations with a constant, first real and then complex, over the shapes and
// on an image without a pixel block. Operations that refuse an empty image get a refusal case
// there; the fixed cases at the end do not depend on random input.
template <typename T>
void addConstants(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<T>;
    using CI = RawImage<Complex<T>>;
    // -1.75 and the parts of cvalue are exact in binary, so the constant is the same number in
    // float and double and adds no rounding error of its own to the comparison.
    const T value = static_cast<T>(-1.75);
    const Complex<T> cvalue{static_cast<T>(0.5), static_cast<T>(-2)};
    // The double counterpart of cvalue, used by the references; the two must be changed together.
    const C cv(0.5, -2);
    const std::string addTitle = "Error in adding scalar to matrix";
    const std::string mulTitle = "Error in multiplying matrix on scalar";

    // An empty title marks an operation that accepts images without elements. The loop below uses
    // it to choose between a refusal and a value case.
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
             // The scaled pixels are in the operand itself, so the outcome is taken from a.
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
        // An image without a pixel block is expected to fail with -8, where a shape of zero area
        // fails with -6. divideConst instead has to return a 0x0 result with no values.
        if (!o.title.empty())
            t.refuse(o.name + " without a pixel block", {blockless()}, op, o.title, o.message, -8, false);
        else
            t.value(o.name + " without a pixel block", {blockless()}, op, {0, 0}, {});
    }

    // Has the same role as RealConst for complex pixels, but the title is filled in for all rows,
    // so the loop needs no branch for an operation that accepts empty images.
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
    // The reference takes one complex number, while mapComplex passes two, so a is given twice and
    // the lambda ignores the second.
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

    // Small operands with results worked by hand: a multiply that must leave its
    // argument alone, and division by NaN, which passes, and by 0 or -0, which is refused.
    t.value("addScalar 1.5 on (1, 2)", {real({2, 1}, {1, 2})},
            [](E& e, Operands<T>& v) { return sharedOut(e.addScalar(v.r[0], T(1.5)), v.r[0]); }, {2, 1}, {2.5, 3.5});
    // The parts are added separately: (0, 0) becomes (1, -1) and (2, 3) becomes (3, 2).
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
                // The argument is read after the multiply and appended, so the expected list is
                // the product 3, 6 followed by the untouched 1, 2.
                Outcome a = out(v.r[0]);
                o.values.insert(o.values.end(), a.values.begin(), a.values.end());
                return o;
            },
            {2, 1}, {3, 6, 1, 2});
    // Multiplying by i turns 1 + 2i into i + 2i² = -2 + i. A product taken part by part would give
    // (0, 2) instead.
    t.value("multiplyComplexConstInplace (0, 1) on (1, 2)", {cplx({1, 1}, {1, 2})},
            [](E& e, Operands<T>& v) {
                return refOut(e.multiplyComplexConstInplace(v.c[0], {T(0), T(1)}), v.c[0]);
            },
            {1, 1}, {-2, 1});
    // Makes a divideConst callable for a given divisor; d is captured by value and so lives as
    // long as the callable.
    auto divBy = [](T d) { return [d](E& e, Operands<T>& v) { return out(e.divideConst(v.r[0], d)); }; };
    t.value("divideConst 4 on (2, 8)", {real({2, 1}, {2, 8})}, divBy(T(4)), {2, 1}, {0.5, 2});
    // NaN compares unequal to 0, so it is no zero divisor, and it turns both quotients into NaN.
    t.value("divideConst NaN", {real({2, 1}, {2, 8})}, divBy(std::numeric_limits<T>::quiet_NaN()), {2, 1}, {nan, nan});
    t.refuse("divideConst 0", {real({2, 1}, {2, 8})}, divBy(T(0)), "Cannot divide by zero", "", 0);
    // -0 compares equal to 0, so it has to be refused just as 0 is, rather than give infinities of
    // the opposite sign.
    t.refuse("divideConst -0", {real({2, 1}, {2, 8})}, divBy(-T(0)), "Cannot divide by zero", "", 0);
}

// The template bodies are in this source file, so other translation units can link only against
// the instantiations listed here. Another pixel type needs its own pair of lines.
template void addUnary<float>(Table<float>&, Inputs<float>&);
template void addUnary<double>(Table<double>&, Inputs<double>&);
template void addConstants<float>(Table<float>&, Inputs<float>&);
template void addConstants<double>(Table<double>&, Inputs<double>&);

}  // namespace mathcases

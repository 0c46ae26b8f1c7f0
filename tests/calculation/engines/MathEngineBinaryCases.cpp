/*
 * Fills a table with test cases for arithmetic on two images, real and complex. Each operation is
 * a row holding a call into the engine, a reference function on double-based numbers and the text
 * of its size refusal. A loop turns such a row into one value case per shape with generated
 * operands, plus a refusal for mismatched sizes. Cases with results worked by hand follow,
 * covering operand order, division by zero and blocks smaller than the target. Both function
 * templates are instantiated for float and double at the end.
 */
#include "MathEngineCases.h"

#include <cmath>
#include <numbers>

namespace mathcases {

namespace {

// Two real images -> one real image; `form` tells how the result comes back.
template <typename T>
struct BinaryReal {
    std::string name;
    Form form;
    // Gives fresh and in-place methods one signature: the lambda runs the method and returns an
    // Outcome, taken from a where the method writes into a.
    std::function<Outcome(IPPMathEngine<T>&, RawImage<T>&, RawImage<T>&)> call;
    // Applied to one pair of elements at a time, in double whatever T is.
    std::function<double(double, double)> reference;
    // An empty title means that the loop adds no 2x3 by 3x2 refusal for this operation.
    std::string title, message;  // the size refusal
    // Set for the divisions, whose second operand must be kept off zero.
    bool safeDivisor = false;
};

template <typename T>
struct BinaryComplex {
    // Complex counterpart without a divisor flag, because the loop keeps the second operand away
    // from zero for every operation.
    std::string name;
    std::function<Outcome(IPPMathEngine<T>&, RawImage<Complex<T>>&, RawImage<Complex<T>>&)> call;
    std::function<C(C, C)> reference;
    std::string title, message;
};

}  // namespace

// Adds the cases for real operands: first the generated ones from the list of operations, then
// fixed ones. The sizes must match for these operations except in multiplyInplace, which also
// takes a smaller b and therefore gets its own cases at the end.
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
             // The result lands in a, so a is what goes into the Outcome.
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
        // The lambda below captures this copy by value, so the op stays valid after the local list
        // of operations is gone.
        auto call = o.call;
        // Adapts the two-image call to the table's signature; the real operands sit in v.r in the
        // order in which the case lists them.
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.r[0], v.r[1]); };
        for (Size s : shapes) {
            Values a = in.uniform(area(s), -10, 10);
            // A divisor drawn close to zero would make the quotient huge, hence the other
            // generator for divisions.
            Values b = o.safeDivisor ? in.awayFromZero(area(s), 0.5, 10) : in.uniform(area(s), -10, 10);
            // The case is named after the operation and shape, and the expected values come from
            // running the reference over the same a and b that the engine receives.
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a), real(s, b)},
                    op, s, map2(a, b, o.reference));
        }
        // A 2 x 3 and a 3 x 2 image hold as many elements but differ in size.
        if (!o.title.empty())
            t.refuse(o.name + " 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, op, o.title,
                     o.message, 0);
    }

    // Small operands with results worked by hand, including a division by zero that
    // must give IEEE values and a shared divide that must leave b alone.
    auto sub = [](E& e, Operands<T>& v) { return out(e.subtract(v.r[0], v.r[1])); };
    // 5 - 2 = 3 and 7 - 10 = -3; swapped operands would flip both signs.
    t.value("subtract (5, 7) - (2, 10)", {real({2, 1}, {5, 7}), real({2, 1}, {2, 10})}, sub, {2, 1}, {3, -3});
    t.value("subInplace (5, 7) - (2, 10)", {real({2, 1}, {5, 7}), real({2, 1}, {2, 10})},
            [](E& e, Operands<T>& v) {
                e.subInplace(v.r[0], v.r[1]);
                return out(v.r[0]);
            },
            {2, 1}, {3, -3});
    // |-1| + |3| = 4 and |2| + |-4| = 6, where a plain sum would give 2 and -2.
    t.value("addAbs (-1, 2) and (3, -4)", {real({2, 1}, {-1, 2}), real({2, 1}, {3, -4})},
            [](E& e, Operands<T>& v) { return out(e.addAbs(v.r[0], v.r[1])); }, {2, 1}, {4, 6});
    t.value("multiply (1, 2, 3) by (4, 5, 6)", {real({3, 1}, {1, 2, 3}), real({3, 1}, {4, 5, 6})},
            [](E& e, Operands<T>& v) { return out(e.multiply(v.r[0], v.r[1])); }, {3, 1}, {4, 10, 18});
    // Both images hold 12 elements, so comparing counts alone would not catch the mismatch.
    t.refuse(
        "multiply 4x3 by 3x4", {real({4, 3}, Values(12, 1)), real({3, 4}, Values(12, 1))},
        [](E& e, Operands<T>& v) { return out(e.multiply(v.r[0], v.r[1])); }, "Size mismatch",
        "multiply: size of values must be the same", 0);
    // 1 / 0 is inf, -1 / 0 is -inf and 0 / 0 is NaN; the engine must return these and not an
    // error.
    t.value("divide by zeros gives IEEE values", {real({3, 1}, {1, -1, 0}), real({3, 1}, {0, 0, 0})},
            [](E& e, Operands<T>& v) { return out(e.divide(v.r[0], v.r[1])); }, {3, 1}, {inf, -inf, nan});
    t.value("divideShared (6, 8) by (2, 4) leaves b alone", {real({2, 1}, {6, 8}), real({2, 1}, {2, 4})},
            [](E& e, Operands<T>& v) {
                Outcome o = sharedOut(e.divideShared(v.r[0], v.r[1]), v.r[0]);
                Outcome b = out(v.r[1]);
                // Appends b's values to the quotients so that one case checks both: 6 / 2 = 3 and
                // 8 / 4 = 2, then the unchanged 2 and 4. The expected list thus has four values
                // although the size is 2 x 1.
                o.values.insert(o.values.end(), b.values.begin(), b.values.end());
                return o;
            },
            {2, 1}, {3, 2, 2, 4});
    // 9 + 16 = 25: the squared magnitude, with no root taken.
    t.value("magnitude2 of 3 and 4", {real({1, 1}, {3}), real({1, 1}, {4})},
            [](E& e, Operands<T>& v) { return out(e.magnitude2(v.r[0], v.r[1])); }, {1, 1}, {25});
    // The first image supplies y and the second x, so (1, -1) lies in the second quadrant at 3 pi
    // / 4. Swapped operands would give -pi / 4.
    t.value("atan2 (1, -1)", {real({1, 1}, {1}), real({1, 1}, {-1})},
            [](E& e, Operands<T>& v) { return out(e.atan2(v.r[0], v.r[1])); }, {1, 1}, {3 * std::numbers::pi / 4});

    // multiplyInplace with a smaller b multiplies a's top-left block only.
    auto mulIn = [](E& e, Operands<T>& v) {
        e.multiplyInplace(v.r[0], v.r[1]);
        return out(v.r[0]);
    };
    // The rows of a are (1, 2, 3) and (4, 5, 6). The block covers the first two elements of the
    // first row, giving 1 * 10 and 2 * 100; the other four stay.
    t.value("multiplyInplace by a 2x1 block", {real({3, 2}, {1, 2, 3, 4, 5, 6}), real({2, 1}, {10, 100})}, mulIn,
            {3, 2}, {10, 200, 3, 4, 5, 6});
    {
        Values a = in.uniform(20, -10, 10);
        Values b = in.uniform(6, -10, 10);
        // Starts as a copy of a because elements outside the block must come back unchanged.
        Values r = a;
        // Each image is indexed with its own row length, 5 for a and 3 for b. At x = 1, y = 1 that
        // is r[6] = a[6] * b[4].
        for (std::size_t y = 0; y < 2; ++y)
            for (std::size_t x = 0; x < 3; ++x) r[y * 5 + x] = a[y * 5 + x] * b[y * 3 + x];
        t.value("multiplyInplace by a 3x2 block of 5x4", {real({5, 4}, a), real({3, 2}, b)}, mulIn, {5, 4}, r);
        // A block of size 0 x 0 covers nothing, so a is expected back as it was, without a
        // refusal.
        t.value("multiplyInplace by an empty b", {real({5, 4}, a), real({0, 0}, {})}, mulIn, {5, 4}, a);
    }
    // A b wider or taller than a would run past a's buffer.
    t.refuse("multiplyInplace by a wider b", {real({2, 2}, Values(4, 1)), real({3, 2}, Values(6, 1))}, mulIn,
             "Incorrect parameters", "multiply: arguments must have the same size", 0);
    // Here the width fits and the height, 3 against 2, does not, so both dimensions need checking.
    t.refuse("multiplyInplace by a taller b", {real({2, 2}, Values(4, 1)), real({2, 3}, Values(6, 1))}, mulIn,
             "Incorrect parameters", "multiply: arguments must have the same size", 0);
    // Four elements each, but b is four rows high and a has just one.
    t.refuse("multiplyInplace by a b of the same count", {real({4, 1}, Values(4, 1)), real({1, 4}, Values(4, 1))},
             mulIn, "Incorrect parameters", "multiply: arguments must have the same size", 0);
}

// Adds the complex cases. Images are given as flat lists of real and imaginary parts in turn, so a
// shape needs twice its area in numbers.
template <typename T>
void addBinaryComplex(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    using I = RawImage<Complex<T>>;
    // The refusal texts differ between related methods: multiplyComplex reports "Size mismatch"
    // and multiplyInplaceComplex "Incorrect parameters", both with a message starting with
    // "multiply:".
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
        // Complex operands are passed in v.c, where the real cases use v.r.
        Op<T> op = [call](E& e, Operands<T>& v) { return call(e, v.c[0], v.c[1]); };
        for (Size s : shapes) {
            Values a = in.uniform(2 * area(s), -10, 10);
            // Only the division needs this, but one generator for the second operand serves the
            // whole list.
            Values b = in.awayFromZero(2 * area(s), 0.5, 10);
            t.value(o.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height), {cplx(s, a), cplx(s, b)},
                    op, s, mapComplex(a, b, o.reference));
        }
        // Twelve numbers make six complex elements for either shape, so again only the dimensions
        // differ.
        t.refuse(o.name + " 2x3 by 3x2", {cplx({2, 3}, Values(12, 1)), cplx({3, 2}, Values(12, 1))}, op, o.title,
                 o.message, 0);
    }
    // Unlike the real multiplyInplace, the complex one does not accept a smaller b as a block; the
    // sizes must be equal.
    t.refuse(
        "multiplyInplaceComplex 2x2 by 2x1", {cplx({2, 2}, Values(8, 1)), cplx({2, 1}, Values(4, 1))},
        [](E& e, Operands<T>& v) {
            e.multiplyInplaceComplex(v.c[0], v.c[1]);
            return out(v.c[0]);
        },
        "Incorrect parameters", "multiply: arguments must have the same size", 0);
    t.value("addComplex (1, 2) + (3, 4)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {3, 4})},
            [](E& e, Operands<T>& v) { return out(e.addComplex(v.c[0], v.c[1])); }, {1, 1}, {4, 6});
    // (1 + 2i)(1 + i) = (1 - 2) + (1 + 2)i = -1 + 3i.
    t.value("multiplyComplex (1, 2) by (1, 1)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {1, 1})},
            [](E& e, Operands<T>& v) { return out(e.multiplyComplex(v.c[0], v.c[1])); }, {1, 1}, {-1, 3});
    // Undoes the product above: (-1 + 3i) / (1 + i) = 1 + 2i.
    t.value("divideInplaceComplex (-1, 3) by (1, 1)", {cplx({1, 1}, {-1, 3}), cplx({1, 1}, {1, 1})},
            [](E& e, Operands<T>& v) { return refOut(e.divideInplaceComplex(v.c[0], v.c[1]), v.c[0]); }, {1, 1},
            {1, 2});
    // The second operand is the conjugated one: (1 + 2i)(3 - 4i) = (3 + 8) + (6 - 4)i = 11 + 2i.
    // Conjugating the first instead would give 11 - 2i.
    t.value("multiplyConjugated (1, 2) by (3, 4)", {cplx({1, 1}, {1, 2}), cplx({1, 1}, {3, 4})},
            [](E& e, Operands<T>& v) { return out(e.multiplyConjugated(v.c[0], v.c[1])); }, {1, 1}, {11, 2});
}

// The template bodies live in this source file, so callers in other translation units link against
// these instantiations. A further precision would need its own pair of lines here.
template void addBinaryReal<float>(Table<float>&, Inputs<float>&);
template void addBinaryReal<double>(Table<double>&, Inputs<double>&);
template void addBinaryComplex<float>(Table<float>&, Inputs<float>&);
template void addBinaryComplex<double>(Table<double>&, Inputs<double>&);

}  // namespace mathcases

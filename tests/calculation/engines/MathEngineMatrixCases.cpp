/*
 * Fills the case table for sums, dot products, row statistics, matrix products, transpose, diag
 * and magnitude, and for calls that must be refused whatever their operands hold. Each case pairs
 * operands with a lambda that calls the engine and with a reference worked out here by plain loops
 * in double, or written out by hand. The lambdas run later, when the table is walked, so they
 * carry what they need by value. Random operands come from one shared generator: adding, dropping
 * or moving a draw changes the operands of the cases after it.
 */
#include "MathEngineCases.h"

#include <cmath>

namespace mathcases {

namespace {

// Naive row-major product of A (ah x aw) and B (aw x bw).
Values product(const Values& a, std::size_t ah, std::size_t aw, const Values& b, std::size_t bw)
{
    // Starts at zero because the loops accumulate. A of size 3x2 (ah = 2, aw = 3) by B with bw = 4
    // gives 8 values, each the sum of three products.
    Values r(ah * bw, 0.0);
    for (std::size_t i = 0; i < ah; ++i)
        for (std::size_t j = 0; j < bw; ++j)
            for (std::size_t k = 0; k < aw; ++k) r[i * bw + j] += a[i * aw + k] * b[k * bw + j];
    return r;
}

// Moves the element at y * width + x to x * height + y, since a row of the result is as long as
// the source is high. In a 3x2 image the value at x = 2, y = 0 goes from index 2 to index 4.
Values transposed(const Values& a, Size s)
{
    Values r(a.size());
    for (std::size_t y = 0; y < s.height; ++y)
        for (std::size_t x = 0; x < s.width; ++x) r[x * s.height + y] = a[y * s.width + x];
    return r;
}

}  // namespace

template <typename T>
void addReductions(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    auto sumOp = [](E& e, Operands<T>& v) { return scalarOut(e.sum(v.r[0])); };
    auto dotOp = [](E& e, Operands<T>& v) { return scalarOut(e.dot(v.r[0], v.r[1])); };
    // Makes one operation per direction. The inner lambda copies the direction because it is
    // stored in a case and outlives this call.
    auto rowSum = [](int direction) {
        return [direction](E& e, Operands<T>& v) { return out(e.directionalSum(v.r[0], direction)); };
    };
    auto rowStd = [](E& e, Operands<T>& v) { return out(e.rowStandardDeviation(v.r[0])); };

    // The empty shapes are part of the walk: for them both scalars are expected to be 0, and 0x4
    // expects a 1x4 image of zeros while 3x0 expects a 1x0 image without values.
    for (Size s : shapes) {
        std::string tag = " " + std::to_string(s.width) + "x" + std::to_string(s.height);
        Values a = in.uniform(area(s), -10, 10);
        Values b = in.uniform(area(s), -10, 10);
        double total = 0, products = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            total += a[i];
            products += a[i] * b[i];
        }
        // The total is built in double and rounded to T once, so for float the reference does not
        // gather a rounding error per element.
        t.scalar("sum" + tag, {real(s, a)}, sumOp, static_cast<T>(total));
        t.scalar("dot" + tag, {real(s, a), real(s, b)}, dotOp, static_cast<T>(products));
        Values rows(s.height, 0.0);
        for (std::size_t y = 0; y < s.height; ++y)
            for (std::size_t x = 0; x < s.width; ++x) rows[y] += a[y * s.width + x];
        // Directions 0 and 1 share one reference, a single column with one sum per row. Direction
        // 2 is the refused one below.
        t.value("directionalSum 1" + tag, {real(s, a)}, rowSum(1), {1, s.height}, rows);
        t.value("directionalSum 0" + tag, {real(s, a)}, rowSum(0), {1, s.height}, rows);
    }
    t.scalar("sum of (1, 2, 3, 4)", {real({4, 1}, {1, 2, 3, 4})}, sumOp, 10);
    t.scalar("sum without a pixel block", {blockless()}, sumOp, 0);
    // Float sums are formed in double: added one by one (or lane by lane) in
    // float, 2^24 + 1 stays 2^24.
    {
        // 2^24 plus 32 ones is 16777248, which float can hold. The case is exact because the
        // possible loss, 32 in 16777216, is only about 2e-6 of the value and a relative tolerance
        // could hide it.
        Values a(33, 1.0);
        a[0] = std::ldexp(1.0, 24);
        t.scalar("sum is accumulated wide", {real({33, 1}, a)}, sumOp, std::ldexp(1.0, 24) + 32, true);
    }
    // Both operands hold six values, so a check of the element count alone would let this pair
    // through; the shapes have to agree.
    t.refuse("dot 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, dotOp,
             "Inconsistent sizes for vector multiplication", "", 0);
    t.value("directionalSum of rows (1, 2, 3), (4, 5, 6)", {real({3, 2}, {1, 2, 3, 4, 5, 6})}, rowSum(1), {1, 2},
            {6, 15});
    t.value("directionalSum of a 0x3 image", {real({0, 3}, {})}, rowSum(1), {1, 3}, {0, 0, 0});
    t.refuse("directionalSum down the height", {real({3, 2}, Values(6, 1))}, rowSum(2), "Incorrect parameters",
             "height direction sum not implemented", 0);

    // Widths start at 2 because a row of one value is expected to fail, as the refusals below
    // show.
    for (Size s : std::vector<Size>{{2, 1}, {4, 3}, {7, 2}}) {
        Values a = in.uniform(area(s), -10, 10);
        Values r;
        for (std::size_t y = 0; y < s.height; ++y) {
            // Two passes per row: the mean has to be complete before the squared deviations are
            // taken. Dividing by the width, not the width less one, makes this the population
            // deviation.
            double mean = 0, squares = 0;
            for (std::size_t x = 0; x < s.width; ++x) mean += a[y * s.width + x] / s.width;
            for (std::size_t x = 0; x < s.width; ++x) squares += std::pow(a[y * s.width + x] - mean, 2);
            r.push_back(std::sqrt(squares / s.width));
        }
        t.value("rowStandardDeviation " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)},
                rowStd, {1, s.height}, r);
    }
    // The mean is 2.5 and the squared deviations add up to 2.25 + 0.25 + 0.25 + 2.25 = 5; 5 / 4 =
    // 1.25, whose root is 1.118. Dividing by 3 would give about 1.291.
    t.value("rowStandardDeviation of 1, 2, 3, 4 is the population one", {real({4, 1}, {1, 2, 3, 4})}, rowStd, {1, 1},
            {1.1180339887498949});
    // The closing false marks a failure of the vector call itself, which may come after a result
    // was made, so `runCase` does not watch the pool for this case.
    t.refuse("rowStandardDeviation of width 1", {real({1, 3}, {1, 2, 3})}, rowStd,
             "Error in standart deviation calculation", "ippsStdDev returned an error", -6, false);
    t.refuse("rowStandardDeviation of width 0", {real({0, 2}, {})}, rowStd, "Error in standart deviation calculation",
             "ippsStdDev returned an error", -6, false);
    // Without rows a 1x0 image is the expected answer, not a refusal, although a width of 0 with
    // two rows is refused just above.
    t.value("rowStandardDeviation of height 0", {real({4, 0}, {})}, rowStd, {1, 0}, {});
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
        // The result takes B's width and A's height: 3x2 by 4x3 gives 4x2, and the column 1x4 by
        // the row 3x1 gives 3x4.
        t.value("matrixMultiply" + tag, {real(sa, a), real(sb, b)}, mul, {sb.width, sa.height},
                product(a, sa.height, sa.width, b, sb.width));
        // B transposed has B's width as its height: the same product through A * (B^T)^T.
        Size sbt{sb.height, sb.width};
        // For a 4x3 B the engine receives a 3x4 image, so here the widths of the two operands are
        // what has to agree.
        t.value("matrixMultiplyTransposed" + tag, {real(sa, a), real(sbt, transposed(b, sb))}, mulT,
                {sb.width, sa.height}, product(a, sa.height, sa.width, b, sb.width));
    }
    t.refuse("matrixMultiply with A.width != B.height", {real({3, 2}, Values(6, 1)), real({4, 2}, Values(8, 1))}, mul,
             "Inconsistent sizes for matrix multiplication", "", 0);
    // A's width 3 equals B's height 3, so plain matrixMultiply would find these sizes consistent.
    // The case shows that the transposed form compares widths instead.
    t.refuse("matrixMultiplyTransposed with A.width != B.width",
             {real({3, 2}, Values(6, 1)), real({2, 3}, Values(6, 1))}, mulT,
             "Inconsistent sizes for matrix multiplication", "", 0);
    // The sizes agree (0 and 0), so the mismatch refusal does not apply and the failure is
    // expected from the product call. Its code separates this case from the next: -6 for images of
    // size zero, -8 for images without a block.
    t.refuse("matrixMultiply of empty matrices", {real({0, 0}, {}), real({0, 0}, {})}, mul, "Error in matrix multipy",
             "Error calling ippmMul()", -6, false);
    t.refuse("matrixMultiply without pixel blocks", {blockless(), blockless()}, mul, "Error in matrix multipy",
             "Error calling ippmMul()", -8, false);
    t.refuse("matrixMultiplyTransposed of empty matrices", {real({0, 2}, {}), real({0, 3}, {})}, mulT,
             "Error in matrix multipy", "Error calling ippmMul()", -6, false);

    // Only shapes with pixels have a reference here; the empty image is a refusal.
    for (Size s : nonEmptyShapes) {
        Values a = in.uniform(area(s), -10, 10);
        t.value("transpose " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a)}, tr,
                {s.height, s.width}, transposed(a, s));
    }
    t.refuse("transpose of an empty image", {real({0, 3}, {})}, tr, "Error in matrix transpose",
             "ippmTranspose returned an error", -6, false);

    // In a row-major n x n image the diagonal lies n + 1 apart: indexes 0, 4 and 8 for n = 3. The
    // rest must be zero, so the reference starts zero-filled.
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
    // The empty shapes are left out because magnitude is expected to fail on them, unlike sum and
    // dot.
    for (Size s : nonEmptyShapes) {
        Values a = in.uniform(area(s), -10, 10);
        Values b = in.uniform(area(s), -10, 10);
        t.value(
            "magnitude " + std::to_string(s.width) + "x" + std::to_string(s.height), {real(s, a), real(s, b)},
            [](E& e, Operands<T>& v) { return out(e.magnitude(v.r[0], v.r[1])); }, s,
            map2(a, b, [](double x, double y) { return std::hypot(x, y); }));
    }
    auto mag = [](E& e, Operands<T>& v) { return out(e.magnitude(v.r[0], v.r[1])); };
    // Equal element counts again, six each, so only a comparison of the shapes can refuse this
    // pair.
    t.refuse("magnitude 2x3 by 3x2", {real({2, 3}, Values(6, 1)), real({3, 2}, Values(6, 1))}, mag,
             "Incorrect parameters", "magnitude: arguments must have the same size", 0);
    t.refuse("magnitude of empty images", {real({0, 2}, {}), real({0, 2}, {})}, mag,
             "Error occurred when computing magnitude", "ippsMagnitude returned an error", -6, false);
}

// Takes no Inputs, so its place among the other families does not shift the random sequence.
template <typename T>
void addRefusedSlots(Table<T>& t)
{
    using E = IPPMathEngine<T>;
    // Valid and equal sizes, with and without pixels, must give the same refusal: it may not
    // depend on the operands.
    for (Size s : std::vector<Size>{{2, 2}, {0, 0}}) {
        std::vector<Arg> same = {real(s, Values(area(s), 1)), real(s, Values(area(s), 1))};
        t.refuse(
            "multiplyConjugatedReal", same,
            [](E& e, Operands<T>& v) { return out(e.multiplyConjugatedReal(v.r[0], v.r[1])); }, "Not supported",
            "multiplyConjugated: Real image is not supported", 0);
        t.refuse(
            "multiplyConjugatedRealInplace", same,
            [](E& e, Operands<T>& v) {
                // The call must throw; the line after it only gives the lambda an Outcome to
                // return if it does not, which then shows up as a missing refusal.
                e.multiplyConjugatedRealInplace(v.r[0], v.r[1]);
                return out(v.r[0]);
            },
            "Not supported", "multiplyConjugated: Real image is not supported", 0);
    }
    t.refuse(
        "multiplyInplaceBatch", {},
        [](E& e, Operands<T>&) {
            // Operands holds single images only, so the batches are made inside the operation and
            // the argument list stays empty.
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

// The templates are only declared in the header, so both precisions must be instantiated here or
// the test source that calls them would not link.
template void addReductions<float>(Table<float>&, Inputs<float>&);
template void addReductions<double>(Table<double>&, Inputs<double>&);
template void addMatrices<float>(Table<float>&, Inputs<float>&);
template void addMatrices<double>(Table<double>&, Inputs<double>&);
template void addRefusedSlots<float>(Table<float>&);
template void addRefusedSlots<double>(Table<double>&);

}  // namespace mathcases

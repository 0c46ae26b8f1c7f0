/*
 * Adds the cases for operations that combine a rectangle of one image with an equally large
 * rectangle of another, each at its own offset. References are made by cutting both regions out
 * and combining them element by element. For the operations that write into the first image, the
 * result is pasted into a copy of that whole image, so a write outside the region would show as a
 * difference. Placements that fit come first, then misfits that must be refused before anything is
 * allocated, with a message naming the region at fault.
 */
#include "MathEngineCases.h"

namespace mathcases {

// Regions: X1 is 6x5, X2 is 4x7; row r of a region starts at (y0 + r) * W + x0.
template <typename T>
void addRegions(Table<T>& t, Inputs<T>& in)
{
    using E = IPPMathEngine<T>;
    const Size s1{6, 5}, s2{4, 7};
    // Offsets use Size as well: width is the column and height the row of the region's first
    // element.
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
    // For X1, 6 wide, with offset (1, 2), the first row starts at index 2 * 6 + 1 = 13 and the
    // next at 19.
    auto region = [](const Values& x, Size s, Size o, Size size) {
        Values r;
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t c = 0; c < size.width; ++c) r.push_back(x[(o.height + y) * s.width + o.width + c]);
        return r;
    };
    // Takes the image by value and returns the changed copy, so the caller's operand values stay
    // as drawn for the other cases of the same placement.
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
        // The placement is captured by value because the operation runs after this loop, and the
        // vector it walks, are gone.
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
        // No returned image is looked at here; the outcome is read from the first operand, which
        // the call changes.
        t.value(
            "multiplyRegion" + tag, {real(s1, a), real(s2, b)},
            [p](E& e, Operands<T>& v) {
                e.multiplyRegion(v.r[0], p.o1, v.r[1], p.o2, p.size);
                return out(v.r[0]);
            },
            s1, paste(a, s1, p.o1, p.size, map2(ra, rb, std::multiplies<double>())));
    }

    // The lower right 2x2 of the ramp holds 5, 6, 8 and 9; adding one to each gives 6, 7, 9 and
    // 10.
    t.value("addRegions of a 3x3 ramp and a 2x2 of ones",
            {real({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), real({2, 2}, {1, 1, 1, 1})},
            [](E& e, Operands<T>& v) {
                return out(e.addRegions(v.r[0], {1, 1}, v.r[1], {0, 0}, {2, 2}));
            },
            {2, 2}, {6, 7, 9, 10});

    // Refusals: one column or one row too many for the first or the second
    // region; an offset so large that offset + width would wrap to a small number.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    // `first` tells which region the message must name, and so selects the expected text.
    struct Misfit {
        std::string what;
        Placement p;
        bool first;
    };
    // A wrapped sum would look small: the largest value plus a width of 2 gives 1, which is below
    // 6. In the last entry both regions stick out (4 + 3 > 6 and 2 + 3 > 4) and the first must be
    // named, which fixes the order of the checks.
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
    // The pixel values play no part in a refusal, so all misfits share these operands.
    const std::vector<Arg> operands = {real(s1, Values(area(s1), 1)), real(s2, Values(area(s2), 1))};
    for (const Misfit& m : misfits) {
        // A copy for the lambdas to capture, since `m` refers into a vector that ends with this
        // function.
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
        // The title and messages differ from the add and subtract ones: the first region is called
        // the destination and the second the source.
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

// Needed for linking, as the header only declares the template.
template void addRegions<float>(Table<float>&, Inputs<float>&);
template void addRegions<double>(Table<double>&, Inputs<double>&);

}  // namespace mathcases

/*
 * Turns a shape code into a tile extent and the start of the kept region; codes outside 0 to 2
 * throw a Status.
 */
#include "calculation/olamat/Shapes.h"

#include "interface/Status.h"

GeneralSize<std::size_t> shape2size(const GeneralSize<std::size_t>& size, int shape,
                                    const GeneralSize<std::size_t>& psfSize)
{
    switch (shape) {
    case 0:
    case 1: return size.elementwiseSum(psfSize).shrunkBy(1);
    case 2: return size;
    default: throw Status("Incorrect parameters", "shape2size: unknown shape", 0);
    }
}

GeneralSize<std::size_t> shape2offset(int shape, const GeneralSize<std::size_t>& psfSize)
{
    switch (shape) {
    case 0: return psfSize.shrunkBy(1);
    // The quotient is floored, so a PSF side of 7 gives 3 and a side of 8 gives 4.
    case 1: return psfSize.toFloat().elementwiseQuotient({2.0f, 2.0f}).floorToSize();
    case 2: return {0, 0};
    default: throw Status("Incorrect parameters", "shape2offset: unknown shape", 0);
    }
}

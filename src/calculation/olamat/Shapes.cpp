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

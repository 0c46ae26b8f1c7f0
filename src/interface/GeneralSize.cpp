/*
 * Throws the three refusals of the size arithmetic as Status values that share one title and code
 * 0.
 */
#include "interface/GeneralSize.h"

namespace general_size_detail {

void throwNegative()
{
    throw Status("Size overflow", "Size cannot be negative", 0);
}

void throwTooLarge()
{
    throw Status("Size overflow", "Size is too large", 0);
}

void throwNotFinite()
{
    throw Status("Size overflow", "Size must be a finite number", 0);
}

}  // namespace general_size_detail

#include "interface/GeneralSize.h"

namespace general_size_detail {

void throwNegative()
{
    throw Status("Size overflow", "Size cannot be negative", 0);
}

}  // namespace general_size_detail

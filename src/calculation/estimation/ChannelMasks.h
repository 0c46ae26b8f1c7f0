#pragma once
// One estimation mask per channel of the prepared image (1 = usable pixel, 0 =
// near a clipped sample). When `present` is false nothing was clipped and
// every mask is all ones.

#include <deque>

#include "interface/RawImage.h"

template <typename T>
struct ChannelMasks {
    bool present = false;
    std::deque<RawImage<T>> masks;
};

#pragma once
// One complex sample; arrays of them are interleaved (re, im) pairs.

template <typename T>
struct Complex {
    T re;
    T im;
};

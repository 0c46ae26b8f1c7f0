#pragma once
// One complex sample; arrays of them are interleaved (re, im) pairs. Lives at
// the bottom layer so the vector primitives can take it.

template <typename T>
struct Complex {
    T re;
    T im;
};

#pragma once
// A stack of same-size images that lives on the device only. The batch
// operations of the engine interfaces name it; only the GPU engines read it.

#include <cstdint>
#include <memory>

template <typename E>
struct BatchImage {
    std::uint64_t count = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t start = 0;
    std::uint64_t elementCount = 0;
    std::uint64_t imageBytes = 0;
    std::shared_ptr<E> data;
};

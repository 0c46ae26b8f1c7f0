/*
 * Keeps the values and both sentinel zones in one vector, so a write up to 16 elements outside the
 * values stays in owned memory and can be found afterwards.
 */
#pragma once
// Buffers for kernel tests on the emulated device: the values between two
// guard zones of a sentinel that no kernel may touch.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

template <typename T>
class Guarded {
public:
    static constexpr std::size_t guard = 16;
    // Detection works by comparison, so it relies on a kernel not writing this very value.
    static constexpr T sentinel = T(-7777);

    explicit Guarded(const std::vector<T>& values) : storage(values.size() + 2 * guard, sentinel)
    {
        for (std::size_t i = 0; i < values.size(); ++i) storage[guard + i] = values[i];
    }
    Guarded(std::initializer_list<T> values) : Guarded(std::vector<T>(values)) {}
    Guarded(std::size_t n, T value) : Guarded(std::vector<T>(n, value)) {}

    T* data() { return storage.data() + guard; }
    std::size_t size() const { return storage.size() - 2 * guard; }
    T operator[](std::size_t i) const { return storage[guard + i]; }
    std::vector<T> values() const
    {
        return std::vector<T>(storage.begin() + guard, storage.end() - static_cast<std::ptrdiff_t>(guard));
    }
    bool guardsIntact() const
    {
        // One index walks both zones inwards: with 4 values the vector holds 36, so i = 0 checks
        // elements 0 and 35, and i = 15 checks 15 and 20.
        for (std::size_t i = 0; i < guard; ++i)
            if (storage[i] != sentinel || storage[storage.size() - 1 - i] != sentinel) return false;
        return true;
    }

private:
    std::vector<T> storage;
};

using KernelTypes = ::testing::Types<float, double>;

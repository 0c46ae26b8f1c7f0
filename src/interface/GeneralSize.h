#pragma once
// A width and a height: an image or tile size, a grid count, or a position
// (x in width, y in height). On GeneralSize<size_t> the operations that could
// make a component negative throw instead of wrapping, and on integer sizes
// every product is checked: a product that does not fit throws "Size overflow".

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "interface/Status.h"

namespace general_size_detail {
[[noreturn]] void throwNegative();
[[noreturn]] void throwTooLarge();
[[noreturn]] void throwNotFinite();
}  // namespace general_size_detail

// a * b, or Status "Size overflow" when the product does not fit in T.
template <typename T>
requires std::is_integral_v<T>
constexpr T checkedProduct(T a, T b)
{
    T product{};
    if (__builtin_mul_overflow(a, b, &product)) general_size_detail::throwTooLarge();
    return product;
}

// a + b, or Status "Size overflow" when the sum does not fit in T.
template <typename T>
requires std::is_integral_v<T>
constexpr T checkedSum(T a, T b)
{
    T sum{};
    if (__builtin_add_overflow(a, b, &sum)) general_size_detail::throwTooLarge();
    return sum;
}

template <typename T>
struct GeneralSize {
    T width{};
    T height{};

    constexpr GeneralSize() = default;
    constexpr GeneralSize(T width, T height) : width(width), height(height) {}

    // Widening of an int size sign-extends each component.
    template <typename U>
    requires(std::is_same_v<T, std::size_t>&& std::is_same_v<U, int>) constexpr GeneralSize(const GeneralSize<U>& other)
        : width(static_cast<T>(static_cast<std::int64_t>(other.width))),
          height(static_cast<T>(static_cast<std::int64_t>(other.height)))
    {
    }

    constexpr T area() const
    {
        if constexpr (std::is_integral_v<T>)
            return checkedProduct(width, height);
        else
            return width * height;
    }
    constexpr bool isEmpty() const { return width == 0 || height == 0; }
    // Row-major index of the point `point` inside a grid or image of this size.
    constexpr T linearIndex(const GeneralSize& point) const { return point.width + point.height * width; }

    constexpr bool operator==(const GeneralSize& b) const { return width == b.width && height == b.height; }
    constexpr bool operator!=(const GeneralSize& b) const { return !(*this == b); }
    constexpr bool operator<=(const GeneralSize& b) const { return width <= b.width && height <= b.height; }
    constexpr bool operator>=(const GeneralSize& b) const { return width >= b.width && height >= b.height; }
    constexpr bool operator>(const GeneralSize& b) const { return width > b.width && height > b.height; }

    // Map order: by height, then by width, in wrapping unsigned arithmetic.
    constexpr bool operator<(const GeneralSize& b) const
    {
        if constexpr (std::is_same_v<T, std::size_t>) {
            std::uint64_t k = 2 * std::max<std::uint64_t>(width, b.width) + 100;
            return static_cast<std::uint64_t>(width + height * k) < static_cast<std::uint64_t>(b.width + b.height * k);
        } else {
            return height < b.height || (height == b.height && width < b.width);
        }
    }

    template <typename S>
    constexpr GeneralSize operator+(S s) const
    {
        return {static_cast<T>(width + s), static_cast<T>(height + s)};
    }

    template <typename S>
    requires std::is_arithmetic_v<S> GeneralSize shrunkBy(S s)
    const
    {
        if constexpr (std::is_same_v<T, std::size_t>) {
            bool negative;
            if constexpr (std::is_floating_point_v<S>)
                negative = static_cast<double>(width) < s || static_cast<double>(height) < s;
            else if constexpr (std::is_signed_v<S>)
                negative = s > 0 && (width < static_cast<T>(s) || height < static_cast<T>(s));
            else
                negative = width < s || height < s;
            if (negative) general_size_detail::throwNegative();
        }
        return {static_cast<T>(width - s), static_cast<T>(height - s)};
    }

    constexpr GeneralSize elementwiseSum(const GeneralSize& b) const { return {width + b.width, height + b.height}; }
    constexpr GeneralSize elementwiseProduct(const GeneralSize& b) const
    {
        if constexpr (std::is_integral_v<T>)
            return {checkedProduct(width, b.width), checkedProduct(height, b.height)};
        else
            return {width * b.width, height * b.height};
    }
    constexpr GeneralSize elementwiseQuotient(const GeneralSize& b) const
    {
        return {width / b.width, height / b.height};
    }

    GeneralSize operator-(const GeneralSize& b) const
    {
        if constexpr (std::is_same_v<T, std::size_t>) {
            if (width < b.width || height < b.height) general_size_detail::throwNegative();
        }
        return {width - b.width, height - b.height};
    }

    // A size times a scalar is a size of the scalar's type.
    template <typename S>
    requires std::is_arithmetic_v<S> GeneralSize<S>
    operator*(S s) const
    {
        if constexpr (std::is_same_v<T, std::size_t> && std::is_signed_v<S>) {
            if (s < 0) general_size_detail::throwNegative();
        }
        return {static_cast<S>(width) * s, static_cast<S>(height) * s};
    }

    GeneralSize operator/(int s) const
    {
        if constexpr (std::is_same_v<T, std::size_t>) {
            if (s < 0) general_size_detail::throwNegative();
        }
        return {static_cast<T>(width / static_cast<T>(s)), static_cast<T>(height / static_cast<T>(s))};
    }

    constexpr GeneralSize<double> toDouble() const { return {static_cast<double>(width), static_cast<double>(height)}; }
    constexpr GeneralSize<float> toFloat() const { return {static_cast<float>(width), static_cast<float>(height)}; }

    GeneralSize<std::size_t> floorToSize() const requires std::is_floating_point_v<T>
    {
        checkConvertible();
        return {static_cast<std::size_t>(std::floor(width)), static_cast<std::size_t>(std::floor(height))};
    }

    GeneralSize<std::size_t> ceilToSize() const requires std::is_floating_point_v<T>
    {
        checkConvertible();
        return {static_cast<std::size_t>(std::ceil(width)), static_cast<std::size_t>(std::ceil(height))};
    }

private:
    // A cast of NaN, infinity or a value past 2^64 to size_t is undefined.
    void checkConvertible() const requires std::is_floating_point_v<T>
    {
        if (!std::isfinite(width) || !std::isfinite(height)) general_size_detail::throwNotFinite();
        if (width < 0 || height < 0) general_size_detail::throwNegative();
        constexpr T limit = static_cast<T>(18446744073709551616.0);  // 2^64
        if (std::ceil(width) >= limit || std::ceil(height) >= limit) general_size_detail::throwTooLarge();
    }
};

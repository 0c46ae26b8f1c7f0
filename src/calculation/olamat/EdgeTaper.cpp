#include "calculation/olamat/EdgeTaper.h"

#include <algorithm>
#include <cstdint>

#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IWindowsEngine.h"

template <typename T>
RawImage<T> taperImageEdges(ICalculationStepsDelegate<T>* delegate, RawImage<T>& image,
                            const GeneralSize<std::size_t>& psfSize, int windowKind)
{
    using Size = GeneralSize<std::size_t>;
    const Size odd{psfSize.width | 1, psfSize.height | 1};
    const RawImage<T> win = delegate->windowsEngine()->windowFunction(windowKind, odd);
    IMathEngine<T>* math = delegate->mathEngine();

    // Signed: an image smaller than the window would make iw - hx wrap. The
    // clamped bands still take the window's outer parts, so the fall-off
    // towards the border is kept.
    const std::int64_t W = static_cast<std::int64_t>(odd.width);
    const std::int64_t H = static_cast<std::int64_t>(odd.height);
    const std::int64_t iw = static_cast<std::int64_t>(image.width());
    const std::int64_t ih = static_cast<std::int64_t>(image.height());
    const std::int64_t hx = std::min((W - 1) / 2, iw / 2);
    const std::int64_t hy = std::min((H - 1) / 2, ih / 2);
    auto at = [](std::int64_t x, std::int64_t y) {
        return Size(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    };

    if (hx > 0 && hy > 0) {
        const Size corner = at(hx, hy);
        math->multiplyRegion(image, at(0, 0), win, at(0, 0), corner);
        math->multiplyRegion(image, at(iw - hx, 0), win, at(W - hx, 0), corner);
        math->multiplyRegion(image, at(0, ih - hy), win, at(0, H - hy), corner);
        math->multiplyRegion(image, at(iw - hx, ih - hy), win, at(W - hx, H - hy), corner);
    }
    // The bands between the corners take one window row (top, bottom) or
    // column (left, right) along their length: each is multiplied by an
    // image of that row or column repeated, one region call per band.
    const std::int64_t cx = (W - 1) / 2;
    const std::int64_t cy = (H - 1) / 2;
    const T* w = win.data();
    if (hy > 0 && iw - 2 * hx > 0) {
        const std::int64_t length = iw - 2 * hx;
        RawImage<T> top(at(length, hy)), bottom(at(length, hy));
        for (std::int64_t y = 0; y < hy; ++y) {
            std::fill_n(top.data() + y * length, length, w[y * W + cx]);
            std::fill_n(bottom.data() + y * length, length, w[(H - hy + y) * W + cx]);
        }
        math->multiplyRegion(image, at(hx, 0), top, at(0, 0), top.size());
        math->multiplyRegion(image, at(hx, ih - hy), bottom, at(0, 0), bottom.size());
    }
    if (hx > 0 && ih - 2 * hy > 0) {
        const std::int64_t length = ih - 2 * hy;
        RawImage<T> left(at(hx, length)), right(at(hx, length));
        for (std::int64_t y = 0; y < length; ++y) {
            std::copy_n(w + cy * W, hx, left.data() + y * hx);
            std::copy_n(w + cy * W + (W - hx), hx, right.data() + y * hx);
        }
        math->multiplyRegion(image, at(0, hy), left, at(0, 0), left.size());
        math->multiplyRegion(image, at(iw - hx, hy), right, at(0, 0), right.size());
    }
    return image;
}

template RawImage<float> taperImageEdges<float>(ICalculationStepsDelegate<float>*, RawImage<float>&,
                                                const GeneralSize<std::size_t>&, int);
template RawImage<double> taperImageEdges<double>(ICalculationStepsDelegate<double>*, RawImage<double>&,
                                                  const GeneralSize<std::size_t>&, int);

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
    const std::int64_t cx = (W - 1) / 2;
    const std::int64_t cy = (H - 1) / 2;
    if (hy > 0) {
        for (std::int64_t x = hx; x < iw - hx; ++x) {
            math->multiplyRegion(image, at(x, 0), win, at(cx, 0), at(1, hy));
            math->multiplyRegion(image, at(x, ih - hy), win, at(cx, H - hy), at(1, hy));
        }
    }
    if (hx > 0) {
        for (std::int64_t y = hy; y < ih - hy; ++y) {
            math->multiplyRegion(image, at(0, y), win, at(0, cy), at(hx, 1));
            math->multiplyRegion(image, at(iw - hx, y), win, at(W - hx, cy), at(hx, 1));
        }
    }
    return image;
}

template RawImage<float> taperImageEdges<float>(ICalculationStepsDelegate<float>*, RawImage<float>&,
                                                const GeneralSize<std::size_t>&, int);
template RawImage<double> taperImageEdges<double>(ICalculationStepsDelegate<double>*, RawImage<double>&,
                                                  const GeneralSize<std::size_t>&, int);

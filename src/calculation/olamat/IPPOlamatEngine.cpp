#include "calculation/olamat/IPPOlamatEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/olamat/BandedAdder.h"
#include "calculation/olamat/OlamatFftSize.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/WindowTiles.h"
#include "calculation/olamat/Windows.h"
#include "interface/Status.h"
#include "platform/HugePages.h"

namespace {
using Size = GeneralSize<std::size_t>;
using namespace banded_adding;

// From this many windows on, plans are measured: planning once per size (and
// then read from the wisdom file) costs less than the tiles save.
constexpr std::size_t measuredPlanningTiles = 32;
constexpr std::size_t alignment = 64;
// Rows per row batch of a measured grid: a multiple of 4 (see rowBatches)
// and few enough that a batch stays in the first-level cache.
constexpr std::size_t chunkRows = 8;

// Workspace buffers of 1 MiB and more are mappings with huge pages advised:
// a fresh one reads as zeros without a pass, and faults in a 2 MiB page at a
// time where it is first written, not 4 KiB at a time on the allocating
// thread (the memset of two 4 MiB buffers took 50 ms on some machines).
struct AlignedFree {
    std::size_t bytes = 0;
    void operator()(void* p) const
    {
        if (bytes >= hugePageBlockMinimum)
            freeHugePageBlock(p, bytes);
        else
            std::free(p);
    }
};
template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedFree>;

template <typename T>
AlignedArray<T> alignedZeros(std::size_t count)
{
    const std::size_t bytes = std::max(alignment, (count * sizeof(T) + alignment - 1) / alignment * alignment);
    const bool mapped = bytes >= hugePageBlockMinimum;
    void* block = mapped ? allocateHugePageBlock(bytes, true) : std::aligned_alloc(alignment, bytes);
    if (!block) throw Status("Critical error", "Not enough memory to allocate image object", 0);
    if (!mapped) std::memset(block, 0, bytes);
    return AlignedArray<T>(static_cast<T*>(block), AlignedFree{bytes});
}

struct Rect {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One tile's FFT buffers: real rows and the half spectrum. `in` holds the
// whole real frame (2-D transforms; the inverse writes back into it) or a
// few rows at a time (row batches). A whole frame is zero outside `dirty`,
// so a tile written into it sits in a zero frame after clearing only what
// the last use left outside the tile.
template <typename T>
struct Workspace {
    Size fftSize;
    std::size_t inRows;
    AlignedArray<T> in, spectrum;
    Rect dirty;

    Workspace(const Size& n, std::size_t inRows)
        : fftSize(n),
          inRows(inRows),
          in(alignedZeros<T>(n.width * inRows)),
          spectrum(alignedZeros<T>(2 * (n.width / 2 + 1) * n.height))
    {
    }
    std::size_t bytes() const
    {
        return (fftSize.width * inRows + 2 * (fftSize.width / 2 + 1) * fftSize.height) * sizeof(T);
    }
    // Clears the dirty part outside `next`; then `next` may be written.
    void prepareFor(const Rect& next)
    {
        const std::size_t w = fftSize.width;
        for (std::size_t y = dirty.y0; y < dirty.y1; ++y) {
            T* row = in.get() + y * w;
            if (y < next.y0 || y >= next.y1) {
                std::fill(row + dirty.x0, row + dirty.x1, T(0));
            } else {
                if (dirty.x0 < next.x0) std::fill(row + dirty.x0, row + std::min(next.x0, dirty.x1), T(0));
                if (dirty.x1 > next.x1) std::fill(row + std::max(next.x1, dirty.x0), row + dirty.x1, T(0));
            }
        }
        dirty = next;
    }
    void markAllDirty() { dirty = {0, 0, fftSize.width, fftSize.height}; }
};

// Idle workspaces kept between calls, so a call neither allocates nor first-
// touches its FFT buffers again: up to one per hardware thread, of the most
// recent FFT size only, within a byte budget.
template <typename T>
class WorkspaceStore {
public:
    static std::unique_ptr<Workspace<T>> take(const Size& fftSize, std::size_t inRows)
    {
        {
            std::lock_guard lock(mutex);
            for (auto it = idle.begin(); it != idle.end(); ++it)
                if ((*it)->fftSize == fftSize && (*it)->inRows == inRows) {
                    std::unique_ptr<Workspace<T>> w = std::move(*it);
                    idle.erase(it);
                    return w;
                }
        }
        return std::make_unique<Workspace<T>>(fftSize, inRows);
    }
    static void giveBack(std::unique_ptr<Workspace<T>> w) noexcept
    {
        std::lock_guard lock(mutex);
        try {
            if (!idle.empty() && (idle.front()->fftSize != w->fftSize || idle.front()->inRows != w->inRows))
                idle.clear();
            const std::size_t limit = hardwareThreadCount();
            if (idle.size() < limit && (idle.size() + 1) * w->bytes() <= budgetBytes) idle.push_back(std::move(w));
        } catch (...) {
            // Only a later call's allocation is lost.
        }
    }

private:
    static constexpr std::size_t budgetBytes = std::size_t(128) << 20;
    // Guards `idle`: workspaces no tile is using, all of one FFT size and kind.
    static inline std::mutex mutex;
    static inline std::vector<std::unique_ptr<Workspace<T>>> idle;
};

template <typename T>
class Lease {
public:
    Lease(const Size& fftSize, std::size_t inRows) : workspace(WorkspaceStore<T>::take(fftSize, inRows)) {}
    ~Lease() { WorkspaceStore<T>::giveBack(std::move(workspace)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Workspace<T>& operator*() { return *workspace; }

private:
    std::unique_ptr<Workspace<T>> workspace;
};

template <typename T>
void checkGrids(const char* operation, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                const RawImage<T>& windowWeights, bool useWindowWeights)
{
    const Size grid = windows.gridSize();
    if (psfs.gridSize != grid || psfs.kernels.size() != grid.area())
        throw Status("Size mismatch", std::string(operation) + ": PSF grid must have one image per window", 0);
    const bool emptyWeights = windowWeights.width() == 0 && windowWeights.height() == 0;
    if (useWindowWeights && !emptyWeights && windowWeights.size().area() != grid.area())
        throw Status("Size mismatch", std::string(operation) + ": window weights must have one value per window", 0);
}

// Multiplies half spectra in place: a *= b, or a *= conj(b).
template <typename T, bool conjugate>
[[gnu::always_inline]] inline void multiplySpectraLoop(T* a, const T* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const T ar = a[2 * i], ai = a[2 * i + 1];
        const T br = b[2 * i], bi = conjugate ? -b[2 * i + 1] : b[2 * i + 1];
        a[2 * i] = ar * br - ai * bi;
        a[2 * i + 1] = ar * bi + ai * br;
    }
}

// The default build targets two-lane SIMD, which takes three times as long
// for the product of a small frame, whose spectrum is still in cache; an
// AVX2 clone is chosen at load time where the CPU has it (no FMA, so the
// results are the same). Under ThreadSanitizer the clone resolver would run
// before the sanitizer's runtime is up: one version only.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define OLAMAT_WIDER_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define OLAMAT_WIDER_CLONE
#endif

OLAMAT_WIDER_CLONE void multiplySpectraFloat(float* a, const float* b, std::size_t count)
{
    multiplySpectraLoop<float, false>(a, b, count);
}
OLAMAT_WIDER_CLONE void multiplyConjugateSpectraFloat(float* a, const float* b, std::size_t count)
{
    multiplySpectraLoop<float, true>(a, b, count);
}
OLAMAT_WIDER_CLONE void multiplySpectraDouble(double* a, const double* b, std::size_t count)
{
    multiplySpectraLoop<double, false>(a, b, count);
}
OLAMAT_WIDER_CLONE void multiplyConjugateSpectraDouble(double* a, const double* b, std::size_t count)
{
    multiplySpectraLoop<double, true>(a, b, count);
}

template <typename T, bool conjugate>
void multiplySpectra(T* a, const T* b, std::size_t count)
{
    if constexpr (std::is_same_v<T, float>)
        conjugate ? multiplyConjugateSpectraFloat(a, b, count) : multiplySpectraFloat(a, b, count);
    else
        conjugate ? multiplyConjugateSpectraDouble(a, b, count) : multiplySpectraDouble(a, b, count);
}

// What one call shares between its tiles; read-only while they run, apart
// from the cache (own lock), the workspace store (own lock) and the
// result's bands (one lock each).
template <typename T>
struct Call {
    const char* operation;
    const RawImage<T>& image;
    const ImageGrid<T>& psfs;
    const IWindows<T>& windows;
    const RawImage<T>& windowWeights;
    bool useWindowWeights;
    std::int64_t key;
    ICacheEngine<T>* cache;
    Size grid, step, windowSize, psfSize, fftSize, half;
    const FftwPlan<T>* forward = nullptr;
    const FftwPlan<T>* backward = nullptr;
    // Measured grids transform rows and columns apart, a batch of rows at a
    // time: rows known to be zero on the way in, or not read on the way out,
    // are skipped, and each batch is written or read while it is in cache.
    struct RowBatches {
        std::size_t first = 0, count = 0, rows = 0;
        const FftwBatchPlan<T>* plan = nullptr;  // `rows` rows
        const FftwBatchPlan<T>* last = nullptr;  // the count % rows rows left, if any
    };
    bool split = false;
    RowBatches tileRows, outRows, psfRows;
    const FftwBatchPlan<T>* columnsForward = nullptr;
    const FftwBatchPlan<T>* columnsBackward = nullptr;
    std::size_t psfHeight = 0;
    std::vector<RawImage<T>> tileWeights;
    // Threads of each window's transforms and element passes: more than one
    // when the grid has fewer windows than there are free workers.
    unsigned threads = 1;

    Call(const char* operation, ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
         const ImageGrid<T>& psfs, const IWindows<T>& windows, const RawImage<T>& windowWeights, bool useWindowWeights,
         const Size& psfSize, std::uint64_t cacheKey)
        : operation(operation),
          image(image),
          psfs(psfs),
          windows(windows),
          windowWeights(windowWeights),
          useWindowWeights(useWindowWeights),
          key(static_cast<std::int64_t>(cacheKey)),
          cache(delegate->cacheEngine()),
          grid(windows.gridSize()),
          step(windows.step()),
          windowSize(windows.windowSize()),
          psfSize(psfSize),
          fftSize(IPPOlamatEngine<T>::fftSizeFor(windowSize, psfSize)),
          half{fftSize.width / 2 + 1, fftSize.height},
          threads(windowThreads<T>(delegate, grid, fftSize))
    {
        checkGrids(operation, psfs, windows, windowWeights, useWindowWeights);
        // Host pointers are settled here, before any tile reads them.
        image.data();
        for (const RawImage<T>& psf : psfs.kernels) {
            if (!(psf.size() <= fftSize))
                throw Status("Size mismatch", std::string(operation) + ": PSF larger than the FFT size", 0);
            psf.data();
            psfHeight = std::max(psfHeight, psf.height());
        }
        if (useWindowWeights && windowWeights.size().area() > 0) windowWeights.data();
        tileWeights.reserve(grid.area());
        for (std::size_t row = 0; row < grid.height; ++row)
            for (std::size_t column = 0; column < grid.width; ++column) {
                tileWeights.push_back(windows.windowForTile({column, row}));
                if (tileWeights.back().size() != windowSize)
                    throw Status("Size mismatch", std::string(operation) + ": window weight image of another size", 0);
                tileWeights.back().data();
            }
        const FftwPlanning planning = IPPOlamatEngine<T>::planningFor(grid);
        split = planning == FftwPlanning::Measure;
        Lease<T> lease(fftSize, workspaceRows());
        Workspace<T>& w = *lease;
        if (!split) {
            const int fftThreads = static_cast<int>(threads);
            const FftwPlanning frames = sharedPlanning(fftSize, planning);
            forward =
                FftwPlan<T>::find(FftwDirection::RealToComplex, static_cast<int>(fftSize.width),
                                  static_cast<int>(fftSize.height), w.in.get(), w.spectrum.get(), frames, fftThreads);
            backward =
                FftwPlan<T>::find(FftwDirection::ComplexToReal, static_cast<int>(fftSize.width),
                                  static_cast<int>(fftSize.height), w.spectrum.get(), w.in.get(), frames, fftThreads);
            if (!forward || !backward) throw Status("Unable to create FFT descriptor", "", 0);
        } else {
            const int width = static_cast<int>(fftSize.width), height = static_cast<int>(fftSize.height);
            // Row batches stay on one thread: measured grids (32 windows or
            // more) have more windows than workers but on very wide machines.
            const int fftThreads = static_cast<int>(threads);
            columnsForward = FftwBatchPlan<T>::find(FftwBatch::ColumnsForward, width, height, height, w.spectrum.get(),
                                                    w.spectrum.get(), planning, fftThreads);
            columnsBackward = FftwBatchPlan<T>::find(FftwBatch::ColumnsBackward, width, height, height,
                                                     w.spectrum.get(), w.spectrum.get(), planning, fftThreads);
            if (!columnsForward || !columnsBackward) throw Status("Unable to create FFT descriptor", "", 0);
        }
    }

    // Rows of a workspace's real buffer: a batch, or the whole frame.
    std::size_t workspaceRows() const { return split ? std::min(chunkRows, fftSize.height) : fftSize.height; }

    // Rows [inFirst, inFirst + inCount) of the frame are all a tile may make
    // non-zero; rows [outFirst, outFirst + outCount) all the product reads.
    void useRows(std::size_t inFirst, std::size_t inCount, std::size_t outFirst, std::size_t outCount)
    {
        if (!split) return;
        Lease<T> lease(fftSize, workspaceRows());
        Workspace<T>& w = *lease;
        tileRows = rowBatches(FftwBatch::RowsForward, inFirst, inCount, w);
        outRows = rowBatches(FftwBatch::RowsBackward, outFirst, outCount, w);
        psfRows = rowBatches(FftwBatch::RowsForward, 0, psfHeight, w);
    }

    // Batches start on a multiple of 4 rows, so each keeps the spectrum's
    // SIMD alignment its plan was made for.
    RowBatches rowBatches(FftwBatch kind, std::size_t first, std::size_t count, Workspace<T>& w) const
    {
        RowBatches batches;
        batches.first = first / 4 * 4;
        batches.count = std::max<std::size_t>(1, std::min(fftSize.height, first + count) - batches.first);
        batches.rows = std::min(workspaceRows(), batches.count);
        const bool forwardRows = kind == FftwBatch::RowsForward;
        T* spectrum = w.spectrum.get() + batches.first * 2 * half.width;
        auto plan = [&](std::size_t rows) {
            const FftwBatchPlan<T>* made =
                FftwBatchPlan<T>::find(kind, static_cast<int>(fftSize.width), static_cast<int>(fftSize.height),
                                       static_cast<int>(rows), forwardRows ? w.in.get() : spectrum,
                                       forwardRows ? spectrum : w.in.get(), IPPOlamatEngine<T>::planningFor(grid));
            if (!made) throw Status("Unable to create FFT descriptor", "", 0);
            return made;
        };
        batches.plan = plan(batches.rows);
        if (batches.count % batches.rows) batches.last = plan(batches.count % batches.rows);
        return batches;
    }

    // f(first frame row, rows, plan) for each batch, in order.
    template <typename F>
    static void forEachBatch(const RowBatches& batches, F&& f)
    {
        const std::size_t end = batches.first + batches.count;
        for (std::size_t y = batches.first; y < end; y += batches.rows) {
            const std::size_t rows = std::min(batches.rows, end - y);
            f(y, rows, rows == batches.rows ? batches.plan : batches.last);
        }
    }

    // The spectrum of the frame whose rows fill(y, row) writes (whole rows
    // of fftSize.width reals) within `batches`, zero elsewhere.
    template <typename Fill>
    void forwardRows(Workspace<T>& w, const RowBatches& batches, Fill&& fill) const
    {
        const std::size_t row = 2 * half.width;
        T* spectrum = w.spectrum.get();
        forEachBatch(batches, [&](std::size_t y, std::size_t rows, const FftwBatchPlan<T>* plan) {
            for (std::size_t k = 0; k < rows; ++k) fill(y + k, w.in.get() + k * fftSize.width);
            plan->execute(w.in.get(), spectrum + y * row);
        });
        // The skipped rows transform to zero rows.
        std::fill(spectrum, spectrum + batches.first * row, T(0));
        std::fill(spectrum + (batches.first + batches.count) * row, spectrum + half.height * row, T(0));
        columnsForward->execute(spectrum, spectrum);
    }

    // The tile's frame filtered by the PSF spectrum (conjugated for the
    // transpose): take(y, rows, data) receives the frame rows from y on, a
    // batch at a time, with row stride fftSize.width.
    template <bool conjugate, typename Fill, typename Take>
    void filterRows(Workspace<T>& w, const RawImage<Complex<T>>& psfSpectrum, Fill&& fill, Take&& take) const
    {
        forwardRows(w, tileRows, fill);
        T* spectrum = w.spectrum.get();
        multiply<conjugate>(spectrum, psfSpectrum);
        columnsBackward->execute(spectrum, spectrum);
        const std::size_t row = 2 * half.width;
        forEachBatch(outRows, [&](std::size_t y, std::size_t rows, const FftwBatchPlan<T>* plan) {
            plan->execute(spectrum + y * row, w.in.get());
            take(y, rows, static_cast<const T*>(w.in.get()));
        });
    }

    // Frame row y of the window's tile placed at `at` (times `weight` when
    // given), zero elsewhere and where the window passes the image's edges.
    void tileRow(const Size& index, const T* weight, const Size& at, std::size_t y, T* target) const
    {
        const std::size_t x0 = index.width * step.width, y0 = index.height * step.height;
        const std::size_t columns = x0 < image.width() ? std::min(windowSize.width, image.width() - x0) : 0;
        const std::size_t rows = y0 < image.height() ? std::min(windowSize.height, image.height() - y0) : 0;
        if (y < at.height || y - at.height >= rows) {
            std::fill(target, target + fftSize.width, T(0));
            return;
        }
        const std::size_t r = y - at.height;
        const T* row = image.data() + (y0 + r) * image.width() + x0;
        if (r + prefetchRows < rows) prefetchRow(row + prefetchRows * image.width(), columns, false);
        std::fill(target, target + at.width, T(0));
        T* tile = target + at.width;
        if (weight) {
            const T* wr = weight + r * windowSize.width;
            for (std::size_t c = 0; c < columns; ++c) tile[c] = row[c] * wr[c];
        } else {
            std::copy_n(row, columns, tile);
        }
        std::fill(tile + columns, target + fftSize.width, T(0));
    }

    bool skips(const Size& index) const
    {
        if (!useWindowWeights || (windowWeights.width() == 0 && windowWeights.height() == 0)) return false;
        return windowWeights.data()[grid.linearIndex(index)] == T(0);
    }

    const T* weightOf(const Size& index) const { return tileWeights[grid.linearIndex(index)].data(); }

    // The window's PSF spectrum divided by the frame's area, from the cache
    // or made in the workspace and offered to the cache.
    RawImage<Complex<T>> psfSpectrum(Workspace<T>& w, const Size& index) const
    {
        if (cache->containsComplexImage(index, key)) {
            RawImage<Complex<T>> cached = cache->getComplexImage(index, key);
            if (!cached.isEmpty()) {
                if (cached.size() != half)
                    throw Status("Incorrect parameters", "multiply: arguments must have the same size", 0);
                return cached;
            }
        }
        const RawImage<T>& psf = psfs.kernelAt(index);
        const T* source = psf.data();
        if (split) {
            forwardRows(w, psfRows, [&](std::size_t y, T* target) {
                std::fill(target, target + fftSize.width, T(0));
                if (y < psf.height()) std::copy_n(source + y * psf.width(), psf.width(), target);
            });
        } else {
            w.prepareFor({0, 0, psf.width(), psf.height()});
            for (std::size_t y = 0; y < psf.height(); ++y)
                std::copy_n(source + y * psf.width(), psf.width(), w.in.get() + y * fftSize.width);
            forward->execute(w.in.get(), w.spectrum.get());
        }
        RawImage<Complex<T>> spectrum(half);
        const T factor =
            static_cast<T>(1.0 / (static_cast<double>(fftSize.width) * static_cast<double>(fftSize.height)));
        T* target = reinterpret_cast<T*>(spectrum.data());
        const T* computed = w.spectrum.get();
        splitRange(threads, 2 * half.area(), 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) target[i] = computed[i] * factor;
        });
        cache->storeComplexImage(spectrum, index, key);
        return spectrum;
    }

    // Writes the window's tile of the image (times `weight` when given) into
    // w.in at `at`, zero where the window passes the image's edges.
    void writeTile(Workspace<T>& w, const Size& index, const T* weight, const Size& at) const
    {
        if (threads > 1) {
            // Every frame row written afresh on the team: after a product
            // the frame is dirty all over, so clearing it costs as much.
            splitRange(threads, fftSize.height, 4, [&](std::size_t begin, std::size_t end) {
                for (std::size_t y = begin; y < end; ++y) tileRow(index, weight, at, y, w.in.get() + y * fftSize.width);
            });
            w.markAllDirty();
            return;
        }
        w.prepareFor({at.width, at.height, at.width + windowSize.width, at.height + windowSize.height});
        const std::size_t x0 = index.width * step.width, y0 = index.height * step.height;
        const std::size_t columns = x0 < image.width() ? std::min(windowSize.width, image.width() - x0) : 0;
        const std::size_t rows = y0 < image.height() ? std::min(windowSize.height, image.height() - y0) : 0;
        const T* source = image.data();
        for (std::size_t r = 0; r < windowSize.height; ++r) {
            T* target = w.in.get() + (at.height + r) * fftSize.width + at.width;
            std::size_t c = 0;
            if (r < rows) {
                const T* row = source + (y0 + r) * image.width() + x0;
                if (r + prefetchRows < rows) prefetchRow(row + prefetchRows * image.width(), columns, false);
                if (weight) {
                    const T* wr = weight + r * windowSize.width;
                    for (; c < columns; ++c) target[c] = row[c] * wr[c];
                } else {
                    std::copy_n(row, columns, target);
                    c = columns;
                }
            }
            std::fill(target + c, target + windowSize.width, T(0));
        }
    }

    // w.in -> spectrum, times the PSF spectrum (conjugated for the
    // transpose), -> w.in: the whole frame at once.
    template <bool conjugate>
    void filter(Workspace<T>& w, const RawImage<Complex<T>>& psfSpectrum) const
    {
        forward->execute(w.in.get(), w.spectrum.get());
        multiply<conjugate>(w.spectrum.get(), psfSpectrum);
        backward->execute(w.spectrum.get(), w.in.get());
        w.markAllDirty();
    }

    // spectrum *= the PSF spectrum (conjugated for the transpose), split
    // over the window's threads.
    template <bool conjugate>
    void multiply(T* spectrum, const RawImage<Complex<T>>& psfSpectrum) const
    {
        const T* psf = reinterpret_cast<const T*>(psfSpectrum.data());
        splitRange(threads, half.area(), 256, [&](std::size_t begin, std::size_t end) {
            multiplySpectra<T, conjugate>(spectrum + 2 * begin, psf + 2 * begin, end - begin);
        });
    }

    void addRows(BandedAdder<T>& adder, const Size& index, const T* data, std::size_t stride, const T* weight,
                 std::size_t weightStride, std::size_t rows, std::size_t columns, std::int64_t left,
                 std::int64_t top) const
    {
        addWindowRows(adder, index, data, stride, weight, weightStride, rows, columns, left, top, threads);
    }
};
}  // namespace

template <typename T>
typename IPPOlamatEngine<T>::Size IPPOlamatEngine<T>::fftSizeFor(const Size& windowSize, const Size& psfSize)
{
    return olamatFftSize(windowSize.elementwiseSum(psfSize).shrunkBy(1));
}

template <typename T>
FftwPlanning IPPOlamatEngine<T>::planningFor(const Size& grid)
{
    return grid.area() >= measuredPlanningTiles ? FftwPlanning::Measure : FftwPlanning::Estimate;
}

template <typename T>
RawImage<T> IPPOlamatEngine<T>::convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor,
                                         const Size& psfSize, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                         const RawImage<T>& windowWeights, bool useWindowWeights,
                                         std::uint64_t cacheKey)
{
    Call<T> call("convolve", delegate, image, psfs, windows, windowWeights, useWindowWeights, psfSize, cacheKey);
    RawImage<T> result(outputSize);
    // Only the full convolution's region of the frame is non-zero.
    const Size full = call.windowSize.elementwiseSum(psfSize).shrunkBy(1);
    BandedAdder<T> adder(result, call.grid, [&](const Size& index) {
        return typename BandedAdder<T>::Rows{
            static_cast<std::int64_t>(index.height * call.step.height) - static_cast<std::int64_t>(anchor.height),
            full.height};
    });
    call.useRows(0, call.windowSize.height, 0, full.height);

    auto producer = [&](const Size& handedOut, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        // The runner hands tiles out row by row, where concurrent tiles
        // would all add into the same rows; the adder's order spreads them.
        const Size index = adder.windowAt(call.grid.linearIndex(handedOut));
        const typename BandedAdder<T>::Finishing finishing(adder, index);
        if (call.skips(index)) return {};
        Lease<T> lease(call.fftSize, call.workspaceRows());
        Workspace<T>& w = *lease;
        const RawImage<Complex<T>> spectrum = call.psfSpectrum(w, index);
        const T* weight = call.weightOf(index);
        const auto left =
            static_cast<std::int64_t>(index.width * call.step.width) - static_cast<std::int64_t>(anchor.width);
        const auto top =
            static_cast<std::int64_t>(index.height * call.step.height) - static_cast<std::int64_t>(anchor.height);
        if (!call.split) {
            call.writeTile(w, index, weight, {0, 0});
            call.template filter<false>(w, spectrum);
            call.addRows(adder, index, w.in.get(), call.fftSize.width, nullptr, 0, full.height, full.width, left, top);
            return {};
        }
        call.template filterRows<false>(
            w, spectrum,
            [&](std::size_t y, T* row) {
                call.tileRow(index, weight, {0, 0}, y, row);
            },
            [&](std::size_t y, std::size_t rows, const T* data) {
                if (y < full.height)
                    adder.add(index, data, call.fftSize.width, nullptr, 0, std::min(rows, full.height - y), full.width,
                              left, top + static_cast<std::int64_t>(y));
            });
        return {};
    };
    runWindowTiles<T>(
        delegate, producer, [](const RawImage<T>&, const Size&) {}, call.grid, call.windowSize, call.step);
    adder.zeroUntouched();
    return result;
}

template <typename T>
RawImage<T> IPPOlamatEngine<T>::convolveTransposed(const RawImage<T>& image, const Size& outputSize,
                                                   const Size& psfSize, const ImageGrid<T>& psfs,
                                                   const IWindows<T>& windows, const RawImage<T>& windowWeights,
                                                   bool useWindowWeights, int shape, const Size& offset,
                                                   std::uint64_t cacheKey)
{
    Call<T> call("convolveTransposed", delegate, image, psfs, windows, windowWeights, useWindowWeights, psfSize,
                 cacheKey);
    // The tile sits at `offset` in its padded frame, which sits at the FFT frame's origin.
    const Size padded = shape2size(call.windowSize, shape, psfSize);
    if (!(call.windowSize.elementwiseSum(offset) <= padded))
        throw Status("Incorrect parameters", "convolveTransposed: the tile does not fit its padded frame at the offset",
                     0);
    call.useRows(offset.height, call.windowSize.height, 0, call.windowSize.height);
    RawImage<T> result(outputSize);
    BandedAdder<T> adder(result, call.grid, [&](const Size& index) {
        return typename BandedAdder<T>::Rows{static_cast<std::int64_t>(index.height * call.step.height),
                                             call.windowSize.height};
    });

    auto producer = [&](const Size& handedOut, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        const Size index = adder.windowAt(call.grid.linearIndex(handedOut));
        const typename BandedAdder<T>::Finishing finishing(adder, index);
        if (call.skips(index)) return {};
        Lease<T> lease(call.fftSize, call.workspaceRows());
        Workspace<T>& w = *lease;
        const RawImage<Complex<T>> spectrum = call.psfSpectrum(w, index);
        const T* weight = call.weightOf(index);
        const Size window = call.windowSize;
        const auto left = static_cast<std::int64_t>(index.width * call.step.width);
        const auto top = static_cast<std::int64_t>(index.height * call.step.height);
        if (!call.split) {
            call.writeTile(w, index, nullptr, offset);
            call.template filter<true>(w, spectrum);
            call.addRows(adder, index, w.in.get(), call.fftSize.width, weight, window.width, window.height,
                         window.width, left, top);
            return {};
        }
        call.template filterRows<true>(
            w, spectrum, [&](std::size_t y, T* row) { call.tileRow(index, nullptr, offset, y, row); },
            [&](std::size_t y, std::size_t rows, const T* data) {
                if (y < window.height)
                    adder.add(index, data, call.fftSize.width, weight + y * window.width, window.width,
                              std::min(rows, window.height - y), window.width, left,
                              top + static_cast<std::int64_t>(y));
            });
        return {};
    };
    runWindowTiles<T>(
        delegate, producer, [](const RawImage<T>&, const Size&) {}, call.grid, call.windowSize, call.step);
    adder.zeroUntouched();
    return result;
}

template class IPPOlamatEngine<float>;
template class IPPOlamatEngine<double>;

#include "platform/FftwPlans.h"

#include <fftw3.h>
#include <omp.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// Guards the FFTW planner (plan creation and destruction, both precisions)
// and the two plan caches below: FFTW allows only one planner call at once.
// Other code in the process plans too; makeFftwPlannerThreadSafe covers that.
std::mutex plannerMutex;
std::once_flag plannerSafety;

template <typename T>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Spectrum = fftwf_complex;
    static int alignmentOf(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)); }
    static Plan planForward(int h, int w, float* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_r2c_2d(h, w, in, reinterpret_cast<Spectrum*>(out), flags);
    }
    static Plan planBackward(int h, int w, float* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_c2r_2d(h, w, reinterpret_cast<Spectrum*>(in), out, flags);
    }
    static void executeForward(Plan p, float* in, float* out)
    {
        fftwf_execute_dft_r2c(p, in, reinterpret_cast<Spectrum*>(out));
    }
    static void executeBackward(Plan p, float* in, float* out)
    {
        fftwf_execute_dft_c2r(p, reinterpret_cast<Spectrum*>(in), out);
    }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static float* allocate(std::size_t n) { return fftwf_alloc_real(n); }
    static void release(void* p) { fftwf_free(p); }
    static bool importWisdom(std::FILE* file) { return fftwf_import_wisdom_from_file(file) != 0; }
    static void exportWisdom(std::FILE* file) { fftwf_export_wisdom_to_file(file); }
    // count rows of a width x height array and its half spectrum.
    static Plan planRows(int width, int count, float* in, float* out, unsigned flags, bool forward)
    {
        const int half = width / 2 + 1;
        return forward ? fftwf_plan_many_dft_r2c(1, &width, count, in, nullptr, 1, width,
                                                 reinterpret_cast<Spectrum*>(out), nullptr, 1, half, flags)
                       : fftwf_plan_many_dft_c2r(1, &width, count, reinterpret_cast<Spectrum*>(in), nullptr, 1, half,
                                                 out, nullptr, 1, width, flags);
    }
    // count consecutive columns of a half spectrum of width x height, in place.
    static Plan planColumns(int width, int height, int count, float* data, unsigned flags, int sign)
    {
        const int half = width / 2 + 1;
        auto* c = reinterpret_cast<Spectrum*>(data);
        return fftwf_plan_many_dft(1, &height, count, c, nullptr, half, 1, c, nullptr, half, 1, sign, flags);
    }
    static void executeComplex(Plan p, float* in, float* out)
    {
        fftwf_execute_dft(p, reinterpret_cast<Spectrum*>(in), reinterpret_cast<Spectrum*>(out));
    }
};

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Spectrum = fftw_complex;
    static int alignmentOf(const double* p) { return fftw_alignment_of(const_cast<double*>(p)); }
    static Plan planForward(int h, int w, double* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_r2c_2d(h, w, in, reinterpret_cast<Spectrum*>(out), flags);
    }
    static Plan planBackward(int h, int w, double* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_c2r_2d(h, w, reinterpret_cast<Spectrum*>(in), out, flags);
    }
    static void executeForward(Plan p, double* in, double* out)
    {
        fftw_execute_dft_r2c(p, in, reinterpret_cast<Spectrum*>(out));
    }
    static void executeBackward(Plan p, double* in, double* out)
    {
        fftw_execute_dft_c2r(p, reinterpret_cast<Spectrum*>(in), out);
    }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static double* allocate(std::size_t n) { return fftw_alloc_real(n); }
    static void release(void* p) { fftw_free(p); }
    static bool importWisdom(std::FILE* file) { return fftw_import_wisdom_from_file(file) != 0; }
    static void exportWisdom(std::FILE* file) { fftw_export_wisdom_to_file(file); }
    // count rows of a width x height array and its half spectrum.
    static Plan planRows(int width, int count, double* in, double* out, unsigned flags, bool forward)
    {
        const int half = width / 2 + 1;
        return forward ? fftw_plan_many_dft_r2c(1, &width, count, in, nullptr, 1, width,
                                                reinterpret_cast<Spectrum*>(out), nullptr, 1, half, flags)
                       : fftw_plan_many_dft_c2r(1, &width, count, reinterpret_cast<Spectrum*>(in), nullptr, 1, half,
                                                out, nullptr, 1, width, flags);
    }
    // count consecutive columns of a half spectrum of width x height, in place.
    static Plan planColumns(int width, int height, int count, double* data, unsigned flags, int sign)
    {
        const int half = width / 2 + 1;
        auto* c = reinterpret_cast<Spectrum*>(data);
        return fftw_plan_many_dft(1, &height, count, c, nullptr, half, 1, c, nullptr, half, 1, sign, flags);
    }
    static void executeComplex(Plan p, double* in, double* out)
    {
        fftw_execute_dft(p, reinterpret_cast<Spectrum*>(in), reinterpret_cast<Spectrum*>(out));
    }
};

// Width, height, direction and whether the plan is for SIMD-aligned arrays
// (pool blocks are; a plan for aligned arrays must not see unaligned ones),
// planning and threads.
using PlanKey = std::tuple<int, int, FftwDirection, bool, FftwPlanning, int>;

template <typename T>
struct PlanCache {
    std::map<PlanKey, std::unique_ptr<FftwPlan<T>>> plans;
    // Plans die only here or in find, always with the planner lock held.
    ~PlanCache()
    {
        std::lock_guard lock(plannerMutex);
        plans.clear();
    }
};

template <typename T>
std::map<PlanKey, std::unique_ptr<FftwPlan<T>>>& planCache()
{
    static PlanCache<T> cache;
    return cache.plans;
}

std::string precisionName(float*)
{
    return "float";
}
std::string precisionName(double*)
{
    return "double";
}

// Whether this process has read the wisdom file of a precision; planner lock held.
template <typename T>
bool& wisdomRead()
{
    static bool read = false;
    return read;
}

// Adds the wisdom of the file at `path`, if any, to the process's; planner
// lock held.
template <typename T>
void importWisdomFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (std::FILE* file = ::fdopen(fd, "r")) {
        Fftw<T>::importWisdom(file);
        std::fclose(file);
    } else {
        ::close(fd);
    }
}

// Reads the wisdom once per precision; planner lock held.
template <typename T>
void readWisdom()
{
    if (wisdomRead<T>()) return;
    wisdomRead<T>() = true;
    const std::string path = fftwWisdomPath<T>();
    if (!path.empty()) importWisdomFile<T>(path);
}

// Holds an advisory lock on "<wisdom file>.lock" while it lives, so processes
// that write the wisdom take turns; not held when the file cannot be opened.
class WisdomLock {
public:
    explicit WisdomLock(const std::string& path)
        : fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~WisdomLock()
    {
        if (fd >= 0) ::close(fd);  // closing releases the lock
    }
    bool held() const { return fd >= 0; }
    WisdomLock(const WisdomLock&) = delete;
    WisdomLock& operator=(const WisdomLock&) = delete;

private:
    int fd;
};

// Merges the wisdom on disk into the process's and writes the sum to a
// private temporary file renamed over the old one, all under the lock: a
// reader never sees a half-written file, and a process running at the same
// time loses none of its sizes. Planner lock held. Failures only cost the
// next process its planning time.
template <typename T>
void writeWisdom()
{
    const std::string path = fftwWisdomPath<T>();
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const WisdomLock lock(path);
    if (!lock.held()) return;
    importWisdomFile<T>(path);
    // mkstemp creates the file itself (O_EXCL): a link planted there is never followed.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = false;
    if (std::FILE* file = ::fdopen(fd, "w")) {
        Fftw<T>::exportWisdom(file);
        written = std::fflush(file) == 0 && !std::ferror(file);
        written = std::fclose(file) == 0 && written;
    } else {
        ::close(fd);
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

// Scratch arrays of the planner, freed however planning ends.
template <typename T>
struct ScratchArrays {
    T* in;
    T* out;
    ScratchArrays(std::size_t inCount, std::size_t outCount)
        : in(Fftw<T>::allocate(inCount)),
          out(Fftw<T>::allocate(outCount))
    {
    }
    ~ScratchArrays()
    {
        Fftw<T>::release(in);
        Fftw<T>::release(out);
    }
    ScratchArrays(const ScratchArrays&) = delete;
    ScratchArrays& operator=(const ScratchArrays&) = delete;
};

}  // namespace

template <typename T>
std::string fftwWisdomPath()
{
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.cache";
    if (base.empty()) return "";
    return base + "/Velkaro+/fftw-wisdom-" + precisionName(static_cast<T*>(nullptr));
}

namespace {

// One plan of `kind` over `count` rows (Rows kinds) or half-spectrum columns
// (Columns kinds, in place in `in`) of a width x height frame.
template <typename T>
typename Fftw<T>::Plan planBatch(FftwBatch kind, int width, int height, int count, T* in, T* out, unsigned flags)
{
    switch (kind) {
    case FftwBatch::RowsForward: return Fftw<T>::planRows(width, count, in, out, flags, true);
    case FftwBatch::RowsBackward: return Fftw<T>::planRows(width, count, in, out, flags | FFTW_DESTROY_INPUT, false);
    case FftwBatch::ColumnsForward: return Fftw<T>::planColumns(width, height, count, in, flags, FFTW_FORWARD);
    default: return Fftw<T>::planColumns(width, height, count, in, flags, FFTW_BACKWARD);
    }
}

template <typename T>
void executeBatch(FftwBatch kind, typename Fftw<T>::Plan plan, T* in, T* out)
{
    switch (kind) {
    case FftwBatch::RowsForward: Fftw<T>::executeForward(plan, in, out); break;
    case FftwBatch::RowsBackward: Fftw<T>::executeBackward(plan, in, out); break;
    default: Fftw<T>::executeComplex(plan, in, out); break;
    }
}

}  // namespace

// A transform for several threads is cut by hand into runs of whole 1-D
// transforms, rather than planned with FFTW's own threads: for many lengths
// (odd widths, squares of 11 or 13 in a side, and the largest frames) FFTW's
// threaded plans hand out thousands of tiny jobs and ran from twice as slow
// as these runs to hundreds of times slower than one thread. The runs start
// aligned in an aligned frame and use FFTW's vector code; on one thread they
// cost what the 2-D plan costs.
template <typename T>
struct FftwSplit {
    struct Pass {
        FftwBatch kind = FftwBatch::RowsForward;
        bool fromOut = false, toOut = true;  // which of the caller's arrays it reads and writes
        int runs = 0;
        int threads = 1;                      // at most this many share the runs
        std::size_t inStep = 0, outStep = 0;  // values between the starts of consecutive runs
        void* full = nullptr;                 // a run of the common length
        void* last = nullptr;                 // the last run, when shorter; else null

        void run(int index, T* in, T* out) const
        {
            auto plan = static_cast<typename Fftw<T>::Plan>(index == runs - 1 && last ? last : full);
            T* from = (fromOut ? out : in) + static_cast<std::size_t>(index) * inStep;
            T* to = (toOut ? out : in) + static_cast<std::size_t>(index) * outStep;
            executeBatch<T>(kind, plan, from, to);
        }
    };
    Pass passes[2];
    int passCount = 0;

    // The cache destroys plans with the planner lock held.
    ~FftwSplit()
    {
        for (const Pass& pass : passes) {
            if (pass.full) Fftw<T>::destroy(static_cast<typename Fftw<T>::Plan>(pass.full));
            if (pass.last) Fftw<T>::destroy(static_cast<typename Fftw<T>::Plan>(pass.last));
        }
    }

    // The passes in turn on the calling thread's OpenMP team, no larger than
    // the caller's (a tile worker's share); on a thread already inside a team
    // the runs go one after another. The runs of every pass of all `count`
    // transforms are shared at once: the team meets once between the passes,
    // not twice a transform, and several small frames fill it together.
    void execute(std::size_t count, T* const* ins, T* const* outs) const
    {
        const auto many = static_cast<long long>(count);
        long long runs = 0;
        for (int p = 0; p < passCount; ++p)
            runs = std::max(runs, std::min(passes[p].runs * many, static_cast<long long>(passes[p].threads)));
        const auto wanted = static_cast<int>(std::min<long long>(runs, std::max(1, omp_get_max_threads())));
        // The whole team enters (see forParts); the first `wanted` threads
        // share the runs and the rest only meet them at the barriers.
#pragma omp parallel num_threads(std::max(1, omp_get_max_threads())) if (wanted > 1)
        {
            // Each thread takes a contiguous block of runs.
            const auto thread = static_cast<long long>(omp_get_thread_num());
            const auto size = static_cast<long long>(std::min(wanted, omp_get_num_threads()));
            for (int p = 0; p < passCount; ++p) {
                if (p > 0) {
#pragma omp barrier
                }
                if (thread >= size) continue;
                const long long each = passes[p].runs;
                const long long all = each * many;
                const long long end = all * (thread + 1) / size;
                for (long long run = all * thread / size; run < end; ++run) {
                    const auto transform = static_cast<std::size_t>(run / each);
                    passes[p].run(static_cast<int>(run % each), ins[transform], outs[transform]);
                }
            }
        }
    }
};

namespace {

// Adds to `split` a pass of `kind` over the `lines` rows (Rows kinds) or
// half-spectrum columns (Columns kinds) of a width x height frame, shared by
// up to `threads` threads; false when FFTW cannot plan it. Planner lock held.
template <typename T>
bool addSplitPass(FftwSplit<T>& split, FftwBatch kind, bool fromOut, bool toOut, int width, int height, int lines,
                  int threads, bool aligned)
{
    typename FftwSplit<T>::Pass& pass = split.passes[split.passCount];
    const bool rows = kind == FftwBatch::RowsForward || kind == FftwBatch::RowsBackward;
    // Four rows, or eight columns (a cache line of complex floats in each
    // row they cross): short runs balance the threads, and every run starts
    // on FFTW's alignment when the frame does.
    const int per = rows ? 4 : 8;
    pass.threads = threads;
    pass.kind = kind;
    pass.fromOut = fromOut;
    pass.toOut = toOut;
    pass.runs = (lines + per - 1) / per;
    const std::size_t w = static_cast<std::size_t>(width), half = 2 * (w / 2 + 1);
    pass.inStep = static_cast<std::size_t>(per) * (kind == FftwBatch::RowsForward ? w : rows ? half : 2);
    pass.outStep = static_cast<std::size_t>(per) * (kind == FftwBatch::RowsBackward ? w : rows ? half : 2);
    const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
    // Estimate never touches the arrays; these (aligned) only give FFTW their layout.
    const std::size_t realCount = w * static_cast<std::size_t>(per);
    const std::size_t spectrumCount = half * static_cast<std::size_t>(rows ? per : height);
    ScratchArrays<T> scratch(kind == FftwBatch::RowsBackward ? spectrumCount
                             : rows                          ? realCount
                                                             : spectrumCount,
                             kind == FftwBatch::RowsBackward ? realCount
                             : rows                          ? spectrumCount
                                                             : 1);
    if (!scratch.in || !scratch.out) return false;
    auto plan = [&](int count) -> void* {
        return planBatch<T>(kind, width, height, count, scratch.in, scratch.out, flags);
    };
    ++split.passCount;  // the destructor frees whatever was planned
    pass.full = plan(per);
    const int lastLines = lines - per * (pass.runs - 1);
    if (pass.full && lastLines != per) pass.last = plan(lastLines);
    return pass.full && (lastLines == per || pass.last);
}

}  // namespace

template <typename T>
FftwPlan<T>::FftwPlan(void* plan, FftwDirection direction) : plan(plan),
                                                             direction(direction)
{
}

template <typename T>
FftwPlan<T>::FftwPlan(std::unique_ptr<FftwSplit<T>> split, FftwDirection direction)
    : plan(nullptr),
      direction(direction),
      split(std::move(split))
{
}

// The cache destroys plans with the planner lock held.
template <typename T>
FftwPlan<T>::~FftwPlan()
{
    if (plan) Fftw<T>::destroy(static_cast<typename Fftw<T>::Plan>(plan));
}

template <typename T>
FftwBatchPlan<T>::FftwBatchPlan(void* plan, FftwBatch kind) : plan(plan),
                                                              kind(kind)
{
}

template <typename T>
FftwBatchPlan<T>::FftwBatchPlan(std::unique_ptr<FftwSplit<T>> split, FftwBatch kind)
    : plan(nullptr),
      kind(kind),
      split(std::move(split))
{
}

template <typename T>
FftwBatchPlan<T>::~FftwBatchPlan()
{
    if (plan) Fftw<T>::destroy(static_cast<typename Fftw<T>::Plan>(plan));
}

void makeFftwPlannerThreadSafe()
{
    std::call_once(plannerSafety, [] {
        // Wisdom files of earlier versions name FFTW's threaded solvers, and
        // do not import without them.
        fftw_init_threads();
        fftwf_init_threads();
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
    });
}

template <typename T>
const FftwPlan<T>* FftwPlan<T>::find(FftwDirection direction, int width, int height, const T* in, const T* out,
                                     FftwPlanning planning, int threads)
{
    threads = std::max(1, threads);
    const bool aligned = Fftw<T>::alignmentOf(in) == 0 && Fftw<T>::alignmentOf(out) == 0;
    if (threads > 1) planning = FftwPlanning::Split;
    // A measured plan is made on aligned scratch arrays and so serves aligned arrays only.
    if (!aligned && planning == FftwPlanning::Measure) planning = FftwPlanning::Estimate;
    PlanKey key{width, height, direction, aligned, planning, threads};
    makeFftwPlannerThreadSafe();
    std::lock_guard lock(plannerMutex);
    auto& cache = planCache<T>();
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();

    if (planning == FftwPlanning::Split) {
        // Forward: rows to half-spectrum rows, then its columns in place;
        // backward: the input's columns in place, then its rows to reals.
        auto split = std::make_unique<FftwSplit<T>>();
        const int half = width / 2 + 1;
        const int h = height;
        const bool planned =
            direction == FftwDirection::RealToComplex
                ? addSplitPass(*split, FftwBatch::RowsForward, false, true, width, h, h, threads, aligned) &&
                      addSplitPass(*split, FftwBatch::ColumnsForward, true, true, width, h, half, threads, aligned)
                : addSplitPass(*split, FftwBatch::ColumnsBackward, false, false, width, h, half, threads, aligned) &&
                      addSplitPass(*split, FftwBatch::RowsBackward, false, true, width, h, h, threads, aligned);
        if (!planned) return nullptr;
        std::unique_ptr<FftwPlan> owned(new FftwPlan(std::move(split), direction));
        return cache.emplace(key, std::move(owned)).first->second.get();
    }

    typename Fftw<T>::Plan made;
    if (planning == FftwPlanning::Measure) {
        // Measuring overwrites the arrays it plans on: never the caller's.
        readWisdom<T>();
        const std::size_t real = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::size_t spectrum = 2 * (static_cast<std::size_t>(width) / 2 + 1) * static_cast<std::size_t>(height);
        ScratchArrays<T> scratch(direction == FftwDirection::RealToComplex ? real : spectrum,
                                 direction == FftwDirection::RealToComplex ? spectrum : real);
        if (!scratch.in || !scratch.out) return nullptr;
        made = direction == FftwDirection::RealToComplex
                   ? Fftw<T>::planForward(height, width, scratch.in, scratch.out, FFTW_MEASURE)
                   : Fftw<T>::planBackward(height, width, scratch.in, scratch.out, FFTW_MEASURE | FFTW_DESTROY_INPUT);
        if (made) writeWisdom<T>();
    } else {
        // FFTW_ESTIMATE plans without touching the arrays and picks the same
        // plan every time, so the caller's data survives and results do not
        // depend on which call planned first.
        unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
        T* planIn = const_cast<T*>(in);
        T* planOut = const_cast<T*>(out);
        made = direction == FftwDirection::RealToComplex
                   ? Fftw<T>::planForward(height, width, planIn, planOut, flags)
                   : Fftw<T>::planBackward(height, width, planIn, planOut, flags | FFTW_DESTROY_INPUT);
    }
    if (!made) return nullptr;
    std::unique_ptr<FftwPlan> owned;
    try {
        owned.reset(new FftwPlan(made, direction));
    } catch (...) {
        Fftw<T>::destroy(made);
        throw;
    }
    return cache.emplace(key, std::move(owned)).first->second.get();
}

// Kind, width, height, count, aligned arrays, planning, threads.
using BatchKey = std::tuple<FftwBatch, int, int, int, bool, FftwPlanning, int>;

template <typename T>
struct BatchCache {
    std::map<BatchKey, std::unique_ptr<FftwBatchPlan<T>>> plans;
    ~BatchCache()
    {
        std::lock_guard lock(plannerMutex);
        plans.clear();
    }
};

template <typename T>
std::map<BatchKey, std::unique_ptr<FftwBatchPlan<T>>>& batchCache()
{
    static BatchCache<T> cache;
    return cache.plans;
}

template <typename T>
const FftwBatchPlan<T>* FftwBatchPlan<T>::find(FftwBatch kind, int width, int height, int count, const T* in,
                                               const T* out, FftwPlanning planning, int threads)
{
    threads = std::max(1, threads);
    const bool columns = kind == FftwBatch::ColumnsForward || kind == FftwBatch::ColumnsBackward;
    if (columns) count = height;
    const bool aligned = Fftw<T>::alignmentOf(in) == 0 && Fftw<T>::alignmentOf(out) == 0;
    if (threads > 1) planning = FftwPlanning::Split;
    if (!aligned && planning == FftwPlanning::Measure) planning = FftwPlanning::Estimate;
    BatchKey key{kind, width, height, count, aligned, planning, threads};
    makeFftwPlannerThreadSafe();
    std::lock_guard lock(plannerMutex);
    auto& cache = batchCache<T>();
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();

    if (planning == FftwPlanning::Split) {
        auto split = std::make_unique<FftwSplit<T>>();
        const int lines = columns ? width / 2 + 1 : count;
        if (!addSplitPass(*split, kind, false, !columns, width, height, lines, threads, aligned)) return nullptr;
        std::unique_ptr<FftwBatchPlan> owned(new FftwBatchPlan(std::move(split), kind));
        return cache.emplace(key, std::move(owned)).first->second.get();
    }

    const std::size_t real = static_cast<std::size_t>(width) * static_cast<std::size_t>(count);
    const std::size_t spectrum = 2 * (static_cast<std::size_t>(width) / 2 + 1) * static_cast<std::size_t>(count);
    auto plan = [&](T* planIn, T* planOut, unsigned flags) {
        return planBatch<T>(kind, width, height, columns ? width / 2 + 1 : count, planIn, planOut, flags);
    };
    typename Fftw<T>::Plan made;
    if (planning == FftwPlanning::Measure) {
        // Measuring overwrites the arrays it plans on: never the caller's.
        readWisdom<T>();
        const bool realIn = kind == FftwBatch::RowsForward;
        ScratchArrays<T> scratch(realIn ? real : spectrum, columns ? 1 : (realIn ? spectrum : real));
        if (!scratch.in || !scratch.out) return nullptr;
        made = plan(scratch.in, columns ? scratch.in : scratch.out, FFTW_MEASURE);
        if (made) writeWisdom<T>();
    } else {
        made = plan(const_cast<T*>(in), const_cast<T*>(out), FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED));
    }
    if (!made) return nullptr;
    std::unique_ptr<FftwBatchPlan> owned;
    try {
        owned.reset(new FftwBatchPlan(made, kind));
    } catch (...) {
        Fftw<T>::destroy(made);
        throw;
    }
    return cache.emplace(key, std::move(owned)).first->second.get();
}

template <typename T>
void FftwBatchPlan<T>::execute(T* in, T* out) const
{
    if (split) {
        split->execute(1, &in, &out);
        return;
    }
    executeBatch<T>(kind, static_cast<typename Fftw<T>::Plan>(plan), in, out);
}

template <typename T>
std::size_t FftwPlan<T>::cachedCount()
{
    std::lock_guard lock(plannerMutex);
    return planCache<T>().size();
}

template <typename T>
void FftwPlan<T>::execute(T* in, T* out) const
{
    execute(1, &in, &out);
}

template <typename T>
void FftwPlan<T>::execute(std::size_t count, T* const* ins, T* const* outs) const
{
    if (split) {
        split->execute(count, ins, outs);
        return;
    }
    auto p = static_cast<typename Fftw<T>::Plan>(plan);
    for (std::size_t i = 0; i < count; ++i) {
        if (direction == FftwDirection::RealToComplex)
            Fftw<T>::executeForward(p, ins[i], outs[i]);
        else
            Fftw<T>::executeBackward(p, ins[i], outs[i]);
    }
}

template <typename T>
bool executeTransforms(FftwDirection direction, int width, int height, std::size_t count, T* const* ins, T* const* outs,
                       FftwPlanning planning, int threads)
{
    if (count == 0) return true;
    auto aligned = [&](std::size_t i) {
        return Fftw<T>::alignmentOf(ins[i]) == 0 && Fftw<T>::alignmentOf(outs[i]) == 0;
    };
    std::vector<T*> groupIns, groupOuts, otherIns, otherOuts;
    for (std::size_t i = 0; i < count; ++i) {
        const bool like = aligned(i) == aligned(0);
        (like ? groupIns : otherIns).push_back(ins[i]);
        (like ? groupOuts : otherOuts).push_back(outs[i]);
    }
    const FftwPlan<T>* plan = FftwPlan<T>::find(direction, width, height, ins[0], outs[0], planning, threads);
    const FftwPlan<T>* other =
        otherIns.empty() ? nullptr
                         : FftwPlan<T>::find(direction, width, height, otherIns[0], otherOuts[0], planning, threads);
    if (!plan || (!otherIns.empty() && !other)) return false;
    plan->execute(groupIns.size(), groupIns.data(), groupOuts.data());
    if (other) other->execute(otherIns.size(), otherIns.data(), otherOuts.data());
    return true;
}

template class FftwPlan<float>;
template class FftwPlan<double>;
template class FftwBatchPlan<float>;
template class FftwBatchPlan<double>;
template bool executeTransforms<float>(FftwDirection, int, int, std::size_t, float* const*, float* const*, FftwPlanning,
                                       int);
template bool executeTransforms<double>(FftwDirection, int, int, std::size_t, double* const*, double* const*,
                                        FftwPlanning, int);
template std::string fftwWisdomPath<float>();
template std::string fftwWisdomPath<double>();

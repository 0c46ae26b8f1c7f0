#pragma once
// Cached FFTW plans for 2-D transforms between h x w reals (row stride w)
// and their half spectrum of h x (w/2 + 1) interleaved (re, im) pairs.
// Planning is not thread-safe in FFTW, so plans are made and destroyed under
// one lock; executing a cached plan is, so any thread may run one at once.

#include <cstddef>
#include <memory>
#include <string>

// FFTW's planner is shared with every other user in the process (a host that
// links another FFTW user): makes it serialise all planner calls. Called once
// when the plug-in loads and before our first plan; later calls do nothing.
void makeFftwPlannerThreadSafe();

enum class FftwDirection { RealToComplex, ComplexToReal };
// Estimate picks a plan without running anything; Measure times candidates
// once (on the planner's own arrays, never the caller's) and keeps what it
// learns as wisdom in "<cache folder>/Velkaro+/" for the next process. Split
// cuts the transform into runs of four whole rows and then of eight whole
// columns that up to `threads` threads of the caller's OpenMP team share, in
// blocks: the values do not depend on the thread count.
enum class FftwPlanning { Estimate, Measure, Split };

// The runs of 1-D transforms a plan for several threads is cut into.
template <typename T>
struct FftwSplit;

// One plan, owned by the cache and kept until the process ends.
template <typename T>
class FftwPlan {
public:
    // The plan for these sides and direction, made on first use for arrays
    // aligned like in and out; null when FFTW cannot plan it. Sides >= 1.
    // `threads` > 1 makes it a Split plan (work with fewer windows than
    // workers).
    static const FftwPlan* find(FftwDirection direction, int width, int height, const T* in, const T* out,
                                FftwPlanning planning = FftwPlanning::Estimate, int threads = 1);
    // Plans in the cache, for tests.
    static std::size_t cachedCount();

    // Real-to-complex leaves in alone; complex-to-real destroys it. Both are
    // unscaled. in and out must be aligned as for find.
    void execute(T* in, T* out) const;
    // `count` transforms, ins[i] to outs[i]; a split plan shares the runs of
    // all of them on the team at once.
    void execute(std::size_t count, T* const* ins, T* const* outs) const;

    ~FftwPlan();
    FftwPlan(const FftwPlan&) = delete;
    FftwPlan& operator=(const FftwPlan&) = delete;

private:
    FftwPlan(void* plan, FftwDirection direction);
    FftwPlan(std::unique_ptr<FftwSplit<T>> split, FftwDirection direction);

    void* plan;  // fftw_plan or fftwf_plan; null for a split plan
    FftwDirection direction;
    std::unique_ptr<FftwSplit<T>> split;
};

// Batches of 1-D transforms over a width x height real array (row stride
// width) and its half spectrum (row stride width/2 + 1 pairs): the Rows kinds
// transform `count` consecutive rows between reals and half-spectrum rows;
// the Columns kinds transform all width/2 + 1 columns of the half spectrum
// in place (count == height, out == in). Together they make the 2-D pair,
// but a caller may skip rows it knows are zero or does not need.
enum class FftwBatch { RowsForward, RowsBackward, ColumnsForward, ColumnsBackward };

template <typename T>
class FftwBatchPlan {
public:
    // As FftwPlan::find (a Split batch is cut into runs of lines); null when
    // FFTW cannot plan it. Rows backward destroys its input. Sides and
    // count >= 1.
    static const FftwBatchPlan* find(FftwBatch kind, int width, int height, int count, const T* in, const T* out,
                                     FftwPlanning planning = FftwPlanning::Estimate, int threads = 1);
    void execute(T* in, T* out) const;

    ~FftwBatchPlan();
    FftwBatchPlan(const FftwBatchPlan&) = delete;
    FftwBatchPlan& operator=(const FftwBatchPlan&) = delete;

private:
    FftwBatchPlan(void* plan, FftwBatch kind);
    FftwBatchPlan(std::unique_ptr<FftwSplit<T>> split, FftwBatch kind);

    void* plan;  // fftw_plan or fftwf_plan; null for a split plan
    FftwBatch kind;
    std::unique_ptr<FftwSplit<T>> split;
};

// `count` transforms of one direction and size, ins[i] to outs[i], found and
// run as FftwPlan::find and execute(count, ...) do: a plan serves pairs
// aligned as those it was made for, so pairs aligned unlike the first run as
// a second group. False (nothing run) when FFTW cannot plan them.
template <typename T>
bool executeTransforms(FftwDirection direction, int width, int height, std::size_t count, T* const* ins, T* const* outs,
                       FftwPlanning planning = FftwPlanning::Estimate, int threads = 1);

// The wisdom file of a precision: $XDG_CACHE_HOME (else ~/.cache) +
// "/Velkaro+/fftw-wisdom-<float|double>", or "" without a home.
template <typename T>
std::string fftwWisdomPath();

extern template class FftwPlan<float>;
extern template class FftwPlan<double>;
extern template class FftwBatchPlan<float>;
extern template class FftwBatchPlan<double>;

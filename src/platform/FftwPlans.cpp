#include "platform/FftwPlans.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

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
};

// Width, height, direction and whether the plan is for SIMD-aligned arrays
// (pool blocks are; a plan for aligned arrays must not see unaligned ones).
using PlanKey = std::tuple<int, int, FftwDirection, bool>;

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

}  // namespace

template <typename T>
FftwPlan<T>::FftwPlan(void* plan, FftwDirection direction) : plan(plan),
                                                             direction(direction)
{
}

// The cache destroys plans with the planner lock held.
template <typename T>
FftwPlan<T>::~FftwPlan()
{
    Fftw<T>::destroy(static_cast<typename Fftw<T>::Plan>(plan));
}

void makeFftwPlannerThreadSafe()
{
    std::call_once(plannerSafety, [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
    });
}

template <typename T>
const FftwPlan<T>* FftwPlan<T>::find(FftwDirection direction, int width, int height, const T* in, const T* out)
{
    bool aligned = Fftw<T>::alignmentOf(in) == 0 && Fftw<T>::alignmentOf(out) == 0;
    PlanKey key{width, height, direction, aligned};
    makeFftwPlannerThreadSafe();
    std::lock_guard lock(plannerMutex);
    auto& cache = planCache<T>();
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();

    // FFTW_ESTIMATE plans without touching the arrays and picks the same plan
    // every time, so the caller's data survives and results do not depend on
    // which call planned first.
    unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
    T* planIn = const_cast<T*>(in);
    T* planOut = const_cast<T*>(out);
    typename Fftw<T>::Plan made =
        direction == FftwDirection::RealToComplex
            ? Fftw<T>::planForward(height, width, planIn, planOut, flags)
            : Fftw<T>::planBackward(height, width, planIn, planOut, flags | FFTW_DESTROY_INPUT);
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

template <typename T>
std::size_t FftwPlan<T>::cachedCount()
{
    std::lock_guard lock(plannerMutex);
    return planCache<T>().size();
}

template <typename T>
void FftwPlan<T>::execute(T* in, T* out) const
{
    auto p = static_cast<typename Fftw<T>::Plan>(plan);
    if (direction == FftwDirection::RealToComplex)
        Fftw<T>::executeForward(p, in, out);
    else
        Fftw<T>::executeBackward(p, in, out);
}

template class FftwPlan<float>;
template class FftwPlan<double>;

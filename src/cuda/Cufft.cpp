/*
 * Forwards cuFFT calls through function pointers looked up at run time. Callers go through
 * cufft(), which answers with the object installed by setCufft or else with one process-wide
 * CufftLibrary. Each forwarder tests its own pointer, so a library or symbol that was not found
 * shows up as the result code cufftSetupFailed rather than as a crash or a link error.
 */
#include "cuda/Cufft.h"

#include <atomic>
#include <mutex>

#include "platform/DynamicLibrary.h"

namespace {

// cuFFT's entry points, looked up once; a missing library leaves them null.
class CufftLibrary final : public ICufft {
public:
    CufftLibrary()
    {
        // Tried in order, and the first name that opens wins; the versioned names come first
        // because the plain one is often installed only with the development files.
        for (const char* name : {"libcufft.so.12", "libcufft.so.11", "libcufft.so"}) {
            module = dynamicLibrary::open(name);
            if (module) break;
        }
        if (!module) return;
        // Each entry is bound on its own, so one null lookup disables that call and leaves the
        // others working.
        bind(plan2dEntry, "cufftPlan2d");
        bind(planManyEntry, "cufftPlanMany");
        bind(execR2CEntry, "cufftExecR2C");
        bind(execC2REntry, "cufftExecC2R");
        bind(execD2ZEntry, "cufftExecD2Z");
        bind(execZ2DEntry, "cufftExecZ2D");
        bind(destroyEntry, "cufftDestroy");
    }
    // Kept open until the process ends: plans may outlive any owner here.

    int plan2d(CufftHandle* plan, int nx, int ny, CufftType type) override
    {
        return plan2dEntry ? plan2dEntry(plan, nx, ny, static_cast<int>(type)) : cufftSetupFailed;
    }
    int planMany(CufftHandle* plan, int rank, int* n, int* inembed, int istride, int idist, int* onembed, int ostride,
                 int odist, CufftType type, int batch) override
    {
        return planManyEntry ? planManyEntry(plan, rank, n, inembed, istride, idist, onembed, ostride, odist,
                                             static_cast<int>(type), batch)
                             : cufftSetupFailed;
    }
    int execR2C(CufftHandle plan, float* in, Complex<float>* out) override
    {
        return execR2CEntry ? execR2CEntry(plan, in, out) : cufftSetupFailed;
    }
    int execC2R(CufftHandle plan, Complex<float>* in, float* out) override
    {
        return execC2REntry ? execC2REntry(plan, in, out) : cufftSetupFailed;
    }
    int execD2Z(CufftHandle plan, double* in, Complex<double>* out) override
    {
        return execD2ZEntry ? execD2ZEntry(plan, in, out) : cufftSetupFailed;
    }
    int execZ2D(CufftHandle plan, Complex<double>* in, double* out) override
    {
        return execZ2DEntry ? execZ2DEntry(plan, in, out) : cufftSetupFailed;
    }
    int destroy(CufftHandle plan) override { return destroyEntry ? destroyEntry(plan) : cufftSetupFailed; }

private:
    template <typename F>
    void bind(F*& entry, const char* name)
    {
        // F is deduced from the member passed in, so the signature used for the call is the one
        // declared below; nothing verifies that the symbol really has it.
        entry = reinterpret_cast<F*>(dynamicLibrary::symbol(module, name));
    }

    void* module = nullptr;
    // These must match cuFFT's C interface by hand: transform types travel as int, and Complex
    // must have the layout of cuFFT's own complex types.
    int (*plan2dEntry)(CufftHandle*, int, int, int) = nullptr;
    int (*planManyEntry)(CufftHandle*, int, int*, int*, int, int, int*, int, int, int, int) = nullptr;
    int (*execR2CEntry)(CufftHandle, float*, Complex<float>*) = nullptr;
    int (*execC2REntry)(CufftHandle, Complex<float>*, float*) = nullptr;
    int (*execD2ZEntry)(CufftHandle, double*, Complex<double>*) = nullptr;
    int (*execZ2DEntry)(CufftHandle, Complex<double>*, double*) = nullptr;
    int (*destroyEntry)(CufftHandle) = nullptr;
};

// Not owned. Being atomic protects only the pointer, so an installed object must outlive every
// reference that cufft() has handed out.
std::atomic<ICufft*> installed{nullptr};

}  // namespace

ICufft& cufft()
{
    // Checked before the static below is reached, so the real library stays unopened while an
    // emulation is in place. Initialisation of that static is thread-safe by the language.
    if (ICufft* library = installed.load()) return *library;
    // Opened once, on the first call of any engine set.
    static CufftLibrary library;
    return library;
}

ICufft* setCufft(ICufft* library)
{
    // Swaps in one step, so the returned pointer can be passed back later to restore the earlier
    // state.
    return installed.exchange(library);
}

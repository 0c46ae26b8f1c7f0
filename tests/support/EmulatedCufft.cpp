/*
 * Answers cuFFT calls by running FFTW on host memory. Planning checks the sizes and files them
 * under a new handle; executing looks the handle up, then transforms the batch image by image
 * through staging arrays; destroying removes the entry. An object is the installed cuFFT from its
 * construction to its destruction. Tests can arm a failure for planning, executing or destroying,
 * and read counters of the work done.
 */
#include "support/EmulatedCufft.h"

#include <cstring>
#include <vector>

#include "platform/FftwPlans.h"

// setCufft hands back the one installed before, which the destructor reinstalls. Nested objects
// must therefore end in the reverse order of their making.
EmulatedCufft::EmulatedCufft() : previous(setCufft(this)) {}

EmulatedCufft::~EmulatedCufft()
{
    setCufft(previous);
}

int EmulatedCufft::addPlan(CufftHandle* handle, const Plan& plan)
{
    // An armed failure is used up by the first plan call to get here, even one with bad sizes. A
    // failed call leaves the handle unwritten and the count unchanged.
    if (failPlan) {
        const int status = failPlan;
        failPlan = 0;
        return status;
    }
    if (plan.width < 1 || plan.height < 1 || plan.batch < 1) return cufftInvalidValue;
    *handle = nextHandle++;
    // Handles count upwards and are not given out again, so using one after its plan is destroyed
    // finds no entry and does not reach a newer plan.
    plans[*handle] = plan;
    ++plansMade;
    return cufftSuccess;
}

int EmulatedCufft::plan2d(CufftHandle* plan, int nx, int ny, CufftType type)
{
    // cuFFT names the slow dimension first, so nx is the height: nx = 80 and ny = 96 are stored as
    // width 96 and height 80.
    return addPlan(plan, Plan{type, ny, nx, 1});
}

int EmulatedCufft::planMany(CufftHandle* plan, int rank, int* n, int* inembed, int istride, int idist, int* onembed,
                            int ostride, int odist, CufftType type, int batch)
{
    // Only the packed layouts the Fourier engine asks for.
    if (rank != 2 || inembed || onembed || istride != 1 || ostride != 1) return cufftInvalidValue;
    const int height = n[0], width = n[1];
    // A real transform keeps only width / 2 + 1 columns of the spectrum. A 6 x 4 image has 24
    // reals and 4 * 4 = 16 complex values.
    const int real = width * height, half = (width / 2 + 1) * height;
    const bool toComplex = type == CufftType::R2C || type == CufftType::D2Z;
    // Distances count elements of their own side, so the expected pair swaps with the direction:
    // for 6 x 4 images, 24 in and 16 out going forward, 16 in and 24 out going back.
    if (idist != (toComplex ? real : half) || odist != (toComplex ? half : real)) return cufftInvalidValue;
    return addPlan(plan, Plan{type, width, height, batch});
}

int EmulatedCufft::execStatus(CufftHandle handle, CufftType type, const Plan*& plan)
{
    const auto found = plans.find(handle);
    // A plan made for another type is answered like an unknown handle. Such calls return before
    // the failure settings, so they do not use them up.
    if (found == plans.end() || found->second.type != type) return cufftInvalidPlan;
    plan = &found->second;
    if (!failExec) return cufftSuccess;
    // Lets this many valid calls through first: with failExecAfter = 2 the third one fails, and
    // the ones after it succeed again.
    if (failExecAfter > 0) {
        --failExecAfter;
        return cufftSuccess;
    }
    const int status = failExec;
    failExec = 0;
    return status;
}

template <typename T>
int EmulatedCufft::forward(CufftHandle handle, CufftType type, T* in, Complex<T>* out)
{
    const Plan* found = nullptr;
    if (const int status = execStatus(handle, type, found)) return status;
    const Plan& plan = *found;
    const std::size_t real = plan.realCount();
    const std::size_t half = plan.halfCount();
    // Staged through own arrays: FFTW's plan keeps to the alignment it was made for.
    std::vector<T> image(real);
    std::vector<Complex<T>> spectrum(half);
    const FftwPlan<T>* fftw =
        FftwPlan<T>::find(FftwDirection::RealToComplex, plan.width, plan.height, image.data(), &spectrum.data()->re);
    // Without an FFTW plan the call ends before the output or the counters change.
    if (!fftw) return cufftExecFailed;
    for (int b = 0; b < plan.batch; ++b) {
        // Image b starts b * real reals into the input and b * half complex values into the
        // output. For 6 x 4 images, b = 2 reads from 48 and writes from 32.
        std::memcpy(image.data(), in + b * real, real * sizeof(T));
        fftw->execute(image.data(), &spectrum.data()->re);
        std::memcpy(out + b * half, spectrum.data(), half * sizeof(Complex<T>));
        // Counts images, while executes counts calls: a batch of 3 adds 3 here and 1 there.
        ++transforms;
    }
    ++executes;
    return cufftSuccess;
}

// Mirrors forward with the strides swapped, and also writes the staged spectrum back over the
// caller's input.
template <typename T>
int EmulatedCufft::backward(CufftHandle handle, CufftType type, Complex<T>* in, T* out)
{
    const Plan* found = nullptr;
    if (const int status = execStatus(handle, type, found)) return status;
    const Plan& plan = *found;
    const std::size_t real = plan.realCount();
    const std::size_t half = plan.halfCount();
    std::vector<T> image(real);
    std::vector<Complex<T>> spectrum(half);
    const FftwPlan<T>* fftw =
        FftwPlan<T>::find(FftwDirection::ComplexToReal, plan.width, plan.height, &spectrum.data()->re, image.data());
    if (!fftw) return cufftExecFailed;
    for (int b = 0; b < plan.batch; ++b) {
        std::memcpy(spectrum.data(), in + b * half, half * sizeof(Complex<T>));
        fftw->execute(&spectrum.data()->re, image.data());
        std::memcpy(out + b * real, image.data(), real * sizeof(T));
        // As cuFFT may: the input is not kept.
        std::memcpy(in + b * half, spectrum.data(), half * sizeof(Complex<T>));
        ++transforms;
    }
    ++executes;
    return cufftSuccess;
}

int EmulatedCufft::execR2C(CufftHandle plan, float* in, Complex<float>* out)
{
    // The type passed on must match the one the plan was made with, or execStatus refuses the
    // handle.
    return forward(plan, CufftType::R2C, in, out);
}
int EmulatedCufft::execC2R(CufftHandle plan, Complex<float>* in, float* out)
{
    return backward(plan, CufftType::C2R, in, out);
}
int EmulatedCufft::execD2Z(CufftHandle plan, double* in, Complex<double>* out)
{
    return forward(plan, CufftType::D2Z, in, out);
}
int EmulatedCufft::execZ2D(CufftHandle plan, Complex<double>* in, double* out)
{
    return backward(plan, CufftType::Z2D, in, out);
}

int EmulatedCufft::destroy(CufftHandle plan)
{
    // An armed failure returns before the erase, so the plan stays usable and a later call can
    // still destroy it.
    if (failDestroy) {
        const int status = failDestroy;
        failDestroy = 0;
        return status;
    }
    // erase gives the number of entries removed, so an unknown handle or a second destroy is
    // refused and not counted.
    if (!plans.erase(plan)) return cufftInvalidPlan;
    ++plansDestroyed;
    return cufftSuccess;
}

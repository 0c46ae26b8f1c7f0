#pragma once
// The slice of cuFFT the Fourier engine uses: 2-D and batched plans, the four
// executes and destroy. The library is opened at the first call, so the
// plug-in loads on machines without it; tests install an emulation.

#include <string>

#include "interface/Complex.h"

using CufftHandle = int;

// cuFFT's transform types and the results the engine names.
enum class CufftType : int { R2C = 0x2a, C2R = 0x2c, D2Z = 0x6a, Z2D = 0x6c };
constexpr int cufftSuccess = 0;
constexpr int cufftInvalidPlan = 1;
constexpr int cufftAllocFailed = 2;
constexpr int cufftInvalidValue = 4;
constexpr int cufftExecFailed = 6;
constexpr int cufftSetupFailed = 7;

class ICufft {
public:
    virtual ~ICufft() = default;
    // nx rows of ny elements (cuFFT's order: slowest dimension first).
    virtual int plan2d(CufftHandle* plan, int nx, int ny, CufftType type) = 0;
    // Null embeds: the arrays are packed as n says, strides and distances in elements.
    virtual int planMany(CufftHandle* plan, int rank, int* n, int* inembed, int istride, int idist, int* onembed,
                         int ostride, int odist, CufftType type, int batch) = 0;
    virtual int execR2C(CufftHandle plan, float* in, Complex<float>* out) = 0;
    // Complex-to-real executes may overwrite their input.
    virtual int execC2R(CufftHandle plan, Complex<float>* in, float* out) = 0;
    virtual int execD2Z(CufftHandle plan, double* in, Complex<double>* out) = 0;
    virtual int execZ2D(CufftHandle plan, Complex<double>* in, double* out) = 0;
    virtual int destroy(CufftHandle plan) = 0;
};

// The installed cuFFT, else the library opened at first use (its calls answer
// cufftSetupFailed when it cannot be opened).
ICufft& cufft();
// Installs an emulation (not owned) or, with nullptr, goes back to the
// library; returns what was installed before.
ICufft* setCufft(ICufft* library);

// The real-to-complex and complex-to-real executes of an element type.
inline int cufftForward(ICufft& library, CufftHandle plan, float* in, Complex<float>* out)
{
    return library.execR2C(plan, in, out);
}
inline int cufftForward(ICufft& library, CufftHandle plan, double* in, Complex<double>* out)
{
    return library.execD2Z(plan, in, out);
}
inline int cufftBackward(ICufft& library, CufftHandle plan, Complex<float>* in, float* out)
{
    return library.execC2R(plan, in, out);
}
inline int cufftBackward(ICufft& library, CufftHandle plan, Complex<double>* in, double* out)
{
    return library.execZ2D(plan, in, out);
}

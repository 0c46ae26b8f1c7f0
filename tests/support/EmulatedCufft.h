#pragma once
// cuFFT for tests: FFTW on the fake device's blocks (host memory) with
// cuFFT's layouts: half spectra of (w/2 + 1) x h, batches at their plan's
// distances, unscaled both ways, complex-to-real scribbling on its input.
// Counts plans and transforms; each call kind can be made to fail.

#include <cstddef>
#include <map>

#include "cuda/Cufft.h"

class EmulatedCufft : public ICufft {
public:
    struct Plan {
        CufftType type;
        int width = 0;
        int height = 0;
        int batch = 1;

        // Elements of one image and of its half spectrum.
        std::size_t realCount() const { return std::size_t(width) * height; }
        std::size_t halfCount() const { return std::size_t(width / 2 + 1) * height; }
    };

    // Installs itself as the process's cuFFT for its lifetime; the one
    // installed before comes back.
    EmulatedCufft();
    ~EmulatedCufft() override;
    EmulatedCufft(const EmulatedCufft&) = delete;
    EmulatedCufft& operator=(const EmulatedCufft&) = delete;

    // The next call of the kind answers this result (0: none). An execute
    // fails after failExecAfter more successful ones.
    int failPlan = 0;
    int failExec = 0;
    int failExecAfter = 0;
    int failDestroy = 0;

    int plansMade = 0;
    int plansDestroyed = 0;
    int executes = 0;
    // Single 2-D transforms done, a batch execute counting its batch.
    int transforms = 0;
    std::map<CufftHandle, Plan> plans;

    std::size_t livePlans() const { return plans.size(); }

    int plan2d(CufftHandle* plan, int nx, int ny, CufftType type) override;
    int planMany(CufftHandle* plan, int rank, int* n, int* inembed, int istride, int idist, int* onembed, int ostride,
                 int odist, CufftType type, int batch) override;
    int execR2C(CufftHandle plan, float* in, Complex<float>* out) override;
    int execC2R(CufftHandle plan, Complex<float>* in, float* out) override;
    int execD2Z(CufftHandle plan, double* in, Complex<double>* out) override;
    int execZ2D(CufftHandle plan, Complex<double>* in, double* out) override;
    int destroy(CufftHandle plan) override;

private:
    int addPlan(CufftHandle* handle, const Plan& plan);
    template <typename T>
    int forward(CufftHandle plan, CufftType type, T* in, Complex<T>* out);
    template <typename T>
    int backward(CufftHandle plan, CufftType type, Complex<T>* in, T* out);
    // The plan an execute of this type runs, or the status it fails with
    // (a wrong plan, else an armed failure).
    int execStatus(CufftHandle handle, CufftType type, const Plan*& plan);

    CufftHandle nextHandle = 1;
    ICufft* previous = nullptr;
};

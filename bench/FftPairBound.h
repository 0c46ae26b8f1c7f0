#pragma once
// The benches' bound: bare FFTW real transform pairs at a given size, spread
// over a number of threads, each thread with its own plans and arrays.

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "interface/GeneralSize.h"

// One forward and one inverse real FFT of `fft` per item, `items` in all,
// spread over `threads` threads; the minimum of 5 runs in seconds.
inline double fftPairsSeconds(const GeneralSize<std::size_t>& fft, std::size_t items, unsigned threads,
                              unsigned planFlags)
{
    struct Pair {
        float* real;
        fftwf_complex* spectrum;
        fftwf_plan forward, backward;
    };
    std::vector<Pair> pairs(threads);
    for (Pair& p : pairs) {
        p.real = fftwf_alloc_real(fft.area());
        p.spectrum = fftwf_alloc_complex((fft.width / 2 + 1) * fft.height);
        p.forward = fftwf_plan_dft_r2c_2d(int(fft.height), int(fft.width), p.real, p.spectrum, planFlags);
        p.backward = fftwf_plan_dft_c2r_2d(int(fft.height), int(fft.width), p.spectrum, p.real, planFlags);
        std::fill(p.real, p.real + fft.area(), 0.5f);
    }
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t w = t; w < items; w += threads) {
                    fftwf_execute_dft_r2c(pairs[t].forward, pairs[t].real, pairs[t].spectrum);
                    fftwf_execute_dft_c2r(pairs[t].backward, pairs[t].spectrum, pairs[t].real);
                }
            });
        for (std::thread& w : workers) w.join();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    for (Pair& p : pairs) {
        fftwf_destroy_plan(p.forward);
        fftwf_destroy_plan(p.backward);
        fftwf_free(p.real);
        fftwf_free(p.spectrum);
    }
    return best;
}

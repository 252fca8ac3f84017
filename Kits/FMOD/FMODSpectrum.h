#pragma once
// A channel's magnitude spectrum through FFTW: the last 2 x bins samples, weighted by the chosen
// window, transformed, and each bin's magnitude scaled by 2 / (2 x bins), so that a sine of
// amplitude a reads a times the window's mean at its bin. The plan for a size is kept between
// calls. One caller thread at a time (the kit's callers' main thread). Internal to the kit.
#include <memory>

#include "Kits/FMOD/FMODSystem.h"

namespace FMOD
{
class Spectrum
{
public:
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;
    // samples holds 2 x bins values; bins is a power of two, 64 to 8192, and window a known one
    // (the caller checks both). False, with nothing written, when FFTW could not have its buffers
    // or its plan.
    bool Compute(const float* samples, int bins, FMOD_DSP_FFT_WINDOW window, float* magnitudes);
    // The same in two steps, the caller writing the 2 x bins samples straight into the input:
    // null when FFTW could not have its buffers or its plan.
    float* Input(int bins);
    void Transform(int bins, FMOD_DSP_FFT_WINDOW window, float* magnitudes);
    // The window's weight of sample i of n.
    static float Weight(FMOD_DSP_FFT_WINDOW window, int i, int n);

private:
    struct Plan;
    std::unique_ptr<Plan> m_Plan;
};
} // namespace FMOD

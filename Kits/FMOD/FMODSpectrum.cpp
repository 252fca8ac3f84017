/*
 * Computes windowed magnitude spectra with FFTW through one cached plan and its two arrays. Input
 * makes or reuses the plan and hands out the input array, the caller fills it, and Transform
 * weights, transforms and scales it; Compute runs these steps in one call. Transform relies on a
 * successful Input with the same bins before it.
 */
#include "Kits/FMOD/FMODSpectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace FMOD
{
struct Spectrum::Plan
{
    int size = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    // The window's weights for this size, made when the window changes.
    std::vector<float> weights;
    // -1 matches no window, so the first Transform on a new plan builds its weights.
    int window = -1;
    ~Plan()
    {
        // The plan refers to both arrays, so it goes first; fftwf_free accepts null.
        if (plan != nullptr)
            fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

Spectrum::Spectrum() = default;
// Defined here because unique_ptr needs the complete Plan to delete it.
Spectrum::~Spectrum() = default;

float Spectrum::Weight(FMOD_DSP_FFT_WINDOW window, int i, int n)
{
    // Dividing by n - 1 puts the last sample at 1: for n = 128, i = 127 gives x = 1 and a Hanning
    // weight of 0.
    const double x = double(i) / double(n - 1);
    const double pi2 = 2 * M_PI * x;
    switch (window)
    {
    case FMOD_DSP_FFT_WINDOW_TRIANGLE:
        return float(1 - std::fabs(2 * x - 1));
    case FMOD_DSP_FFT_WINDOW_HAMMING:
        return float(0.54 - 0.46 * std::cos(pi2));
    case FMOD_DSP_FFT_WINDOW_HANNING:
        return float(0.5 - 0.5 * std::cos(pi2));
    case FMOD_DSP_FFT_WINDOW_BLACKMAN:
        return float(0.42 - 0.5 * std::cos(pi2) + 0.08 * std::cos(2 * pi2));
    case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
        return float(0.35875 - 0.48829 * std::cos(pi2) + 0.14128 * std::cos(2 * pi2) - 0.01168 * std::cos(3 * pi2));
    default:
        return 1;
    }
}

float* Spectrum::Input(int bins)
{
    const int size = 2 * bins;
    if (m_Plan == nullptr || m_Plan->size != size)
    {
        m_Plan = std::make_unique<Plan>();
        m_Plan->size = size;
        m_Plan->in = fftwf_alloc_real(size_t(size));
        // A real transform of 128 samples gives 65 values; Transform reads the first 64 and leaves
        // out the last.
        m_Plan->out = fftwf_alloc_complex(size_t(bins) + 1);
        if (m_Plan->in != nullptr && m_Plan->out != nullptr)
            m_Plan->plan = fftwf_plan_dft_r2c_1d(size, m_Plan->in, m_Plan->out, FFTW_ESTIMATE);
        if (m_Plan->plan == nullptr)
        {
            m_Plan.reset();
            return nullptr;
        }
    }
    return m_Plan->in;
}

void Spectrum::Transform(int bins, FMOD_DSP_FFT_WINDOW window, float* magnitudes)
{
    const int size = 2 * bins;
    if (m_Plan->window != int(window))
    {
        m_Plan->weights.resize(size_t(size));
        for (int i = 0; i < size; ++i)
            m_Plan->weights[size_t(i)] = Weight(window, i, size);
        m_Plan->window = int(window);
    }
    const float* weights = m_Plan->weights.data();
    // Weighted in place, so the samples must be written afresh before each Transform.
    float* in = m_Plan->in;
    for (int i = 0; i < size; ++i)
        in[i] *= weights[i];
    fftwf_execute(m_Plan->plan);
    // Mixed samples are small: the plain square root cannot overflow, and is far cheaper than hypot.
    const float scale = 2.0f / float(size);
    for (int k = 0; k < bins; ++k)
    {
        const float re = m_Plan->out[k][0], im = m_Plan->out[k][1];
        magnitudes[k] = std::sqrt(re * re + im * im) * scale;
    }
}

bool Spectrum::Compute(const float* samples, int bins, FMOD_DSP_FFT_WINDOW window, float* magnitudes)
{
    float* in = Input(bins);
    if (in == nullptr)
        return false;
    std::copy(samples, samples + 2 * bins, in);
    Transform(bins, window, magnitudes);
    return true;
}
} // namespace FMOD

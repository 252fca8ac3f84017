#include "Runtime/Particles/Modules/NoiseModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurveTangents.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Textures/Texture.h"

namespace
{
inline int Hash(int i)
{
    return PerlinNoise::Permutation(i);
}

const float kGradients1D[2] = {1.0F, -1.0F};
const float kH = 0.70710677F;
const float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kH, kH}, {-kH, kH}, {kH, -kH}, {-kH, -kH}};
const float kGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};

const uint32_t kNoiseSeedSalt = 0x3EDCBA94u;
const size_t kParticlesPerJob = 500;

inline float Fade(float t)
{
    return ((6.0F * t - 15.0F) * t + 10.0F) * t * t * t;
}

inline float FadeDerivative(float t)
{
    return 30.0F * t * t * ((t - 2.0F) * t + 1.0F);
}

// One coordinate's lattice cell (masked) and fraction.
struct Lattice
{
    int cell;
    float t0;
    float t1;
    explicit Lattice(float q)
    {
        const float base = std::floor(q);
        // A position that is not a number, or past what the cell's integer holds, samples the
        // origin's cell: its conversion would be undefined and its fraction not a number.
        if (!(std::fabs(base) < 4.6e18F))
        {
            cell = 0;
            t0 = 0.0F;
            t1 = -1.0F;
            return;
        }
        cell = int(int64_t(base) & 255);
        t0 = q - base;
        t1 = t0 - 1.0F;
    }
};

template<int Dimensions>
NoiseDerivatives Sample(const float* p, float f)
{
    if (Dimensions == 1)
        return SampleNoise1D(p[0], f);
    if (Dimensions == 2)
        return Perlin2D(p[0], p[1], f);
    return Perlin3D(p[0], p[1], p[2], f);
}

// The weighted mean of the layers' derivatives, each layer sampling the position at its own frequency.
template<int Dimensions>
NoiseDerivatives Fractal(const float* p, float frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    float f = std::max(frequency, 0.00001F), w = 1.0F, total = 0.0F;
    NoiseDerivatives sum = {0.0F, 0.0F}, first = {0.0F, 0.0F};
    const int layers = std::max(octaves, 1);
    for (int o = 0; o < layers; ++o)
    {
        const NoiseDerivatives d = Sample<Dimensions>(p, f);
        if (o == 0)
            first = d;
        sum.first += w * d.first;
        sum.second += w * d.second;
        total += w;
        f *= octaveScale;
        w *= octaveMultiplier;
    }
    // A multiplier written past the clamps (-1 with two layers) can cancel the weights: the first
    // layer alone stands in rather than a division by zero.
    if (total == 0.0F)
        return first;
    return {sum.first / total, sum.second / total};
}

// The remap curves and strengths read at random factor 1 (the upper end of a blend).
inline float EvaluateUpper(const MinMaxCurve& curve, float t)
{
    return curve.Evaluate(t, 1.0F);
}

struct NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    size_t begin;
    size_t end;
    float offset[3];
};

template<int Dimensions>
void CalculateNoiseJob(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& m = *job.module;
    ParticleSystemParticles& particles = *job.particles;
    const float f = std::max(m.frequency, 0.00001F);
    const float damping = m.damping ? 1.0F / f : 1.0F;
    const float* position[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                                particles.Float(kParticlePositionZ)};
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const MinMaxCurve* strengths[3] = {&m.strength, m.separateAxes ? &m.strengthY : &m.strength,
                                       m.separateAxes ? &m.strengthZ : &m.strength};
    const MinMaxCurve* remaps[3] = {&m.remap, m.separateAxes ? &m.remapY : &m.remap,
                                    m.separateAxes ? &m.remapZ : &m.remap};
    const float s = m.scrollOffset;
    for (size_t i = job.begin; i < job.end; ++i)
    {
        Rand random(seeds[i] + kNoiseSeedSalt);
        float r[3];
        for (float& value : r)
            value = random.GetFloat();
        const float u = age[i] * 0.01F;
        float k[3];
        for (int c = 0; c < 3; ++c)
            k[c] = strengths[c]->Evaluate(u, m.separateAxes ? r[c] : r[0]) * damping;
        const float X = position[0][i] + job.offset[0], Y = position[1][i] + job.offset[1],
                    Z = position[2][i] + job.offset[2];
        // The potential's x, y and z components sample (z, y, x), (x, z, y) and (y, x, z), the last
        // coordinate scrolled.
        float p1[3], p2[3], p3[3];
        if (Dimensions == 1)
        {
            p1[0] = Z + s;
            p2[0] = X + 100.0F + s;
            p3[0] = Y + s;
        }
        else if (Dimensions == 2)
        {
            p1[0] = Z, p1[1] = Y + s;
            p2[0] = X + 100.0F, p2[1] = Z + s;
            p3[0] = Y, p3[1] = X + 100.0F + s;
        }
        else
        {
            p1[0] = Z, p1[1] = Y, p1[2] = X + s;
            p2[0] = X + 100.0F, p2[1] = Z, p2[2] = Y + s;
            p3[0] = Y, p3[1] = X + 100.0F, p3[2] = Z + s;
        }
        const NoiseDerivatives s1 = Fractal<Dimensions>(p1, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
        const NoiseDerivatives s2 = Fractal<Dimensions>(p2, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
        const NoiseDerivatives s3 = Fractal<Dimensions>(p3, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
        float v[3] = {s3.first - s2.second, s1.first - s3.second, s2.first - s1.second};
        if (m.remapEnabled)
            for (int c = 0; c < 3; ++c)
            {
                const float w = std::clamp(v[c] * (0.5F / f) * 0.5F + 0.5F, 0.0F, 1.0F);
                v[c] = EvaluateUpper(*remaps[c], w) * (2.0F * f);
            }
        for (int c = 0; c < 3; ++c)
            animated[c][i] += k[c] * v[c];
    }
}

struct NoisePreviewJobData
{
    const NoiseModule* module;
    size_t firstRow;
    size_t width;
    size_t height;
    ColorRGBAf* pixels;
};

const size_t kNoisePreviewRowsPerJob = 12;

template<int Dimensions>
void NoisePreviewRows(void* userData)
{
    const NoisePreviewJobData& job = *static_cast<const NoisePreviewJobData*>(userData);
    const NoiseModule& m = *job.module;
    const float f = std::max(m.frequency, 0.00001F);
    const float s = m.scrollOffset;
    const MinMaxCurve* strengths[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    const MinMaxCurve* remaps[3] = {&m.remap, &m.remapY, &m.remapZ};
    // A texture narrower than three columns has no strips to split: all of it shows x.
    const size_t bandWidth = job.width / 3;
    const size_t lastRow = std::min(job.firstRow + kNoisePreviewRowsPerJob, job.height);
    for (size_t y = job.firstRow; y < lastRow; ++y)
        for (size_t x = 0; x < job.width; ++x)
        {
            // Strips follow the groups of four columns the field is computed in.
            const size_t band =
                m.separateAxes && bandWidth != 0 ? std::min<size_t>((x & ~size_t(3)) / bandWidth, 2) : 0;
            const float factor = strengths[band]->scalar / f * (m.damping ? 1.0F / f : 1.0F);
            const float u = float(x) / float(job.width), v = float(y) / float(job.height);
            float p[3];
            if (Dimensions == 1)
                p[0] = (u + s) * 5.0F;
            else if (Dimensions == 2)
                p[0] = u * 5.0F, p[1] = (v + s) * 5.0F;
            else
                p[0] = u * 5.0F, p[1] = v * 5.0F, p[2] = s * 5.0F;
            float value =
                factor * Fractal<Dimensions>(p, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier).first;
            if (m.remapEnabled)
                value = EvaluateUpper(*remaps[band], std::clamp(value * 0.5F + 0.5F, 0.0F, 1.0F));
            const float g = std::clamp(value * 0.5F + 0.5F, 0.0F, 1.0F);
            job.pixels[y * job.width + x] = ColorRGBAf(g, g, g, 1.0F);
        }
}

void ClampNoiseScalar(MinMaxCurve& curve)
{
    curve.scalar = std::clamp(curve.scalar, -100000.0F, 100000.0F);
}

void LinearRemap(MinMaxCurve& curve)
{
    curve.minMaxState = kMMCCurve;
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, -1.0F),
                                              AnimationCurve::Keyframe(1.0F, 1.0F)};
    curve.maxCurve.Assign(keys, keys + 2);
    RecalculateSplineSlopeLinear(curve.maxCurve);
    curve.RebuildOptimizedCurves();
}
} // namespace

NoiseDerivatives SampleNoise1D(float x, float f)
{
    const Lattice l(x * f);
    const float g0 = kGradients1D[Hash(l.cell) & 1], g1 = kGradients1D[Hash(l.cell + 1) & 1];
    const float d = g0 + (g1 - g0) * Fade(l.t0) + (g1 * l.t1 - g0 * l.t0) * FadeDerivative(l.t0);
    return {2.0F * f * d, 0.0F};
}

NoiseDerivatives Perlin2D(float x, float y, float f)
{
    const Lattice lx(x * f), ly(y * f);
    const int h0 = Hash(lx.cell), h1 = Hash(lx.cell + 1);
    const float* g00 = kGradients2D[Hash(h0 + ly.cell) & 7];
    const float* g10 = kGradients2D[Hash(h1 + ly.cell) & 7];
    const float* g01 = kGradients2D[Hash(h0 + ly.cell + 1) & 7];
    const float* g11 = kGradients2D[Hash(h1 + ly.cell + 1) & 7];
    const float c00 = g00[0] * lx.t0 + g00[1] * ly.t0, c10 = g10[0] * lx.t1 + g10[1] * ly.t0;
    const float c01 = g01[0] * lx.t0 + g01[1] * ly.t1, c11 = g11[0] * lx.t1 + g11[1] * ly.t1;
    const float sx = Fade(lx.t0), sy = Fade(ly.t0);
    const float B = c10 - c00, C = c01 - c00, E = c11 - c01 - c10 + c00;
    float d[2];
    for (int a = 0; a < 2; ++a)
    {
        const float dA = g00[a], dB = g10[a] - g00[a], dC = g01[a] - g00[a], dE = g11[a] - g01[a] - g10[a] + g00[a];
        d[a] = dA + dB * sx + (dC + dE * sx) * sy;
    }
    d[0] += (B + E * sy) * FadeDerivative(lx.t0);
    d[1] += (C + E * sx) * FadeDerivative(ly.t0);
    const float scale = f * 1.4142135F;
    return {d[0] * scale, d[1] * scale};
}

NoiseDerivatives Perlin3D(float x, float y, float z, float f)
{
    const Lattice lx(x * f), ly(y * f), lz(z * f);
    const float tx[2] = {lx.t0, lx.t1}, ty[2] = {ly.t0, ly.t1}, tz[2] = {lz.t0, lz.t1};
    const float* g[2][2][2];
    float c[2][2][2];
    for (int i = 0; i < 2; ++i)
    {
        const int hi = Hash(lx.cell + i);
        for (int j = 0; j < 2; ++j)
        {
            const int hij = Hash(hi + ly.cell + j);
            for (int k = 0; k < 2; ++k)
            {
                g[i][j][k] = kGradients3D[Hash(hij + lz.cell + k) & 15];
                c[i][j][k] = g[i][j][k][0] * tx[i] + g[i][j][k][1] * ty[j] + g[i][j][k][2] * tz[k];
            }
        }
    }
    const float sx = Fade(lx.t0), sy = Fade(ly.t0), sz = Fade(lz.t0);
    const float B = c[1][0][0] - c[0][0][0], C = c[0][1][0] - c[0][0][0];
    const float E = c[1][1][0] - c[0][1][0] - c[1][0][0] + c[0][0][0];
    const float F = c[1][0][1] - c[0][0][1] - c[1][0][0] + c[0][0][0];
    const float G = c[0][1][1] - c[0][0][1] - c[0][1][0] + c[0][0][0];
    const float H =
        c[1][1][1] - c[0][1][1] - c[1][0][1] + c[0][0][1] - c[1][1][0] + c[0][1][0] + c[1][0][0] - c[0][0][0];
    float W[2];
    for (int a = 0; a < 2; ++a)
    {
        const float g000 = g[0][0][0][a], g100 = g[1][0][0][a], g010 = g[0][1][0][a], g110 = g[1][1][0][a];
        const float g001 = g[0][0][1][a], g101 = g[1][0][1][a], g011 = g[0][1][1][a], g111 = g[1][1][1][a];
        W[a] = g000 + (g100 - g000) * sx + ((g010 - g000) + (g110 - g010 - g100 + g000) * sx) * sy +
               ((g001 - g000) + (g101 - g001 - g100 + g000) * sx +
                ((g011 - g001 - g010 + g000) + (g111 - g011 - g101 + g001 - g110 + g010 + g100 - g000) * sx) * sy) *
                   sz;
    }
    const float dx = W[0] + (B + E * sy + (F + H * sy) * sz) * FadeDerivative(lx.t0);
    const float dy = W[1] + (C + E * sx + (G + H * sx) * sz) * FadeDerivative(ly.t0);
    return {dx * f, dy * f};
}

void NoiseModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ})
    {
        curve->minMaxState = kMMCScalar;
        curve->scalar = 1.0F;
    }
    frequency = 0.5F;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5F;
    octaveScale = 2.0F;
    quality = 2;
    scrollSpeed.scalar = 0.0F;
    scrollOffset = 0.0F;
    for (MinMaxCurve* curve : {&remap, &remapY, &remapZ})
        LinearRemap(*curve);
    remapEnabled = false;
}

void NoiseModule::CheckConsistency()
{
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        ClampNoiseScalar(*curve);
    // NaN takes the lower limit.
    frequency = frequency >= 0.0001F ? std::min(frequency, 100000.0F) : 0.0001F;
    octaves = std::clamp(octaves, 1, 4);
    octaveMultiplier = octaveMultiplier >= 0.0F ? std::min(octaveMultiplier, 1.0F) : 0.0F;
    octaveScale = octaveScale >= 1.0F ? std::min(octaveScale, 4.0F) : 1.0F;
    quality = std::clamp(quality, 0, 2);
}

size_t NoiseModule::SplitRange(size_t from, size_t to, NoiseSlice* slices, size_t capacity)
{
    const size_t n = to > from ? to - from : 0;
    if (n == 0)
        return 0;
    const size_t jobs = (n + kParticlesPerJob - 1) / kParticlesPerJob;
    const size_t size = ((n + jobs - 1) / jobs + 3) & ~size_t(3);
    for (size_t k = 0; k < jobs && k < capacity; ++k)
        slices[k] = {std::min(from + k * size, to), std::min(from + (k + 1) * size, to)};
    return jobs;
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles, size_t from,
                         size_t to, float t, const float dt[4])
{
    const float u = ro.lengthInSec > 0.0F ? t / ro.lengthInSec : 0.0F;
    scrollOffset += EvaluateUpper(scrollSpeed, u) * dt[0];
    if (quality < 0 || quality > 2)
    {
        if (!reportedBadQuality)
            ErrorString("Unexpected number of dimensions passed to particle noise");
        reportedBadQuality = true;
        return;
    }
    reportedBadQuality = false;
    CalculateNoise(particles, ro, from, to);
}

void NoiseModule::CalculateNoise(ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& ro, size_t from,
                                 size_t to) const
{
    const size_t jobs = SplitRange(from, to, nullptr, 0);
    if (jobs == 0)
        return;
    // Each system has its own fixed place in the field.
    Rand random(ro.randomSeed);
    const float a = random.GetFloat(), b = random.GetFloat(), c = random.GetFloat();
    void (*body)(void*) = quality == 0   ? &CalculateNoiseJob<1>
                          : quality == 1 ? &CalculateNoiseJob<2>
                                         : &CalculateNoiseJob<3>;
    const auto data = [&](const NoiseSlice& slice) {
        return NoiseJobData{this, &particles, slice.begin, slice.end, {100.0F * a, 100.0F * b, 100.0F * c}};
    };
    if (jobs == 1 || !JobQueueCreated())
    {
        // One slice, or no workers: run it here, where its job would wait anyway.
        std::vector<NoiseSlice> slices(jobs);
        SplitRange(from, to, slices.data(), jobs);
        for (const NoiseSlice& slice : slices)
        {
            NoiseJobData one = data(slice);
            body(&one);
        }
        return;
    }
    const size_t kStackJobs = 16;
    NoiseSlice stackSlices[kStackJobs];
    NoiseJobData stackData[kStackJobs];
    Job stackJobs[kStackJobs];
    std::vector<NoiseSlice> heapSlices;
    std::vector<NoiseJobData> heapData;
    std::vector<Job> heapJobs;
    NoiseSlice* slices = stackSlices;
    NoiseJobData* records = stackData;
    Job* list = stackJobs;
    if (jobs > kStackJobs)
    {
        heapSlices.resize(jobs);
        heapData.resize(jobs);
        heapJobs.resize(jobs);
        slices = heapSlices.data();
        records = heapData.data();
        list = heapJobs.data();
    }
    SplitRange(from, to, slices, jobs);
    for (size_t k = 0; k < jobs; ++k)
    {
        records[k] = data(slices[k]);
        list[k] = Job{body, &records[k]};
    }
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, list, int(jobs));
    CompleteFenceInternal(fence);
}

void NoiseModule::GeneratePreviewTexture(Texture2D* texture) const
{
    if (texture == nullptr)
        return;
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    if (width <= 0 || height <= 0)
        return;
    dynamic_array<ColorRGBAf> pixels(kMemTempAlloc);
    if (!pixels.resize_uninitialized(size_t(width) * size_t(height), kExactResize) ||
        !GeneratePreviewPixels(size_t(width), size_t(height), pixels.data()))
        return;
    texture->SetIsReadable(false);
    texture->SetPixels(0, 0, width, height, width * height, pixels.data(), 0, 0);
    texture->Apply(false, false);
}

bool NoiseModule::GeneratePreviewPixels(size_t width, size_t height, ColorRGBAf* pixels) const
{
    if (quality < 0 || quality > 2)
    {
        ErrorString("Unexpected number of dimensions passed to particle noise");
        return false;
    }
    if (width == 0 || height == 0)
        return true;
    void (*body)(void*) = quality == 0   ? &NoisePreviewRows<1>
                          : quality == 1 ? &NoisePreviewRows<2>
                                         : &NoisePreviewRows<3>;
    const size_t jobs = (height + kNoisePreviewRowsPerJob - 1) / kNoisePreviewRowsPerJob;
    dynamic_array<NoisePreviewJobData> records(kMemTempAlloc);
    dynamic_array<Job> list(kMemTempAlloc);
    if (!records.resize_uninitialized(jobs, kExactResize) || !list.resize_uninitialized(jobs, kExactResize))
        return false;
    for (size_t k = 0; k < jobs; ++k)
    {
        records[k] = NoisePreviewJobData{this, k * kNoisePreviewRowsPerJob, width, height, pixels};
        list[k] = Job{body, &records[k]};
    }
    if (jobs == 1 || !JobQueueCreated())
    {
        for (size_t k = 0; k < jobs; ++k)
            body(&records[k]);
        return true;
    }
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, list.data(), int(jobs));
    CompleteFenceInternal(fence);
    return true;
}

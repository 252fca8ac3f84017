#pragma once
// Particle system seeds of the noise, size and force modules' stored forms: noise of every quality
// (and qualities past the table) with octaves, frequencies, octave scales and multipliers on both
// sides of their limits, random strengths and remap curves per axis; sizes over lifetime and by
// speed per axis in every random mode, with speed ranges of no width and turned over; forces per
// axis in both spaces, drawn every update, between curves, and with a curve too long for the closed
// form. The reader holds each value to its limit; the harness then writes the animatable
// properties past them, steps, and draws the noise preview at the size the seed's selector picks.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
// The noise preview's sides, picked by the selector's bits 2-4 (width) and 5-7 (height); the first
// is what a selector of 0 draws. Narrower than 3 leaves the strips of separate axes no width.
inline constexpr size_t kNoisePreviewSides[8] = {16, 1, 2, 3, 5, 64, 255, 256};

// The selector of a system seed whose preview is kNoisePreviewSides[width] x [height].
constexpr uint8_t NoisePreviewSelector(int width, int height)
{
    return uint8_t((width & 7) << 2 | (height & 7) << 5);
}

// n keys from 0 to 1 whose values alternate about lift, steep between them (one key stands at 0).
inline AnimationCurve NoiseSizeForceSeedCurve(int n, float lift)
{
    std::vector<AnimationCurve::Keyframe> keys;
    for (int k = 0; k < n; ++k)
    {
        AnimationCurve::Keyframe key(n > 1 ? float(k) / float(n - 1) : 0.0F, lift + (k % 2 == 0 ? -0.75F : 1.25F));
        key.inSlope = key.outSlope = k % 2 == 0 ? 5.0F : -5.0F;
        keys.push_back(key);
    }
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// A curve of the given mode: keys for the upper curve, the lower one with a key fewer (at least one).
inline MinMaxCurve NoiseSizeForceSeedMinMax(int16_t state, int keys, float scalar)
{
    MinMaxCurve curve;
    curve.minMaxState = state;
    curve.scalar = scalar;
    curve.maxCurve = NoiseSizeForceSeedCurve(state == kMMCTwoConstants ? 1 : keys, 0.5F);
    curve.minCurve = NoiseSizeForceSeedCurve(state == kMMCTwoConstants ? 1 : std::max(keys - 1, 1), -0.25F);
    curve.RebuildOptimizedCurves();
    return curve;
}

// write(name, system, selector) writes the system's seeds in every read form after that selector
// (a system's, with the preview size in its upper bits); the three modules are put back as they
// were.
template<class Write>
void WriteParticleNoiseSizeForceSeeds(ParticleSystem& system, Write write)
{
    const NoiseModule savedNoise = system.GetNoiseModule();
    const SizeModule savedSize = system.GetSizeModule();
    const SizeBySpeedModule savedBySpeed = system.GetSizeBySpeedModule();
    const ForceModule savedForce = system.GetForceModule();
    const auto savedSpace = system.GetReadOnlyState().moveWithTransform;

    NoiseModule& noise = system.GetNoiseModule();
    noise.enabled = true;
    const struct
    {
        const char* name;
        int octaves;
        float frequency, octaveScale, octaveMultiplier;
    } limits[] = {
        {"below-limits", 0, 0.0F, 0.5F, -1.0F},
        {"above-limits", 9, 200000.0F, 5.0F, 1.5F},
        {"cancelling-weights", 2, 0.7F, 2.0F, -1.0F},
        {"not-numbers", 4, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
         std::numeric_limits<float>::quiet_NaN()},
    };
    for (int quality : {-3, 0, 1, 2, 7})
        for (const auto& l : limits)
        {
            // A quality past the table reads as the nearest one: one seed of each is enough.
            if ((quality < 0 || quality > 2) && l.octaves != 9)
                continue;
            noise.quality = quality;
            noise.octaves = l.octaves;
            noise.frequency = l.frequency;
            noise.octaveScale = l.octaveScale;
            noise.octaveMultiplier = l.octaveMultiplier;
            // Each its own preview size, every side in turn.
            const int side = (quality + 3 + int(&l - limits)) & 7;
            write("system-noise-quality" + std::to_string(quality) + "-" + l.name, system,
                  NoisePreviewSelector(side, 7 - side));
        }
    // Random strengths and remap curves per axis, a scrolling field.
    noise.quality = 2;
    noise.octaves = 4;
    noise.frequency = 3.0F;
    noise.octaveScale = 2.0F;
    noise.octaveMultiplier = 0.5F;
    noise.separateAxes = true;
    noise.damping = false;
    noise.strength = NoiseSizeForceSeedMinMax(kMMCTwoCurves, 4, 2.0F);
    noise.strengthY = NoiseSizeForceSeedMinMax(kMMCTwoConstants, 1, -300000.0F);
    noise.strengthZ = NoiseSizeForceSeedMinMax(kMMCCurve, 9, 1.0F);
    noise.scrollSpeed = NoiseSizeForceSeedMinMax(kMMCTwoCurves, 3, 50.0F);
    noise.remapEnabled = true;
    noise.remap = NoiseSizeForceSeedMinMax(kMMCCurve, 5, 1.0F);
    noise.remapY = NoiseSizeForceSeedMinMax(kMMCTwoCurves, 2, -1.0F);
    noise.remapZ = NoiseSizeForceSeedMinMax(kMMCScalar, 1, 200000.0F);
    // The strips of the three axes on previews one, two and three pixels wide, and on the widest.
    for (int width : {1, 2, 3, 7})
        write("system-noise-separate-axes-random-remapped-preview" + std::to_string(kNoisePreviewSides[width]) +
                  "-wide",
              system, NoisePreviewSelector(width, width == 7 ? 4 : 5));
    noise = savedNoise;

    // Sizes per axis in every mode, by speed over ranges of no width, turned over or not numbers.
    SizeModule& size = system.GetSizeModule();
    SizeBySpeedModule& bySpeed = system.GetSizeBySpeedModule();
    size.enabled = bySpeed.enabled = true;
    size.separateAxes = bySpeed.separateAxes = true;
    for (int16_t state = kMMCScalar; state <= kMMCTwoConstants; ++state)
    {
        size.curve = NoiseSizeForceSeedMinMax(state, 3, 1.5F);
        size.y = NoiseSizeForceSeedMinMax(int16_t((state + 1) % 4), 5, -2.0F);
        size.z = NoiseSizeForceSeedMinMax(int16_t((state + 2) % 4), 2, 0.0F);
        bySpeed.curve = NoiseSizeForceSeedMinMax(state, 4, 2.0F);
        bySpeed.y = NoiseSizeForceSeedMinMax(int16_t((state + 3) % 4), 2, 1.0F);
        bySpeed.z = NoiseSizeForceSeedMinMax(state, 9, 1e30F);
        const Vector2f ranges[] = {Vector2f(2.0F, 2.0F), Vector2f(5.0F, 1.0F),
                                   Vector2f(std::numeric_limits<float>::quiet_NaN(), 3.0F)};
        for (size_t r = 0; r < 3; ++r)
        {
            bySpeed.range = ranges[r];
            write("system-size-per-axis-mode" + std::to_string(state) + "-range" + std::to_string(r), system, 0);
        }
    }
    size.separateAxes = bySpeed.separateAxes = false;
    bySpeed.range = Vector2f(0.0F, 0.0F);
    write("system-size-uniform-by-speed-range-of-no-width", system, 0);
    size = savedSize;
    bySpeed = savedBySpeed;

    // Forces per axis, in both spaces of both kinds of system, in closed form or not.
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    for (int16_t state = kMMCScalar; state <= kMMCTwoConstants; ++state)
        for (bool world : {false, true})
            for (bool perUpdate : {false, true})
            {
                force.x = NoiseSizeForceSeedMinMax(state, 3, 4.0F);
                force.y = NoiseSizeForceSeedMinMax(int16_t((state + 1) % 4), 2, -9.0F);
                force.z = NoiseSizeForceSeedMinMax(int16_t((state + 2) % 4), 4, 1.0F);
                force.inWorldSpace = world;
                force.randomizePerFrame = perUpdate;
                system.GetReadOnlyStateForWrite().moveWithTransform = world == perUpdate ? kSimLocal : kSimWorld;
                write("system-force-mode" + std::to_string(state) + (world ? "-world" : "-local") +
                          (perUpdate ? "-per-update" : "-per-particle"),
                      system, 0);
            }
    // Ten keys have no closed form; a huge constant pushes particles past any bounds' precision.
    force.inWorldSpace = force.randomizePerFrame = false;
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    force.x = NoiseSizeForceSeedMinMax(kMMCCurve, 10, 1.0F);
    force.y = NoiseSizeForceSeedMinMax(kMMCTwoCurves, 10, 2.0F);
    force.z = NoiseSizeForceSeedMinMax(kMMCScalar, 1, 3e38F);
    write("system-force-long-curves-huge-constant", system, 0);
    force = savedForce;
    system.GetReadOnlyStateForWrite().moveWithTransform = savedSpace;
}
} // namespace fuzz

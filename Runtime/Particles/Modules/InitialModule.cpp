/*
 * Gives new particles their starting values and then applies gravity to them step by step. There
 * are three ways to be born: Start fills the stream slots from a given index to the end,
 * GenerateProcedural rebuilds the survivors of a past emission with the age they have reached, and
 * StartExternal completes caller-made records. All three draw from the module's one generator in
 * groups of four, so which values are drawn, and in what order, affects every later draw as well.
 * Update runs on living particles, adds gravity to their own velocity and clears the module
 * velocity for whatever adds to it next.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Per-property salts of the start values.
std::atomic<bool> s_GravityWarned{false};
// The squared length (float bits 0x322BCC76, 9.999999e-9) at or below which gravity is no gravity.
const float kNegligibleGravitySquared = std::bit_cast<float>(0x322BCC76u);
// The fallback gravity's y (float bits 0xC11CF5C3, -9.81).
const float kFallbackGravityY = std::bit_cast<float>(0xC11CF5C3u);

// An 8-bit channel times another, rounded as the colour blends round.
uint8_t MultiplyChannel(uint8_t a, uint8_t b)
{
    // Divides the product by 255 with rounding and no division. For 200 and 255: 51000 + 128 =
    // 51128, plus its upper part 199 is 51327, shifted down gives 200, so a channel of 255 leaves
    // the other unchanged.
    const uint32_t m = uint32_t(a) * uint32_t(b) + 128u;
    return uint8_t((m + (m >> 8)) >> 8);
}

// NaN has to be caught first: std::clamp compares, every ordering comparison with NaN is false,
// and it would hand the NaN back. It becomes the low end, 0.05 for a lifetime.
float ClampScalar(float v, float low, float high)
{
    return std::isnan(v) ? low : std::clamp(v, low, high);
}
} // namespace

// Curves not given a scalar below keep whatever a fresh MinMaxCurve holds. The generator and the
// inherited values read by Start are left as they are.
void InitialModule::Reset()
{
    enabled = true;
    randomizeRotationDirection = 0.0F;
    inheritVelocity = 0.0F;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    startLifetime = MinMaxCurve();
    startSpeed = MinMaxCurve();
    startColor = MinMaxGradient();
    startSize = MinMaxCurve();
    startSizeY = MinMaxCurve();
    startSizeZ = MinMaxCurve();
    startRotationX = MinMaxCurve();
    startRotationY = MinMaxCurve();
    startRotation = MinMaxCurve();
    gravityModifier = MinMaxCurve();
    gravityModifier.scalar = 0.0F;
    startLifetime.scalar = 5.0F;
    startSpeed.scalar = 5.0F;
    startRotationX.scalar = startRotationY.scalar = startRotation.scalar = 0.0F;
}

// Bounds the scalars only; the curves they multiply are not looked at, and neither are the
// rotations. A curve can still dip to 0 or below, which is why the birth methods floor lifetime
// and size again after evaluating.
void InitialModule::CheckConsistency()
{
    startLifetime.scalar = ClampScalar(startLifetime.scalar, 0.05F, 100000.0F);
    startSpeed.scalar = ClampScalar(startSpeed.scalar, -100000.0F, 100000.0F);
    startSize.scalar = ClampScalar(startSize.scalar, 0.0F, 100000.0F);
    startSizeY.scalar = ClampScalar(startSizeY.scalar, 0.0F, 100000.0F);
    startSizeZ.scalar = ClampScalar(startSizeZ.scalar, 0.0F, 100000.0F);
    gravityModifier.scalar = ClampScalar(gravityModifier.scalar, -100000.0F, 100000.0F);
    maxNumParticles = std::max(maxNumParticles, 0);
    randomizeRotationDirection = ClampScalar(randomizeRotationDirection, 0.0F, 1.0F);
}

// World-space gravity without the modifier, which Update multiplies in. A zero scalar silences
// every mode of the modifier, since it multiplies the curves and constants too.
Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.scalar == 0.0F)
        return Vector3f(0, 0, 0);
    if (IPhysics* physics = GetIPhysics())
        return physics->GetGravity();
    // exchange hands back the old value, so among all systems and threads only the first caller
    // sees false and logs.
    if (!s_GravityWarned.exchange(true))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0F, kFallbackGravityY, 0.0F);
}

void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    random.SetSeed(math::int1(ro.randomSeed));
}

// The slots from from to the end of the arrays must exist already; here they are only filled. The
// velocity written is the bare emission direction of length 1, with no start speed in it. Every
// particle of the call shares one curve time: t of 2.5 in a system 5 seconds long reads the curves
// at 0.5.
void InitialModule::Start(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                          const Matrix4x4f& emissionMatrix, size_t from, float t) const
{
    const size_t end = particles.array_size();
    if (from >= end)
        return;
    const float u = t / ro.lengthInSec;
    const Vector3f position = emissionMatrix.GetPosition();
    Vector3f direction = emissionMatrix.GetAxisZ();
    const float length2 = SqrMagnitude(direction);
    // An axis squashed to almost nothing, a squared length of 0.00001 or less, gives a zero
    // direction rather than a division by something near zero.
    direction = length2 > 0.00001F ? direction / std::sqrt(length2) : Vector3f(0, 0, 0);
    float* px = particles.Float(kParticlePositionX);
    float* py = particles.Float(kParticlePositionY);
    float* pz = particles.Float(kParticlePositionZ);
    float* vx = particles.Float(kParticleVelocityX);
    float* vy = particles.Float(kParticleVelocityY);
    float* vz = particles.Float(kParticleVelocityZ);
    float* mx = particles.Float(kParticleModuleVelocityX);
    float* my = particles.Float(kParticleModuleVelocityY);
    float* mz = particles.Float(kParticleModuleVelocityZ);
    float* rotation = particles.Float(kParticleRotationZ);
    const bool threeAxes = particles.Uses3DRotation();
    float* rotationX = threeAxes ? particles.Float(kParticleRotationX) : nullptr;
    float* rotationY = threeAxes ? particles.Float(kParticleRotationY) : nullptr;
    float* size = particles.Float(kParticleSizeX);
    float* sizeY = particles.Uses3DSize() ? particles.Float(kParticleSizeY) : nullptr;
    float* sizeZ = particles.Uses3DSize() ? particles.Float(kParticleSizeZ) : nullptr;
    float* age = particles.Float(kParticleAgePercent);
    float* invLifetime = particles.Float(kParticleInvStartLifetime);
    uint32_t* seeds = particles.Seeds();
    ColorRGBA32* colors = particles.Colors();
    // Four particles a draw of the module's generator, one lane each, the draws in the order of
    // the values: seed, lifetime, size (three with 3D sizes), rotation (three about three axes),
    // colour. A group's lanes past the end are drawn for and not written.
    for (size_t g = from; g < end; g += 4)
    {
        // With from 10 and end 16 the groups are 10 to 13 and 14 to 15: the second writes two
        // lanes but still uses up a full draw of four for each value.
        const size_t lanes = std::min<size_t>(4, end - g);
        uint32_t words[4];
        float r[4];
        random.Get(words);
        float sign[4];
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t i = g + k;
            seeds[i] = words[k];
            // The direction of spin comes from the particle's seed, not from a further draw, so it
            // can be worked out again later from the seed and randomizeRotationDirection.
            sign[k] = ParticleRotationDirection(words[k], randomizeRotationDirection);
            px[i] = position.x;
            py[i] = position.y;
            pz[i] = position.z;
            vx[i] = direction.x;
            vy[i] = direction.y;
            vz[i] = direction.z;
            mx[i] = my[i] = mz[i] = 0.0F;
            age[i] = 0.0F;
        }
        random.GetFloat(r);
        // The floor keeps the inverse finite when a curve gives 0 or less. A lifetime of 5 is
        // stored as 0.2.
        for (size_t k = 0; k < lanes; ++k)
            invLifetime[g + k] = 1.0F / std::max(startLifetime.Evaluate(u, r[k]), 0.00001F);
        random.GetFloat(r);
        // sx is kept without the inherited factor because y and z may start from it and have
        // factors of their own: size 2 with inherited (1, 3, 1) becomes 2, 6, 2.
        float sx[4];
        for (size_t k = 0; k < lanes; ++k)
        {
            sx[k] = std::max(0.0F, startSize.Evaluate(u, r[k]));
            size[g + k] = sx[k] * inheritedSize.x;
        }
        if (sizeY != nullptr)
        {
            // Without the main module's 3D size every axis starts with the size along x.
            float sy[4], sz[4];
            std::copy(sx, sx + 4, sy);
            std::copy(sx, sx + 4, sz);
            if (size3D)
            {
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    sy[k] = startSizeY.Evaluate(u, r[k]);
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    sz[k] = startSizeZ.Evaluate(u, r[k]);
            }
            for (size_t k = 0; k < lanes; ++k)
            {
                sizeY[g + k] = std::max(0.0F, sy[k]) * inheritedSize.y;
                sizeZ[g + k] = std::max(0.0F, sz[k]) * inheritedSize.z;
            }
        }
        random.GetFloat(r);
        // The inherited angle is added before the sign, so a mirrored particle mirrors both: 0.5
        // plus 0.25 with sign -1 gives -0.75. Z is drawn ahead of x and y.
        for (size_t k = 0; k < lanes; ++k)
            rotation[g + k] = (startRotation.Evaluate(u, r[k]) + inheritedRotation.z) * sign[k];
        if (threeAxes)
        {
            // Streams for three axes can exist without rotation3D; x and y must still be written,
            // as the slots may hold an earlier particle's angles.
            if (rotation3D)
            {
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    rotationX[g + k] = (startRotationX.Evaluate(u, r[k]) + inheritedRotation.x) * sign[k];
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    rotationY[g + k] = (startRotationY.Evaluate(u, r[k]) + inheritedRotation.y) * sign[k];
            }
            else
                for (size_t k = 0; k < lanes; ++k)
                    rotationX[g + k] = rotationY[g + k] = 0.0F;
        }
        random.GetFloat(r);
        for (size_t k = 0; k < lanes; ++k)
        {
            const ColorRGBA32 c = startColor.Evaluate(u, r[k]);
            colors[g + k] = ColorRGBA32(MultiplyChannel(c.r, inheritedColor.r), MultiplyChannel(c.g, inheritedColor.g),
                                        MultiplyChannel(c.b, inheritedColor.b), MultiplyChannel(c.a, inheritedColor.a));
        }
    }
    if (particles.UsesRotationalSpeed())
        for (int c : {kParticleRotationalSpeedZ, kParticleRotationalSpeedX, kParticleRotationalSpeedY})
        {
            if (c != kParticleRotationalSpeedZ && !threeAxes)
                continue;
            float* speed = particles.Float(c);
            std::fill(speed + from, speed + end, 0.0F);
        }
    if (particles.UsesInitialVelocity())
        for (int c = 0; c < 3; ++c)
        {
            // Cleared so that InheritVelocityModule, which multiplies this stream by its curve,
            // does not push with what an earlier particle recorded.
            float* v = particles.Float(kParticleInitialVelocityX + c);
            std::fill(v + from, v + end, 0.0F);
        }
    if (particles.UsesAxisOfRotation())
    {
        // An inherited axis too short to give a direction is replaced by z; a usable one is copied
        // as it is, without being normalised.
        const Vector3f axis =
            SqrMagnitude(inheritedAxisOfRotation) > 0.00001F ? inheritedAxisOfRotation : Vector3f(0, 0, 1);
        for (int c = 0; c < 3; ++c)
        {
            float* stream = particles.Float(kParticleAxisOfRotationX + c);
            for (size_t i = from; i < end; ++i)
                stream[i] = axis[c];
        }
    }
    for (int a = 0; a < particles.GetNumEmitAccumulators(); ++a)
    {
        float* accumulator = particles.Float(kParticleEmitAccumulator0 + a);
        for (size_t i = from; i < end; ++i)
            accumulator[i] = 0.0F;
    }
    // Light and trigger bits belong to the slot's previous particle.
    if (particles.UsesLights())
        for (size_t i = from; i < std::min(end, particles.HasLight().size()); ++i)
            particles.HasLight().Set(i, false);
    if (particles.UsesTriggerEvents())
        for (size_t i = from; i < std::min(end, particles.InsideTrigger().size()); ++i)
            particles.InsideTrigger().Set(i, false);
    for (dynamic_array<ParticleCustomData>& custom : particles.m_CustomData)
        for (size_t i = from; i < std::min(end, custom.size()); ++i)
            custom[i] = ParticleCustomData{};
    // New particles start with empty trails.
    if (particles.UsesTrails())
    {
        ParticleTrails& trails = particles.Trails();
        for (size_t i = from; i < std::min<size_t>(end, size_t(trails.allocated)); ++i)
        {
            // The last index lies one step before the first, counted modulo maxPoints: with 8
            // points that is 7 and 0. The count of 0 is what tells this from a full trail with the
            // same two indices.
            trails.lastIndex[i] = trails.maxPoints - 1;
            trails.firstIndex[i] = 0;
            trails.pointCount[i] = 0;
        }
    }
}

// Recomputes one past emission in closed form: each particle's remaining life follows from its
// lifetime and the time since its birth, and groups with no survivor are dropped. writeIndex is
// the caller's running count, so several emissions can be laid one after another. Unlike Start,
// the draws begin with the lifetime, and the inherited size, rotation and colour play no part. The
// arrays must be sized so that four slots are there for each group written.
void InitialModule::GenerateProcedural(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                                       const Matrix4x4f& emissionMatrix, const Vector3f& emitterVelocity,
                                       const ParticleEmissionReplay& replay, size_t& writeIndex) const
{
    if (replay.count == 0)
        return;
    const float u = replay.emitTime / ro.lengthInSec;
    const Vector3f position = emissionMatrix.GetPosition();
    Vector3f direction = emissionMatrix.GetAxisZ();
    const float length2 = SqrMagnitude(direction);
    direction = length2 > 0.00001F ? direction / std::sqrt(length2) : Vector3f(0, 0, 0);
    float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                     particles.Float(kParticlePositionZ)};
    float* vel[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                     particles.Float(kParticleVelocityZ)};
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const bool threeSizes = particles.Uses3DSize();
    const bool threeAxes = particles.Uses3DRotation();
    float* age = particles.Float(kParticleAgePercent);
    float* invLifetime = particles.Float(kParticleInvStartLifetime);
    uint32_t* seeds = particles.Seeds();
    ColorRGBA32* colors = particles.Colors();
    // Signed because it passes below zero on a partly filled last group: a count of 6 runs 6, 2,
    // -2.
    int64_t left = int64_t(replay.count);
    for (uint64_t g = 0; g < replay.count; g += 4)
    {
        float r[4], lifetime[4], remaining[4];
        random.GetFloat(r);
        bool alive = false;
        for (int k = 0; k < 4; ++k)
        {
            const uint64_t i = g + uint64_t(k);
            // Particles emitted continuously were born one interval apart, a higher index being
            // older. Fraction 0.5 and interval 0.1 make index 3 older by 0.35; with a replay age
            // of 1 and a lifetime of 2 it has 0.65 left. Those from continuousCount on share the
            // replay's age as it is.
            const float extra = i < replay.continuousCount ? (replay.fraction + float(i)) * replay.interval : 0.0F;
            lifetime[k] = std::max(0.00001F, startLifetime.Evaluate(u, r[k]));
            remaining[k] = lifetime[k] - replay.age - extra;
            alive = alive || remaining[k] > 0.0F;
        }
        // A dead group has used the lifetime draw and nothing more, and writes no slot. One living
        // lane is enough to keep all four, the dead ones included.
        if (!alive)
        {
            left -= 4;
            continue;
        }
        const size_t w = writeIndex;
        // Four slots from w are written; past the count they would land beyond the streams.
        if (w + 4 > particles.array_size())
        {
            AssertString("A closed-form rebuild was given too little room for its particles.");
            return;
        }
        // Only real particles are counted, yet all four lanes are written. Six particles at index
        // 0 fill slots 0 to 7 and leave the index at 6, so the next group overwrites the two
        // surplus ones; arrays of 7 would fail the test above.
        writeIndex += size_t(std::min<int64_t>(left, 4));
        left -= 4;
        uint32_t words[4];
        random.Get(words);
        float sign[4];
        for (int k = 0; k < 4; ++k)
        {
            const size_t i = w + size_t(k);
            seeds[i] = words[k];
            sign[k] = ParticleRotationDirection(words[k], randomizeRotationDirection);
            for (int c = 0; c < 3; ++c)
            {
                pos[c][i] = position[c];
                vel[c][i] = direction[c];
                animated[c][i] = 0.0F;
            }
            invLifetime[i] = 1.0F / lifetime[k];
            // Age is a percentage of the lifetime: 0.65 left of 2 gives 67.5. A dead lane in a
            // living group gets 100 or more, -0.2 left of 2 giving 110.
            age[i] = (1.0F - remaining[k] * invLifetime[i]) * 100.0F;
        }
        random.GetFloat(r);
        float sx[4];
        for (int k = 0; k < 4; ++k)
        {
            sx[k] = std::max(0.0F, startSize.Evaluate(u, r[k]));
            particles.Float(kParticleSizeX)[w + size_t(k)] = sx[k];
        }
        if (threeSizes)
        {
            float sy[4], sz[4];
            std::copy(sx, sx + 4, sy);
            std::copy(sx, sx + 4, sz);
            if (size3D)
            {
                random.GetFloat(r);
                for (int k = 0; k < 4; ++k)
                    sy[k] = std::max(0.0F, startSizeY.Evaluate(u, r[k]));
                random.GetFloat(r);
                for (int k = 0; k < 4; ++k)
                    sz[k] = std::max(0.0F, startSizeZ.Evaluate(u, r[k]));
            }
            for (int k = 0; k < 4; ++k)
            {
                particles.Float(kParticleSizeY)[w + size_t(k)] = sy[k];
                particles.Float(kParticleSizeZ)[w + size_t(k)] = sz[k];
            }
        }
        random.GetFloat(r);
        for (int k = 0; k < 4; ++k)
            particles.Float(kParticleRotationZ)[w + size_t(k)] = startRotation.Evaluate(u, r[k]) * sign[k];
        if (threeAxes)
        {
            float rx[4] = {0, 0, 0, 0}, ry[4] = {0, 0, 0, 0};
            if (rotation3D)
            {
                random.GetFloat(r);
                for (int k = 0; k < 4; ++k)
                    rx[k] = startRotationX.Evaluate(u, r[k]) * sign[k];
                random.GetFloat(r);
                for (int k = 0; k < 4; ++k)
                    ry[k] = startRotationY.Evaluate(u, r[k]) * sign[k];
            }
            for (int k = 0; k < 4; ++k)
            {
                particles.Float(kParticleRotationX)[w + size_t(k)] = rx[k];
                particles.Float(kParticleRotationY)[w + size_t(k)] = ry[k];
            }
        }
        if (particles.UsesRotationalSpeed())
            for (int c : {kParticleRotationalSpeedZ, kParticleRotationalSpeedX, kParticleRotationalSpeedY})
                if (c == kParticleRotationalSpeedZ || threeAxes)
                    std::fill_n(particles.Float(c) + w, 4, 0.0F);
        // The rebuilt particles record the emitter velocity handed in, where Start writes zeros.
        if (particles.UsesInitialVelocity())
            for (int c = 0; c < 3; ++c)
                std::fill_n(particles.Float(kParticleInitialVelocityX + c) + w, 4, emitterVelocity[c]);
        random.GetFloat(r);
        for (int k = 0; k < 4; ++k)
            colors[w + size_t(k)] = startColor.Evaluate(u, r[k]);
        if (particles.UsesAxisOfRotation())
            for (int c = 0; c < 3; ++c)
                std::fill_n(particles.Float(kParticleAxisOfRotationX + c) + w, 4, c == 2 ? 1.0F : 0.0F);
        for (int a = 0; a < particles.GetNumEmitAccumulators(); ++a)
            std::fill_n(particles.Float(kParticleEmitAccumulator0 + a) + w, 4, 0.0F);
        for (size_t i = w; i < w + 4; ++i)
        {
            if (particles.UsesLights() && i < particles.HasLight().size())
                particles.HasLight().Set(i, false);
            if (particles.UsesTriggerEvents() && i < particles.InsideTrigger().size())
                particles.InsideTrigger().Set(i, false);
            for (dynamic_array<ParticleCustomData>& custom : particles.m_CustomData)
                if (i < custom.size())
                    custom[i] = ParticleCustomData{};
        }
    }
}

// Fills in what the caller left unset; each flag in params speaks for all records at once. Curves
// are read at time 0, not at the system's present time. A property that is set costs no draw, so
// the same seed gives different later values depending on which flags are set. Records, not
// streams, are written: particles is asked only which streams it uses.
void InitialModule::StartExternal(const ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix,
                                  const ParticleSystemEmitParams& params, ParticleSystemParticle* records,
                                  size_t count) const
{
    if (count == 0)
        return;
    if (!params.positionSet)
        for (size_t i = 0; i < count; ++i)
            records[i].position = emissionMatrix.GetPosition();
    // The direction keeps the emitter's scale here: the caller's speed step is what scales it.
    if (!params.velocitySet)
        for (size_t i = 0; i < count; ++i)
            records[i].velocity = emissionMatrix.GetAxisZ();
    if (!params.axisOfRotationSet && particles.UsesAxisOfRotation())
        for (size_t i = 0; i < count; ++i)
            records[i].axisOfRotation = Vector3f(0, 0, 1);
    // Each step below draws once per group of four records, lane k for the group's k-th record.
    float r[4];
    // Calls write with a group's first index and its number of lanes: six records give (0, 4) and
    // (4, 2).
    auto eachGroup = [&](auto&& write)
    {
        for (size_t g = 0; g < count; g += 4)
            write(g, std::min<size_t>(4, count - g));
    };
    if (!params.rotationSet)
        eachGroup(
            [&](size_t g, size_t lanes)
            {
                // The zeros remain for x and y when the particles turn about z alone. The draws
                // come in the order x, y, z here, with z first in Start.
                float x[4] = {}, y[4] = {};
                if (particles.Uses3DRotation())
                {
                    random.GetFloat(r);
                    for (size_t k = 0; k < lanes; ++k)
                        x[k] = startRotationX.Evaluate(0.0F, r[k]);
                    random.GetFloat(r);
                    for (size_t k = 0; k < lanes; ++k)
                        y[k] = startRotationY.Evaluate(0.0F, r[k]);
                }
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    records[g + k].rotation = Vector3f(x[k], y[k], startRotation.Evaluate(0.0F, r[k]));
            });
    if (!params.rotationalSpeedSet)
        for (size_t i = 0; i < count; ++i)
            records[i].rotationalSpeed = Vector3f(0, 0, 0);
    if (!params.startSizeSet)
        eachGroup(
            [&](size_t g, size_t lanes)
            {
                random.GetFloat(r);
                float x[4];
                for (size_t k = 0; k < lanes; ++k)
                    x[k] = std::max(0.0F, startSize.Evaluate(0.0F, r[k]));
                float y[4], z[4];
                std::copy(x, x + 4, y);
                std::copy(x, x + 4, z);
                if (particles.Uses3DSize())
                {
                    random.GetFloat(r);
                    for (size_t k = 0; k < lanes; ++k)
                        y[k] = std::max(0.0F, startSizeY.Evaluate(0.0F, r[k]));
                    random.GetFloat(r);
                    for (size_t k = 0; k < lanes; ++k)
                        z[k] = std::max(0.0F, startSizeZ.Evaluate(0.0F, r[k]));
                }
                for (size_t k = 0; k < lanes; ++k)
                    records[g + k].size = Vector3f(x[k], y[k], z[k]);
            });
    if (!params.startColorSet)
        eachGroup(
            [&](size_t g, size_t lanes)
            {
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    records[g + k].color = startColor.Evaluate(0.0F, r[k]);
            });
    if (!params.randomSeedSet)
        eachGroup(
            [&](size_t g, size_t lanes)
            {
                uint32_t words[4];
                random.Get(words);
                for (size_t k = 0; k < lanes; ++k)
                    records[g + k].randomSeed = words[k];
            });
    // A new record has its full life ahead, so lifetime and startLifetime begin equal, whether
    // drawn here or supplied. The floor of 0.00001 applies to drawn values.
    if (!params.startLifetimeSet)
        eachGroup(
            [&](size_t g, size_t lanes)
            {
                random.GetFloat(r);
                for (size_t k = 0; k < lanes; ++k)
                    records[g + k].startLifetime = records[g + k].lifetime =
                        std::max(0.00001F, startLifetime.Evaluate(0.0F, r[k]));
            });
    else
        for (size_t i = 0; i < count; ++i)
            records[i].lifetime = records[i].startLifetime;
}

// Adds gravity times modifier times step to the particles' own velocity, then zeroes the module
// velocity of the same range. InheritVelocityModule adds to that stream, so its update has to come
// after this one; run earlier, its share would be wiped. The lanes of dt are counted from from,
// whatever its position in the arrays.
void InitialModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                           ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const
{
    const Vector3f gravity = GetGravity();
    const float t = state.t / ro.lengthInSec;
    // Velocities are in simulation space: gravity is a world direction.
    const bool local = ro.moveWithTransform != kSimWorld;
    float* vx = particles.Float(kParticleVelocityX);
    float* vy = particles.Float(kParticleVelocityY);
    float* vz = particles.Float(kParticleVelocityZ);
    if (gravityModifier.minMaxState == kMMCScalar || gravityModifier.minMaxState == kMMCCurve)
    {
        // One modifier for every particle of the update; a gravity this small moves nothing.
        if (SqrMagnitude(gravity) > kNegligibleGravitySquared)
        {
            // A modifier of 2 under -9.81 with a step of 0.02 changes the velocity by -0.3924. The
            // random factor is a dummy 0, since these two modes hold one value for all.
            Vector3f d = gravity * gravityModifier.Evaluate(t, 0.0F);
            if (local)
                d = state.worldToLocal.MultiplyVector3(d);
            if (dt[0] == dt[1] && dt[1] == dt[2] && dt[2] == dt[3])
            {
                // One step for every lane (the update's usual case): whole groups four lanes at a time.
                const Vector3f add = d * dt[0];
                // Particles before start and from end on go one by one. The min keeps start inside
                // the range when that range stops before the next group.
                const size_t start = std::min(GroupStart(from), to), end = GroupEnd(start, to);
                float* streams[3] = {vx, vy, vz};
                for (int c = 0; c < 3; ++c)
                {
                    float* v = streams[c];
                    const ParticleFloat4 add4 = SplatLanes(add[c]);
                    for (size_t i = from; i < start; ++i)
                        v[i] += add[c];
                    for (size_t i = start; i < end; i += 4)
                        StoreLanes(v + i, LoadLanes(v + i) + add4);
                    for (size_t i = end; i < to; ++i)
                        v[i] += add[c];
                }
            }
            else
                for (size_t i = from; i < to; ++i)
                {
                    // Counted from from: with from 8, particle 13 is lane 1 and moves by dt[1].
                    const float step = dt[(i - from) & 3];
                    vx[i] += d.x * step;
                    vy[i] += d.y * step;
                    vz[i] += d.z * step;
                }
        }
    }
    else
    {
        // Each particle keeps its own factor for life: it comes from its seed.
        const Vector3f g = local ? state.worldToLocal.MultiplyVector3(gravity) : gravity;
        const uint32_t* seeds = particles.Seeds();
        for (size_t i = from; i < to; ++i)
        {
            // The factor is derived, not drawn, so this loop leaves the module's generator where
            // it was.
            const float modifier =
                gravityModifier.Evaluate(t, ParticleRandomValue(seeds[i], kParticleSaltGravityModifier));
            const float step = dt[(i - from) & 3] * modifier;
            vx[i] += g.x * step;
            vy[i] += g.y * step;
            vz[i] += g.z * step;
        }
    }
    // The velocity modules add to the module velocity afresh each step.
    if (to > from)
        for (int c = kParticleModuleVelocityX; c <= kParticleModuleVelocityZ; ++c)
            memset(particles.Float(c) + from, 0, (to - from) * sizeof(float));
}

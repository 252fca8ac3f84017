#pragma once
// The main module: the start values of new particles, the maximum particle count and the gravity
// modifier. It is always active, whatever its flag. Start and Update run in the system's update job
// and only read the module.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleSystemParticles;
struct ParticleSystemEmitParams;
struct ParticleSystemParticle;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
class Matrix4x4f;

// One emission event as the closed-form rebuild replays it: count particles emitted at emitTime
// (seconds into the cycle), age seconds ago; the first continuousCount of them came one interval
// apart from the index offset fraction, the rest at once.
struct ParticleEmissionReplay
{
    float emitTime;
    float age;
    float fraction;
    float interval;
    uint32_t count;
    uint64_t continuousCount;
};

struct InitialModule : ParticleSystemModule
{
    InitialModule() : ParticleSystemModule(true) { Reset(); }
    static const char* GetTypeString() { return "InitialModule"; }

    void Reset();
    void CheckConsistency();

    // Seeds the generator the start values are drawn from with the system's seed.
    void ResetSeed(const ParticleSystemReadOnlyState& ro);
    // Start values for the particles [from, end) at playback time t, four at a time from the
    // generator (the update job, or the main thread while no job runs).
    void Start(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
               const Matrix4x4f& emissionMatrix, size_t from, float t) const;
    // The closed-form rebuild of one replay: its particles still alive get their start values (none
    // inherited, at the replay's time) with their present age, written four at a time from
    // writeIndex, which advances by the number written; a group of four wholly dead costs one
    // lifetime draw and writes nothing. The storage's count must leave three slots beyond every
    // replay's particles, since a group writes four slots from an unaligned index. Velocity is the
    // start direction; emitterVelocity goes to the recorded emitter velocity when it is kept.
    void GenerateProcedural(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                            const Matrix4x4f& emissionMatrix, const Vector3f& emitterVelocity,
                            const ParticleEmissionReplay& replay, size_t& writeIndex) const;
    // Start values of count script-emitted records (each already a copy of params' particle; room
    // for count rounded up to four), at time 0 and without inherited values; every value a flag of
    // params marks as given is left as it is. The storage is read for which streams it keeps.
    void StartExternal(const ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix,
                       const ParticleSystemEmitParams& params, ParticleSystemParticle* records, size_t count) const;
    // Gravity (scaled by the modifier, read at the system's normalised time) over [from, to), each
    // group's four lanes stepped by dt[0..3]; then the per-step module velocity cleared.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const;
    // The gravity to use, without the modifier; (0, 0, 0) when the modifier's scalar is 0.
    Vector3f GetGravity() const;
    // What the next started particles take from the particle that set a sub-emitter off (main
    // thread, around one emission); white, (1, 1, 1) and zeros are neutral.
    void SetInheritedParams(const ColorRGBA32& color, const Vector3f& size, const Vector3f& rotation,
                            const Vector3f& axisOfRotation)
    {
        inheritedColor = color;
        inheritedSize = size;
        inheritedRotation = rotation;
        inheritedAxisOfRotation = axisOfRotation;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        // Written as true whatever it holds; a reader overwrites it with the stored flag.
        enabled = true;
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSpeed, "startSpeed");
        transfer.Transfer(startColor, "startColor");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(startSizeY, "startSizeY");
        transfer.Transfer(startSizeZ, "startSizeZ");
        transfer.Transfer(startRotationX, "startRotationX");
        transfer.Transfer(startRotationY, "startRotationY");
        transfer.Transfer(startRotation, "startRotation");
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Transfer(size3D, "size3D");
        transfer.Transfer(rotation3D, "rotation3D");
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Align();
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        {
            // Older layouts store the modifier as a plain number; absent, the modifier stays.
            float modifier = gravityModifier.scalar;
            transfer.Transfer(modifier, "gravityModifier");
            if (LastFieldWasRead(transfer))
                gravityModifier.SetConstant(modifier);
        }
        else
            transfer.Transfer(gravityModifier, "gravityModifier");
    }

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection = 0.0F;
    // Four lanes of start draws; not stored, seeded by ResetSeed.
    mutable RandN random;
    // Read only from layouts 1 and older, for the system to carry over into its inherited velocity.
    float inheritVelocity = 0.0F;
    int maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    MinMaxCurve gravityModifier;
    ColorRGBA32 inheritedColor = ColorRGBA32(255, 255, 255, 255);
    Vector3f inheritedSize = Vector3f(1, 1, 1);
    Vector3f inheritedRotation = Vector3f(0, 0, 0);
    Vector3f inheritedAxisOfRotation = Vector3f(0, 0, 0);
};

// The room the maximum leaves: a negative maximum (set by a script) allows none.
inline size_t MaxParticlesAllowed(int maxNumParticles)
{
    return maxNumParticles > 0 ? size_t(maxNumParticles) : 0;
}

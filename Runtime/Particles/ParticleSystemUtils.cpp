/*
 * Queues sub-emitter commands for particles, removes dead particles and converts between local and
 * world space. KillParticle calls RecordSubEmitterEvent, which calls RecordEmit once for each
 * sub-emitter of the event's kind. RecordEmit takes the particle's place and motion from
 * CalculatePositionAndVelocity, works out a count and appends a command to the buffer in
 * ParticleSystemState. Nothing is emitted here: the commands wait in that buffer. The two matrix
 * functions stand apart from this path and only choose between the system's two matrices.
 */
#include "Runtime/Particles/ParticleSystemUtils.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemReadOnlyState& ro,
                                  const ParticleSystemState& state, const ParticleSystemParticles& particles, size_t i)
{
    position = Vector3f(particles.Float(kParticlePositionX)[i], particles.Float(kParticlePositionY)[i],
                        particles.Float(kParticlePositionZ)[i]);
    // Both velocity channels are in simulation space, so they are summed before the one transform
    // below.
    velocity = Vector3f(particles.Float(kParticleVelocityX)[i] + particles.Float(kParticleModuleVelocityX)[i],
                        particles.Float(kParticleVelocityY)[i] + particles.Float(kParticleModuleVelocityY)[i],
                        particles.Float(kParticleVelocityZ)[i] + particles.Float(kParticleModuleVelocityZ)[i]);
    if (ro.moveWithTransform != kSimWorld)
    {
        position = state.localToWorld.MultiplyPoint3(position);
        // MultiplyVector3 leaves out the translation that the position needs; a moved system must
        // not add its offset to a velocity.
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
}

bool GetTransformationMatrices(Matrix3x3f& toSimulation, Matrix3x3f& toModule, const ParticleSystemReadOnlyState& ro,
                               const ParticleSystemState& state, bool inWorldSpace)
{
    const bool worldSimulation = ro.moveWithTransform == kSimWorld;
    if (worldSimulation == inWorldSpace)
        return false;
    // A world-space system with local values, or a local (or custom) one with world values.
    toSimulation = Matrix3x3f(worldSimulation ? state.localToWorld : state.worldToLocal);
    // The way back uses the other stored matrix, so nothing is inverted here; the pair is only as
    // consistent as localToWorld and worldToLocal are.
    toModule = Matrix3x3f(worldSimulation ? state.worldToLocal : state.localToWorld);
    return true;
}

bool GetTransformationMatrix(Matrix3x3f& out, bool systemInWorldSpace, bool valuesInWorldSpace,
                             const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
{
    if (systemInWorldSpace == valuesInWorldSpace)
    {
        // Unlike GetTransformationMatrices, this writes the output on the false path too, so a
        // caller may use out without checking the result.
        out.SetIdentity();
        return false;
    }
    out = Matrix3x3f(systemInWorldSpace ? localToWorld : worldToLocal);
    return true;
}

void RecordEmit(ParticleSystemEmissionState& es, const ParticleSystemSubEmitterData& data,
                const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                const ParticleSystemParticles& particles, ParticleSystemSubType type, int subEmitterIndex, size_t i,
                float time, float deltaTime, float length)
{
    SubEmitterEmitCommand command;
    CalculatePositionAndVelocity(command.position, command.velocity, ro, state, particles, i);
    // subEmitterIndex counts within one kind, while state.subEmitters is indexed across kinds,
    // hence the conversion before the flags are read.
    command.subEmitterIndex = state.SubEmitterGlobalIndex(type, subEmitterIndex);
    const int flags = state.subEmitters[size_t(command.subEmitterIndex)].inheritFlags;
    command.color = (flags & kSubEmitterInheritColor) ? particles.Colors()[i] : ColorRGBA32(255, 255, 255, 255);
    command.size = Vector3f(1, 1, 1);
    if (flags & kSubEmitterInheritSize)
    {
        const float x = particles.Float(kParticleSizeX)[i];
        command.size = particles.Uses3DSize()
                           ? Vector3f(x, particles.Float(kParticleSizeY)[i], particles.Float(kParticleSizeZ)[i])
                           : Vector3f(x, x, x);
    }
    command.rotation = command.axisOfRotation = Vector3f(0, 0, 0);
    if (flags & kSubEmitterInheritRotation)
    {
        const float z = particles.Float(kParticleRotationZ)[i];
        // Without 3D rotation only the Z channel is read, and its angle is copied to all three
        // components.
        command.rotation = particles.Uses3DRotation() ? Vector3f(particles.Float(kParticleRotationX)[i],
                                                                 particles.Float(kParticleRotationY)[i], z)
                                                      : Vector3f(z, z, z);
        if (particles.UsesAxisOfRotation())
            command.axisOfRotation =
                Vector3f(particles.Float(kParticleAxisOfRotationX)[i], particles.Float(kParticleAxisOfRotationY)[i],
                         particles.Float(kParticleAxisOfRotationZ)[i]);
    }
    int64_t n = 0;
    // Stays 0 for collisions and deaths, whose particles all come from a burst.
    int64_t continuous = 0;
    if (type != kParticleSystemSubTypeBirth)
    {
        if (data.emission.burstCount == 0)
            return;
        // Widened to 64 bits so that high - low + 1 cannot overflow, for example with 0 and
        // INT32_MAX.
        const int64_t low = data.emission.burstMinCount[0], high = data.emission.burstMaxCount[0];
        n = low;
        // The upper bound is included: 2 and 5 give 2 + r % 4, so 2 to 5. With high exactly one
        // below low neither branch runs and n stays low, since the divisor of the second would be
        // 0.
        if (high >= low)
            n = low + int64_t(es.random.Get() % uint64_t(high - low + 1));
        else if (high + 1 < low)
            n = low - int64_t(es.random.Get() % uint64_t(low - high - 1));
    }
    else
    {
        // A step reaching back before the start of the cycle is cut there: time 0.1 with deltaTime
        // 0.25 gives 0, not -0.15.
        const float previous = std::max(0.0F, time - deltaTime);
        const uint64_t d =
            EmissionModule::EmitOverDistance(es, data.emission, command.velocity, previous, time, deltaTime, length);
        uint64_t rate = 0;
        const uint64_t k = EmissionModule::EmitOverTime(es, rate, data.emission, previous, time, length);
        // Capped while still unsigned, so the conversion to int64_t and the later one to int keep
        // the value.
        n = int64_t(std::min<uint64_t>(k + d, uint64_t(INT32_MAX)));
        continuous = int64_t(std::min<uint64_t>(rate + d, uint64_t(INT32_MAX)));
    }
    // Counts written around the stored clamps can be negative; a command larger than any system is
    // cut by the child's maximum when it is carried out.
    n = std::clamp<int64_t>(n, 0, INT32_MAX);
    // Tested before the capacity, so an empty emission never counts as a dropped command.
    if (n == 0)
        return;
    if (state.subEmitterCommandCount >= state.subEmitterCommandCapacity)
    {
        ++state.subEmitterCommandsDropped;
        return;
    }
    // The copy is taken after the draws above, so the command carries the generator as they left
    // it.
    command.emissionState = es;
    command.numToEmit = int(n);
    command.numContinuous = int(std::min(continuous, n));
    command.deltaTime = deltaTime;
    command.time = time;
    command.age = 0.0F;
    state.subEmitterCommands[state.subEmitterCommandCount++] = command;
}

void RecordSubEmitterEvent(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                           const ParticleSystemParticles& particles, ParticleSystemSubType type, size_t i)
{
    // Any type other than collision is counted as death.
    const int count =
        type == kParticleSystemSubTypeCollision ? state.collisionSubEmitterCount : state.deathSubEmitterCount;
    for (int k = 0; k < count; ++k)
    {
        // Every event starts from the system's own generator as it stands; that one is not advanced.
        ParticleSystemEmissionState es;
        // Reseeded inside the loop: two sub-emitters with the same burst range therefore get the
        // same count.
        es.Clear(state.emissionState.random.x);
        // The length of 1 is read only in the birth branch of RecordEmit; for these events the two
        // small times are just stored in the command.
        RecordEmit(es, state.subEmitters[size_t(state.SubEmitterGlobalIndex(type, k))], ro, state, particles, type, k,
                   i, 0.0001F, 0.0001F, 1.0F);
    }
}

void KillParticle(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state, ParticleSystemParticles& particles,
                  size_t index, size_t& count)
{
    // Must come before the move below, which overwrites the particle that the commands are read
    // from.
    RecordSubEmitterEvent(ro, state, particles, kParticleSystemSubTypeDeath, index);
    // With count 5 and index 1, particle 4 lands in slot 1 and count becomes 4. A forward loop
    // must visit the same index again. count must be at least 1, or count - 1 wraps around.
    particles.element_assign(index, count - 1);
    --count;
}

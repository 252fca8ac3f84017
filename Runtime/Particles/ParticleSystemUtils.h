#pragma once
// Small operations of the particle update shared by the system and its modules: removing a
// particle (its death sub-emitters fire first), recording a sub-emitter emission and a particle's
// world-space position and velocity. They run in the owning system's update job (or on the main
// thread for an immediate update) and touch that system's storage and state only.
#include <cstddef>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Modules/SubModule.h"

class Matrix4x4f;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemEmissionState;
struct ParticleSystemSubEmitterData;

// Records the death emissions of particle index, moves the last live particle (count - 1) into its
// slot and lowers count. The storage keeps its size: the caller resizes.
void KillParticle(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state, ParticleSystemParticles& particles,
                  size_t index, size_t& count);

// Records one command of sub-emitter subEmitterIndex (within its kind) for particle i. Births emit
// what the child's rates and bursts give between max(0, time - deltaTime) and time of its cycle of
// length; collisions and deaths emit the child's first burst. Nothing is recorded for a count of 0
// or into a full buffer.
void RecordEmit(ParticleSystemEmissionState& emissionState, const ParticleSystemSubEmitterData& data,
                const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                const ParticleSystemParticles& particles, ParticleSystemSubType type, int subEmitterIndex, size_t i,
                float time, float deltaTime, float length);

// Collision and death sub-emitters of particle i: one command each, from the same seed.
void RecordSubEmitterEvent(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                           const ParticleSystemParticles& particles, ParticleSystemSubType type, size_t i);

// Particle i's position and velocity (plus its animated velocity) in world space.
void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemReadOnlyState& ro,
                                  const ParticleSystemState& state, const ParticleSystemParticles& particles, size_t i);

// The 3x3 matrices between a module's space (world when inWorldSpace) and the system's simulation
// space: toSimulation maps the module's vectors into the simulation space, toModule back. Returns
// false, leaving both untouched, when the two spaces agree.
bool GetTransformationMatrices(Matrix3x3f& toSimulation, Matrix3x3f& toModule, const ParticleSystemReadOnlyState& ro,
                               const ParticleSystemState& state, bool inWorldSpace);

// The 3x3 part of localToWorld (a world-space system given local values) or of worldToLocal (a
// local system given world values), scale included; true. When the two spaces agree, the identity
// and false, so that the caller skips the transform.
bool GetTransformationMatrix(Matrix3x3f& out, bool systemInWorldSpace, bool valuesInWorldSpace,
                             const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal);

// (scale, offset) with value * scale + offset 0 at range.x and 1 at range.y. An empty range gives
// an infinite scale: callers clamp what they map.
inline Vector2f CalculateInverseLerpOffsetScale(const Vector2f& range)
{
    const float scale = 1.0F / (range.y - range.x);
    return Vector2f(scale, -range.x * scale);
}

#pragma once
// WorldParticleCollider (persistent class 76): bounces the legacy particles of the emitter on its
// game object off the scene's physics colliders of chosen layers, through the raycast interface of
// the physics module (particles pass through everything without one). Each hit reflects and damps
// the velocity, puts the particle just off the surface, optionally sends "OnParticleCollision" to
// both game objects, and takes energy off the particle, killing it when spent or too slow. No frame
// of its own: the emitter calls UpdateParticleCollider after the animator. Main thread only.
#include "Runtime/LegacyParticles/ParticleStruct.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Objects/Component.h"

class WorldParticleCollider : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(WorldParticleCollider, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WorldParticleCollider() override;

    // Kill speed 0, bounce 0.5, energy loss 0, every layer, no messages.
    void Reset() override;

    // Casts each particle's move of the step; the script handlers of the messages run before the
    // next particle is tested.
    void UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_MinKillVelocity = 0.0F;
    float m_BounceFactor = 0.5F;
    float m_CollisionEnergyLoss = 0.0F;
    BitField m_CollidesWith;
    bool m_SendCollisionMessage = false;

protected:
    void ThreadedCleanup() {}
};

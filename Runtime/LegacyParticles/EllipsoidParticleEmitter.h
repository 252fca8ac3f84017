#pragma once
// EllipsoidParticleEmitter (persistent class 15): a legacy emitter that starts its particles in an
// ellipsoid shell around the emitter, with speeds around and away from its centre. Its generator is
// shared by all ellipsoid emitters and reseeded after every scene load.
#include "Runtime/LegacyParticles/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    TAVLO_DECLARE_OBJECT(EllipsoidParticleEmitter, ParticleEmitter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;

    static void InitializeClass();
    static void CleanupClass();
    // Puts the generator back to seed 3.
    static void ResetEllipsoidEmitterRand();
    static Rand& GetEllipsoidEmitterRand();

    // Places one particle: twelve draws with a random rotation, eleven without.
    void SetupParticle(Particle& p, const Vector3f& velocityOffset, const Matrix3x3f& rotation, float deltaTime);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector3f m_Ellipsoid = Vector3f(1, 1, 1);
    float m_MinEmitterRange = 0.0F;

protected:
    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                        int firstIndex) override;
    void ThreadedCleanup() {}
};

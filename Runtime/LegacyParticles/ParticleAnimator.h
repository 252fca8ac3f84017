#pragma once
// ParticleAnimator (persistent class 12): ages the legacy particles of the emitter on its game
// object and removes the dead, blends their colour through five keys over their life, applies
// forces, damping, a turn of the velocity about an axis and growth, and can destroy the game object
// once the particles are gone. It has no frame of its own: the emitter calls UpdateAnimator. Main
// thread only; its generator is shared by all animators.
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/LegacyParticles/ParticleStruct.h"
#include "Runtime/Objects/Component.h"

class ParticleAnimator : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(ParticleAnimator, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kColorKeys = 5
    };
    // The automatic destruction: off, armed (no particle seen yet), due (particles have existed).
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructDue = 2
    };

    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    static void InitializeClass();
    static void CleanupClass();
    // Puts the animators' generator back to seed 2; run after every scene load.
    static void ResetRandSeed();
    static Rand& GetAnimatorRand();

    void UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);
    bool WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const;
    void UpdateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime) const;

    void GetColorAnimation(ColorRGBAf colors[kColorKeys]) const;
    void SetColorAnimation(const ColorRGBAf colors[kColorKeys]);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_DoesAnimateColor = true;
    ColorRGBA32 m_ColorAnimation[kColorKeys];
    Vector3f m_WorldRotationAxis = Vector3f(0, 0, 0);
    Vector3f m_LocalRotationAxis = Vector3f(0, 0, 0);
    float m_SizeGrow = 0.0F;
    Vector3f m_RndForce = Vector3f(0, 0, 0);
    Vector3f m_Force = Vector3f(0, 0, 0);
    float m_Damping = 1.0F;
    bool m_StopSimulation = false;
    int32_t m_Autodestruct = kAutodestructOff;

protected:
    void ThreadedCleanup() {}
};

// c0 + (c1 - c0) * w / 256 per channel, two channels at a time (0 <= w <= 255).
ColorRGBA32 BlendLegacyParticleColor(ColorRGBA32 c0, ColorRGBA32 c1, uint32_t w);

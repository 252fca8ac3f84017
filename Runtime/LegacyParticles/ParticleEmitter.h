#pragma once
// ParticleEmitter (persistent class 88, abstract): the component that owns a game object's legacy
// particles, emits them by rate and life (or in one-shot bursts, or one by one on request) and
// drives the object's animator and collider once a frame. The concrete emitters
// (EllipsoidParticleEmitter, MeshParticleEmitter) only place each new particle. Every emitter on an
// active game object is listed; UpdateAllParticleSystems walks the list once a frame. An emitter
// never holds more than kMaxParticles. Main thread only: the list and the random generators are
// unsynchronised process-wide state.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/LegacyParticles/ParticleStruct.h"
#include "Runtime/Objects/Component.h"

class ParticleEmitter;

// An emitter's link in the list of active emitters; unlisted, both links are null.
struct ParticleEmitterNode
{
    ParticleEmitterNode* m_Prev = nullptr;
    ParticleEmitterNode* m_Next = nullptr;
    ParticleEmitter* m_Emitter = nullptr;

    bool IsInList() const { return m_Prev != nullptr; }
};

class ParticleEmitter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(ParticleEmitter, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMaxParticles = 16250,
        kVersion = 2
    };

    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    static void InitializeClass();
    static void CleanupClass();
    // Puts the timed-emission generator back to seed 5; run after every scene load.
    static void ResetRandSeedForEmitter();
    static Rand& GetEmitterRand();

    // Once a frame: every listed emitter's frame with the time manager's delta time; nothing when it
    // is below 0.0001 or the world is not playing. An emitter may leave the list during its frame.
    static void UpdateAllParticleSystems();
    // The emitters the frame visits, in the order they joined.
    static ParticleEmitterNode& GetActiveEmitters();

    // One emitter's frame: timed emission, then the object's animator and collider.
    void UpdateParticleSystem(float deltaTime);
    void TimedEmit(float deltaTime);
    // Adds count particles (fewer at kMaxParticles) and has the concrete emitter set them up.
    void Emit(unsigned count, float invDeltaTime);
    // Appends one particle as given (rotation and angular velocity in degrees); nothing at the limit.
    void Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
              float rotation, float angularVelocity);
    void ClearParticles();
    void ResetEmitterPos();
    void UpdateManagerState(bool active);
    bool IsListed() const { return m_EmittersListNode.IsInList(); }

    // Copies count particles from index first into out; a range outside the array logs an error and
    // copies nothing.
    void ReadParticles(SimpleParticle* out, int first, int count) const;
    // Replaces the particles by the records (at most kMaxParticles) whose energy is above 0.
    void WriteParticles(const SimpleParticle* in, int count);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    void SetEmit(bool emit);
    bool IsEmitting() const { return m_Emit; }

    const ParticleArray& GetParticles() const { return m_Particles; }
    ParticleArray& GetParticles() { return m_Particles; }
    const PrivateParticleInfo& GetPrivateInfo() const { return m_PrivateInfo; }
    PrivateParticleInfo& GetPrivateInfo() { return m_PrivateInfo; }
    float GetEmissionFrac() const { return m_EmissionFrac; }
    const Vector3f& GetEmitterPos() const { return m_EmitterPos; }
    const Vector3f& GetPrevEmitterPos() const { return m_PrevEmitterPos; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The stored settings, public as the concrete emitters and the script bindings set them.
    bool m_Enabled = true;
    bool m_Emit = true;
    float m_MinSize = 0.1F;
    float m_MaxSize = 0.1F;
    float m_MinEnergy = 3.0F;
    float m_MaxEnergy = 3.0F;
    float m_MinEmission = 50.0F;
    float m_MaxEmission = 50.0F;
    Vector3f m_WorldVelocity = Vector3f(0, 0, 0);
    Vector3f m_LocalVelocity = Vector3f(0, 0, 0);
    Vector3f m_RndVelocity = Vector3f(0, 0, 0);
    float m_EmitterVelocityScale = 0.05F;
    Vector3f m_TangentVelocity = Vector3f(0, 0, 0);
    float m_AngularVelocity = 0.0F;
    float m_RndAngularVelocity = 0.0F;
    bool m_RndRotation = false;
    bool m_UseWorldSpace = true;
    bool m_OneShot = false;

protected:
    // Sets up the particles from firstIndex to the end and grows the bounds by each position.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                                int firstIndex) = 0;
    void CalcOffsets(Vector3f* velocityOffset, Matrix3x3f* rotation, float invDeltaTime);
    // The new particle's life from one draw of the generator, plus this frame's delta time that the
    // animator takes off again in the same frame.
    void InitParticleEnergy(Rand& rand, Particle& p, float deltaTime) const;
    // Adds the random velocity and sets the rotation and spin: the draws every shape shares after
    // its own (four, five with a random rotation).
    void SetupRandomVelocityAndRotation(Rand& rand, Particle& p, const Matrix3x3f& rotation) const;
    bool IsGameObjectActive() const;
    Vector3f GetTransformPosition() const;
    void ThreadedCleanup() {}

    ParticleArray m_Particles;
    PrivateParticleInfo m_PrivateInfo;
    float m_EmissionFrac = 0.0F;
    Vector3f m_EmitterPos = Vector3f(0, 0, 0);
    Vector3f m_PrevEmitterPos = Vector3f(0, 0, 0);
    bool m_FirstFrame = true;
    ParticleEmitterNode m_EmittersListNode;
};

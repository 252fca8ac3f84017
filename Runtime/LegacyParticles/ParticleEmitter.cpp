/*
 * Runs the legacy emitters from one ring of active nodes: each frame walks the ring, and an
 * emitter works out how many particles are due, appends them, then passes its array and info block
 * to the animator, the collider and the renderer, in that order. Timed emission goes through
 * Emit(count), which grows the array, computes the common velocity offset and leaves the filling
 * to SetupParticles. The current and previous emitter positions must advance together, as their
 * difference becomes inherited speed. Activation, loading and destruction keep ring membership in
 * step with the game object.
 */
#include "Runtime/LegacyParticles/ParticleEmitter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(ParticleEmitter, "ParticleEmitter", "", 88, kClassAbstract,
                                        &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

namespace
{
Rand s_EmitterRand(5);

ParticleEmitterNode& ActiveEmittersHead()
{
    // The head carries no emitter and closes the ring, so linking and unlinking meet no null
    // neighbour. It is linked to itself after construction, so that the pointers name the object
    // that stays.
    static ParticleEmitterNode s_Head = []
    {
        ParticleEmitterNode head;
        return head;
    }();
    if (s_Head.m_Prev == nullptr)
    {
        s_Head.m_Prev = &s_Head;
        s_Head.m_Next = &s_Head;
    }
    return s_Head;
}

// The emitter the running update goes to next: a script called during an emitter's update may
// destroy any emitter at once, and the one after it must then be the next.
ParticleEmitterNode* s_NextToUpdate = nullptr;

void UnlinkEmitter(ParticleEmitterNode& node)
{
    if (!node.IsInList())
        return;
    // This has to come before the links are cleared. With A, B and C in the ring and A updating, B
    // is next; if B is destroyed, the pass goes on to C.
    if (s_NextToUpdate == &node)
        s_NextToUpdate = node.m_Next;
    node.m_Prev->m_Next = node.m_Next;
    node.m_Next->m_Prev = node.m_Prev;
    node.m_Prev = nullptr;
    node.m_Next = nullptr;
}

Particle ZeroParticle()
{
    Particle p;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    return p;
}

float HoldEnergy(float e)
{
    return std::min(std::max(e, 0.0F), 1e20F);
}

uint8_t FloatToByte(float v)
{
    // Held first, so a NaN from a script becomes 0 before the conversion.
    const float held = v >= 0.0F ? std::min(v, 1.0F) : 0.0F;
    return uint8_t(held * 255.0F + 0.5F);
}

constexpr float kDegToRad = 2.0F * 3.14159265F / 360.0F;
} // namespace

Rand& ParticleEmitter::GetEmitterRand()
{
    return s_EmitterRand;
}

void ParticleEmitter::ResetRandSeedForEmitter()
{
    s_EmitterRand.SetSeed(5);
}

void ParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&ParticleEmitter::ResetRandSeedForEmitter);
}

void ParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&ParticleEmitter::ResetRandSeedForEmitter);
}

ParticleEmitterNode& ParticleEmitter::GetActiveEmitters()
{
    return ActiveEmittersHead();
}

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Particles(kMemParticles)
{
    m_EmittersListNode.m_Emitter = this;
}

ParticleEmitter::~ParticleEmitter()
{
    UnlinkEmitter(m_EmittersListNode);
    ThreadedCleanup();
}

bool ParticleEmitter::IsGameObjectActive() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

Vector3f ParticleEmitter::GetTransformPosition() const
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Calling it again with the same state changes nothing. New nodes go in at the tail, so an emitter
// that becomes active during a pass is still reached in it, unless the last one is running and the
// saved next node is already the head.
void ParticleEmitter::UpdateManagerState(bool active)
{
    if (active && !m_EmittersListNode.IsInList())
    {
        ParticleEmitterNode& head = ActiveEmittersHead();
        m_EmittersListNode.m_Prev = head.m_Prev;
        m_EmittersListNode.m_Next = &head;
        head.m_Prev->m_Next = &m_EmittersListNode;
        head.m_Prev = &m_EmittersListNode;
    }
    else if (!active)
        UnlinkEmitter(m_EmittersListNode);
}

void ParticleEmitter::UpdateAllParticleSystems()
{
    // A world without a time manager (a shell before its first scene) has nothing to advance.
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (deltaTime < 0.0001F || !IsWorldPlaying())
        return;
    ParticleEmitterNode& head = ActiveEmittersHead();
    // Not reentrant: a script that steps the frame from a collision message finds it running.
    if (s_NextToUpdate != nullptr)
        return;
    for (ParticleEmitterNode* node = head.m_Next; node != &head;)
    {
        // Taken first and moved on when it leaves the list: the emitter updated, or any other,
        // may leave the list or be destroyed meanwhile.
        s_NextToUpdate = node->m_Next;
        node->m_Emitter->UpdateParticleSystem(deltaTime);
        node = s_NextToUpdate;
    }
    // The pointer doubles as the running flag: inside the loop it is not null, as the ring closes
    // on the head, and it must be null again for the next frame to run.
    s_NextToUpdate = nullptr;
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    m_PrivateInfo.maxEmitterParticleSize = m_MaxSize;
    m_PrivateInfo.maxParticleSize = m_MaxSize;
    m_PrivateInfo.maxEnergy = HoldEnergy(m_MaxEnergy);
    m_PrivateInfo.useWorldSpace = m_UseWorldSpace;
    // Stays set until Deactivate, so the animator can tell an emitter that has stopped from one
    // that never began.
    if (m_Emit)
        m_PrivateInfo.hadEverEmitOn = true;
    m_PrivateInfo.isEmitOn = m_Emit;

    ParticleAnimator* animator = go->QueryComponent<ParticleAnimator>();
    // A one-shot whose particles are gone would burst again here; holding it back when the object
    // is due to go leaves the array empty for the animator, which then destroys the object.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() &&
                    animator->WillAutoDestructIfNoParticles(m_PrivateInfo)))
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_PrivateInfo, deltaTime);
    // The animator may have handed the game object to the delayed destruction; it is still here.
    if (WorldParticleCollider* collider = go->QueryComponent<WorldParticleCollider>())
    {
        // The collision messages may destroy this emitter's game object at once.
        const int self = GetInstanceID();
        collider->UpdateParticleCollider(m_Particles, m_PrivateInfo, deltaTime);
        // Looked up by id because this object may be freed; after that neither its members nor go
        // may be touched.
        if (Object::IDToPointer(self) == nullptr)
            return;
    }
    if (ParticleRenderer* renderer = go->QueryComponent<ParticleRenderer>())
        renderer->UpdateParticleRenderer();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    // The reserve is the most that can be alive at once, rate times lifetime rounded up: 2.5 per
    // second living up to 3 seconds gives 7.5, so 8. A one-shot needs only its burst, rounded to
    // the nearest. kMaxParticles bounds the product in both cases.
    const float limit = float(kMaxParticles);
    const float reservation =
        m_OneShot ? std::min(m_MaxEmission, limit) + 0.5F : std::min(m_MaxEmission * m_MaxEnergy, limit) + 0.99999994F;
    // Stored settings are not range-checked on load: a negative (or NaN) product reserves nothing.
    const int k = reservation >= 1.0F ? int(reservation) : 0;
    m_Particles.reserve(size_t(k));

    const float r = LegacyRandomUnit(s_EmitterRand.Get());
    const float rate = LegacyRanged(r, m_MinEmission, m_MaxEmission);
    const float c = std::min(float(k), rate);
    int m = 0;
    if (m_OneShot)
    {
        // A burst starts only from an empty array, so it repeats once the last particle has died.
        const float burst = c + 0.5F;
        m = m_Particles.empty() && burst >= 1.0F ? int(burst) : 0;
    }
    else
    {
        // The part below one is carried: 10 per second at 0.016 s adds 0.16 a frame, so the
        // seventh frame reaches 1.12, starts one particle and keeps 0.12.
        const float f = c * deltaTime + m_EmissionFrac;
        m = f >= 1.0F ? int(f) : 0;
        // Only a finite fraction is carried, so one NaN rate does not stop the emitter for good.
        m_EmissionFrac = f - float(m) >= 0.0F ? f - float(m) : 0.0F;
    }
    const size_t room = m_Particles.capacity() - m_Particles.size();
    const unsigned n = unsigned(std::min(size_t(m), room));

    // The positions advance even when n is 0; otherwise the next emission would divide several
    // frames of movement by the time of one.
    if (m_UseWorldSpace)
    {
        m_PrevEmitterPos = m_EmitterPos;
        m_EmitterPos = GetTransformPosition();
    }
    else
    {
        m_PrevEmitterPos = Vector3f(0, 0, 0);
        m_EmitterPos = Vector3f(0, 0, 0);
    }
    if (n > 0)
        Emit(n, TimeManager::CalcInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    // Before the first emission there is no earlier position to compare with; without this the
    // jump from the stored one to the current place would count as speed.
    if (m_FirstFrame)
    {
        m_EmitterPos = m_UseWorldSpace ? GetTransformPosition() : Vector3f(0, 0, 0);
        m_PrevEmitterPos = m_EmitterPos;
        m_FirstFrame = false;
    }
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min<size_t>(oldSize + count, kMaxParticles);
    if (newSize <= oldSize)
        return;
    if (!m_Particles.resize_initialized(newSize, ZeroParticle()))
        return;
    Vector3f velocityOffset;
    Matrix3x3f rotation;
    CalcOffsets(&velocityOffset, &rotation, invDeltaTime);
    SetupParticles(m_Particles, velocityOffset, rotation, int(oldSize));
}

void ParticleEmitter::CalcOffsets(Vector3f* velocityOffset, Matrix3x3f* rotation, float invDeltaTime)
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (m_UseWorldSpace)
    {
        m_EmitterPos = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        if (transform != nullptr)
            QuaternionToMatrix(transform->GetRotation(), *rotation);
        else
            rotation->SetIdentity();
        *velocityOffset = rotation->MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                          (m_EmitterPos - m_PrevEmitterPos) * invDeltaTime * m_EmitterVelocityScale;
    }
    else
    {
        rotation->SetIdentity();
        *velocityOffset =
            m_LocalVelocity +
            (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    }
}

void ParticleEmitter::InitParticleEnergy(Rand& rand, Particle& p, float deltaTime) const
{
    const float r = LegacyRandomUnit(rand.Get());
    const float e = HoldEnergy(LegacyRanged(r, m_MinEnergy, m_MaxEnergy));
    p.startEnergy = e;
    // The animator takes the frame's time off in the same update, so it is added here, and the
    // 0.001 lets even a particle of energy 0 live through one update: 0 + 0.02 + 0.001 - 0.02
    // leaves 0.001.
    p.energy = e + deltaTime + 0.001F;
}

// Adds to p.velocity, so the caller must have set it first. The rotation is drawn only if
// m_RndRotation is on, which shifts the generator for all later draws.
void ParticleEmitter::SetupRandomVelocityAndRotation(Rand& rand, Particle& p, const Matrix3x3f& rotation) const
{
    // A uniform z and angle spread directions evenly over a sphere, and the cube root spreads the
    // points evenly through its volume: a draw of 0.125 gives 0.5, as one eighth of a ball lies
    // within half its radius. m_RndVelocity then stretches the ball into an ellipsoid.
    const float z = LegacyRanged(LegacyRandomUnit(rand.Get()), -1.0F, 1.0F);
    const float a = LegacyRanged(LegacyRandomUnit(rand.Get()), 0.0F, 6.2831855F);
    const float rho = std::pow(LegacyRandomUnit(rand.Get()), 0.33333334F);
    const float s = std::sqrt(1.0F - z * z);
    const Vector3f rnd(std::cos(a) * s * rho * m_RndVelocity.x, std::sin(a) * s * rho * m_RndVelocity.y,
                       z * rho * m_RndVelocity.z);
    p.velocity += rotation.MultiplyVector3(rnd);
    p.rotation = m_RndRotation ? LegacyRanged(LegacyRandomUnit(rand.Get()), 0.0F, 6.2831855F) : 0.0F;
    const float spin = LegacyRanged(LegacyRandomUnit(rand.Get()), -m_RndAngularVelocity, m_RndAngularVelocity);
    p.angularVelocity = (spin + m_AngularVelocity) / 360.0F * 2.0F * 3.14159265F;
}

// Angles come in degrees and are stored in radians. The energy is taken as given, with no
// allowance for the frame time, so the next animator step already shortens it.
void ParticleEmitter::Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                           const ColorRGBA32& color, float rotation, float angularVelocity)
{
    if (m_Particles.size() >= kMaxParticles)
        return;
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotation * kDegToRad;
    p.angularVelocity = angularVelocity * kDegToRad;
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    if (!m_Particles.push_back(p))
        return;
    m_PrivateInfo.aabb.Encapsulate(position);
    UpdateManagerState(IsGameObjectActive());
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.resize_uninitialized(0);
    UpdateManagerState(IsGameObjectActive());
}

void ParticleEmitter::ResetEmitterPos()
{
    m_EmitterPos = m_UseWorldSpace ? GetTransformPosition() : Vector3f(0, 0, 0);
    m_PrevEmitterPos = m_EmitterPos;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateManagerState(IsGameObjectActive());
    // The position is not followed while emission is off; starting afresh keeps the distance
    // covered meanwhile from becoming speed.
    if (emit)
        ResetEmitterPos();
}

// The caller's buffer must have room for count records; on a bad range it is left untouched.
// Angles go out in degrees, the reverse of WriteParticles.
void ParticleEmitter::ReadParticles(SimpleParticle* out, int first, int count) const
{
    // Checked before anything is copied; in 64 bits so that a huge count cannot wrap the sum.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = m_Particles[size_t(first + i)];
        SimpleParticle& s = out[i];
        s.position = p.position;
        s.velocity = p.velocity;
        s.size = p.size;
        s.rotation = p.rotation * 0.5F / 3.14159265F * 360.0F;
        s.angularVelocity = p.angularVelocity * 0.5F / 3.14159265F * 360.0F;
        s.energy = p.energy;
        s.startEnergy = p.startEnergy;
        for (int c = 0; c < 4; ++c)
            s.color[c] = float(p.color[c]) / 255.0F;
    }
}

void ParticleEmitter::WriteParticles(const SimpleParticle* in, int count)
{
    if (count > kMaxParticles)
    {
        ErrorString(Format("You are assigning more than %d particles", int(kMaxParticles)).c_str());
        count = kMaxParticles;
    }
    if (count < 0 || (count > 0 && in == nullptr))
        count = 0;
    m_PrivateInfo.aabb.Init();
    if (!m_Particles.resize_uninitialized(size_t(count)))
        return;
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const SimpleParticle& s = in[i];
        m_PrivateInfo.aabb.Encapsulate(s.position);
        // Living entries are packed to the front: with energies 1, 0 and 2 the second is written
        // at index 1 and then overwritten by the third, and the size ends at 2.
        Particle& p = m_Particles[kept];
        p.position = s.position;
        p.velocity = s.velocity;
        p.size = s.size;
        p.rotation = s.rotation * kDegToRad;
        p.angularVelocity = s.angularVelocity * kDegToRad;
        p.energy = s.energy;
        // Held at or above the energy, so for a living particle the animator's colour step divides
        // by a positive number.
        p.startEnergy = std::max(s.energy, s.startEnergy);
        for (int c = 0; c < 4; ++c)
            p.color[c] = FloatToByte(s.color[c]);
        if (s.energy > 0.0F)
            ++kept;
    }
    m_Particles.resize_uninitialized(kept);
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsGameObjectActive())
        ResetEmitterPos();
    // A one-shot bursts only from an empty array, so leftover particles would hold it back.
    if (m_OneShot)
        ClearParticles();
    UpdateManagerState(IsGameObjectActive());
}

void ParticleEmitter::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Forgotten here so that emission from before does not bring on the automatic destruction once
    // the object is active again.
    m_PrivateInfo.hadEverEmitOn = false;
    UpdateManagerState(false);
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(1));
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_WorldVelocity, "worldVelocity", TransferMetaFlags(0x200000));
    transfer.Transfer(m_LocalVelocity, "localVelocity", TransferMetaFlags(0x200000));
    transfer.Transfer(m_RndVelocity, "rndVelocity", TransferMetaFlags(0x200000));
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    // The branch is compiled for this reader alone; a stored version 1 value of 2.0 becomes 0.05.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 kept the share of the emitter's speed 40 times larger.
        if (transfer.IsOldVersion(1))
            m_EmitterVelocityScale /= 40.0F;
    }
    transfer.Transfer(m_TangentVelocity, "tangentVelocity", TransferMetaFlags(0x200000));
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

#define TAVLO_LEGACY_EMITTER_TRANSFER(T) template void ParticleEmitter::Transfer<T>(T&);
// The template's body is in this source file, so other files can link only against the transfer
// types listed here; a new one needs its own line.
TAVLO_LEGACY_EMITTER_TRANSFER(StreamedBinaryWrite<false>)
TAVLO_LEGACY_EMITTER_TRANSFER(StreamedBinaryWrite<true>)
TAVLO_LEGACY_EMITTER_TRANSFER(StreamedBinaryRead<false>)
TAVLO_LEGACY_EMITTER_TRANSFER(StreamedBinaryRead<true>)
TAVLO_LEGACY_EMITTER_TRANSFER(RemapPPtrTransfer)
TAVLO_LEGACY_EMITTER_TRANSFER(GenerateTypeTreeTransfer)
TAVLO_LEGACY_EMITTER_TRANSFER(SafeBinaryRead)

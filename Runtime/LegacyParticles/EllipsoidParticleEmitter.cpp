/*
 * Fills in the new particles at the end of the emitter's array, each with a start point in the
 * ellipsoid, a velocity, a colour and a size. SetupParticles reads the frame time once, has
 * SetupParticle draw each particle and grows the bounds by its position. All draws come from one
 * static generator, so the order of draws, and of the emitters using it, decides every result.
 * InitializeClass and CleanupClass tie its reseeding to the cleanup after a load.
 */
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"

#include <cmath>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter", "", 15, kClassNone,
                                        &EllipsoidParticleEmitter::InitializeClass, nullptr,
                                        &EllipsoidParticleEmitter::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

namespace
{
Rand s_EllipsoidEmitterRand(3);

// The unit direction of v, zero when v is too short to have one.
Vector3f DirectionOrZero(const Vector3f& v)
{
    // The limit keeps a point at or very near the centre from being divided by nearly zero. (3, 0,
    // 4) gives (0.6, 0, 0.8).
    const float length = Magnitude(v);
    return length > 1e-5F ? v / length : Vector3f(0, 0, 0);
}
} // namespace

Rand& EllipsoidParticleEmitter::GetEllipsoidEmitterRand()
{
    return s_EllipsoidEmitterRand;
}

void EllipsoidParticleEmitter::ResetEllipsoidEmitterRand()
{
    s_EllipsoidEmitterRand.SetSeed(3);
}

void EllipsoidParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&EllipsoidParticleEmitter::ResetEllipsoidEmitterRand);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&EllipsoidParticleEmitter::ResetEllipsoidEmitterRand);
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter()
{
    ThreadedCleanup();
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset,
                                              const Matrix3x3f& rotation, int firstIndex)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Particles before firstIndex are already alive and keep their state.
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocityOffset, rotation, deltaTime);
        m_PrivateInfo.aabb.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(Particle& p, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                                             float deltaTime)
{
    Rand& rand = s_EllipsoidEmitterRand;
    InitParticleEnergy(rand, p, deltaTime);
    const float t = LegacyRanged(LegacyRandomUnit(rand.Get()), 0.0F, deltaTime);
    p.position = m_PrevEmitterPos + velocityOffset * t;
    // A random point on the way the emitter went since its last position, so a fast emitter leaves
    // a trail and not clumps.
    p.position += (m_EmitterPos - m_PrevEmitterPos) * LegacyRandomUnit(rand.Get());

    // An even z with an even angle spreads directions evenly over the sphere; two even angles
    // would crowd the poles.
    const float z = LegacyRanged(LegacyRandomUnit(rand.Get()), -1.0F, 1.0F);
    const float a = LegacyRanged(LegacyRandomUnit(rand.Get()), 0.0F, 6.2831855F);
    // The cube root makes the filling even by volume. It also applies to the lower bound: a
    // m_MinEmitterRange of 0.125 leaves a hollow of half the radius.
    const float rho = std::pow(LegacyRanged(LegacyRandomUnit(rand.Get()), m_MinEmitterRange, 1.0F), 0.33333334F);
    const float s = std::sqrt(1.0F - z * z);
    const Vector3f o(std::cos(a) * s * m_Ellipsoid.x * rho, std::sin(a) * s * m_Ellipsoid.y * rho,
                     z * m_Ellipsoid.z * rho);
    p.position += rotation.MultiplyVector3(o);

    // Assigned before the random and tangent parts, as it would wipe out what they add.
    p.velocity = velocityOffset;
    SetupRandomVelocityAndRotation(rand, p, rotation);

    // At right angles to o in the xz plane, so this part circles the y axis: o = (1, 0, 0) gives
    // (0, 0, -1).
    p.velocity += rotation.MultiplyVector3(DirectionOrZero(Vector3f(o.z, 0.0F, -o.x)) * m_TangentVelocity.x);
    p.velocity += rotation.MultiplyVector3(DirectionOrZero(Vector3f(o.x, 0.0F, -o.y)) * m_TangentVelocity.y);
    p.velocity += rotation.MultiplyVector3(DirectionOrZero(o) * m_TangentVelocity.z);

    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = LegacyRanged(LegacyRandomUnit(rand.Get()), m_MinSize, m_MaxSize);
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", TransferMetaFlags(0x200000));
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

// The tests describe the stored form through it.
template void EllipsoidParticleEmitter::Transfer<GenerateTypeTreeTransfer>(GenerateTypeTreeTransfer&);

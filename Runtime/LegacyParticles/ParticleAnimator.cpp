/*
 * Steps an emitter's particles in place: UpdateAnimator handles the empty array and
 * self-destruction, then passes a filled one to UpdateParticles, which ages, removes, recolours,
 * pushes, turns and grows the records. Results go into the shared PrivateParticleInfo as a rebuilt
 * bounding box and a bound on particle size. The emitter must have filled that info from its
 * settings first. One static generator serves the random pushes, so the order of draws decides
 * what each particle gets.
 */
#include "Runtime/LegacyParticles/ParticleAnimator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(ParticleAnimator, "ParticleAnimator", "", 12, kClassNone,
                                        &ParticleAnimator::InitializeClass, nullptr, &ParticleAnimator::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

namespace
{
// ResetRandSeed repeats this seed; the two must agree for a reload to replay the sequence of a
// fresh start.
Rand s_ParticleAnimRand(2);

const uint8_t kDefaultAlphas[ParticleAnimator::kColorKeys] = {10, 180, 255, 180, 10};

// A colour key's stored form: a version-2 "ColorRGBA" whose one word carries meta flag 1.
struct StoredColorKey
{
    ColorRGBA32& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = color.GetPacked();
        transfer.Transfer(rgba, "rgba", TransferMetaFlags(1));
        if (transfer.IsReading())
            color.SetPacked(rgba);
    }
};

uint8_t ColorFloatToByte(float v)
{
    // A NaN fails the comparison and becomes 0, since converting it to an integer is undefined;
    // 0.5 gives 128.
    const float held = v >= 0.0F ? std::min(v, 1.0F) : 0.0F;
    return uint8_t(held * 255.0F + 0.5F);
}
} // namespace

// Each masked word holds two channels with eight empty bits above each to take the product with w,
// and the last mask drops fractions and borrows. A channel going from 200 to 100 with w 128
// changes by -100 * 128 / 256 = -50 and gives 150. Rounding is downward, so with w 255 a rise from
// 0 to 255 ends at 254.
ColorRGBA32 BlendLegacyParticleColor(ColorRGBA32 c0, ColorRGBA32 c1, uint32_t w)
{
    const uint32_t a = c0.GetPacked();
    const uint32_t b = c1.GetPacked();
    const uint32_t redBlue = (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * w) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t greenAlpha =
        ((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * w + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return ColorRGBA32(redBlue | greenAlpha);
}

Rand& ParticleAnimator::GetAnimatorRand()
{
    return s_ParticleAnimRand;
}

void ParticleAnimator::ResetRandSeed()
{
    s_ParticleAnimRand.SetSeed(2);
}

void ParticleAnimator::InitializeClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&ParticleAnimator::ResetRandSeed);
}

void ParticleAnimator::CleanupClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&ParticleAnimator::ResetRandSeed);
}

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, kDefaultAlphas[i]);
}

ParticleAnimator::~ParticleAnimator()
{
    ThreadedCleanup();
}

// Emission that was on and is now off lets even an armed animator finish without having seen a
// particle. The emitter asks this too, before it repeats a one-shot burst.
bool ParticleAnimator::WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const
{
    return m_Autodestruct != kAutodestructOff && IsWorldPlaying() &&
           (m_Autodestruct == kAutodestructDue || (info.hadEverEmitOn && !info.isEmitOn));
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (WillAutoDestructIfNoParticles(info) && GetGameObjectPtr() != nullptr)
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0F);
        return;
    }
    // Reached only with particles present, so a later update that finds the array empty may
    // destroy the object.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructDue;
    if (m_StopSimulation)
        return;
    info.aabb.Init();
    UpdateParticles(particles, info, deltaTime);
    // Growth compounds per second, so the largest size comes at the end of the longest life: size
    // 2, growth 1 and energy 3 give 2 * 2^3 = 16. With negative growth a particle is largest at
    // birth.
    info.maxParticleSize = m_SizeGrow < 0.0F
                               ? info.maxEmitterParticleSize
                               : std::pow(1.0F + m_SizeGrow, info.maxEnergy) * info.maxEmitterParticleSize;
}

void ParticleAnimator::UpdateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime) const
{
    const float dt = deltaTime;
    const Vector3f force = m_Force * dt;
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // The axis must be in the space the particles are simulated in, so either its local part is
    // turned into world space or its world part into local space.
    Vector3f axis;
    if (info.useWorldSpace)
        axis = m_WorldRotationAxis +
               (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis =
            (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis) +
            m_LocalRotationAxis;
    axis = axis * dt;
    // Raising to the power dt makes damping and growth independent of the frame rate: a damping of
    // 0.25 over two half-second steps is 0.5 * 0.5.
    const float damping = std::pow(m_Damping, dt);
    const Vector3f extent = m_RndForce * dt;
    // Reversed, because the index comes from the energy left, which falls towards 0, while the
    // stored keys run from birth to death.
    const ColorRGBA32 keys[kColorKeys] = {m_ColorAnimation[4], m_ColorAnimation[3], m_ColorAnimation[2],
                                          m_ColorAnimation[1], m_ColorAnimation[0]};
    const float growth = std::pow(m_SizeGrow + 1.0F, dt);

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0F)
        {
            // The last record fills the hole and is aged in this same pass.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // The cap keeps j at 3 or less, so keys[j + 1] exists even for a newborn whose energy
            // exceeds its start energy. With 3.5 of 4 left, j is 3 and w is 128, halfway between
            // stored keys 1 and 0.
            const float t = std::min(4.0F - 1e-5F, p.energy * 4.0F / p.startEnergy);
            // A NaN t (or one below 0 from a scripted start energy) picks the last key.
            const int j = t >= 0.0F ? int(t) : 0;
            const float frac = (t - float(j)) * 255.0F + 0.5F;
            const uint32_t w = frac >= 0.0F ? std::min(uint32_t(frac), 255u) : 0u;
            p.color = BlendLegacyParticleColor(keys[j], keys[j + 1], w);
        }
        Vector3f v = p.velocity * damping + force;
        // Three draws are taken for each survivor even when the random force is zero, so that
        // setting does not shift the sequence for other particles.
        v.x += LegacyRanged(LegacyRandomUnit(s_ParticleAnimRand.Get()), -extent.x, extent.x);
        v.y += LegacyRanged(LegacyRandomUnit(s_ParticleAnimRand.Get()), -extent.y, extent.y);
        v.z += LegacyRanged(LegacyRandomUnit(s_ParticleAnimRand.Get()), -extent.z, extent.z);
        // This adds the cross product of axis and v to v, a small-angle turn: with an axis of (0,
        // 0.1, 0) a velocity of (0, 0, 10) becomes (1, 0, 10).
        const Vector3f turned((axis.y * v.z - axis.z * v.y) + v.x, (axis.z * v.x - axis.x * v.z) + v.y,
                              (axis.x * v.y - axis.y * v.x) + v.z);
        p.velocity = turned;
        p.position += turned * dt;
        p.size *= growth;
        info.aabb.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf colors[kColorKeys]) const
{
    for (int i = 0; i < kColorKeys; ++i)
        colors[i] = ColorRGBAf{float(m_ColorAnimation[i].r) / 255.0F, float(m_ColorAnimation[i].g) / 255.0F,
                               float(m_ColorAnimation[i].b) / 255.0F, float(m_ColorAnimation[i].a) / 255.0F};
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[kColorKeys])
{
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i] = ColorRGBA32(ColorFloatToByte(colors[i].r), ColorFloatToByte(colors[i].g),
                                          ColorFloatToByte(colors[i].b), ColorFloatToByte(colors[i].a));
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeyNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                                      "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < kColorKeys; ++i)
    {
        StoredColorKey key{m_ColorAnimation[i]};
        transfer.Transfer(key, kKeyNames[i]);
    }
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis", TransferMetaFlags(0x200000));
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis", TransferMetaFlags(0x200000));
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce", TransferMetaFlags(0x200000));
    transfer.Transfer(m_Force, "force", TransferMetaFlags(0x200000));
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_StopSimulation, "stopSimulation", TransferMetaFlags(1));
    // The stored form is a bool, so armed and due are written alike; reading true leaves a due
    // state as it is and arms only an animator that was off.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
    {
        if (!autodestruct)
            m_Autodestruct = kAutodestructOff;
        else if (m_Autodestruct == kAutodestructOff)
            m_Autodestruct = kAutodestructArmed;
    }
    // Held after every transfer; NaN becomes 1, which keeps the velocity.
    m_Damping = m_Damping >= 0.0F ? std::min(m_Damping, 1.0F) : (m_Damping < 0.0F ? 0.0F : 1.0F);
}

// The tests describe the stored form through it.
template void ParticleAnimator::Transfer<GenerateTypeTreeTransfer>(GenerateTypeTreeTransfer&);

/*
 * A particle's latest move is traced backwards from its current position as a world-space ray, and
 * a hit rewrites its velocity and position in whichever space the emitter stores them. The array
 * is walked by index and shrinks in place, because a killed particle is overwritten by the last
 * one. Messages go out in the middle of that walk and can run code that destroys objects or edits
 * the array, so the owner and the index are checked again after them. Serialization wraps the
 * layer mask in a local type so that it carries a version of its own.
 */
#include "Runtime/LegacyParticles/WorldParticleCollider.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/RaycastHit.h"

TAVLO_IMPLEMENT_MODULE_CLASS(WorldParticleCollider, "WorldParticleCollider", "", 76, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

namespace
{
// A version-2 bit field whose number carries the layer mask's meta flags.
struct ColliderLayerMask
{
    // A reference, so reading through the wrapper writes straight into the component's mask.
    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // With the version stored, only old masks are widened: an old 0x21 has bit 5 set and is
        // read as 0xFFFF0021, while an old 0x01 stays as it is.
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
        // Masks stored as version 1 kept 16 layers: bit 5 set covers the upper 16 too.
        if (transfer.IsReading() && transfer.IsOldVersion(1) && (bits & 0x20u) != 0)
            bits |= 0xFFFF0000u;
    }
};
// The transposed rotation part of a column-major matrix applied to v.
Vector3f RotateBack(const Matrix4x4f& m, const Vector3f& v)
{
    const float* d = m.m_Data;
    // For a pure rotation the transpose is the inverse, so no matrix has to be inverted; with
    // scale in m the result would be wrong. A quarter turn about z has the first column (0, 1, 0),
    // so v = (0, 1, 0) comes back as (1, 0, 0).
    return Vector3f(d[0] * v.x + d[1] * v.y + d[2] * v.z, d[4] * v.x + d[5] * v.y + d[6] * v.z,
                    d[8] * v.x + d[9] * v.y + d[10] * v.z);
}
} // namespace

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
}

WorldParticleCollider::~WorldParticleCollider()
{
    ThreadedCleanup();
}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_MinKillVelocity = 0.0F;
    m_BounceFactor = 0.5F;
    m_CollisionEnergyLoss = 0.0F;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    // Squared once so that the speed test needs no square root. At the default of 0 no squared
    // speed is below it, and slowness kills nothing.
    const float killSqr = m_MinKillVelocity * m_MinKillVelocity;
    const bool local = !info.useWorldSpace;
    Matrix4x4f toWorld = Matrix4x4f::identity;
    if (local)
    {
        // Without a game object or transform the matrix stays the identity, and local positions
        // are then tested as if they were world positions. The matrix must be free of scale for
        // RotateBack to undo it.
        const GameObject* go = GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        if (transform != nullptr)
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    const Vector3f translation = toWorld.GetPosition();

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        const Vector3f position = local ? toWorld.MultiplyPoint3(p.position) : p.position;
        const Vector3f velocity = local ? toWorld.MultiplyVector3(p.velocity) : p.velocity;
        const Vector3f step = velocity * deltaTime;
        // The particle has already made this move, so the ray starts where it came from. At x = 10
        // with velocity 20 and a step of 0.1 s, the ray starts at 8 and has a length of 2, plus
        // half the particle's size so that its leading edge is tested too.
        const Vector3f start = position - step;
        const float length = Magnitude(step);
        // Also skips a NaN step, which no ray could follow.
        if (!(length >= 1e-5F))
        {
            ++i;
            continue;
        }
        const IRaycast* raycast = GetRaycastInterface();
        if (raycast == nullptr)
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        const Ray ray(start, step / length);
        if (!raycast->Raycast(ray, 0.5F * p.size + length, m_CollidesWith.m_Bits, QueryTriggerInteraction(0), hit))
        {
            ++i;
            continue;
        }
        // Damping applies to the whole velocity, along the surface as well as against it. With (4,
        // -6, 0), normal (0, 1, 0) and factor 0.5, u is (2, -3, 0) and the reflection gives (2, 3,
        // 0).
        const Vector3f u = velocity * m_BounceFactor;
        const Vector3f bounced = u - hit.normal * (2.0F * Dot(u, hit.normal));
        // Slightly more than half the size leaves a gap of a hundredth of the size between the
        // particle's edge and the surface.
        const Vector3f placed = hit.point + hit.normal * (0.51F * p.size);
        if (local)
        {
            // Back by the transposed rotation applied to the point minus the translation.
            p.velocity = RotateBack(toWorld, bounced);
            p.position = RotateBack(toWorld, placed - translation);
        }
        else
        {
            p.velocity = bounced;
            p.position = placed;
        }
        if (m_SendCollisionMessage && hit.collider != nullptr)
        {
            // A handler may destroy either game object, or this collider or its emitter, at once:
            // each is looked up again after a message, and with the particles' owner gone nothing
            // more is done.
            const int self = GetInstanceID();
            const int hitCollider = hit.collider->GetInstanceID();
            GameObject* own = GetGameObjectPtr();
            GameObject* other = hit.collider->GetGameObjectPtr();
            const int ownID = own != nullptr ? own->GetInstanceID() : 0;
            // Only the address of the array is compared, so the test is valid even when the
            // emitter that held it has been destroyed.
            const auto stillHere = [self, &particles]
            {
                auto* collider = static_cast<WorldParticleCollider*>(Object::IDToPointer(self));
                GameObject* go = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
                const ParticleEmitter* emitter = go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
                return emitter != nullptr && &emitter->GetParticles() == &particles;
            };
            MessageData toOwn;
            toOwn.SetData<Object*>(other, TypeOf<GameObject>());
            SendMessageAny(MessageIdentifier::kParticleCollisionEvent, toOwn);
            if (!stillHere())
                return;
            // If the first message destroyed the hit collider, only the second message is dropped;
            // the energy loss below still applies.
            if (auto* collider = static_cast<Tavlo::Component*>(Object::IDToPointer(hitCollider)))
            {
                MessageData toOther;
                toOther.SetData<Object*>(Object::IDToPointer(ownID), TypeOf<GameObject>());
                collider->SendMessageAny(MessageIdentifier::kParticleCollisionEvent, toOther);
                if (!stillHere())
                    return;
            }
        }
        // The handlers may have changed the particles; look the record up again.
        if (i >= particles.size())
            break;
        Particle& after = particles[i];
        // The kill test below uses the speed computed from the hit, not a velocity that a handler
        // may have written since.
        after.energy -= m_CollisionEnergyLoss;
        if (after.energy <= 0.0F || SqrMagnitude(bounced) < killSqr)
        {
            // The index stays put so that the particle moved into this slot is tested next. The
            // order of the particles is not kept.
            after = particles.back();
            particles.pop_back();
            continue;
        }
        // The bounds grow in the space the particles are stored in, and only for survivors that
        // were moved by a hit.
        info.aabb.Encapsulate(after.position);
        ++i;
    }
}

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving one changes the format.
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    ColliderLayerMask mask{m_CollidesWith.m_Bits};
    transfer.Transfer(mask, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // Pads after the one-byte flag so that the float that follows starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

// The tests describe the stored form through it.
template void WorldParticleCollider::Transfer<GenerateTypeTreeTransfer>(GenerateTypeTreeTransfer&);

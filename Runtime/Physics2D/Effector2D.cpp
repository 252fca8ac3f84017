/*
 * Links colliders to the effector that acts on their contacts. The static contact entry points
 * look at a contact twice, once with each fixture as the effector's side, and pass a record seen
 * from that side to the effector's callbacks. Effectors that use contact updates also keep these
 * records in m_Contacts from begin to end of contact and register with the physics manager.
 * Changing the mask makes the active colliders recalculate their contacts and wakes the recorded
 * bodies. The helpers at the end give derived effectors common force, drag and contact arithmetic.
 */
#include "Runtime/Physics2D/Effector2D.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"

TAVLO_IMPLEMENT_CLASS(Effector2D, "Effector2D", "", 248, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Effector2D)

namespace
{
// Relies on every fixture's user data being either null or a Collider2D, because the cast is
// unchecked.
Collider2D* EffectorColliderOf(b2Fixture* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->GetUserData()) : nullptr;
}

// Sorts the contact's A and B sides into effector and other, so that callbacks need not care about
// fixture order. Both colliders must be non-null; the callers test this first.
Effector2D::EffectorContact MakeEffectorContact(bool effectorIsFixtureA, Collider2D* effectorCollider,
                                                Collider2D* otherCollider, b2Contact* contact)
{
    Effector2D::EffectorContact record;
    record.effectorBody = effectorCollider->GetAttachedBody();
    record.effectorCollider = effectorCollider;
    record.otherBody = otherCollider->GetAttachedBody();
    record.otherCollider = otherCollider;
    record.effectorFixture = effectorIsFixtureA ? contact->GetFixtureA() : contact->GetFixtureB();
    record.effectorChildIndex = effectorIsFixtureA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    record.otherFixture = effectorIsFixtureA ? contact->GetFixtureB() : contact->GetFixtureA();
    record.otherChildIndex = effectorIsFixtureA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.effectorIsFixtureA = effectorIsFixtureA;
    return record;
}
} // namespace

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Contacts(kMemPhysics2D)
{
    Effector2D::Reset();
}

Effector2D::~Effector2D() = default;

void Effector2D::MainThreadCleanup()
{
    m_UpdateNode.RemoveFromList();
    // Colliders of the object must not keep a link to an effector that goes first.
    if (GameObject* go = GetGameObjectPtr())
    {
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            auto* collider = dynamic_cast<Collider2D*>(go->GetComponentPtrAtIndex(i));
            if (collider != nullptr && collider->GetEffector() == this)
                collider->SetEffector(nullptr);
        }
    }
    // The records hold plain pointers to bodies, fixtures and contacts, so none may outlast the
    // cleanup.
    m_Contacts.clear();
    Super::MainThreadCleanup();
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    // All 32 bits set lets every layer pass the mask test.
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    // The flag before this is a bool; the alignment pads the stream so that the mask starts on an
    // aligned position. Moving or removing it changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

// The template's body is visible in this source file alone, so a derived class elsewhere that
// calls it needs these instantiations to link. A new transfer type needs its own line here.
template void Effector2D::Transfer(StreamedBinaryWrite<false>&);
template void Effector2D::Transfer(StreamedBinaryWrite<true>&);
template void Effector2D::Transfer(StreamedBinaryRead<false>&);
template void Effector2D::Transfer(StreamedBinaryRead<true>&);
template void Effector2D::Transfer(SafeBinaryRead&);
template void Effector2D::Transfer(RemapPPtrTransfer&);
template void Effector2D::Transfer(GenerateTypeTreeTransfer&);

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kDefaultAwakeFromLoad || (mode & 4) != 0 || (mode & 16) != 0)
        RecalculateContacts();
}

void Effector2D::AddToManager()
{
    if (!UseContactUpdate())
        return;
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->AddEffectorUpdates(this);
}

// UseContactUpdate must answer as it did in AddToManager, or a registered effector would not be
// taken out here. Without a manager the list node is unlinked directly.
void Effector2D::RemoveFromManager()
{
    if (!UseContactUpdate())
        return;
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->RemoveEffectorUpdates(this);
    else
        m_UpdateNode.RemoveFromList();
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RecalculateContacts();
}

void Effector2D::SetColliderMask(int mask)
{
    // The int is taken as a bit pattern: -1 becomes 0xFFFFFFFF, which is every layer.
    m_ColliderMask.m_Bits = uint32_t(mask);
    RecalculateContacts();
}

// Appends to the array without clearing it; the result counts just the colliders added by this
// call.
int Effector2D::GetActiveColliders(dynamic_array<Collider2D*>& colliders) const
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return 0;
    int added = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        auto* collider = dynamic_cast<Collider2D*>(go->GetComponentPtrAtIndex(i));
        if (collider == nullptr || !collider->GetUsedByEffector() || !collider->GetEnabled() ||
            collider->GetShapeCount() == 0)
            continue;
        colliders.push_back(collider);
        ++added;
    }
    return added;
}

// Does nothing while the effector is disabled or has no active collider, and in those cases the
// recorded bodies are not woken either.
void Effector2D::RecalculateContacts()
{
    if (!GetEnabled())
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (GetActiveColliders(colliders) == 0)
        return;
    for (Collider2D* collider : colliders)
        collider->RecalculateContacts();
    WakeAllContacts();
}

void Effector2D::WakeAllContacts()
{
    for (EffectorContact& record : m_Contacts)
        if (record.otherBody != nullptr)
            record.otherBody->WakeUp();
}

// Returns the last record of the run, not one past it; a group of one returns contact itself. Only
// neighbours are compared, so records of one body must lie next to each other, and contact must
// point into m_Contacts.
Effector2D::EffectorContact* Effector2D::FindContactGroupEnd(EffectorContact* contact)
{
    EffectorContact* last = contact;
    while (last + 1 < m_Contacts.end() && last[1].otherBody == contact->otherBody)
        ++last;
    return last;
}

void Effector2D::RemoveContact(b2Contact* contact)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        if (m_Contacts[i].contact != contact)
            continue;
        // The last record fills the gap, which avoids shifting the rest but changes the order.
        // Pointers into the list and any grouping by body do not survive a removal.
        m_Contacts[i] = m_Contacts.back();
        m_Contacts.pop_back();
        return;
    }
}

void Effector2D::RemoveColliderContacts(const Collider2D* collider)
{
    for (size_t i = 0; i < m_Contacts.size();)
    {
        if (m_Contacts[i].effectorCollider != collider && m_Contacts[i].otherCollider != collider)
        {
            ++i;
            continue;
        }
        // The index stays put because the record moved in from the end has not been tested yet. If
        // all of three records match, slot 0 is refilled twice and the list ends empty.
        m_Contacts[i] = m_Contacts.back();
        m_Contacts.pop_back();
    }
}

void Effector2D::BeginContact(b2Contact* contact)
{
    Collider2D* a = EffectorColliderOf(contact->GetFixtureA());
    Collider2D* b = EffectorColliderOf(contact->GetFixtureB());
    // Both colliders may belong to effectors, so each side gets its turn; for an ordinary collider
    // the call returns early.
    ProcessBeginContact(true, a, b, contact);
    ProcessBeginContact(false, b, a, contact);
}

void Effector2D::PreSolveContact(b2Contact* contact)
{
    Collider2D* a = EffectorColliderOf(contact->GetFixtureA());
    Collider2D* b = EffectorColliderOf(contact->GetFixtureB());
    ProcessPreSolveContact(true, a, b, contact);
    ProcessPreSolveContact(false, b, a, contact);
}

void Effector2D::EndContact(b2Contact* contact)
{
    ProcessEndContact(EffectorColliderOf(contact->GetFixtureA()), contact);
    ProcessEndContact(EffectorColliderOf(contact->GetFixtureB()), contact);
}

void Effector2D::ProcessBeginContact(bool effectorIsFixtureA, Collider2D* effectorCollider, Collider2D* otherCollider,
                                     b2Contact* contact)
{
    // A fixture without a collider is none of ours: nothing is recorded for it.
    if (effectorCollider == nullptr || otherCollider == nullptr || !effectorCollider->GetUsedByEffector())
        return;
    Effector2D* effector = effectorCollider->GetEffector();
    if (effector == nullptr)
        return;
    EffectorContact record = MakeEffectorContact(effectorIsFixtureA, effectorCollider, otherCollider, contact);
    // Recorded while disabled too: enabling the effector acts on what already touches it.
    if (effector->UseContactUpdate())
        effector->m_Contacts.push_back(record);
    if (effector->GetEnabled())
        effector->BeginContactCallback(record);
}

// Works from a fresh record and leaves m_Contacts alone, so it also serves effectors that keep no
// contact list.
void Effector2D::ProcessPreSolveContact(bool effectorIsFixtureA, Collider2D* effectorCollider,
                                        Collider2D* otherCollider, b2Contact* contact)
{
    if (effectorCollider == nullptr || otherCollider == nullptr || !effectorCollider->GetUsedByEffector())
        return;
    Effector2D* effector = effectorCollider->GetEffector();
    if (effector == nullptr || !effector->GetEnabled())
        return;
    EffectorContact record = MakeEffectorContact(effectorIsFixtureA, effectorCollider, otherCollider, contact);
    effector->PreSolveContactCallback(record);
}

void Effector2D::ProcessEndContact(Collider2D* collider, b2Contact* contact)
{
    // The flag and the enabled state may have changed since the contact began: the record goes all
    // the same.
    if (collider == nullptr)
        return;
    if (Effector2D* effector = collider->GetEffector())
        effector->RemoveContact(contact);
}

// Each side used by an effector must accept the other; if neither is, the pair passes. A null or
// disabled collider fails at once.
bool Effector2D::CheckEffectorColliderMask(Collider2D* a, Collider2D* b)
{
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    if (a->GetUsedByEffector() && !ProcessCheckEffectorColliderMask(a, b))
        return false;
    if (b->GetUsedByEffector())
        return ProcessCheckEffectorColliderMask(b, a);
    return true;
}

bool Effector2D::ProcessCheckEffectorColliderMask(Collider2D* effectorCollider, Collider2D* otherCollider)
{
    const Effector2D* effector = effectorCollider->GetEffector();
    if (effector == nullptr || effector->IgnoreContacts())
        return false;
    const GameObject* other = otherCollider->GetGameObjectPtr();
    if (other == nullptr)
        return false;
    // Layer 10 gives 0x400. The unsigned remainder keeps the shift within 0 to 31, as shifting a
    // 32-bit value further is undefined.
    const uint32_t layerBit = 1u << (uint32_t(other->GetLayer()) % 32u);
    if ((effector->m_ColliderMask.m_Bits & layerBit) == 0)
        return false;
    return Effector2DDetail::IsDynamicBody(otherCollider->GetAttachedBody());
}

namespace Effector2DDetail
{
bool IsDynamicBody(const b2Body* body)
{
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

// This is the middle of the world-space bounding box, which for an uneven shape differs from its
// centre of mass. For a chain, childIndex picks one segment.
Vector2f ShapeBoundsCentre(b2Fixture* fixture, int32_t childIndex, b2Body* body)
{
    b2AABB bounds;
    fixture->GetShape()->ComputeAABB(&bounds, body->GetTransform(), childIndex, true);
    const b2Vec2 centre = bounds.GetCenter();
    return Vector2f(centre.x, centre.y);
}

// The force waits for the solver step, whereas drag scales the present velocity at once, so this
// call does not damp the force it adds.
void ApplyForceAndDrag(b2Body* body, const Vector2f& force, const Vector2f& point, float drag, float angularDrag,
                       float dt)
{
    body->ApplyForce(b2Vec2(force.x, force.y), b2Vec2(point.x, point.y), true);
    // With drag 2 and dt 0.02 the factor is 1 / 1.04, so a speed of 10 becomes about 9.62. For a
    // positive dt the factor stays between 0 and 1, so even huge drag cannot reverse the motion.
    if (drag > 0.0f)
        body->SetLinearVelocity((1.0f / (1.0f + drag * dt)) * body->GetLinearVelocity());
    if (angularDrag > 0.0f && !body->IsFixedRotation())
        body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + angularDrag * dt)));
}

bool EffectorContactNormal(const Effector2D::EffectorContact& record, Vector2f& normal, Vector2f& point)
{
    const b2Contact* contact = record.contact;
    // Without manifold points the world manifold would not be filled in, so normal and point are
    // left untouched and the caller must heed the false.
    if (contact == nullptr || contact->GetManifold()->pointCount == 0)
        return false;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // Box2D's normal points from fixture A to fixture B; the sign turns it so that it points from
    // the effector to the other collider.
    const float sign = record.effectorIsFixtureA ? 1.0f : -1.0f;
    normal = Vector2f(sign * world.normal.x, sign * world.normal.y);
    point = Vector2f(world.points[0].x, world.points[0].y);
    return true;
}

void DisableContactForLife(b2Contact* contact)
{
    // Box2D enables a contact again on its next update, so this call alone covers just the current
    // step; the flag below stays set on the contact as well.
    contact->SetEnabled(false);
    contact->m_flags |= b2Contact::e_keepDisabledFlag;
}

float MixedFriction(b2Contact* contact)
{
    // The geometric mean: 0.4 and 0.9 give 0.6, and a frictionless fixture on either side gives 0.
    return std::sqrt(contact->GetFixtureA()->GetFriction() * contact->GetFixtureB()->GetFriction());
}

float MixedRestitution(b2Contact* contact)
{
    // The bouncier fixture decides: 0 and 0.5 give 0.5.
    return std::max(contact->GetFixtureA()->GetRestitution(), contact->GetFixtureB()->GetRestitution());
}
} // namespace Effector2DDetail

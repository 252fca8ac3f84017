#pragma once
// The base of 2D effectors: behaviours that act on the bodies touching the colliders of their own
// game object that are marked used by an effector. Each such collider caches the effector of its
// object. The effector keeps the solver's current contacts of those colliders (fed by the world's
// begin and end contact events, whether or not the effector is enabled), routes the events to the
// concrete effector, may replace the layer matrix by its own collider mask, and, while enabled and
// active, is called by the 2D manager once per fixed step with its contacts. Main thread only;
// the events arrive from inside the world step.
#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;

// Where an effector's force comes from or acts: the body (its centre of mass, or the effector's
// body origin), or the centre of the touching fixture's bounds.
enum EffectorSelection2D
{
    kEffectorSelectRigidbody = 0,
    kEffectorSelectCollider = 1
};

enum EffectorForceMode2D
{
    kEffectorForceConstant = 0,
    kEffectorForceInverseLinear = 1,
    kEffectorForceInverseSquared = 2
};

class Effector2D : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Effector2D, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // One solver contact between one of the effector's colliders and another collider, seen from
    // the effector's side. Owns nothing.
    struct EffectorContact
    {
        b2Body* effectorBody;
        Collider2D* effectorCollider;
        b2Fixture* effectorFixture;
        int32_t effectorChildIndex;
        b2Body* otherBody;
        Collider2D* otherCollider;
        b2Fixture* otherFixture;
        int32_t otherChildIndex;
        b2Contact* contact;
        // The effector's fixture is the contact's first: the normal points away from it.
        bool effectorIsFixtureA;

        // By body, then by fixture: sorting brings each body's records together.
        static bool PredecateContactGrouping(const EffectorContact& a, const EffectorContact& b)
        {
            if (a.otherBody != b.otherBody)
                return a.otherBody < b.otherBody;
            return a.otherFixture < b.otherFixture;
        }
    };
    using ContactList = dynamic_array<EffectorContact>;

    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;
    void MainThreadCleanup() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void BeginContactCallback(EffectorContact& contact) = 0;
    virtual void PreSolveContactCallback(EffectorContact& contact) = 0;
    // Once per fixed step while the contact list is not empty.
    virtual void ContactUpdateCallback(float dt) = 0;
    // Whether contacts are recorded and the manager calls the update.
    virtual bool UseContactUpdate() const = 0;
    virtual bool IgnoreContacts() const { return false; }
    virtual bool RequiresCollider() const { return true; }
    virtual bool DesignedForTrigger() const = 0;
    virtual bool DesignedForNonTrigger() const = 0;
    // Re-filters the active colliders' contacts and wakes the recorded bodies; nothing while
    // disabled, and nothing at all without an active collider.
    virtual void RecalculateContacts();

    // The solver's contact events, for every contact, both sides (first A, then B).
    static void BeginContact(b2Contact* contact);
    static void PreSolveContact(b2Contact* contact);
    static void EndContact(b2Contact* contact);
    // The contact filter's test for a pair with an effector's collider: enabled colliders, the other
    // collider's layer in the effector's mask and its body dynamic, checked from each side that is
    // used by an effector.
    static bool CheckEffectorColliderMask(Collider2D* a, Collider2D* b);

    // Appends the colliders of the object used by the effector, enabled and with fixtures, in
    // component order; returns how many.
    int GetActiveColliders(dynamic_array<Collider2D*>& colliders) const;
    void WakeAllContacts();
    // The last record of the run of records sharing contact's other body.
    EffectorContact* FindContactGroupEnd(EffectorContact* contact);
    // The first record of that contact, by moving the last into its place; nothing when absent.
    void RemoveContact(b2Contact* contact);
    // Every record of the collider's contacts: its contacts end without events when its cache moves
    // to another effector or its world goes.
    void RemoveColliderContacts(const Collider2D* collider);
    const ContactList& GetContacts() const { return m_Contacts; }

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    int GetColliderMask() const { return int(m_ColliderMask.m_Bits); }
    void SetColliderMask(int mask);

    ListNode<Effector2D>& GetUpdateNode() { return m_UpdateNode; }

protected:
    // Brings each other body's records together.
    void SortContacts() { std::sort(m_Contacts.begin(), m_Contacts.end(), &EffectorContact::PredecateContactGrouping); }
    // Each run of sorted records of one dynamic body, as visit(first, last); other bodies are skipped.
    template<class Visit>
    void ForEachDynamicGroup(Visit&& visit);

private:
    static void ProcessBeginContact(bool effectorIsFixtureA, Collider2D* effectorCollider, Collider2D* otherCollider,
                                    b2Contact* contact);
    static void ProcessPreSolveContact(bool effectorIsFixtureA, Collider2D* effectorCollider, Collider2D* otherCollider,
                                       b2Contact* contact);
    static void ProcessEndContact(Collider2D* collider, b2Contact* contact);
    static bool ProcessCheckEffectorColliderMask(Collider2D* effectorCollider, Collider2D* otherCollider);

    bool m_UseColliderMask;
    BitField m_ColliderMask;
    ContactList m_Contacts;
    ListNode<Effector2D> m_UpdateNode{this};
};

// What the area and point effectors share: their random state (a fresh generator seeded with 0,
// neither stored nor reset), the centre of a fixture child's bounds with skin, and the force and
// drag given to one body.
namespace Effector2DDetail
{
bool IsDynamicBody(const b2Body* body);
Vector2f ShapeBoundsCentre(b2Fixture* fixture, int32_t childIndex, b2Body* body);
// The force at the point, waking the body; then drag on the velocity and, unless its rotation is
// fixed, angular drag.
void ApplyForceAndDrag(b2Body* body, const Vector2f& force, const Vector2f& point, float drag, float angularDrag,
                       float dt);
// A magnitude plus variation times one draw in [0, 1].
inline float VariedMagnitude(Rand& random, float magnitude, float variation)
{
    return magnitude + variation * random.GetFloat();
}
// A value below the range becomes its lower bound, one above its upper bound; one that is not a
// number becomes the fallback (the field's default), so that none reaches a body.
inline float ClampValue(float value, float lower, float upper, float fallback)
{
    if (value != value)
        return fallback;
    return value < lower ? lower : (value > upper ? upper : value);
}
// An enumeration at or past its count becomes the replacement; negative values count as past it.
inline int LimitEnum(int value, int count, int replacement)
{
    return uint32_t(value) >= uint32_t(count) ? replacement : value;
}
// The contact's world normal, oriented from the effector's collider to the other, and its first
// world point; false for a contact without manifold points (one with a trigger has none).
bool EffectorContactNormal(const Effector2D::EffectorContact& record, Vector2f& normal, Vector2f& point);
// Disabled for the rest of the contact's life: the solver's update and the listener keep it so.
void DisableContactForLife(b2Contact* contact);
// The solver's mixed values of the contact's two fixtures: the root of the frictions' product and
// the larger restitution.
float MixedFriction(b2Contact* contact);
float MixedRestitution(b2Contact* contact);
constexpr float kForceLimit = 1000000.0f;
constexpr float kAngleLimit = 359.9999f;
constexpr float kDistanceScaleMinimum = 0.0001f;
} // namespace Effector2DDetail

template<class Visit>
void Effector2D::ForEachDynamicGroup(Visit&& visit)
{
    for (EffectorContact* first = m_Contacts.begin(); first != m_Contacts.end();)
    {
        EffectorContact* last = FindContactGroupEnd(first);
        if (Effector2DDetail::IsDynamicBody(first->otherBody))
            visit(first, last);
        first = last + 1;
    }
}

/*
 * Keeps one record per pair of touching colliders and turns the records into script messages. The
 * solver's callbacks (BeginContact, PreSolve, EndContact) move a record through its states and
 * fill in its geometry. After the step, ReportCollisions copies what has to be told into
 * m_Reports, settles or erases the records, and sends from the copies, so a script callback can
 * change the records meanwhile. m_RecordIndex mirrors m_Records by collider and body, so each pair
 * has to enter and leave both together. ConvertCollision2DToScripting builds the managed object of
 * a collision message from one of the copies.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"

namespace
{
// The cast holds only while fixtures carry a Collider2D pointer as their user data. A fixture
// without any gives null, which BeginContact turns away.
Collider2D* ColliderOf(b2Fixture* fixture)
{
    return static_cast<Collider2D*>(fixture->GetUserData());
}

// Goes through Of, so a contact finds the same record whichever of its two fixtures the solver
// calls A.
ColliderPair2D PairOf(b2Contact* contact)
{
    return ColliderPair2D::Of(ColliderOf(contact->GetFixtureA()), ColliderOf(contact->GetFixtureB()));
}

// EndContact asks this of both colliders: a pair that ends because one side is gone, inactive or
// disabled gets no exit message.
bool IsLiveAndEnabled(const Collider2D* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr && collider->GetGameObject().IsActive() &&
           collider->GetEnabled();
}

// The body a collider's velocity comes from: its rigid body's, else the ground's.
b2Body* SolverBodyOf(b2Fixture* fixture)
{
    return fixture->GetBody();
}

// Velocity of the body's material point at p: the linear part plus the spin about the centre of
// mass. With v = (0, 0), w = 2, the centre at the origin and p = (1, 0), the result is (0, 2).
b2Vec2 VelocityAt(b2Body* body, const b2Vec2& p)
{
    const b2Vec2 v = body->GetLinearVelocity();
    const float w = body->GetAngularVelocity();
    const b2Vec2 c = body->GetWorldCenter();
    return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
}

// Recreated and the two exit states do not count as touching, and neither does a pair whose
// contact is disabled, even while its record lives on.
bool Touches(const Collision2D& record)
{
    return record.m_Enabled &&
           (record.m_ContactMode == Collision2D::kEnter || record.m_ContactMode == Collision2D::kStay);
}

bool Names(const Collision2D& record, const Collider2D* collider)
{
    return record.m_Collider == collider || record.m_OtherCollider == collider;
}

// A component that has lost its game object is passed over silently.
void Send(Tavlo::Component* recipient, const MessageIdentifier& message, MessageData& data)
{
    if (recipient != nullptr && recipient->GetGameObjectPtr() != nullptr)
        recipient->SendMessageAny(message, data);
}
} // namespace

// Puts the pair in one order so that (a, b) and (b, a) make the same key. Identifiers 12 and 7
// give first = 7, second = 12, whichever way they are passed. A null always goes first, without
// being asked for its identifier.
ColliderPair2D ColliderPair2D::Of(Collider2D* a, Collider2D* b)
{
    ColliderPair2D pair;
    const bool aFirst = a == nullptr || (b != nullptr && a->GetInstanceID() < b->GetInstanceID());
    pair.first = aFirst ? a : b;
    pair.second = aFirst ? b : a;
    return pair;
}

ColliderPair2D ColliderPair2D::Deleted()
{
    ColliderPair2D pair;
    pair.first = pair.second = reinterpret_cast<Collider2D*>(~uintptr_t(0));
    return pair;
}

// Hashes instance identifiers, not addresses, so a key's hash does not depend on where its
// colliders were allocated. The price is that a lookup reads both colliders: they must still be
// alive when a pair naming them is looked up or erased. The two identifiers are mixed differently,
// which is sound because Of has fixed their order.
size_t ColliderPairHashFunctor::operator()(const ColliderPair2D& pair) const
{
    // The empty and deleted keys have no colliders to ask.
    auto id = [](const Collider2D* c) -> uint32_t
    {
        if (c == nullptr || c == ColliderPair2D::Deleted().first)
            return 0;
        return uint32_t(c->GetInstanceID());
    };
    const uint32_t id1 = id(pair.first), id2 = id(pair.second);
    uint32_t h = id1 + (id1 << 12) + 0x7ED55D16u;
    h = h ^ id2 ^ (h >> 19) ^ 0xC761C23Cu;
    h = h + (h << 5) + 0x165667B1u;
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    return h;
}

size_t ColliderPairIndex2D::PointerHash::operator()(const void* name) const
{
    // Objects are aligned: their low bits say nothing, the multiply spreads the rest.
    const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(name)) >> 4;
    // Names are hashed as addresses and not dereferenced. Addresses 0x1000 and 0x1010 become 0x100
    // and 0x101 after the first shift; the multiply then carries that difference into the upper
    // bits, which the second shift brings down.
    return size_t((bits * 0x9E3779B97F4A7C15ull) >> 16);
}

// Null and the all-bits-set address are reserved by the table, so neither can be listed as a name.
// IndexBodies skips null bodies, and BeginContact refuses null colliders, for this reason.
ColliderPairIndex2D::ColliderPairIndex2D() : m_Heads(32), m_Nodes(kMemPhysics2D)
{
    m_Heads.set_empty_key(nullptr);
    m_Heads.set_deleted_key(ColliderPair2D::Deleted().first);
}

void ColliderPairIndex2D::AddPair(const ColliderPair2D& pair)
{
    Add(pair.first, pair);
    Add(pair.second, pair);
}

void ColliderPairIndex2D::RemovePair(const ColliderPair2D& pair)
{
    Remove(pair.first, pair);
    Remove(pair.second, pair);
}

// Each name heads a singly linked list threaded through m_Nodes by position, so the array may move
// as it grows without breaking a link. Unlisted nodes wait in a second list from m_FreeNode and
// are used again before the array grows.
void ColliderPairIndex2D::Add(const void* name, const ColliderPair2D& pair)
{
    uint32_t node = m_FreeNode;
    if (node != kNone)
        m_FreeNode = m_Nodes[node].next;
    else
    {
        node = uint32_t(m_Nodes.size());
        m_Nodes.push_back(Node{ColliderPair2D(), kNone});
    }
    // A new name starts with kNone as its head, a known one keeps its head. The first pair gets
    // node 0 with next = kNone; the second gets node 1 with next = 0 and becomes the head, so the
    // latest comes first.
    uint32_t& head = m_Heads.insert(std::make_pair(name, kNone)).first->second;
    m_Nodes[node] = Node{pair, head};
    head = node;
    ++m_Live;
}

// Unlists one entry of the pair per call. A pair listed twice under a name, as when both bodies of
// a record are the same, needs two calls, which IndexBodies makes.
void ColliderPairIndex2D::Remove(const void* name, const ColliderPair2D& pair)
{
    auto it = m_Heads.find(name);
    if (it == m_Heads.end())
        return;
    // link points at the place that holds the current node's position, either the head or the
    // previous node's next, so the first entry is unlinked like any other.
    for (uint32_t* link = &it->second; *link != kNone; link = &m_Nodes[*link].next)
    {
        const uint32_t node = *link;
        if (!(m_Nodes[node].pair == pair))
            continue;
        *link = m_Nodes[node].next;
        m_Nodes[node].next = m_FreeNode;
        m_FreeNode = node;
        --m_Live;
        break;
    }
    // A name with no pairs left is dropped, so GetNameCount counts names that still have some.
    if (it->second == kNone)
        m_Heads.erase(it);
    if (m_Live == 0)
        Clear();
}

void ColliderPairIndex2D::PairsOf(const void* name, dynamic_array<ColliderPair2D>& pairs) const
{
    auto it = m_Heads.find(name);
    if (it == m_Heads.end())
        return;
    for (uint32_t node = it->second; node != kNone; node = m_Nodes[node].next)
        pairs.push_back(m_Nodes[node].pair);
}

// The free list has to be reset with the nodes: its positions would otherwise point into an array
// that no longer holds them.
void ColliderPairIndex2D::Clear()
{
    m_Heads.clear();
    m_Nodes.clear_dealloc();
    m_FreeNode = kNone;
    m_Live = 0;
}

CollisionListener2D::CollisionListener2D() : m_Records(32), m_Reports(kMemPhysics2D)
{
    m_Records.set_empty_key(ColliderPair2D());
    m_Records.set_deleted_key(ColliderPair2D::Deleted());
}

CollisionListener2D::~CollisionListener2D() = default;

// Opens or reopens the pair's record. Colliders made of several shapes may begin several contacts;
// the later ones only raise m_TouchCount, and EndContact has to bring it back to zero before the
// pair separates.
void CollisionListener2D::BeginContact(b2Contact* contact)
{
    Effector2D::BeginContact(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    const ColliderPair2D key = ColliderPair2D::Of(a, b);
    Records::iterator it = m_Records.find(key);
    bool continuing = false;
    if (it != m_Records.end())
    {
        Collision2D& record = it->second;
        record.m_Enabled = contact->IsEnabled();
        if (record.m_ContactMode == Collision2D::kEnter || record.m_ContactMode == Collision2D::kStay)
        {
            ++record.m_TouchCount;
            return;
        }
        // A recreated pair that touches again before the next report goes on as Stay and keeps
        // m_Reported, so scripts hear neither an exit nor a second enter.
        continuing = record.m_ContactMode == Collision2D::kRecreated;
    }
    else
    {
        it = m_Records.insert(std::make_pair(key, Collision2D())).first;
        m_RecordIndex.AddPair(key);
    }
    Collision2D& record = it->second;
    // Must run before the bodies are overwritten: it unlists the record under the bodies it still
    // holds. A new record holds none, so nothing happens for it.
    IndexBodies(key, record, false);
    record.m_Rigidbody = a->GetAttachedRigidbody(false);
    record.m_OtherRigidbody = b->GetAttachedRigidbody(false);
    IndexBodies(key, record, true);
    // Kept in the contact's fixture order, not the key's identifier order, because the normal and
    // the relative velocity are taken from fixture A towards B.
    record.m_Collider = a;
    record.m_OtherCollider = b;
    if (!continuing)
        record.m_Reported = false;
    record.m_Enabled = contact->IsEnabled();
    record.m_TouchCount = 1;
    record.m_Flipped = false;
    record.m_ContactMode = continuing ? Collision2D::kStay : Collision2D::kEnter;
    record.m_Trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    record.m_ContactCount = 0;
    record.m_RelativeVelocity = Vector2f(0.0f, 0.0f);
}

// Refreshes the record's geometry before the contact is solved. With several contacts per pair the
// last one solved wins; nothing is summed.
void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // A contact marked to stay disabled is disabled again here, and the effector is not consulted
    // for it.
    if ((contact->m_flags & b2Contact::e_keepDisabledFlag) != 0)
        contact->SetEnabled(false);
    else
        Effector2D::PreSolveContact(contact);
    Records::iterator it = m_Records.find(PairOf(contact));
    if (it == m_Records.end())
        return;
    Collision2D& record = it->second;
    record.m_Enabled = contact->IsEnabled();
    if (record.m_ContactMode != Collision2D::kEnter && record.m_ContactMode != Collision2D::kStay &&
        record.m_ContactMode != Collision2D::kRecreated)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    // Tells readers how many of the two point slots count; the converter copies only that many.
    record.m_ContactCount = manifold->pointCount;
    b2WorldManifold world;
    world.Initialize(manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                     fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    record.m_Normal = Vector2f(world.normal.x, world.normal.y);
    for (int i = 0; i < 2; ++i)
    {
        record.m_Points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record.m_Separations[i] = world.separations[i];
    }
    // Velocity of B relative to A at the first contact point only. With A at rest and B moving at
    // (-3, 0) without spin, it is (-3, 0).
    const b2Vec2 p = world.points[0];
    const b2Vec2 v = VelocityAt(SolverBodyOf(fixtureB), p) - VelocityAt(SolverBodyOf(fixtureA), p);
    record.m_RelativeVelocity = Vector2f(v.x, v.y);
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    Effector2D::EndContact(contact);
    // The mark lasts for one touch: the contact is cleared and enabled so that a later touch does
    // not begin disabled.
    contact->m_flags &= ~uint32_t(b2Contact::e_keepDisabledFlag);
    contact->SetEnabled(true);
    Records::iterator it = m_Records.find(PairOf(contact));
    if (it == m_Records.end())
        return;
    Collision2D& record = it->second;
    // With two contacts open, the first end leaves a count of 1 and the pair still touches; the
    // second reaches 0 and goes on.
    if (--record.m_TouchCount > 0)
        return;
    if (IsLiveAndEnabled(record.m_Collider) && IsLiveAndEnabled(record.m_OtherCollider))
    {
        // Removed and Recreated were set from outside the solver callbacks and must survive the
        // contact's end. Otherwise m_Reported decides: a pair scripts already know gets an exit,
        // one that began and ended between reports gets both messages.
        if (record.m_ContactMode != Collision2D::kRemoved && record.m_ContactMode != Collision2D::kRecreated)
            record.m_ContactMode = record.m_Reported ? Collision2D::kExit : Collision2D::kEnterExit;
    }
    else
        record.m_ContactMode = Collision2D::kRemoved;
}

// Works in two passes: first every record is advanced and copied, then the messages go out. No
// script runs while the map is being walked.
void CollisionListener2D::ReportCollisions()
{
    m_Reports.clear();
    // Without records there is nothing to report; the walk would still visit every bucket.
    if (m_Records.empty())
        return;
    for (Records::iterator it = m_Records.begin(); it != m_Records.end();)
    {
        Collision2D& record = it->second;
        // The walk moves on before current can be erased by one of the cases.
        Records::iterator current = it++;
        switch (record.m_ContactMode)
        {
        case Collision2D::kEnterExit:
        {
            // The enter is a separate copy, since the record itself is turned into the exit that
            // follows it in the list.
            Collision2D enter = record;
            enter.m_ContactMode = Collision2D::kEnter;
            m_Reports.push_back(enter);
            record.m_ContactMode = Collision2D::kExit;
            m_Reports.push_back(record);
            EraseRecord(current);
            break;
        }
        case Collision2D::kRecreated:
            record.m_ContactMode = Collision2D::kExit;
            m_Reports.push_back(record);
            EraseRecord(current);
            break;
        case Collision2D::kExit:
            m_Reports.push_back(record);
            EraseRecord(current);
            break;
        case Collision2D::kRemoved:
            EraseRecord(current);
            break;
        case Collision2D::kStay:
            record.m_Reported = true;
            // A resting pair sends no stay messages: at least one body has to be awake. A side
            // without a body does not count as awake.
            if ((record.m_Rigidbody != nullptr && record.m_Rigidbody->IsAwake()) ||
                (record.m_OtherRigidbody != nullptr && record.m_OtherRigidbody->IsAwake()))
                m_Reports.push_back(record);
            break;
        default:
            // Of the listed states only Enter is left here. It is copied before the record becomes
            // Stay, so the report still says Enter.
            record.m_Reported = true;
            m_Reports.push_back(record);
            record.m_ContactMode = Collision2D::kStay;
            break;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    // The built-in records are static: looked up by name once, not every step.
    static const Tavlo::Type* const collisionType = GetBuiltinTypeRecord("Collision2D");
    // Callbacks may add to the list (a report marks copies Removed): walk it by index.
    for (size_t i = 0; i < m_Reports.size(); ++i)
    {
        const bool trigger = m_Reports[i].m_Trigger;
        // Read once before the first recipient, because a callback can overwrite the copy's state
        // while the remaining recipients must get the same message.
        const int32_t mode = m_Reports[i].m_ContactMode;
        const MessageIdentifier& message = trigger
                                               ? (mode == Collision2D::kEnter  ? MessageIdentifier::kTriggerEnter2D
                                                  : mode == Collision2D::kExit ? MessageIdentifier::kTriggerExit2D
                                                                               : MessageIdentifier::kTriggerStay2D)
                                               : (mode == Collision2D::kEnter  ? MessageIdentifier::kCollisionEnter2D
                                                  : mode == Collision2D::kExit ? MessageIdentifier::kCollisionExit2D
                                                                               : MessageIdentifier::kCollisionStay2D);
        // Recipients in order: the first body, its collider, the other body, its collider. A
        // collider is told only if its body is missing or on another game object; with both on one
        // object only the body is addressed.
        for (int recipient = 0; recipient < 4; ++recipient)
        {
            Collision2D& copy = m_Reports[i];
            if (changeStops &&
                (copy.m_ContactMode == Collision2D::kRemoved || copy.m_ContactMode == Collision2D::kRecreated))
                break;
            const bool firstSide = recipient < 2;
            Rigidbody2D* body = firstSide ? copy.m_Rigidbody : copy.m_OtherRigidbody;
            Collider2D* collider = firstSide ? copy.m_Collider : copy.m_OtherCollider;
            Tavlo::Component* target = nullptr;
            if (recipient % 2 == 0)
                target = body;
            else if (body == nullptr || body->GetGameObjectPtr() != collider->GetGameObjectPtr())
                target = collider;
            if (target == nullptr)
                continue;
            MessageData data;
            if (trigger)
                data.SetData<Object*>(firstSide ? copy.m_OtherCollider : copy.m_Collider, TypeOf<Collider2D>());
            else
            {
                // The same copy serves both sides, so the flag is set just before each send: true
                // when the receiver is m_Collider's side, and the converter then reads the other
                // side from the second set of fields.
                copy.m_Flipped = firstSide;
                data.SetData<void*>(&copy, collisionType);
            }
            Send(target, message, data);
        }
    }
    m_Reports.clear();
}

void CollisionListener2D::IndexBodies(const ColliderPair2D& key, const Collision2D& record, bool add)
{
    for (const Rigidbody2D* body : {record.m_Rigidbody, record.m_OtherRigidbody})
        if (body != nullptr)
        {
            if (add)
                m_RecordIndex.Add(body, key);
            else
                m_RecordIndex.Remove(body, key);
        }
}

// The key is copied and the bodies unlisted first, because both are read from the entry that erase
// destroys.
void CollisionListener2D::EraseRecord(Records::iterator it)
{
    const ColliderPair2D key = it->first;
    IndexBodies(key, it->second, false);
    m_Records.erase(it);
    m_RecordIndex.RemovePair(key);
}

void CollisionListener2D::RecordPairsOf(const Collider2D* collider, dynamic_array<ColliderPair2D>& pairs) const
{
    m_RecordIndex.PairsOf(collider, pairs);
    // The index lists records under bodies too: a pair listed under a body at the collider's
    // address does not name the collider.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [collider](const ColliderPair2D& pair)
                               { return pair.first != collider && pair.second != collider; }),
                pairs.end());
}

// Changes the state of the collider's records but leaves Removed ones removed. Reports still
// waiting are marked Removed whatever the mode, which stops their remaining messages when the
// settings ask for it.
void CollisionListener2D::SetColliderCollisions(const Collider2D* collider, int32_t mode)
{
    dynamic_array<ColliderPair2D> pairs(kMemTempAlloc);
    RecordPairsOf(collider, pairs);
    for (const ColliderPair2D& pair : pairs)
    {
        Records::iterator it = m_Records.find(pair);
        if (it != m_Records.end() && it->second.m_ContactMode != Collision2D::kRemoved)
            it->second.m_ContactMode = mode;
    }
    for (Collision2D& copy : m_Reports)
        if (Names(copy, collider))
            copy.m_ContactMode = Collision2D::kRemoved;
}

// Erases the records without any exit message. The lookups hash the collider's identifier, so call
// this while it can still be read.
void CollisionListener2D::DestroyColliderCollisions(const Collider2D* collider)
{
    // Erasing leaves every other bucket where it was, so the order of the erasures does not
    // change the order in which the records left are walked.
    dynamic_array<ColliderPair2D> pairs(kMemTempAlloc);
    RecordPairsOf(collider, pairs);
    for (const ColliderPair2D& pair : pairs)
    {
        Records::iterator it = m_Records.find(pair);
        if (it != m_Records.end())
            EraseRecord(it);
    }
    for (Collision2D& copy : m_Reports)
        if (Names(copy, collider))
            copy.m_ContactMode = Collision2D::kRemoved;
}

void CollisionListener2D::DestroyRigidbodyCollisions(const Rigidbody2D* body)
{
    dynamic_array<ColliderPair2D> pairs(kMemTempAlloc);
    m_RecordIndex.PairsOf(body, pairs);
    for (const ColliderPair2D& pair : pairs)
    {
        Records::iterator it = m_Records.find(pair);
        // The index knows only addresses, so the record is checked to really hold this body. A
        // pair listed twice is not found the second time.
        if (it != m_Records.end() && (it->second.m_Rigidbody == body || it->second.m_OtherRigidbody == body))
            EraseRecord(it);
    }
    for (Collision2D& copy : m_Reports)
        if (copy.m_Rigidbody == body || copy.m_OtherRigidbody == body)
            copy.m_ContactMode = Collision2D::kRemoved;
}

void CollisionListener2D::Clear()
{
    m_Records.clear();
    m_RecordIndex.Clear();
    m_Reports.clear();
}

bool CollisionListener2D::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    // Besides the same collider twice, this stops two nulls, which would form the table's empty
    // key.
    if (a == b)
        return false;
    Records::const_iterator it =
        m_Records.find(ColliderPair2D::Of(const_cast<Collider2D*>(a), const_cast<Collider2D*>(b)));
    return it != m_Records.end() && Touches(it->second);
}

bool CollisionListener2D::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    // The collider's own records, not the whole map: scripts ask this of many colliders a frame.
    dynamic_array<ColliderPair2D> pairs(kMemTempAlloc);
    RecordPairsOf(collider, pairs);
    for (const ColliderPair2D& pair : pairs)
    {
        const Records::const_iterator it = m_Records.find(pair);
        if (it == m_Records.end() || !Touches(it->second))
            continue;
        const Collider2D* other = pair.first == collider ? pair.second : pair.first;
        // One shared bit is enough. A mask of -1 becomes 0xFFFFFFFF and accepts any layer with a
        // bit set.
        if (other != nullptr && other->GetGameObjectPtr() != nullptr &&
            (uint32_t(layerMask) & other->GetGameObject().GetLayerMask()) != 0)
            return true;
    }
    return false;
}

MonoObject* ConvertCollision2DToScripting(void* nativeRecord)
{
    const Collision2D* record = static_cast<const Collision2D*>(nativeRecord);
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (record == nullptr || scripting == nullptr)
        return nullptr;
    MonoClass* collisionClass = scripting->FindScriptingClassForClassName("Collision2D");
    MonoClass* contactClass = scripting->FindScriptingClassForClassName("ContactPoint2D");
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    // The sign turns both vectors to the receiver's view. With a stored normal of (0, 1), the
    // second collider gets (0, 1) and the first gets (0, -1), so for either the normal points from
    // the other side towards it.
    const bool flipped = record->m_Flipped;
    Rigidbody2D* otherBody = flipped ? record->m_OtherRigidbody : record->m_Rigidbody;
    Collider2D* otherCollider = flipped ? record->m_OtherCollider : record->m_Collider;
    Collider2D* receiver = flipped ? record->m_Collider : record->m_OtherCollider;
    const float sign = flipped ? -1.0f : 1.0f;
    const Vector2f normal(record->m_Normal.x * sign, record->m_Normal.y * sign);
    Vector2f relative(record->m_RelativeVelocity.x * sign, record->m_RelativeVelocity.y * sign);

    // The managed ContactPoint2D: point, normal, collider, other collider.
    struct ContactPoint
    {
        Vector2f point;
        Vector2f normal;
        MonoObject* collider;
        MonoObject* otherCollider;
    };
    const int count = record->m_ContactCount < 0 ? 0 : (record->m_ContactCount > 2 ? 2 : record->m_ContactCount);
    const int elementSize = scripting_class_array_element_size(contactClass);
    // The elements are written through the native struct, so the managed size must match it
    // exactly; on a mismatch nothing is written and the result is null.
    if (elementSize != int(sizeof(ContactPoint)))
        return nullptr;
    MonoArray* contacts = scripting_array_new(contactClass, elementSize, uint64_t(count));
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(otherCollider);
    MonoObject* receiverWrapper = Scripting::ScriptingWrapperFor(receiver);
    for (int i = 0; contacts != nullptr && i < count; ++i)
    {
        ContactPoint* element = static_cast<ContactPoint*>(scripting_array_element_ptr(contacts, i, elementSize));
        element->point = record->m_Points[i];
        element->normal = normal;
        // References are stored through the collector's barrier.
        mono_gc_wbarrier_generic_store(&element->collider, otherWrapper);
        mono_gc_wbarrier_generic_store(&element->otherCollider, receiverWrapper);
    }
    MonoObject* collision = scripting_object_new(collisionClass);
    if (collision == nullptr)
        return nullptr;
    // A field the managed class lacks is skipped. Mono takes a reference value as the object
    // itself but a value type by address, hence the & on the velocity and the enabled flag.
    auto set = [&](const char* name, void* value)
    {
        if (MonoClassField* field = scripting_class_get_field_from_name(collisionClass, name))
            mono_field_set_value(collision, field, value);
    };
    MonoObject* bodyWrapper = Scripting::ScriptingWrapperFor(otherBody);
    set("m_Rigidbody", bodyWrapper);
    set("m_Collider", otherWrapper);
    set("m_Contacts", contacts);
    set("m_RelativeVelocity", &relative);
    bool enabled = record->m_Enabled;
    set("m_Enabled", &enabled);
    return collision;
}

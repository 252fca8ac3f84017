#pragma once
// The 2D world's contact listener: one record per pair of touching colliders (several solver
// contacts may feed one), the geometry of the pair's latest solve and its state, turned after each
// step into the scripts' collision and trigger messages. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

class Collider2D;
class Rigidbody2D;
struct MonoObject;

// An ordered pair of colliders, the lower instance identifier first.
struct ColliderPair2D
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;

    static ColliderPair2D Of(Collider2D* a, Collider2D* b);
    // The hash tables' empty key is the null pair; this is their deleted key (all bits set).
    static ColliderPair2D Deleted();
    bool operator==(const ColliderPair2D& other) const { return first == other.first && second == other.second; }
};

struct ColliderPairHashFunctor
{
    size_t operator()(const ColliderPair2D& pair) const;
};

// The pairs of a pair-keyed map, listed by what they name (their colliders, and for the contact
// records their bodies too), so that what one collider's or body's creation or destruction does
// visits its own pairs and not the whole map. The owner lists each pair under each of its names when
// its map gains it and unlists it when the map loses it; the lists go with the last pair.
class ColliderPairIndex2D
{
public:
    ColliderPairIndex2D();

    void Add(const void* name, const ColliderPair2D& pair);
    void Remove(const void* name, const ColliderPair2D& pair);
    // Both colliders of the pair.
    void AddPair(const ColliderPair2D& pair);
    void RemovePair(const ColliderPair2D& pair);
    // Appends the pairs listed under the name to the array, the latest listed first.
    void PairsOf(const void* name, dynamic_array<ColliderPair2D>& pairs) const;
    void Clear();

    // Listings and names with any, for the tests' count of what is left.
    size_t GetEntryCount() const { return m_Live; }
    size_t GetNameCount() const { return m_Heads.size(); }

private:
    static constexpr uint32_t kNone = ~uint32_t(0);
    struct Node
    {
        ColliderPair2D pair;
        uint32_t next;
    };
    struct PointerHash
    {
        size_t operator()(const void* name) const;
    };

    labelled_dense_hash_map<const void*, uint32_t, PointerHash, std::equal_to<const void*>, kMemPhysics2D> m_Heads;
    dynamic_array<Node> m_Nodes;
    uint32_t m_FreeNode = kNone;
    size_t m_Live = 0;
};

struct Collision2D
{
    enum ContactMode : int32_t
    {
        kRemoved = 0,
        kEnter = 1,
        kExit = 2,
        kEnterExit = 3,
        kStay = 4,
        kRecreated = 5
    };

    Rigidbody2D* m_Rigidbody = nullptr;
    Rigidbody2D* m_OtherRigidbody = nullptr;
    Collider2D* m_Collider = nullptr;
    Collider2D* m_OtherCollider = nullptr;
    int32_t m_ContactCount = 0;
    int32_t m_TouchCount = 0;
    Vector2f m_Normal = Vector2f(0.0f, 0.0f);
    Vector2f m_Points[2] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
    float m_Separations[2] = {0.0f, 0.0f};
    Vector2f m_RelativeVelocity = Vector2f(0.0f, 0.0f);
    int32_t m_ContactMode = kRemoved;
    bool m_Flipped = false;
    bool m_Trigger = false;
    bool m_Reported = false;
    bool m_Enabled = false;
};

// The managed Collision2D a script method receives: the other side, the contacts, the relative
// velocity and whether the contact is enabled, seen from the receiving collider. Null without the
// managed classes.
MonoObject* ConvertCollision2DToScripting(void* record);

class CollisionListener2D : public b2ContactListener
{
public:
    using Records = labelled_dense_hash_map<ColliderPair2D, Collision2D, ColliderPairHashFunctor,
                                            std::equal_to<ColliderPair2D>, kMemPhysics2D>;

    CollisionListener2D();
    ~CollisionListener2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // The messages of the step; callbacks may change the records meanwhile.
    void ReportCollisions();

    void SetColliderCollisions(const Collider2D* collider, int32_t mode);
    void DestroyColliderCollisions(const Collider2D* collider);
    void DestroyRigidbodyCollisions(const Rigidbody2D* body);
    void Clear();

    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;

    const Records& GetRecords() const { return m_Records; }
    const ColliderPairIndex2D& GetRecordIndex() const { return m_RecordIndex; }

private:
    void EraseRecord(Records::iterator it);
    // Fills the empty array with the pairs of the records that name the collider.
    void RecordPairsOf(const Collider2D* collider, dynamic_array<ColliderPair2D>& pairs) const;
    // Lists or unlists a record under its bodies.
    void IndexBodies(const ColliderPair2D& key, const Collision2D& record, bool add);

    Records m_Records;
    ColliderPairIndex2D m_RecordIndex;
    dynamic_array<Collision2D> m_Reports;
};

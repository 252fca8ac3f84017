#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleCollisionEvents.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class ParticleCollisionFixture : public ParticleFixture
{
protected:
    // A plane through `position` whose normal is the transform's up axis.
    Transform& MakePlane(const Vector3f& position, const Quaternionf& rotation = Quaternionf())
    {
        GameObject& go = CreateGameObject("Plane", "Transform", nullptr);
        m_GameObjects.push_back(&go);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        return transform;
    }
    // A playing system with one particle set to the given position, velocity and size, no gravity.
    ParticleSystem& MakeColliding(const Vector3f& position, const Vector3f& velocity, float size)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startLifetime.scalar = 5.0F;
        system.GetCollisionModule().enabled = true;
        system.Play();
        system.Emit(1);
        ParticleSystemParticles& p = system.GetParticles();
        EXPECT_EQ(1u, p.array_size());
        for (int k = 0; k < 3; ++k)
        {
            p.Float(kParticlePositionX + k)[0] = position[k];
            p.Float(kParticleVelocityX + k)[0] = velocity[k];
            p.Float(kParticleModuleVelocityX + k)[0] = 0.0F;
        }
        p.Float(kParticleSizeX)[0] = size;
        return system;
    }
    static Vector3f Position(const ParticleSystem& s, size_t i = 0)
    {
        const ParticleSystemParticles& p = s.GetParticles();
        return {p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i], p.Float(kParticlePositionZ)[i]};
    }
    static Vector3f Velocity(const ParticleSystem& s, size_t i = 0)
    {
        const ParticleSystemParticles& p = s.GetParticles();
        return {p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i], p.Float(kParticleVelocityZ)[i]};
    }
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(expected[k], actual[k], 1e-4F) << what << " axis " << k;
}
} // namespace

// One particle of radius 0.1 at height 0.1 falls at (2, -5, 0) onto the floor y = 0 in a step of
// 0.04 s: after the move it stands at (0.08, -0.1, 0) and touched the floor at (0, 0.1, 0).
TEST_F(ParticleCollisionFixture, AParticleThatReachesAPlaneIsReflectedDampenedAndBounced)
{
    struct Case
    {
        const char* name;
        float dampen, bounce;
        Vector3f position, velocity;
    };
    const Case cases[] = {
        {"mirrored", 0.0F, 1.0F, {0.08F, 0.3F, 0}, {2, 5, 0}},
        {"slides without bounce", 0.0F, 0.0F, {0.08F, 0.1F, 0}, {2, 0, 0}},
        {"stops when fully dampened", 1.0F, 1.0F, {0, 0.1F, 0}, {0, 0, 0}},
        {"bounce 2 doubles the mirrored normal part", 0.0F, 2.0F, {0.08F, 0.5F, 0}, {2, 10, 0}},
        {"half dampened", 0.5F, 1.0F, {0.04F, 0.2F, 0}, {1, 2.5F, 0}},
    };
    Transform& floor = MakePlane(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeColliding(Vector3f(0, 0.1F, 0), Vector3f(2, -5, 0), 0.2F);
        CollisionModule& collision = system.GetCollisionModule();
        collision.planes[3] = &floor;
        collision.m_Dampen.scalar = c.dampen;
        collision.m_Bounce.scalar = c.bounce;
        Frame(0.04F);
        ASSERT_EQ(1u, system.GetParticleCount()) << c.name;
        ExpectNear(c.position, Position(system), c.name);
        ExpectNear(c.velocity, Velocity(system), c.name);
        system.Stop(kStopEmittingAndClear);
    }
}

// The particle's sphere decides, not its centre; a particle clear of every plane, or moving along
// the one it touches, goes its way; of two planes hit at once the first live slot counts.
TEST_F(ParticleCollisionFixture, OnlyTheFirstLivePlaneTheSphereTouchesCollides)
{
    Transform& floor = MakePlane(Vector3f(0, 0, 0));
    // A wall x = 1 facing -x.
    Transform& wall = MakePlane(Vector3f(1, 0, 0), Quaternionf(0, 0, std::sqrt(0.5F), std::sqrt(0.5F)));
    ASSERT_NEAR(-1.0F, wall.TransformDirection(Vector3f(0, 1, 0)).x, 1e-5F);

    // Clear of the floor by more than its radius after the move: untouched.
    ParticleSystem& above = MakeColliding(Vector3f(0, 0.5F, 0), Vector3f(0, -5, 0), 0.2F);
    above.GetCollisionModule().planes[0] = &floor;
    Frame(0.04F);
    ExpectNear(Vector3f(0, 0.3F, 0), Position(above), "clear");
    ExpectNear(Vector3f(0, -5, 0), Velocity(above), "clear");
    above.Stop(kStopEmittingAndClear);

    // Moving along the floor it touches: not tested against it.
    ParticleSystem& sliding = MakeColliding(Vector3f(0, 0.05F, 0), Vector3f(3, 0, 0), 0.2F);
    sliding.GetCollisionModule().planes[0] = &floor;
    Frame(0.04F);
    ExpectNear(Vector3f(0.12F, 0.05F, 0), Position(sliding), "parallel");
    sliding.Stop(kStopEmittingAndClear);

    // Into the corner: the wall in slot 1 comes before the floor in slot 4, an empty slot 0 and a
    // destroyed transform in slot 2 are skipped.
    Transform& gone = MakePlane(Vector3f(0, 5, 0));
    ParticleSystem& corner = MakeColliding(Vector3f(0.8F, 0.1F, 0), Vector3f(5, -5, 0), 0.2F);
    CollisionModule& collision = corner.GetCollisionModule();
    collision.planes[1] = &wall;
    collision.planes[2] = &gone;
    collision.planes[4] = &floor;
    // The fixture must not destroy it again; the corner's system, made after it, stays listed.
    GameObject* goneObject = gone.GetGameObjectPtr();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), goneObject));
    DestroyObjectHighLevel(goneObject);
    Frame(0.04F);
    // Reflected off the wall only: x velocity turned, y kept.
    ExpectNear(Vector3f(-5, -5, 0), Velocity(corner), "corner");
    EXPECT_NEAR(0.8F, Position(corner).x, 1e-4F);
}

// Lifetime loss takes part of the particle's life per collision; a particle slower than the
// lowest or faster than the highest kill speed (measured before the bounce) dies on the plane.
TEST_F(ParticleCollisionFixture, LifetimeLossAndKillSpeedsEndParticlesOnThePlane)
{
    struct Case
    {
        const char* name;
        float loss, minKill, maxKill;
        bool survives;
    };
    // The particle's speed is sqrt(29), about 5.39.
    const Case cases[] = {
        {"half its life", 0.5F, 0.0F, 10000.0F, true},
        {"all its life", 1.0F, 0.0F, 10000.0F, false},
        {"slower than the lowest kill speed", 0.0F, 6.0F, 10000.0F, false},
        {"faster than the highest kill speed", 0.0F, 0.0F, 5.0F, false},
        {"between the kill speeds", 0.0F, 5.0F, 6.0F, true},
    };
    Transform& floor = MakePlane(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeColliding(Vector3f(0, 0.1F, 0), Vector3f(2, -5, 0), 0.2F);
        CollisionModule& collision = system.GetCollisionModule();
        collision.planes[0] = &floor;
        collision.m_EnergyLossOnCollision.scalar = c.loss;
        collision.minKillSpeed = c.minKill;
        collision.maxKillSpeed = c.maxKill;
        const float ageBefore = system.GetParticles().Float(kParticleAgePercent)[0];
        Frame(0.04F);
        // A killed particle is still reflected, and leaves at the next aging pass.
        ASSERT_EQ(1u, system.GetParticleCount()) << c.name;
        EXPECT_NEAR(5.0F, Velocity(system).y, 1e-4F) << c.name;
        const float age = system.GetParticles().Float(kParticleAgePercent)[0];
        if (c.survives)
            EXPECT_NEAR(ageBefore + 0.04F / 5.0F * 100.0F + c.loss * 100.0F, age, 1e-3F) << c.name;
        else
            EXPECT_GT(age, 100.0F) << c.name;
        Frame(0.04F);
        EXPECT_EQ(c.survives ? 1u : 0u, system.GetParticleCount()) << c.name;
        system.Stop(kStopEmittingAndClear);
    }
}

// A system simulating in its own space sees the world's planes moved into that space.
TEST_F(ParticleCollisionFixture, ALocalSpaceSystemCollidesWithTheWorldsPlanes)
{
    Transform& floor = MakePlane(Vector3f(0, 9, 0));
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    system.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
    // Turned upside down: the world's floor is the system's ceiling at local y = 1.
    system.GetGameObjectPtr()->QueryComponent<Transform>()->SetRotation(Quaternionf(0, 0, 1, 0));
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    system.GetInitialModule().gravityModifier.scalar = 0.0F;
    CollisionModule& collision = system.GetCollisionModule();
    collision.enabled = true;
    collision.planes[0] = &floor;
    system.Play();
    system.Emit(1);
    ParticleSystemParticles& p = system.GetParticles();
    const float start[3] = {0, 0.9F, 0}, velocity[3] = {0, 5, 0};
    for (int k = 0; k < 3; ++k)
    {
        p.Float(kParticlePositionX + k)[0] = start[k];
        p.Float(kParticleVelocityX + k)[0] = velocity[k];
    }
    p.Float(kParticleSizeX)[0] = 0.2F;
    Frame(0.04F);
    // Moved to 1.1, touched at 0.9, reflected to 0.7.
    ExpectNear(Vector3f(0, 0.7F, 0), Position(system), "local");
    ExpectNear(Vector3f(0, -5, 0), Velocity(system), "local");
}

// Stored values outside their ranges are pulled in on load.
TEST(CollisionModule, CheckConsistencyClampsFactorsAndKillSpeeds)
{
    struct Case
    {
        float dampen, bounce, loss, minKill, maxKill, radius;
        float wantDampen, wantBounce, wantLoss, wantMinKill, wantMaxKill, wantRadius;
    };
    const Case cases[] = {
        {-1, 3, 2, 5, 2, 0, 0, 2, 1, 2, 2, 0.01F},
        {2, -1, -1, 1, -1, 0.5F, 1, 0, 0, 0, 0, 0.5F},
    };
    for (const Case& c : cases)
    {
        CollisionModule m;
        m.m_Dampen.scalar = c.dampen;
        m.m_Bounce.scalar = c.bounce;
        m.m_EnergyLossOnCollision.scalar = c.loss;
        m.minKillSpeed = c.minKill;
        m.maxKillSpeed = c.maxKill;
        m.radiusScale = c.radius;
        m.maxCollisionShapes = -3;
        m.CheckConsistency();
        EXPECT_EQ(c.wantDampen, m.m_Dampen.scalar);
        EXPECT_EQ(c.wantBounce, m.m_Bounce.scalar);
        EXPECT_EQ(c.wantLoss, m.m_EnergyLossOnCollision.scalar);
        EXPECT_EQ(c.wantMinKill, m.minKillSpeed);
        EXPECT_EQ(c.wantMaxKill, m.maxKillSpeed);
        EXPECT_EQ(c.wantRadius, m.radiusScale);
        EXPECT_EQ(0, m.maxCollisionShapes);
    }
}

namespace
{
// A layer mask as it was stored before masks had 32 layers.
struct OlderBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// The collision module's older layouts: plain-float factors (1), and world collisions whose
// radius scale meant something else (2 and older).
struct OlderCollisionModule
{
    int version = 1;
    bool enabled = true;
    int type = kCollisionPlanes;
    int collisionMode = kCollisionMode3D;
    float dampen = 0.25F, bounce = 0.3F, energyLossOnCollision = 0.5F;
    float radiusScale = 2.0F;
    OlderBitField collidesWith;
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
    }
};

} // namespace

TEST(CollisionModule, OlderLayoutsLoadTheirFactorsRadiusAndSixteenLayerMasks)
{
    const struct
    {
        int version, type;
        float dampen, bounce, loss, radius;
    } cases[] = {
        {1, kCollisionPlanes, 0.25F, 0.3F, 0.5F, 2.0F},
        {2, kCollisionWorld, 0.0F, 1.0F, 0.0F, 0.01F},
        {2, kCollisionPlanes, 0.0F, 1.0F, 0.0F, 2.0F},
    };
    for (const auto& c : cases)
    {
        OlderCollisionModule stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.collidesWith.m_Bits = 0x20;
        CollisionModule module;
        ASSERT_TRUE(SafeReadAs(module, stored));
        module.CheckConsistency();
        EXPECT_TRUE(module.enabled);
        EXPECT_EQ(c.dampen, module.m_Dampen.scalar) << c.version;
        EXPECT_EQ(c.bounce, module.m_Bounce.scalar) << c.version;
        EXPECT_EQ(c.loss, module.m_EnergyLossOnCollision.scalar) << c.version;
        EXPECT_EQ(kMMCScalar, module.m_Bounce.minMaxState);
        EXPECT_EQ(c.radius, module.radiusScale) << c.version << " " << c.type;
        EXPECT_EQ(0xFFFF0020u, module.collidesWith.m_Bits) << c.version;
    }
}

// With messages on, each collision is recorded in world space with the velocity before the
// bounce and the plane's transform; with them off, nothing is recorded.
TEST_F(ParticleCollisionFixture, CollisionsAreRecordedAsEventsOnlyWhenMessagesAreOn)
{
    Transform& floor = MakePlane(Vector3f(0, 0, 0));
    for (bool messages : {true, false})
    {
        ParticleSystem& system = MakeColliding(Vector3f(0, 0.1F, 0), Vector3f(2, -5, 0), 0.2F);
        system.GetCollisionModule().planes[0] = &floor;
        system.GetCollisionModule().collisionMessages = messages;
        Frame(0.04F);
        const CollisionEvents& events = system.GetParticles().collisionEvents;
        ASSERT_EQ(messages ? 1u : 0u, events.size());
        if (messages)
        {
            ExpectNear(Vector3f(0, 0.1F, 0), events[0].intersection, "intersection");
            ExpectNear(Vector3f(0, 1, 0), events[0].normal, "normal");
            ExpectNear(Vector3f(2, -5, 0), events[0].velocity, "velocity");
            EXPECT_EQ(floor.GetInstanceID(), events[0].colliderInstanceID);
            EXPECT_EQ(floor.GetInstanceID(), events[0].rigidBodyOrColliderInstanceID);
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// Scripts fetch the events of one body: sorted by body, the first run of the game object's, cut to
// the room given; a body destroyed since counts as no game object and sends no message.
TEST_F(ParticleCollisionFixture, ScriptsGetTheEventsOfOneBodyFromTheSortedList)
{
    Transform& a = MakePlane(Vector3f(0, 0, 0));
    Transform& b = MakePlane(Vector3f(0, 1, 0));
    GameObject& gone = CreateGameObject("Gone", "Transform", nullptr);
    const int goneBody = gone.QueryComponent<Transform>()->GetInstanceID();
    DestroyObjectHighLevel(&gone);
    CollisionEvents events;
    const int ids[5] = {b.GetInstanceID(), a.GetInstanceID(), goneBody, b.GetInstanceID(), b.GetInstanceID()};
    for (int i = 0; i < 5; ++i)
        events.Add({Vector3f(float(i), 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), ids[i], ids[i]});
    events.SortEvents();
    MonoParticleCollisionEvent out[10];
    EXPECT_EQ(3, events.GetEvents(b.GetGameObject().GetInstanceID(), out, 10));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.GetInstanceID(), out[i].colliderInstanceID);
    EXPECT_EQ(1, events.GetEvents(b.GetGameObject().GetInstanceID(), out, 1));
    EXPECT_EQ(0, events.GetEvents(b.GetGameObject().GetInstanceID(), out, 0));
    ASSERT_EQ(1, events.GetEvents(a.GetGameObject().GetInstanceID(), out, 10));
    EXPECT_EQ(1.0F, out[0].intersection.x);
    EXPECT_EQ(1, events.GetEvents(0, out, 10)) << "the destroyed body's event belongs to no game object";
    EXPECT_EQ(2.0F, out[0].intersection.x);
}

// A local-space system's planes are moved into its space at the start of the update: the normal by
// the matrix's 3x3 part, renormalised, a point of the plane with its translation; a normal that the
// matrix squashes to nothing (a zero-scaled system) becomes +z through the moved point.
TEST(CollisionModule, PlanesMoveIntoTheSystemsSpaceAndADegenerateNormalBecomesZ)
{
    struct Case
    {
        const char* what;
        Vector3f translate, scale;
        float d;
        Vector3f normal;
        float movedD;
    } cases[] = {
        {"translated", Vector3f(0, 2, 0), Vector3f(1, 1, 1), 0.0F, Vector3f(0, 1, 0), -2.0F},
        {"scaled", Vector3f(0, 0, 0), Vector3f(2, 2, 2), -1.0F, Vector3f(0, 1, 0), -2.0F},
        {"squashed along the normal", Vector3f(0, 0, 0), Vector3f(1, 1e-7F, 1), -1.0F, Vector3f(0, 0, 1), 0.0F},
        {"zero scale", Vector3f(1, 2, 3), Vector3f(0, 0, 0), 0.0F, Vector3f(0, 0, 1), -3.0F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CollisionModule module;
        ParticleSystemReadOnlyState ro;
        ro.moveWithTransform = kSimLocal;
        ParticleSystemState state;
        Matrix4x4f translate, scale;
        translate.SetTranslate(c.translate);
        scale.SetScale(c.scale);
        MultiplyMatrices4x4(&translate, &scale, &state.worldToLocal);
        state.collisionPlaneCount = 1;
        state.collisionPlanes[0].normal = Vector3f(0, 1, 0);
        state.collisionPlanes[0].d = c.d;
        module.Cache(ro, state);
        const ParticleCollisionPlane& plane = state.collisionPlanes[0];
        ExpectNear(c.normal, plane.normal, "normal");
        EXPECT_NEAR(c.movedD, plane.d, 1e-4F);
        EXPECT_TRUE(std::isfinite(plane.d));
    }
}

// Who hears a system's collisions: the system's game object and each hit body's game object, one
// pair of messages per body and delivery, whatever order the hits came in.

// Keeps the game objects named by the collision messages it hears, in order.
class CollisionListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CollisionListener, Tavlo::Component)
public:
    CollisionListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    std::vector<int> heard;
};
TAVLO_IMPLEMENT_CLASS(CollisionListener, "CollisionListener", "", 2903, kClassNone);

namespace collisionmessagetests
{
void Heard(void* receiver, int, MessageData& data)
{
    const Object* other = data.GetData<Object*>();
    static_cast<CollisionListener*>(receiver)->heard.push_back(other != nullptr ? other->GetInstanceID() : 0);
}

class CollisionMessageFixture : public ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<CollisionListener>(), MessageIdentifier::kParticleCollisionEvent, &Heard, TypeOf<GameObject>());
        MessageHandler::Get().ResolveCallbacks();
    }
    // A game object with a listener; returns the listener.
    CollisionListener& MakeListening(GameObject& go)
    {
        auto* listener = static_cast<CollisionListener*>(AddComponent(go, "CollisionListener"));
        EXPECT_NE(nullptr, listener);
        return *listener;
    }
    // count bodies (game objects of a transform), in the order their transforms sort in.
    std::vector<GameObject*> MakeBodies(int count)
    {
        std::vector<GameObject*> bodies;
        for (int i = 0; i < count; ++i)
            bodies.push_back(&CreateGameObject("Body", "Transform", nullptr));
        std::sort(bodies.begin(), bodies.end(), [](GameObject* a, GameObject* b) { return BodyOf(*a) < BodyOf(*b); });
        return bodies;
    }
    static int BodyOf(GameObject& go) { return go.QueryComponent<Transform>()->GetInstanceID(); }
    static ParticleCollisionEvent EventOn(int body, float x)
    {
        return {Vector3f(x, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), body, body};
    }
};

// Three hits on two bodies (the later body first, then the earlier, then the later again) sort to
// the earlier body's, then the later's twice, and give two message pairs in that order: the system
// hears each body's game object, each body's game object hears the system's.
TEST_F(CollisionMessageFixture, HitsOnTwoBodiesGiveOneMessagePairPerBodyInSortedOrder)
{
    ParticleSystem& system = MakeQuietSystem();
    CollisionListener& own = MakeListening(system.GetGameObject());
    const std::vector<GameObject*> bodies = MakeBodies(2);
    m_GameObjects.insert(m_GameObjects.end(), bodies.begin(), bodies.end());
    GameObject& first = *bodies[0];
    GameObject& second = *bodies[1];
    CollisionListener& firstHears = MakeListening(first);
    CollisionListener& secondHears = MakeListening(second);
    const int low = BodyOf(first), high = BodyOf(second);

    CollisionEvents events;
    events.Add(EventOn(high, 0));
    events.Add(EventOn(low, 1));
    events.Add(EventOn(high, 2));
    events.SortEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(low, events[0].rigidBodyOrColliderInstanceID);
    EXPECT_EQ(high, events[1].rigidBodyOrColliderInstanceID);
    EXPECT_EQ(high, events[2].rigidBodyOrColliderInstanceID);

    events.SendEvents(system);
    EXPECT_EQ((std::vector<int>{first.GetInstanceID(), second.GetInstanceID()}), own.heard);
    EXPECT_EQ((std::vector<int>{system.GetGameObject().GetInstanceID()}), firstHears.heard);
    EXPECT_EQ((std::vector<int>{system.GetGameObject().GetInstanceID()}), secondHears.heard);

    MonoParticleCollisionEvent out[10];
    EXPECT_EQ(2, events.GetEvents(second.GetInstanceID(), out, 10));
    EXPECT_EQ(1, events.GetEvents(second.GetInstanceID(), out, 1));
}

// A body destroyed before delivery, between two live ones in the sorted list, sends nothing and the
// body after it is still told; an event of no body sends nothing either.
TEST_F(CollisionMessageFixture, ADestroyedBodyMidListIsSkippedAndLaterBodiesAreStillTold)
{
    ParticleSystem& system = MakeQuietSystem();
    CollisionListener& own = MakeListening(system.GetGameObject());
    const std::vector<GameObject*> bodies = MakeBodies(3);
    GameObject& first = *bodies[0];
    GameObject& last = *bodies[2];
    m_GameObjects.push_back(&first);
    m_GameObjects.push_back(&last);
    CollisionListener& lastHears = MakeListening(last);
    const int ids[3] = {BodyOf(first), BodyOf(*bodies[1]), BodyOf(last)};
    DestroyObjectHighLevel(bodies[1]);

    CollisionEvents events;
    events.Add(EventOn(0, 9));
    for (int id : ids)
        events.Add(EventOn(id, 0));
    events.SortEvents();
    events.SendEvents(system);
    EXPECT_EQ((std::vector<int>{first.GetInstanceID(), last.GetInstanceID()}), own.heard);
    EXPECT_EQ((std::vector<int>{system.GetGameObject().GetInstanceID()}), lastHears.heard);
}
} // namespace collisionmessagetests

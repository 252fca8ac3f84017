// The world collider against the real physics scene: bounces to the closed forms, local space,
// layers, the kill speed and energy loss (the record moved into a hole is tested in the same call),
// the two messages per hit, and the stored layer mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyParticles/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"

// Keeps, across the program, who heard a collision message and about whom.
class LegacyHitListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(LegacyHitListener, Tavlo::Component)
public:
    LegacyHitListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static std::vector<std::pair<int, int>>& Heard()
    {
        static std::vector<std::pair<int, int>> s_Heard;
        return s_Heard;
    }
};
TAVLO_IMPLEMENT_CLASS(LegacyHitListener, "LegacyHitListener", "", 2951, kClassNone);

// On hearing a collision message, destroys at once the game objects listed for its own, as a
// script's handler may.
class LegacyHitDestroyer : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(LegacyHitDestroyer, Tavlo::Component)
public:
    LegacyHitDestroyer(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Listener's game object -> the game objects it destroys.
    static std::map<int, std::vector<int>>& Victims()
    {
        static std::map<int, std::vector<int>> s_Victims;
        return s_Victims;
    }
};
TAVLO_IMPLEMENT_CLASS(LegacyHitDestroyer, "LegacyHitDestroyer", "", 2952, kClassNone);

namespace
{
void HeardHit(void* receiver, int, MessageData& data)
{
    const ::Object* other = data.GetData<::Object*>();
    const LegacyHitListener& listener = *static_cast<LegacyHitListener*>(receiver);
    LegacyHitListener::Heard().push_back(
        {listener.GetGameObject().GetInstanceID(), other != nullptr ? other->GetInstanceID() : 0});
}

void DestroyOnHit(void* receiver, int, MessageData&)
{
    const int heard = static_cast<LegacyHitDestroyer*>(receiver)->GetGameObject().GetInstanceID();
    const std::vector<int> victims = LegacyHitDestroyer::Victims()[heard];
    LegacyHitDestroyer::Victims().erase(heard);
    for (int victim : victims)
        if (auto* go = static_cast<GameObject*>(::Object::IDToPointer(victim)))
            DestroyObjectHighLevel(go);
}

class WorldParticleColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        // The physics module's queries, as the module's start-up installs them.
        m_OwnRaycast = GetRaycastInterface() == nullptr;
        if (m_OwnRaycast)
            PhysicsRaycast::InitializeClass();
        ASSERT_NE(nullptr, GetRaycastInterface());
        // A floor whose top is y = 0.5.
        m_Ground = &Object("Ground", Vector3f(0, 0, 0));
        Box(*m_Ground, Vector3f(20, 1, 20));
        GameObject& drops =
            Legacy("Drops", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider");
        m_Emitter = &Get<EllipsoidParticleEmitter>(drops);
        m_Emitter->SetEmit(false);
        m_Collider = &Get<WorldParticleCollider>(drops);
        m_Animator = &Get<ParticleAnimator>(drops);
        m_Animator->m_DoesAnimateColor = false;
    }
    void Drop(const Vector3f& position, const Vector3f& velocity, float energy = 10.0F, float size = 0.2F)
    {
        m_Emitter->Emit(position, velocity, size, energy, ColorRGBA32(255, 255, 255, 255), 0.0F, 0.0F);
    }
    void TearDown() override
    {
        LegacyParticleTest::TearDown();
        if (m_OwnRaycast)
            PhysicsRaycast::CleanupClass();
    }
    const ParticleArray& Particles() const { return m_Emitter->GetParticles(); }

    bool m_OwnRaycast = false;

    GameObject* m_Ground = nullptr;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    WorldParticleCollider* m_Collider = nullptr;
    ParticleAnimator* m_Animator = nullptr;
};

// With the defaults a hit halves the speed and reflects it, keeps the energy, and puts the particle
// 0.51 x size off the surface; the ray reaches half the size past the step; then under gravity the
// particle rises to the height the discrete steps give. A particle at rest is not tested.
TEST_F(WorldParticleColliderTest, ABounceHalvesAndReflectsTheSpeedAndRisesToTheClosedFormHeight)
{
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    // Ends its step 0.05 above the surface, within half its size: caught.
    Drop(Vector3f(2, 0.6F + 0.5F - 0.05F, 0), Vector3f(0, -10, 0));
    Drop(Vector3f(4, 0.0F, 0), Vector3f(0, 0, 0));
    Frame(0.05F);
    ASSERT_EQ(3u, Particles().size());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(5.0F, Particles()[size_t(i)].velocity.y, 1e-4F) << i;
        EXPECT_NEAR(0.5F + 0.51F * 0.2F, Particles()[size_t(i)].position.y, 1e-4F) << i;
        EXPECT_NEAR(10.0F - 0.05F, Particles()[size_t(i)].energy, 1e-5F);
    }
    EXPECT_EQ(Vector3f(4, 0, 0), Particles()[2].position) << "no move, no test";

    const float g = 9.81F, dt = 0.01F;
    m_Animator->m_Force = Vector3f(0, -g, 0);
    float highest = 0.0F;
    for (int f = 0; f < 60; ++f)
    {
        Frame(dt);
        highest = std::max(highest, Particles()[0].position.y);
    }
    // Each step adds (v - k g dt) dt while the speed is upward.
    double apex = 0.5 + 0.51 * 0.2;
    for (int k = 1; 5.0 - k * g * dt > 0.0; ++k)
        apex += (5.0 - k * double(g) * dt) * dt;
    EXPECT_NEAR(apex, highest, 2e-3);
    EXPECT_NEAR(0.602 + 25.0 / (2.0 * g), highest, 0.03) << "about v^2 / 2g";
}

// A local-space emitter's particles are turned into world space for the cast and back after.
TEST_F(WorldParticleColliderTest, LocalSpaceParticlesBounceInWorldSpace)
{
    m_Emitter->m_UseWorldSpace = false;
    Transform& transform = *m_Emitter->GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(0, 1, 0));
    transform.SetRotation(EulerToQuaternion(Vector3f(3.14159265F, 0, 0)));
    // Upside down: local (0, 0.4, 0) is world (0, 0.6, 0), local up is world down.
    Drop(Vector3f(0, 0.4F, 0), Vector3f(0, 10, 0));
    Frame(0.05F);
    ASSERT_EQ(1u, Particles().size());
    EXPECT_NEAR(-5.0F, Particles()[0].velocity.y, 1e-4F);
    EXPECT_NEAR(1.0F - 0.602F, Particles()[0].position.y, 1e-4F);
}

// A collider whose layer is not in the mask is never hit.
TEST_F(WorldParticleColliderTest, CollidersOutsideTheMaskAreNotHit)
{
    m_Ground->SetLayer(8);
    m_Collider->m_CollidesWith.m_Bits = ~(1u << 8);
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    Frame(0.05F);
    EXPECT_NEAR(0.1F, Particles()[0].position.y, 1e-5F);
    EXPECT_EQ(-10.0F, Particles()[0].velocity.y);
    m_Collider->m_CollidesWith.m_Bits = 1u << 8;
    m_Emitter->ClearParticles();
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    Frame(0.05F);
    EXPECT_NEAR(5.0F, Particles()[0].velocity.y, 1e-4F);
}

// The kill speed and the energy loss remove hit particles; the former last particle takes the hole
// and is itself tested in the same call.
TEST_F(WorldParticleColliderTest, SlowOrSpentParticlesAreRemovedAndTheMovedOneTested)
{
    m_Collider->m_CollisionEnergyLoss = 1.0F;
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0), 0.5F);
    Drop(Vector3f(1, 0.6F, 0), Vector3f(0, -10, 0), 20.0F);
    Frame(0.05F);
    ASSERT_EQ(1u, Particles().size());
    EXPECT_EQ(1.0F, Particles()[0].position.x);
    EXPECT_NEAR(5.0F, Particles()[0].velocity.y, 1e-4F) << "bounced in the same call";
    EXPECT_NEAR(20.0F - 0.05F - 1.0F, Particles()[0].energy, 1e-5F);

    m_Emitter->ClearParticles();
    m_Collider->m_CollisionEnergyLoss = 0.0F;
    m_Collider->m_MinKillVelocity = 6.0F;
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    Drop(Vector3f(1, 0.6F, 0), Vector3f(0, -14, 0));
    Frame(0.05F);
    ASSERT_EQ(1u, Particles().size()) << "5 is below the kill speed, 7 is not";
    EXPECT_NEAR(7.0F, Particles()[0].velocity.y, 1e-4F);
}

// One hit sends two messages: first to the particles' game object about the collider's, then to
// the collider's about the particles'.
TEST_F(WorldParticleColliderTest, OneHitSendsTwoMessagesInOrder)
{
    MessageHandler::Get().RegisterMessageCallback(
        TypeOf<LegacyHitListener>(), MessageIdentifier::kParticleCollisionEvent, &HeardHit, TypeOf<GameObject>());
    MessageHandler::Get().ResolveCallbacks();
    GameObject& drops = m_Emitter->GetGameObject();
    ASSERT_NE(nullptr, AddComponent(drops, "LegacyHitListener"));
    ASSERT_NE(nullptr, AddComponent(*m_Ground, "LegacyHitListener"));
    LegacyHitListener::Heard().clear();
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    Frame(0.05F);
    EXPECT_TRUE(LegacyHitListener::Heard().empty()) << "messages are off by default";
    m_Collider->m_SendCollisionMessage = true;
    m_Emitter->ClearParticles();
    Drop(Vector3f(0, 0.6F, 0), Vector3f(0, -10, 0));
    Frame(0.05F);
    const std::vector<std::pair<int, int>> expected = {{drops.GetInstanceID(), m_Ground->GetInstanceID()},
                                                       {m_Ground->GetInstanceID(), drops.GetInstanceID()}};
    EXPECT_EQ(expected, LegacyHitListener::Heard());
}

// The stored layer mask: a version-1 value with bit 5 set covers the upper 16 layers too; 16 reads
// unchanged; the current form round-trips every field.
TEST_F(WorldParticleColliderTest, StoredFormAndTheVersionOneLayerMask)
{
    m_Collider->m_BounceFactor = 0.75F;
    m_Collider->m_CollisionEnergyLoss = 0.125F;
    m_Collider->m_MinKillVelocity = 3.0F;
    m_Collider->m_SendCollisionMessage = true;
    for (const uint32_t bits : {32u, 16u})
    {
        m_Collider->m_CollidesWith.m_Bits = bits;
        const std::vector<uint8_t> bytes = TransferTest::Write(*m_Collider);
        WorldParticleCollider& streamed =
            Get<WorldParticleCollider>(Legacy("Copy", Vector3f(0, 0, 0), "WorldParticleCollider"));
        ASSERT_TRUE(TransferTest::Read(streamed, bytes));
        EXPECT_EQ(bits, streamed.m_CollidesWith.m_Bits);
        EXPECT_EQ(0.75F, streamed.m_BounceFactor);
        EXPECT_EQ(0.125F, streamed.m_CollisionEnergyLoss);
        EXPECT_EQ(3.0F, streamed.m_MinKillVelocity);
        EXPECT_TRUE(streamed.m_SendCollisionMessage);

        TypeTree tree = StoredLayoutOf(*m_Collider);
        bool found = false;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (std::string(TypeTreeIterator(&tree, i).Name()) == "m_CollidesWith")
            {
                EXPECT_EQ(2, tree.GetNode(i).m_Version);
                tree.GetNode(i).m_Version = 1;
                found = true;
            }
        ASSERT_TRUE(found);
        WorldParticleCollider& old =
            Get<WorldParticleCollider>(Legacy("Old", Vector3f(0, 0, 0), "WorldParticleCollider"));
        SafeReadObject(old, tree, bytes);
        EXPECT_EQ(bits == 32u ? 0xFFFF0020u : 16u, old.m_CollidesWith.m_Bits);
        EXPECT_EQ(3.0F, old.m_MinKillVelocity);
    }
}
// A script's collision handler destroying an emitter at once (the one updated next, the one whose
// particles hit, or from the hit collider's handler) left the update walking freed emitters.
TEST_F(WorldParticleColliderTest, AHandlerMayDestroyAnyEmitterAtOnceAndTheUpdateGoesOnWithTheOthers)
{
    MessageHandler::Get().RegisterMessageCallback(
        TypeOf<LegacyHitDestroyer>(), MessageIdentifier::kParticleCollisionEvent, &DestroyOnHit, TypeOf<GameObject>());
    MessageHandler::Get().ResolveCallbacks();
    enum Listener
    {
        kDrops,
        kGround
    };
    enum Victim
    {
        kNext,
        kSelf,
        kBoth
    };
    const struct
    {
        Listener listener;
        Victim victim;
    } cases[] = {{kDrops, kNext}, {kDrops, kSelf}, {kDrops, kBoth}, {kGround, kSelf}, {kGround, kNext}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.listener) * 10 + int(c.victim));
        GameObject& drops =
            Legacy("Hits", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider");
        GameObject& after = Legacy("After", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator");
        GameObject& last = Legacy("Last", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator");
        for (GameObject* go : {&drops, &after, &last})
        {
            Get<EllipsoidParticleEmitter>(*go).SetEmit(false);
            Get<ParticleAnimator>(*go).m_DoesAnimateColor = false;
        }
        Get<WorldParticleCollider>(drops).m_SendCollisionMessage = true;
        auto& hits = Get<EllipsoidParticleEmitter>(drops);
        for (int k = 0; k < 3; ++k)
            hits.Emit(Vector3f(float(k), 0.6F, 0), Vector3f(0, -10, 0), 0.2F, 10.0F, ColorRGBA32(255, 255, 255, 255),
                      0.0F, 0.0F);
        Get<EllipsoidParticleEmitter>(last).Emit(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 0.2F, 10.0F,
                                                 ColorRGBA32(255, 255, 255, 255), 0.0F, 0.0F);
        GameObject& listener = c.listener == kDrops ? drops : *m_Ground;
        if (listener.QueryComponent<LegacyHitDestroyer>() == nullptr)
        {
            ASSERT_NE(nullptr, AddComponent(listener, "LegacyHitDestroyer"));
        }
        std::vector<GameObject*> victims;
        if (c.victim != kSelf)
            victims.push_back(&after);
        if (c.victim != kNext)
            victims.push_back(&drops);
        for (GameObject* victim : victims)
        {
            LegacyHitDestroyer::Victims()[listener.GetInstanceID()].push_back(victim->GetInstanceID());
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), victim));
        }
        const int lastID = last.GetInstanceID();
        Frame(0.05F);
        EXPECT_TRUE(LegacyHitDestroyer::Victims().empty()) << "the handler ran";
        auto* stillLast = static_cast<GameObject*>(::Object::IDToPointer(lastID));
        ASSERT_NE(nullptr, stillLast);
        // The emitter after the destroyed ones was still updated: its particle fell for one step.
        ASSERT_EQ(1u, Get<EllipsoidParticleEmitter>(*stillLast).GetParticles().size());
        EXPECT_NEAR(5.0F - 0.05F, Get<EllipsoidParticleEmitter>(*stillLast).GetParticles()[0].position.y, 1e-5F);
        if (c.victim == kNext)
        {
            EXPECT_EQ(3u, hits.GetParticles().size()) << "the emitter that hit kept its particles";
        }
        Frame(0.05F);
    }
}
} // namespace

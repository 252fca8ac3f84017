#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"

namespace
{
// Stands in for the component a body's user data holds.
struct OwnerDouble
{
    b2BodyMassSettings settings;
    int constraintUpdates = 0;
    bool isComponent = true; // false: user data the integration does not recognise as a component
};

bool GetOwnerSettings(void* userData, b2BodyMassSettings* settings)
{
    const OwnerDouble* owner = static_cast<OwnerDouble*>(userData);
    if (!owner->isComponent)
        return false;
    *settings = owner->settings;
    return true;
}

void SetOwnerAutoMass(void* userData, float mass)
{
    static_cast<OwnerDouble*>(userData)->settings.mass = mass;
}

void UpdateOwnerConstraints(void* userData)
{
    ++static_cast<OwnerDouble*>(userData)->constraintUpdates;
}

class BodyMass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const b2BodyOwnerHooks hooks = {GetOwnerSettings, SetOwnerAutoMass, UpdateOwnerConstraints};
        b2SetBodyOwnerHooks(&hooks);
        // As in the module's world, where every dynamic body should belong to a component.
        world.m_bodiesOwnedByComponents = true;
    }
    void TearDown() override { b2SetBodyOwnerHooks(nullptr); }

    b2Body* MakeBody(bool fixedRotation = false)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.userData = &owner;
        def.fixedRotation = fixedRotation;
        return world.CreateBody(&def);
    }

    // A box of the given size at the given centre, density 1: mass w h, central inertia
    // m (w² + h²) / 12.
    static void AddBox(b2Body* body, float w, float h, const b2Vec2& centre, bool sensor = false, float density = 1.0f)
    {
        b2PolygonShape box;
        box.SetAsBox(0.5f * w, 0.5f * h, centre, 0.0f);
        b2FixtureDef def;
        def.shape = &box;
        def.density = density;
        def.isSensor = sensor;
        body->CreateFixture(&def, true);
    }

    b2World world{b2Vec2(0.0f, -10.0f)};
    OwnerDouble owner;
};
} // namespace

TEST_F(BodyMass, AutomaticMassIsTheClampedFixtureSumAndIsWrittenBackToTheComponent)
{
    struct Case
    {
        float w, h, expectedMass;
    };
    for (const Case c : {Case{2.0f, 1.0f, 2.0f}, Case{0.001f, 0.01f, 0.0001f}, Case{2000.0f, 2500.0f, 1000000.0f}})
    {
        b2Body* body = MakeBody();
        AddBox(body, c.w, c.h, b2Vec2(0.0f, 0.0f));
        EXPECT_FLOAT_EQ(body->GetMass(), c.expectedMass) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(owner.settings.mass, c.expectedMass);
    }
    // Automatic mass with a fixture inertia: scaled by the component's mass over the clamped one
    // (here 1), so it stays the fixtures' central inertia.
    b2Body* body = MakeBody();
    AddBox(body, 2.0f, 1.0f, b2Vec2(3.0f, 0.0f));
    EXPECT_NEAR(body->m_I, 2.0f * (4.0f + 1.0f) / 12.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 3.0f);
}

TEST_F(BodyMass, ExplicitMassScalesTheInertiaUnlessAnExplicitInertiaOrFixedRotationDecides)
{
    owner.settings.useAutoMass = false;
    owner.settings.mass = 10.0f;
    // Two boxes of mass 1 each about the origin: central inertia 2 (1 + 1) / 12 + 2 · 1² = 4.
    b2Body* body = MakeBody();
    AddBox(body, 1.0f, 1.0f, b2Vec2(-1.0f, 0.0f));
    AddBox(body, 1.0f, 1.0f, b2Vec2(1.0f, 0.0f));
    const float central = 2.0f * 2.0f / 12.0f + 2.0f;
    EXPECT_FLOAT_EQ(body->GetMass(), 10.0f);
    EXPECT_NEAR(body->m_I, central * 10.0f / 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(owner.settings.mass, 10.0f);

    owner.settings.useExplicitInertia = true;
    owner.settings.explicitInertia = 7.0f;
    owner.settings.useExplicitCenter = true;
    owner.settings.explicitCenter.Set(0.5f, 0.25f);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->m_I, 7.0f);
    EXPECT_FLOAT_EQ(body->m_invI, 1.0f / 7.0f);
    EXPECT_TRUE(body->GetLocalCenter() == b2Vec2(0.5f, 0.25f));

    b2Body* fixed = MakeBody(true);
    AddBox(fixed, 1.0f, 1.0f, b2Vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(fixed->GetMass(), 10.0f);
    EXPECT_EQ(fixed->m_I, 0.0f);
    EXPECT_EQ(fixed->m_invI, 0.0f);
}

TEST_F(BodyMass, BodyWithoutMassiveFixturesGetsMassOneAndInertiaOneAndEveryResetUpdatesConstraints)
{
    b2Body* body = MakeBody();
    AddBox(body, 1.0f, 1.0f, b2Vec2(0.0f, 0.0f), true);
    AddBox(body, 1.0f, 1.0f, b2Vec2(0.0f, 0.0f), false, 0.0f);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(owner.settings.mass, 1.0f);
    EXPECT_FLOAT_EQ(body->m_I, 1.0f);

    owner.settings.useAutoMass = false;
    owner.settings.mass = 3.0f;
    const int updates = owner.constraintUpdates;
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(body->m_I, 1.0f);
    EXPECT_EQ(owner.constraintUpdates, updates + 1);

    // A body whose user data holds no component takes mass 1 like a sensor-only body and updates
    // nothing.
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* bare = world.CreateBody(&def);
    AddBox(bare, 2.0f, 2.0f, b2Vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(bare->GetMass(), 1.0f);
    EXPECT_EQ(owner.constraintUpdates, updates + 1);
}

TEST_F(BodyMass, DynamicBodyWithoutComponentGetsMassOneInsteadOfItsFixturesMass)
{
    // Fault: a dynamic body without a component took its fixtures' mass and inertia (here 12 and
    // an off-centre inertia), as if nothing owned the body's mass settings.
    OwnerDouble stranger;
    stranger.isComponent = false;
    struct Case
    {
        void* userData;
        bool fixedRotation;
        float expectedInertia;
    };
    for (const Case c : {Case{nullptr, false, 1.0f}, Case{&stranger, false, 1.0f}, Case{nullptr, true, 0.0f},
                         Case{&stranger, true, 0.0f}})
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.userData = c.userData;
        def.fixedRotation = c.fixedRotation;
        def.position.Set(1.0f, 2.0f);
        b2Body* body = world.CreateBody(&def);
        AddBox(body, 3.0f, 4.0f, b2Vec2(2.0f, 0.0f));
        SCOPED_TRACE(testing::Message() << "user data " << c.userData << ", fixed rotation " << c.fixedRotation);
        EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
        EXPECT_FLOAT_EQ(body->m_invMass, 1.0f);
        EXPECT_FLOAT_EQ(body->m_I, c.expectedInertia);
        EXPECT_FLOAT_EQ(body->m_invI, c.expectedInertia);
        EXPECT_TRUE(body->GetLocalCenter() == b2Vec2(0.0f, 0.0f));
        EXPECT_TRUE(body->GetWorldCenter() == b2Vec2(1.0f, 2.0f));
        // The component-less body still simulates: it falls under gravity with finite state.
        for (int i = 0; i < 10; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_LT(body->GetPosition().y, 2.0f);
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
        world.DestroyBody(body);
    }
    EXPECT_EQ(owner.constraintUpdates, 0);
    EXPECT_FLOAT_EQ(stranger.settings.mass, 1.0f); // never written as an automatic mass

    // A world of its own beside the module's keeps its bodies' fixtures' mass.
    b2World own(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = own.CreateBody(&def);
    AddBox(body, 3.0f, 4.0f, b2Vec2(2.0f, 0.0f));
    EXPECT_FLOAT_EQ(body->GetMass(), 12.0f);
    EXPECT_NEAR(body->m_I, 12.0f * (9.0f + 16.0f) / 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 2.0f);
}

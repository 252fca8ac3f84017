#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

using world2d::AddCircle;
using world2d::AddGround;

namespace
{
class BeginCounter : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { ++begins; }
    int begins = 0;
};

// Restores the process-wide settings a test changes.
class SavedSettings
{
public:
    SavedSettings() : m_translation(b2_maxTranslation), m_translationSquared(b2_maxTranslationSquared), m_velocityThreshold(b2_velocityThreshold) {}
    ~SavedSettings()
    {
        b2_maxTranslation = m_translation;
        b2_maxTranslationSquared = m_translationSquared;
        b2_velocityThreshold = m_velocityThreshold;
    }

private:
    float m_translation, m_translationSquared, m_velocityThreshold;
};
}

TEST(World2DStepRules, ZeroTimeStepUpdatesContactsButMovesNothingAndKeepsThePreviousInverseStep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    BeginCounter listener;
    world.SetContactListener(&listener);
    AddGround(world);
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.4f), 0.5f);
    ball->SetLinearVelocity(b2Vec2(1.0f, 0.0f));

    world.Step(1.0f / 30.0f, 8, 3);
    const float inverseStep = world.m_inv_dt0;
    EXPECT_FLOAT_EQ(inverseStep, 30.0f);
    const b2Vec2 position = ball->GetPosition();
    const b2Vec2 velocity = ball->GetLinearVelocity();
    const int begins = listener.begins;

    // A circle made overlapping the ground between steps: the zero step finds and updates its
    // contact without solving anything.
    b2Body* second = AddCircle(world, b2Vec2(5.0f, 0.3f), 0.5f);
    world.Step(0.0f, 8, 3);

    EXPECT_EQ(listener.begins, begins + 1);
    EXPECT_TRUE(ball->GetPosition() == position);
    EXPECT_TRUE(ball->GetLinearVelocity() == velocity);
    EXPECT_TRUE(second->GetPosition() == b2Vec2(5.0f, 0.3f));
    EXPECT_EQ(world.m_inv_dt0, inverseStep);
}

TEST(World2DStepRules, TranslationPerStepIsLimitedAndASettingChangedBetweenStepsAppliesFromTheNext)
{
    SavedSettings saved;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* bullet = AddCircle(world, b2Vec2(0.0f, 0.0f), 0.5f);
    bullet->SetLinearVelocity(b2Vec2(10000.0f, 0.0f));

    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(bullet->GetPosition().x, b2_maxTranslation, 1e-3f);
    EXPECT_NEAR(bullet->GetLinearVelocity().x, b2_maxTranslation * 60.0f, 0.5f);

    b2_maxTranslation = 2.0f;
    b2_maxTranslationSquared = 4.0f;
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(bullet->GetPosition().x, 102.0f, 1e-3f);
}

TEST(World2DStepRules, VelocityThresholdChangedBetweenStepsDecidesWhetherAnImpactBounces)
{
    SavedSettings saved;
    struct Case
    {
        float threshold;
        bool bounces;
    };
    // The ball meets the ground at about 3 m/s.
    for (const Case c : {Case{1.0f, true}, Case{10.0f, false}})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        AddGround(world);
        b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.95f), 0.5f, 1.0f);
        world.Step(1.0f / 60.0f, 8, 3);
        b2_velocityThreshold = c.threshold;
        float highestAfterImpact = 0.0f;
        bool touched = false;
        for (int i = 0; i < 90; ++i)
        {
            world.Step(1.0f / 60.0f, 8, 3);
            touched = touched || ball->GetPosition().y < 0.52f;
            if (touched)
                highestAfterImpact = std::max(highestAfterImpact, ball->GetPosition().y);
        }
        ASSERT_TRUE(touched);
        EXPECT_EQ(highestAfterImpact > 0.7f, c.bounces) << "threshold " << c.threshold << " highest " << highestAfterImpact;
        b2_velocityThreshold = 1.0f;
    }
}

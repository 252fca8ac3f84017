#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"

using world2d::AddCircle;
using world2d::AddGround;
using world2d::AddPyramid;
using world2d::StepSeconds;

namespace
{
bool AllAwake(const std::vector<world2d::PyramidBox>& boxes, bool awake)
{
    for (const world2d::PyramidBox& box : boxes)
    {
        if (box.body->IsAwake() != awake)
            return false;
    }
    return true;
}
} // namespace

TEST(World2DSleep, PyramidComesToRestAtItsHeightsAndSleepsAsOneIsland)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddGround(world);
    const std::vector<world2d::PyramidBox> boxes = AddPyramid(world, 10, 0.0f);
    ASSERT_EQ(boxes.size(), 55u);

    StepSeconds(world, 5.0f);

    for (const world2d::PyramidBox& box : boxes)
    {
        // Each contact below a box may sink up to twice the slop past its ideal gap.
        const float tolerance = 2.0f * b2_linearSlop * float(box.row + 1);
        EXPECT_NEAR(box.body->GetPosition().y, world2d::RestingHeight(box.row), tolerance) << "row " << box.row;
        EXPECT_LT(std::fabs(box.body->GetAngle()), 0.02f);
    }
    EXPECT_TRUE(AllAwake(boxes, false));
    // The ground takes part in the island but is never awake.
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->GetPosition().y, -1.0f);

    // A sleeping island costs nothing: its bodies keep their exact poses step after step.
    const b2Vec2 before = boxes.back().body->GetPosition();
    StepSeconds(world, 1.0f);
    EXPECT_TRUE(boxes.back().body->GetPosition() == before);
}

TEST(World2DSleep, OneBoxThatMayNotSleepKeepsItsIslandAwakeWhileAnotherIslandSleepsAndWakesOnContact)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    const std::vector<world2d::PyramidBox> restless = AddPyramid(world, 4, -10.0f);
    const std::vector<world2d::PyramidBox> sleepy = AddPyramid(world, 4, 10.0f);
    restless.back().body->SetSleepingAllowed(false);

    StepSeconds(world, 4.0f);

    EXPECT_TRUE(AllAwake(restless, true));
    EXPECT_TRUE(AllAwake(sleepy, false));

    // A circle dropped on the sleeping pyramid's top box wakes the whole island on contact.
    const b2Vec2 top = sleepy.back().body->GetPosition();
    b2Body* ball = AddCircle(world, b2Vec2(top.x, top.y + 3.0f), 0.5f);
    bool woke = false;
    for (int i = 0; i < 120 && !woke; ++i)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        woke = AllAwake(sleepy, true);
    }
    EXPECT_TRUE(woke);
    EXPECT_LT(ball->GetPosition().y, top.y + 3.0f);
}

TEST(World2DSleep, SleepNeedsTheTimeToSleepAndSwitchingSleepOffWakesEveryBody)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddGround(world);
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.5f), 0.5f);
    // Resting from the first step: it sleeps once it has rested the time to sleep, not before.
    int stepsToSleep = 0;
    while (ball->IsAwake() && stepsToSleep < 600)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        ++stepsToSleep;
    }
    ASSERT_FALSE(ball->IsAwake());
    EXPECT_GE(float(stepsToSleep) / 60.0f, b2_timeToSleep - 1e-4f);
    EXPECT_LT(float(stepsToSleep) / 60.0f, b2_timeToSleep + 0.5f);

    world.SetAllowSleeping(false);
    EXPECT_TRUE(ball->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    StepSeconds(world, 2.0f);
    EXPECT_TRUE(ball->IsAwake());
}

TEST(World2DSleep, ChangingTheTypeOfASleepingBodyWakesItAndWhatItTouched)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    const std::vector<world2d::PyramidBox> boxes = AddPyramid(world, 3, 0.0f);
    StepSeconds(world, 3.0f);
    ASSERT_TRUE(AllAwake(boxes, false));
    const int contacts = world.GetContactCount();

    // The top box rests on the two of the middle row.
    b2Body* top = boxes.back().body;
    top->SetType(b2_kinematicBody);

    EXPECT_TRUE(top->IsAwake());
    EXPECT_TRUE(boxes[3].body->IsAwake());
    EXPECT_TRUE(boxes[4].body->IsAwake());
    EXPECT_EQ(world.GetContactCount(), contacts - 2);
    // Its proxies are touched, so the next step finds both contacts again.
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(world.GetContactCount(), contacts);
}

TEST(World2DSleep, FiveHundredCirclesPouredIntoABoxStayInsideWithoutSinkingIntoEachOtherAndSleep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    // A container 20 m wide: floor and two walls, one static body.
    b2BodyDef containerDef;
    b2Body* container = world.CreateBody(&containerDef);
    b2PolygonShape wall;
    wall.SetAsBox(10.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    container->CreateFixture(&wall, 0.0f);
    wall.SetAsBox(0.5f, 20.0f, b2Vec2(-10.5f, 20.0f), 0.0f);
    container->CreateFixture(&wall, 0.0f);
    wall.SetAsBox(0.5f, 20.0f, b2Vec2(10.5f, 20.0f), 0.0f);
    container->CreateFixture(&wall, 0.0f);
    std::vector<b2Body*> circles;
    const float radius = 0.25f;
    for (int i = 0; i < 500; ++i)
        circles.push_back(AddCircle(
            world, b2Vec2(-9.0f + 0.6f * float(i % 30) + 0.05f * float(i / 30 % 2), 1.0f + 0.6f * float(i / 30)),
            radius));

    // A pile of circles keeps shifting for a while; it must settle and sleep within 30 s.
    auto countAwake = [&circles]()
    {
        int awake = 0;
        for (b2Body* circle : circles)
            awake += circle->IsAwake() ? 1 : 0;
        return awake;
    };
    StepSeconds(world, 5.0f);
    for (int second = 5; second < 30 && countAwake() > 0; ++second)
        StepSeconds(world, 1.0f);

    // One island of 500 bodies needs more than the step arena: the overflow comes from the heap.
    EXPECT_GT(world.GetStackMaxAllocation(), b2_stackSize);
    float deepest = 0.0f;
    for (size_t i = 0; i < circles.size(); ++i)
    {
        const b2Vec2 p = circles[i]->GetPosition();
        EXPECT_GT(p.y, radius - 2.0f * b2_linearSlop);
        EXPECT_GT(p.x, -10.0f + radius - 2.0f * b2_linearSlop);
        EXPECT_LT(p.x, 10.0f - radius + 2.0f * b2_linearSlop);
        for (size_t j = i + 1; j < circles.size(); ++j)
            deepest = std::max(deepest, 2.0f * radius - b2Distance(p, circles[j]->GetPosition()));
    }
    EXPECT_LT(deepest, 4.0f * b2_linearSlop);
    EXPECT_EQ(countAwake(), 0);
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"

namespace
{
// A 6-row pyramid with circles dropped onto it, 600 steps; the poses and velocities of every
// body, in creation order, as bytes.
std::vector<float> RunScene()
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world2d::AddGround(world);
    world2d::AddPyramid(world, 6, 0.0f);
    for (int i = 0; i < 12; ++i)
        world2d::AddCircle(world, b2Vec2(-3.0f + 0.55f * float(i), 8.0f + 0.7f * float(i % 3)), 0.25f, 0.3f);
    for (int i = 0; i < 600; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    std::vector<float> state;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        state.push_back(b->GetPosition().x);
        state.push_back(b->GetPosition().y);
        state.push_back(b->GetAngle());
        state.push_back(b->GetLinearVelocity().x);
        state.push_back(b->GetLinearVelocity().y);
        state.push_back(b->GetAngularVelocity());
    }
    return state;
}
} // namespace

TEST(World2DDeterminism, TheSameSceneGivesTheSameBytesAndItsGoldenHash)
{
    const std::vector<float> first = RunScene();
    const std::vector<float> second = RunScene();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // Fixed by the solver's arithmetic (no contraction, no host-specific instructions): a change
    // here is a change of the simulation, in every build.
    const uint32_t hash = CRC32(first.data(), first.size() * sizeof(float));
    EXPECT_EQ(hash, 0xf0f42493u) << std::hex << hash;
}

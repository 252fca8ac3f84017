/*
 * Pins the limits of the solver's support code: the two allocators, the polygon fallback, body
 * mass and the small matrix solves. The stack allocator is driven past its block count and its
 * arena, and expects frees in reverse order of allocation. The block allocator relies on callers
 * passing the same size to Free as to Allocate. The remaining tests feed degenerate input, such as
 * collinear points, a body with no massive fixture or a singular matrix, and expect a defined
 * result instead of a division by zero.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"

TEST(Solver2DGuardsDeathTest, StackAllocatorEndsTheProcessOnA33rdLiveBlock)
{
    // A 33rd live block of the step arena wrote past its entry table: now it ends the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    b2StackAllocator* stack = new b2StackAllocator;
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(stack->Allocate(16), nullptr);
    // The statement runs in a child process, so the parent's allocator still has 32 live blocks
    // afterwards.
    EXPECT_DEATH(stack->Allocate(16), "more than 32 live stack blocks");
    // One Free for each of the 32 blocks allocated above; the 33rd existed only in the child
    // process.
    for (int i = 0; i < 32; ++i)
        stack->Free(nullptr);
    delete stack;
}

TEST(Solver2DGuards, StackAllocatorFillsItsArenaExactlyThenFallsBackAndFreesInReverse)
{
    b2StackAllocator* stack = new b2StackAllocator;
    char* first = static_cast<char*>(stack->Allocate(1000));
    // Takes exactly the rest of the arena, so the next byte cannot fit.
    char* second = static_cast<char*>(stack->Allocate(b2_stackSize - 1000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // Blocks follow each other unpadded.
    EXPECT_EQ(second, first + 1000);
    // A single byte over the arena is served from elsewhere, yet it still counts towards the
    // maximum, which becomes the arena size plus 1.
    char* spill = static_cast<char*>(stack->Allocate(1));
    EXPECT_TRUE(spill < first || spill >= first + b2_stackSize);
    EXPECT_EQ(stack->GetMaxAllocation(), b2_stackSize + 1);
    stack->Free(spill);
    stack->Free(second);
    // Freeing the second block moved the top back to offset 1000, so even a much smaller request
    // gets the same address.
    EXPECT_EQ(stack->Allocate(8), second);
    stack->Free(second);
    stack->Free(first);
    EXPECT_EQ(stack->GetAllocation(), 0);
    delete stack;
}

TEST(Solver2DGuards, BlockAllocatorServesSizeClassesAndRecyclesFreedBlocks)
{
    b2BlockAllocator blocks;
    EXPECT_EQ(blocks.Allocate(0), nullptr);
    void* a = blocks.Allocate(10);
    void* b = blocks.Allocate(16);
    // 1 to 16 bytes share one class, cut from one chunk.
    EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 16);
    blocks.Free(a, 10);
    // Freed as 10 bytes and handed out for 3: both sizes fall in the first class, whose latest
    // freed block is reused first.
    EXPECT_EQ(blocks.Allocate(3), a);
    void* large = blocks.Allocate(641);
    // 641 bytes is past the largest size class, so the request adds no chunk to the one made for
    // the small blocks.
    EXPECT_EQ(blocks.GetChunkCount(), 1);
    blocks.Free(large, 641);
    // 640 is the largest pooled size. Its class has no blocks yet, so a second chunk is made.
    blocks.Allocate(640);
    EXPECT_EQ(blocks.GetChunkCount(), 2);
    blocks.Clear();
    EXPECT_EQ(blocks.GetChunkCount(), 0);
}

TEST(Solver2DGuards, CollinearPolygonPointsGiveTheTwoByTwoBox)
{
    // Collinear points surviving the weld wrapped to a two-point hull whose centroid divided by 0.
    struct Case
    {
        std::vector<b2Vec2> points;
    };
    // The diagonal case lists its points out of order, so collinearity has to be found without
    // relying on sequence. The last case becomes two points once the close pairs are welded.
    const Case cases[] = {
        {{b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}},
        {{b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(3.0f, 3.0f), b2Vec2(2.0f, 2.0f)}},
        {{b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)}},
        {{b2Vec2(0.0f, 0.0f), b2Vec2(0.001f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(1.001f, 1.0f)}},
    };
    for (const Case& c : cases)
    {
        b2PolygonShape polygon;
        polygon.Set(c.points.data(), int32_t(c.points.size()));
        ASSERT_EQ(polygon.m_count, 4);
        EXPECT_TRUE(polygon.m_vertices[0] == b2Vec2(-1.0f, -1.0f));
        EXPECT_TRUE(polygon.m_vertices[2] == b2Vec2(1.0f, 1.0f));
        EXPECT_TRUE(polygon.m_centroid == b2Vec2(0.0f, 0.0f));
    }
    // A proper hull keeps its points counter-clockwise from the rightmost, drops an inner one.
    const b2Vec2 square[] = {b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 2.0f), b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 0.0f),
                             b2Vec2(0.0f, 2.0f)};
    b2PolygonShape polygon;
    polygon.Set(square, 5);
    ASSERT_EQ(polygon.m_count, 4);
    EXPECT_TRUE(polygon.m_vertices[0] == b2Vec2(2.0f, 0.0f));
    EXPECT_TRUE(polygon.m_vertices[1] == b2Vec2(2.0f, 2.0f));
    EXPECT_NEAR(polygon.m_centroid.x, 1.0f, 1e-6f);
    EXPECT_NEAR(polygon.m_centroid.y, 1.0f, 1e-6f);
}

TEST(Solver2DGuards, DynamicBodyWithoutAnOwningComponentTakesItsFixturesMass)
{
    // Resetting the mass of a dynamic body took its user data as its component unchecked.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(1.0f, 1.0f);
    def.angularVelocity = 2.0f;
    b2Body* body = world.CreateBody(&def);
    // The precondition of this test: with no user data, the mass must come from the fixtures
    // alone.
    ASSERT_EQ(body->GetUserData(), nullptr);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f, b2Vec2(1.0f, 0.0f), 0.0f);
    body->CreateFixture(&box, 2.0f);
    // 2 x 1 m at density 2: mass 4, centre (1, 0), central inertia m (w² + h²) / 12.
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 1.0f);
    // m_I is about the centre of mass: 4 × 5 / 12 = 1.667. About the body's origin it would be
    // larger by 4 × 1².
    EXPECT_FLOAT_EQ(body->m_I, 4.0f * (4.0f + 1.0f) / 12.0f);
    // Body position 1 plus local centre 1, with no rotation.
    EXPECT_FLOAT_EQ(body->GetWorldCenter().x, 2.0f);
    // The origin's velocity is kept: the centre moved by (1, 0) under ω = 2.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 2.0f);

    b2CircleShape sensorShape;
    sensorShape.m_radius = 1.0f;
    b2FixtureDef sensor;
    sensor.shape = &sensorShape;
    sensor.density = 5.0f;
    // At density 5 this circle would add 5π, about 15.7, to the mass; as a sensor it must add
    // nothing.
    sensor.isSensor = true;
    body->CreateFixture(&sensor, true);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    // New fixtures go to the front of the list, so the head is the sensor and the next one is the
    // box.
    body->DestroyFixture(body->GetFixtureList()->GetNext(), true);
    // Only the sensor is left: no massive fixture gives mass 1 and no rotational inertia.
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->m_invI, 0.0f);
}

TEST(Solver2DGuards, MatrixSolvesInvertWhatTheyCanAndGiveZerosForSingularMatrices)
{
    // Symmetric, as GetSymInverse33 requires, and its determinant is 4 × 5 - 1 × 2 = 18, so it can
    // be inverted.
    b2Mat33 m;
    m.ex = b2Vec3(4.0f, 1.0f, 0.0f);
    m.ey = b2Vec3(1.0f, 3.0f, 1.0f);
    m.ez = b2Vec3(0.0f, 1.0f, 2.0f);
    const b2Vec3 x = m.Solve33(b2Vec3(1.0f, 2.0f, 3.0f));
    // m x gives back the right-hand side.
    EXPECT_NEAR(4.0f * x.x + 1.0f * x.y, 1.0f, 1e-5f);
    EXPECT_NEAR(1.0f * x.x + 3.0f * x.y + 1.0f * x.z, 2.0f, 1e-5f);
    EXPECT_NEAR(1.0f * x.y + 2.0f * x.z, 3.0f, 1e-5f);
    b2Mat33 inverse;
    m.GetSymInverse33(&inverse);
    // Multiplies the inverse by the same right-hand side, column by column; the result has to
    // agree with Solve33.
    const b2Vec3 y(inverse.ex.x * 1.0f + inverse.ey.x * 2.0f + inverse.ez.x * 3.0f,
                   inverse.ex.y * 1.0f + inverse.ey.y * 2.0f + inverse.ez.y * 3.0f,
                   inverse.ex.z * 1.0f + inverse.ey.z * 2.0f + inverse.ez.z * 3.0f);
    EXPECT_NEAR(y.x, x.x, 1e-5f);
    EXPECT_NEAR(y.y, x.y, 1e-5f);
    EXPECT_NEAR(y.z, x.z, 1e-5f);
    // Uses the upper left 2 by 2 part: rows (4, 1) and (1, 3) times (1, 1) give (5, 4).
    const b2Vec2 x2 = m.Solve22(b2Vec2(5.0f, 4.0f));
    EXPECT_NEAR(x2.x, 1.0f, 1e-5f);
    EXPECT_NEAR(x2.y, 1.0f, 1e-5f);

    // The second column is twice the first, so the full determinant is 0. The upper left part is
    // singular too, 1 × 4 - 2 × 2 = 0, which lets one matrix serve both solve sizes.
    b2Mat33 singular;
    singular.ex = b2Vec3(1.0f, 2.0f, 3.0f);
    singular.ey = b2Vec3(2.0f, 4.0f, 6.0f);
    singular.ez = b2Vec3(1.0f, 1.0f, 1.0f);
    const b2Vec3 none = singular.Solve33(b2Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(none.x == 0.0f && none.y == 0.0f && none.z == 0.0f);
    const b2Vec2 none2 = singular.Solve22(b2Vec2(1.0f, 1.0f));
    EXPECT_TRUE(none2 == b2Vec2(0.0f, 0.0f));
    b2Mat33 zero;
    singular.GetInverse22(&zero);
    EXPECT_TRUE(zero.ex.x == 0.0f && zero.ey.y == 0.0f && zero.ez.z == 0.0f);
    singular.GetSymInverse33(&zero);
    EXPECT_TRUE(zero.ex.x == 0.0f && zero.ey.y == 0.0f && zero.ez.z == 0.0f);
}

#pragma once
// Scenes the 2D world tests build: a static ground and pyramids of unit boxes.
#include <vector>

#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace world2d
{
constexpr float kBoxHalf = 0.5f;

// A static 80 m wide slab whose top is at y = 0.
inline b2Body* AddGround(b2World& world)
{
    b2BodyDef def;
    def.position.Set(0.0f, -1.0f);
    b2Body* ground = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(40.0f, 1.0f);
    ground->CreateFixture(&box, 0.0f);
    return ground;
}

inline b2Body* AddBox(b2World& world, const b2Vec2& position, float friction = 0.6f)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(kBoxHalf, kBoxHalf);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    fixture.friction = friction;
    body->CreateFixture(&fixture, true);
    return body;
}

inline b2Body* AddCircle(b2World& world, const b2Vec2& position, float radius, float restitution = 0.0f,
                         bool sensor = false)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 1.0f;
    fixture.restitution = restitution;
    fixture.isSensor = sensor;
    body->CreateFixture(&fixture, true);
    return body;
}

// Row r (from the bottom) has rows - r boxes, each resting on the two below, placed exactly
// touching; each box's row is kept beside it.
struct PyramidBox
{
    b2Body* body;
    int row;
};

inline std::vector<PyramidBox> AddPyramid(b2World& world, int rows, float centreX)
{
    std::vector<PyramidBox> boxes;
    const float size = 2.0f * kBoxHalf;
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        const float left = centreX - 0.5f * float(count - 1) * size;
        for (int i = 0; i < count; ++i)
            boxes.push_back({AddBox(world, b2Vec2(left + float(i) * size, kBoxHalf + float(row) * size)), row});
    }
    return boxes;
}

// Where a box of the given row comes to rest: every contact keeps the two skins apart but for
// the linear slop.
inline float RestingHeight(int row)
{
    const float gap = 2.0f * b2_polygonRadius - b2_linearSlop;
    return kBoxHalf + gap + float(row) * (2.0f * kBoxHalf + gap);
}

inline void StepSeconds(b2World& world, float seconds, float dt = 1.0f / 60.0f, int velocityIterations = 8,
                        int positionIterations = 3)
{
    const int steps = int(seconds / dt + 0.5f);
    for (int i = 0; i < steps; ++i)
        world.Step(dt, velocityIterations, positionIterations);
}
} // namespace world2d

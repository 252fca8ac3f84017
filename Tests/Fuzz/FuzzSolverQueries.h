#pragma once
// Distance, time of impact and contact updates between every pair of shapes a solver harness
// built from its input: the queries are bounded loops over whatever numbers the shapes hold, and
// with modest numbers their answers stay within their ranges.
#include <cmath>

#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Distance.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace fuzz
{
struct SolverShape
{
    const b2Shape* shape;
    int32_t child;
};

inline void SolverQueryCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Each pair: closest points from an empty and from a carried cache, then the time of impact of
// the second shape swept from xf to the target point while turning.
inline void ExerciseSolverQueries(const SolverShape* shapes, int count, const b2Transform& xf, const b2Vec2& target,
                                  bool modest)
{
    for (int i = 0; i < count; ++i)
    {
        for (int j = 0; j < count; ++j)
        {
            b2DistanceInput input;
            input.proxyA.Set(shapes[i].shape, shapes[i].child);
            input.proxyB.Set(shapes[j].shape, shapes[j].child);
            if (input.proxyA.m_count == 0 || input.proxyB.m_count == 0)
                continue;
            input.transformA.SetIdentity();
            input.transformB = xf;
            b2SimplexCache cache;
            for (const bool useRadii : {false, true})
            {
                input.useRadii = useRadii;
                b2DistanceOutput output;
                b2Distance(&output, &cache, &input);
                SolverQueryCheck(output.iterations >= 0 && output.iterations <= 20);
                SolverQueryCheck(cache.count <= 3);
                if (modest)
                    SolverQueryCheck(output.distance >= 0.0f);
            }

            b2TOIInput toi;
            toi.proxyA = input.proxyA;
            toi.proxyB = input.proxyB;
            // A proxy over its own buffer (chain children, edges, capsules) must point at the copy.
            if (input.proxyA.m_vertices == input.proxyA.m_buffer)
                toi.proxyA.m_vertices = toi.proxyA.m_buffer;
            if (input.proxyB.m_vertices == input.proxyB.m_buffer)
                toi.proxyB.m_vertices = toi.proxyB.m_buffer;
            toi.sweepB.c0 = xf.p;
            toi.sweepB.c = target;
            toi.sweepB.a = 2.0f;
            toi.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &toi);
            SolverQueryCheck(output.state >= b2TOIOutput::e_unknown && output.state <= b2TOIOutput::e_separated);
            if (modest)
                SolverQueryCheck(output.t >= 0.0f && output.t <= 1.0f);
        }
    }
}

namespace detail
{
// Counts reports so an update that reports an end without a begin shows.
class CountingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { ++touching; }
    void EndContact(b2Contact*) override
    {
        --touching;
        SolverQueryCheck(touching >= 0);
    }
    int touching = 0;
};
} // namespace detail

// Every shape on a body of its own, the first static, the others dynamic, placed by xf in turns:
// the broad phase pairs them, contacts are made by kind and updated, and a few steps solve them.
// Only modest shapes: the tree's boxes need finite bounds.
inline void StepSolverShapes(const SolverShape* shapes, int count, const b2Transform& xf)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    detail::CountingListener listener;
    world.SetContactListener(&listener);
    for (int i = 0; i < count; ++i)
    {
        b2BodyDef def;
        def.type = i == 0 ? b2_staticBody : b2_dynamicBody;
        def.position = float(i % 2) * xf.p;
        def.angle = float(i % 2) * std::atan2(xf.q.s, xf.q.c);
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = shapes[i].shape;
        fixture.density = 1.0f;
        fixture.isSensor = i == count - 1;
        body->CreateFixture(&fixture, true);
    }
    for (int step = 0; step < 4; ++step)
        world.Step(1.0f / 60.0f, 4, 2);
    SolverQueryCheck(world.m_contactManager.m_contactCount >= 0);
}
} // namespace fuzz

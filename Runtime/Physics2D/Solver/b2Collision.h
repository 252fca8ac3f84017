#pragma once
// Contact manifolds: up to two points in a local form that survives small motions, with feature
// identifiers so impulses carry over between steps.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

class b2Shape;
class b2CapsuleShape;
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

struct b2ContactFeature
{
    enum Type
    {
        e_vertex = 0,
        e_face = 1
    };
    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

union b2ContactID
{
    b2ContactFeature cf;
    uint32_t key;
};

struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    b2ContactID id = {};
};

struct b2Manifold
{
    enum Type
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };
    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    Type type = e_circles;
    int32_t pointCount = 0;
    // The radii the contact solver applies, copied from the shapes before every evaluation.
    float radiusA = 0.0f;
    float radiusB = 0.0f;
};

struct b2WorldManifold
{
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB,
                    float radiusB);
    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints] = {};
};

enum b2PointState
{
    b2_nullState = 0,
    b2_addState = 1,
    b2_persistState = 2,
    b2_removeState = 3
};

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints],
                      const b2Manifold* manifold1, const b2Manifold* manifold2);
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB, bool faceNormalAtCorners);
// A circle on a vertex shared with a neighbour (m_vertex0 or m_vertex3 present) is left to the
// neighbouring edge when it lies on that edge's side of the vertex.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB);
// The polygon's contact normals are held to the cone the edge's neighbours allow, so a polygon
// sliding along a chain does not catch on its inner vertices.
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB);
// Capsule manifolds: the first candidate (core rectangle, segment, cap circle) whose normal fits the
// capsule's outline wins. A manifold from a core rectangle carries b2_polygonRadius as that side's
// radius; the others keep the radius the caller put in the manifold (the capsule's).
void b2CollideCapsuleAndCircle(b2Manifold* manifold, const b2CapsuleShape* capsuleA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygonAndCapsule(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                                const b2CapsuleShape* capsuleB, const b2Transform& xfB);
void b2CollideEdgeAndCapsule(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2CapsuleShape* capsuleB, const b2Transform& xfB);
void b2CollideCapsules(b2Manifold* manifold, const b2CapsuleShape* capsuleA, const b2Transform& xfA,
                       const b2CapsuleShape* capsuleB, const b2Transform& xfB);
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA);
// One-sided: rays parallel to the segment or arriving from its back (left of a to b) miss.
bool b2RaycastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b);
b2Vec2 b2NearestPointOnLine(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b);
// Closest points of segments a0-a1 and b0-b1, and their distance. A segment of no length is its
// first point.
float b2DistanceBetweenLines(b2Vec2* pointA, b2Vec2* pointB, const b2Vec2& a0, const b2Vec2& a1, const b2Vec2& b0,
                             const b2Vec2& b1);
// A ray against the capsule around segment a to b (world space); a ray starting inside misses.
bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b,
                      float radius);
// Whether two shape children touch. Answered from their manifold (with both radii) until a
// distance routine exists (a capsule through its own manifolds).
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB);

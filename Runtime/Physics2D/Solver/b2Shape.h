#pragma once
// The collision geometry a fixture owns. Kinds: circle 0, edge 1, polygon 2, chain 3, capsule 4.
// A capsule collides through its own manifolds: its core rectangle, its two-point segment and its
// cap circles; a capsule whose caps (nearly) coincide has no core and collides as a circle.
#include "Runtime/Physics2D/Solver/b2Math.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

class b2BlockAllocator;

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() {}
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                         int32_t childIndex) const = 0;
    // The skin flag says whether the skin radius of polygons and edges is included.
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;

    Type GetType() const { return m_type; }

    Type m_type = e_circle;
    float m_radius = 0.0f;
};

class b2CircleShape : public b2Shape
{
public:
    b2CircleShape()
    {
        m_type = e_circle;
        m_radius = 0.0f;
    }
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_p;
};

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // Convex hull of up to 8 points; too few points, or points that weld or lie on one line,
    // give the 2 x 2 box.
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    void SetAsEdge(const b2Vec2& a, const b2Vec2& b);
    // Whether Set would make a sound polygon of the points (builds nothing): 3 to 8 finite points,
    // at least 3 apart by the weld tolerance, a hull of at most 8, and the caller's points in their
    // own order with no edge of no length and a positive area.
    static bool Validate(const b2Vec2* points, int32_t count);

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count = 0;
};

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape()
    {
        m_type = e_capsule;
        m_radius = 0.0f;
    }
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // Caps at least 0.0025 apart get the inner quadrilateral cap1 - side, cap1 + side, cap2 + side,
    // cap2 - side, and false when it is no valid polygon (the shape is left unchanged then); closer
    // caps make a circle of the radius.
    bool SetByEndCaps(float radius, const b2Vec2& cap1, const b2Vec2& cap2, const b2Vec2& side);
    // Caps on the local y (or x) axis, length apart, about the centre turned by angle.
    bool SetByExtentsY(float radius, float length, const b2Vec2& center = b2Vec2(0.0f, 0.0f), float angle = 0.0f);
    bool SetByExtentsX(float radius, float length, const b2Vec2& center = b2Vec2(0.0f, 0.0f), float angle = 0.0f);

    bool HasInnerPolygon() const { return m_hasInnerPolygon; }
    // Whether the capsule collides with its core and segment: it has a core rectangle and its caps
    // are apart, so no segment of no length ever reaches a normal.
    bool HasCore() const;

    b2Vec2 m_cap1;
    b2Vec2 m_cap2;
    bool m_hasInnerPolygon = false;
    // The rectangle between the caps (count 0 without one).
    b2PolygonShape m_core;
};

// A segment with optional neighbour vertices: a chain's child carries the vertices before and after
// it so that a circle on a shared vertex is claimed by one of the two segments only.
class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    // A segment contains nothing.
    bool TestPoint(const b2Transform&, const b2Vec2&) const override { return false; }
    // Both faces; neighbours and radius ignored; the normal points back towards the ray's start.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // The segment alone: both neighbour flags cleared.
    void Set(const b2Vec2& v1, const b2Vec2& v2);

    b2Vec2 m_vertex1;
    b2Vec2 m_vertex2;
    b2Vec2 m_vertex0;
    b2Vec2 m_vertex3;
    bool m_hasVertex0 = false;
    bool m_hasVertex3 = false;
};

// A polyline of segments, open or looped (the edge collider's shape): child i is the segment from
// vertex i to vertex i + 1. Thin (radius up to the polygon skin) it is a line without area; thicker
// its segments are capsules of its radius. Owns its vertices.
class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override { Clear(); }
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return m_count > 1 ? m_count - 1 : 0; }
    // Thin: false. Thick: true within the radius of any segment.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // Thin: the child as an edge (both faces). Thick: as a capsule of the radius beyond the skin.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    // Thin: the segment's box without any radius, whatever the skin flag. Thick: with the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // Copies count (at least 2) points, no neighbours; false, with the chain left empty, when the
    // points cannot be had. A previous array is released first.
    bool CreateChain(const b2Vec2* vertices, int32_t count);
    // Copies count (at least 3) points and closes the loop with a copy of the first; each end's
    // neighbour is the vertex beyond the join.
    bool CreateLoop(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& prevVertex);
    void SetNextVertex(const b2Vec2& nextVertex);
    void Clear();
    // The child's segment as an edge with its neighbour vertices (the chain's own, or the ones
    // beyond its ends). An index out of range gives an edge of no length at the origin.
    void GetChildEdge(b2EdgeShape* edge, int32_t childIndex) const;
    // The child's segment as the two-point polygon the contacts collide it as.
    void GetChildEdge(b2PolygonShape* edge, int32_t childIndex) const;
    bool IsThick() const { return m_radius > b2_polygonRadius; }

    b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    b2Vec2 m_prevVertex;
    b2Vec2 m_nextVertex;
    bool m_hasPrevVertex = false;
    bool m_hasNextVertex = false;
};

#pragma once
// The collision geometry a fixture owns. Kinds: circle 0, edge 1, polygon 2, chain 3, capsule 4.
// Until capsules have their own kind, a capsule is a two-point polygon carrying its radius.
#include "Runtime/Physics2D/Solver/b2Math.h"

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

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count = 0;
};

#pragma once
// The polygon collider: an outline of closed paths whose enclosed area (odd rule: a path inside
// another is a hole) is cut by the tessellator into convex pieces of at most 8 vertices, one
// solver polygon and one fixture per piece. Pieces the solver cannot take are dropped (error
// state 2); with none left nothing is built (error state 1). Main thread only.
#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

struct b2Vec2;

class PolygonCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(PolygonCollider2D, Collider2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    // Non-finite points become (0, 0); none is removed.
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateInternal(Rigidbody2D* excluded) override;
    // Path 0 becomes the outline's first path, then a rebuild; an outline without paths changes nothing.
    void SetPolygon2D(Polygon2D* polygon) override;

    // Edited in place by callers, who then call RefreshPoly.
    Polygon2D& GetPoly() { return m_Points; }
    const Polygon2D& GetPoly() const { return m_Points; }
    void RefreshPoly();
    // One path: the regular polygon of sides vertices, the first at (offset.x, scale.y + offset.y).
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool refresh);

    // Whether the points can become a solver polygon: 3 to 8 points that stay at least 3 after
    // welding, whose hull closes within 8 points with no edge of single-epsilon length and
    // encloses more than single epsilon of area.
    static bool ValidatePolygonShape(const b2Vec2* points, int count);
    // One path mapped into body space (offset added first) into out, which has room for every
    // point; 0 when a point maps non-finite or beyond 1,000,000 units and the path is skipped.
    static int TransformPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset,
                               b2Vec2* out);

private:
    Polygon2D m_Points;
};

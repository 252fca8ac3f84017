#pragma once
// The edge collider: an ordered list of points made one open solver chain (connected segments
// without area), mapped into body space in stored order with repeated points dropped; crossings
// are kept. Fewer than two usable points build nothing (error state 1). Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Physics2D/Collider2D.h"

struct b2Vec2;

class EdgeCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(EdgeCollider2D, Collider2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    // Non-finite points become (0, 0); none is removed.
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateInternal(Rigidbody2D* excluded) override;
    // The outline's first path becomes the points; an outline without paths changes nothing.
    void SetPolygon2D(Polygon2D* polygon) override;

    // False, nothing changed, below 2 points; otherwise the points (non-finite ones as (0, 0))
    // replace the list and the collider is rebuilt.
    bool SetPoints(const Vector2f* points, unsigned long count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return int(m_Points.size()); }
    int GetEdgeCount() const { return m_Points.empty() ? 0 : int(m_Points.size()) - 1; }

    // The points, offset added, mapped by matrix into out (room for every point), dropping each
    // within 0.00005025 squared of the one kept before; returns the number written.
    int TransformPoints(const Matrix4x4f& matrix, b2Vec2* out) const;

private:
    dynamic_array<Vector2f> m_Points;
};

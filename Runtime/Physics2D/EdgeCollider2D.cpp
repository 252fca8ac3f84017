/*
 * Turns a stored list of local points into a solver chain fixture. The points come from Transfer,
 * SetPoints, SetPolygon2D or the object's bounds in SmartReset, and SetPoints then asks for a
 * rebuild. CreateInternal does the building: it obtains the body and matrix, has TransformPoints
 * map and weld the points into a temporary buffer, checks the result and hands the chain to
 * FinalizeCreate. The stored list keeps its repeated points, since welding touches just the mapped
 * copy.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

TAVLO_IMPLEMENT_CLASS(EdgeCollider2D, "EdgeCollider2D", "", 68, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

namespace
{
// Points nearer than this to the one kept before are one point to the chain.
constexpr float kEdgeWeldSquared = 0.00005025f;
// Narrower bounds than this keep the default points.
constexpr float kEdgeSmallestExtent = 0.00005025f;
// With a b2Vec2 of two 4-byte floats this is 250 points; longer lists use the heap in
// CreateInternal.
constexpr size_t kEdgeStackPoints = 2000 / sizeof(b2Vec2);

Vector2f FinitePointOrOrigin(const Vector2f& p)
{
    return IsFiniteVector2D(p) ? p : Vector2f(0.0f, 0.0f);
}

void SetDefaultPoints(dynamic_array<Vector2f>& points)
{
    points.clear();
    points.push_back(Vector2f(-0.5f, 0.0f));
    points.push_back(Vector2f(0.5f, 0.0f));
}
} // namespace

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemPhysics2D)
{
    EdgeCollider2D::Reset();
}

EdgeCollider2D::~EdgeCollider2D() = default;

void EdgeCollider2D::Reset()
{
    Super::Reset();
    SetDefaultPoints(m_Points);
}

// Fits a horizontal edge through the middle of the object's local bounds. A centre of (2, 1) with
// an x extent of 3 gives (-1, 1) and (5, 1).
void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalAABB(GetGameObject(), bounds))
        return;
    // Bounds this narrow would put both ends almost on the same spot, and welding could then leave
    // a single point.
    if (bounds.m_Extent.x < kEdgeSmallestExtent)
    {
        SetDefaultPoints(m_Points);
        return;
    }
    const Vector2f points[2] = {Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y),
                                Vector2f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y)};
    SetPoints(points, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    for (Vector2f& p : m_Points)
        p = FinitePointOrOrigin(p);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

// The new list is completed before m_Points is touched, so a failed reservation leaves the
// collider as it was. It also means that points may refer to this collider's own list.
bool EdgeCollider2D::SetPoints(const Vector2f* points, unsigned long count)
{
    if (points == nullptr || count < 2)
        return false;
    dynamic_array<Vector2f> replaced(kMemPhysics2D);
    if (!replaced.reserve(count))
    {
        ErrorStringObject("Cannot allocate the edge collider's points.", GetInstanceID());
        return false;
    }
    for (unsigned long i = 0; i < count; ++i)
        replaced.push_back(FinitePointOrOrigin(points[i]));
    // After the swap the old points belong to the local array and are freed on return. The rebuild
    // has to follow the swap, or it would read the old points.
    m_Points.swap(replaced);
    RecreateCollider(true, nullptr);
    return true;
}

// Further paths are ignored, and a first path of fewer than two points is refused by SetPoints.
void EdgeCollider2D::SetPolygon2D(Polygon2D* polygon)
{
    if (polygon == nullptr || polygon->GetPathCount() == 0)
        return;
    const Polygon2D::TPath& path = polygon->GetPath(0);
    SetPoints(path.data(), path.size());
}

int EdgeCollider2D::TransformPoints(const Matrix4x4f& matrix, b2Vec2* out) const
{
    int written = 0;
    for (const Vector2f& p : m_Points)
    {
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x + m_Offset.x, p.y + m_Offset.y, 0.0f));
        const b2Vec2 mapped(q.x, q.y);
        // The distance is measured after mapping and from the last point kept, not the last one
        // read. With x at 0, 0.005 and 0.01, the second is dropped (0.000025) and the third kept
        // (0.0001). The negated test also drops a point whose distance is NaN.
        if (written > 0 && !(b2DistanceSquared(mapped, out[written - 1]) > kEdgeWeldSquared))
            continue;
        out[written++] = mapped;
    }
    return written;
}

void EdgeCollider2D::CreateInternal(Rigidbody2D* excluded)
{
    GameObject* go = GetGameObjectPtr();
    // An inactive object is no failure, so it builds nothing and leaves the error state alone.
    if (go == nullptr || !go->IsActive())
        return;
    if (m_Points.size() < 2)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!CalculateColliderTransformation(body, matrix, excluded))
        return;
    if (body == nullptr)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    b2Vec2 local[kEdgeStackPoints];
    dynamic_array<b2Vec2> heap(kMemTempAlloc);
    b2Vec2* mapped = local;
    // Welding can only shorten the list, so room for the stored count is enough. The buffer may
    // stay uninitialized because TransformPoints writes each entry before it is read.
    if (m_Points.size() > kEdgeStackPoints)
    {
        if (!heap.resize_uninitialized(m_Points.size(), kExactResize))
        {
            SetErrorState(kShapeNotBuilt);
            return;
        }
        mapped = heap.data();
    }
    const int count = TransformPoints(matrix, mapped);
    // A non-finite point would reach the broad phase's boxes.
    for (int i = 0; i < count; ++i)
        if (!mapped[i].IsValid())
        {
            SetErrorState(kShapeNotBuilt);
            return;
        }
    b2ChainShape chain;
    // Two or more stored points can still weld into one, for instance under a very small scale, so
    // the count is tested again after mapping.
    if (count < 2 || !chain.CreateChain(mapped, count))
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    chain.m_radius = b2_polygonRadius;
    b2FixtureDef def;
    // The definition points at the local chain, so it must be used before this function returns.
    def.shape = &chain;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.userData = nullptr;
    FinalizeCreate(matrix, def, body);
}

/*
 * Builds a box, a circle or a capsule as one solver shape from a few stored dimensions and the
 * offset kept by the base class. The setters compare, clamp and store, then ask the base to
 * rebuild; CreateInternal does the building. There BeginShape supplies the body and the matrix,
 * the local points are mapped through that matrix, and PrimitiveFixtureDef plus FinalizeCreate
 * turn the shape into a fixture. A shape that cannot be made ends in SetErrorState(kShapeNotBuilt)
 * with no fixture. Loaded values are repaired by CheckConsistency, and SmartReset fits the
 * dimensions to the object's local bounds.
 */
#include "Runtime/Physics2D/ShapeColliders2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

TAVLO_IMPLEMENT_CLASS(BoxCollider2D, "BoxCollider2D", "", 61, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
TAVLO_IMPLEMENT_CLASS(CircleCollider2D, "CircleCollider2D", "", 58, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)
TAVLO_IMPLEMENT_CLASS(CapsuleCollider2D, "CapsuleCollider2D", "", 70, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D)

namespace
{
constexpr float kMinimumSize = 0.0001f;
constexpr float kMaximumRadius = 1000000.0f;
// A capsule thinner than this (in radius) cannot be built.
constexpr float kMinimumCapsuleRadiusSquared = 0.00000625f;

Vector2f RaisedToMinimum(const Vector2f& size)
{
    // Written as "greater than, else minimum" so that zero, negative and NaN components all fall
    // to the minimum: (2, -3) becomes (2, 0.0001).
    return Vector2f(size.x > kMinimumSize ? size.x : kMinimumSize, size.y > kMinimumSize ? size.y : kMinimumSize);
}

// Sizes of box and capsule: non-finite gives (1, 1), tiny components the minimum.
Vector2f ConsistentSize(const Vector2f& size)
{
    return IsFiniteVector2D(size) ? RaisedToMinimum(size) : Vector2f(1.0f, 1.0f);
}

float ClampRadius(float radius)
{
    // The negated test matters: every comparison with NaN is false, so "radius < kMinimumSize"
    // would let NaN through. A radius of -1 gives 0.0001, and infinity is cut to 1000000 below.
    if (!(radius >= kMinimumSize))
        return kMinimumSize; // NaN included
    return radius > kMaximumRadius ? kMaximumRadius : radius;
}

b2Vec2 MapPoint(const Matrix4x4f& m, float x, float y)
{
    // The point enters at z = 0 and the resulting z is dropped, so a matrix that tilts the shape
    // out of the plane yields its flat projection.
    const Vector3f p = m.MultiplyPoint3(Vector3f(x, y, 0.0f));
    return b2Vec2(p.x, p.y);
}

// The fixture definition every primitive starts from; the base fills material and owner.
b2FixtureDef PrimitiveFixtureDef(const b2Shape* shape)
{
    b2FixtureDef def;
    // Only the pointer is stored, so the shape must stay alive until FinalizeCreate has returned;
    // the callers keep it as a local for that long.
    def.shape = shape;
    def.filter.categoryBits = 1;
    // All 16 bits set: on its own this mask accepts every category.
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.userData = nullptr;
    return def;
}

bool LocalBounds(const Collider2D& collider, AABB& bounds)
{
    // The pointer is tested first because GetGameObject hands out a reference, which needs an
    // attached object.
    return collider.GetGameObjectPtr() != nullptr && CalculateLocalAABB(collider.GetGameObject(), bounds);
}

// Box and capsule fitted to the renderer's local bounds (sizes not clamped); false without bounds.
void FitSizeToBounds(const Collider2D& collider, Vector2f& size, Vector2f& offset)
{
    AABB bounds;
    // Without bounds both outputs keep the values they came in with.
    if (!LocalBounds(collider, bounds))
        return;
    // Extents are half sizes, so an extent of (1, 0.25) gives a size of (2, 0.5).
    size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
    offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

// Data of version 1 and lower kept the offset as "m_Center".
template<class TransferFunction>
void TransferOldCenter(TransferFunction& transfer, Vector2f& offset)
{
    // Writing and newer data skip the old name, so "m_Center" is only ever read.
    if (!transfer.IsReading() || !transfer.IsVersionSmallerOrEqual(1))
        return;
    Vector2f center = offset;
    transfer.Transfer(center, "m_Center");
    offset = IsFiniteVector2D(center) ? center : Vector2f(0.0f, 0.0f);
}

// The body and matrix a shape is built with; false when the object cannot have fixtures now.
bool BeginShape(const Collider2D& collider, Rigidbody2D* excluded, b2Body*& body, Matrix4x4f& matrix)
{
    // A true result does not promise a body: callers still test it for null and report
    // kShapeNotBuilt, whereas false makes them return without setting an error.
    return collider.CalculateColliderTransformation(body, matrix, excluded);
}

// A size within the epsilon of the stored one changes nothing; otherwise it is stored raised to
// the minimum, and true says the collider must be rebuilt.
bool StoreSize(Vector2f& stored, const Vector2f& size)
{
    // The comparison uses the requested size, before it is raised. With (1, 1) stored, a request
    // for (0, 1) differs, is stored as (0.0001, 1) and returns true.
    if (!DiffersFromStored2D(size, stored))
        return false;
    stored = RaisedToMinimum(size);
    return true;
}
} // namespace

// ---- Box ----

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    // m_Size has no initialiser of its own, so it gets its first value here. Virtual dispatch
    // cannot reach a derived class during construction, and the qualified call makes that plain.
    BoxCollider2D::Reset();
}

BoxCollider2D::~BoxCollider2D() = default;

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    // Runs after the base's reset so that the fitted offset is the one that stays.
    FitSizeToBounds(*this, m_Size, m_Offset);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Size = ConsistentSize(m_Size);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Must follow the base's Transfer, so that an old centre replaces whatever offset the base has
    // left in m_Offset.
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_Size, "m_Size");
}

void BoxCollider2D::CreateInternal(Rigidbody2D* excluded)
{
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!BeginShape(*this, excluded, body, matrix))
        return;
    // Half sizes, since the corners lie on both sides of the offset. Size (2, 1) at offset (3, 0)
    // spans x from 2 to 4 and y from -0.5 to 0.5 before mapping.
    const Vector2f h(m_Size.x * 0.5f, m_Size.y * 0.5f);
    const Vector2f o = m_Offset;
    // Listed counter-clockwise from the lower left. Mapping each corner, rather than scaling a
    // box, lets rotation, uneven scale and skew carry over into the polygon.
    const b2Vec2 corners[4] = {MapPoint(matrix, o.x - h.x, o.y - h.y), MapPoint(matrix, o.x + h.x, o.y - h.y),
                               MapPoint(matrix, o.x + h.x, o.y + h.y), MapPoint(matrix, o.x - h.x, o.y + h.y)};
    // Checked before b2PolygonShape::Set, which expects a usable outline; a box flattened by a
    // zero scale has none.
    if (body == nullptr || !PolygonCollider2D::ValidatePolygonShape(corners, 4))
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    b2PolygonShape shape;
    shape.Set(corners, 4);
    shape.m_radius = b2_polygonRadius;
    b2FixtureDef def = PrimitiveFixtureDef(&shape);
    FinalizeCreate(matrix, def, body);
}

void BoxCollider2D::SetPolygon2D(Polygon2D* polygon)
{
    if (polygon == nullptr || polygon->GetTotalPointCount() == 0)
        return;
    Vector2f lower(0.0f, 0.0f), upper(0.0f, 0.0f);
    bool first = true;
    for (int path = 0; path < polygon->GetPathCount(); ++path)
        for (const Vector2f& p : polygon->GetPath(path))
        {
            // The first point replaces the zero start values; otherwise the origin would count as
            // part of the outline. Points (1, 1) and (3, 2) give offset (2, 1.5) and size (2, 1).
            lower = first ? p : Vector2f(std::min(lower.x, p.x), std::min(lower.y, p.y));
            upper = first ? p : Vector2f(std::max(upper.x, p.x), std::max(upper.y, p.y));
            first = false;
        }
    SetOffset(Vector2f((lower.x + upper.x) * 0.5f, (lower.y + upper.y) * 0.5f));
    SetSize(Vector2f(upper.x - lower.x, upper.y - lower.y));
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    if (StoreSize(m_Size, size))
        RecreateCollider(true, nullptr);
}

// ---- Circle ----

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    CircleCollider2D::Reset();
}

CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (!LocalBounds(*this, bounds))
        return;
    // The larger half extent is used, so the circle reaches the longer sides of the bounds:
    // extents (1, 0.25) give radius 1.
    m_Radius = ClampRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.y));
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_Radius, "m_Radius");
}

void CircleCollider2D::CreateInternal(Rigidbody2D* excluded)
{
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!BeginShape(*this, excluded, body, matrix))
        return;
    if (body == nullptr)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    // The circle takes the transform's own world scale, not what the matrix keeps of it.
    const Vector3f scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    b2CircleShape shape;
    shape.m_p = MapPoint(matrix, m_Offset.x, m_Offset.y);
    // A circle cannot become an ellipse, so the larger axis scale wins, and fabs keeps mirrored
    // objects positive: radius 0.5 at scale (2, -3) gives 1.5. Clamping again is needed because
    // scaling can leave the range that m_Radius itself respects.
    shape.m_radius = ClampRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));
    b2FixtureDef def = PrimitiveFixtureDef(&shape);
    FinalizeCreate(matrix, def, body);
}

void CircleCollider2D::SetRadius(float radius)
{
    // NaN fails this test too, so it goes on to ClampRadius and is stored as the minimum.
    if (std::fabs(m_Radius - radius) <= 0.000001f)
        return;
    m_Radius = ClampRadius(radius);
    if (GetShapeCount() > 0)
        RecreateCollider(true, nullptr);
}

// ---- Capsule ----

CapsuleCollider2D::CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    CapsuleCollider2D::Reset();
}

CapsuleCollider2D::~CapsuleCollider2D() = default;

void CapsuleCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kVertical;
}

void CapsuleCollider2D::SmartReset()
{
    Super::SmartReset();
    FitSizeToBounds(*this, m_Size, m_Offset);
}

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Size = ConsistentSize(m_Size);
    // The unsigned cast turns negative values into huge ones, so one comparison rejects both ends:
    // -1 and 2 both fall back to vertical.
    if (unsigned(m_Direction) > unsigned(kHorizontal))
        m_Direction = kVertical;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Direction, "m_Direction");
}

void CapsuleCollider2D::CreateInternal(Rigidbody2D* excluded)
{
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!BeginShape(*this, excluded, body, matrix))
        return;
    const Vector2f h(m_Size.x * 0.5f, m_Size.y * 0.5f);
    const Vector2f o = m_Offset;
    // These four points are the midpoints of the sides, not corners. Width and height are measured
    // between them after mapping, so the object's scale is already included.
    const b2Vec2 left = MapPoint(matrix, o.x - h.x, o.y), right = MapPoint(matrix, o.x + h.x, o.y);
    const b2Vec2 bottom = MapPoint(matrix, o.x, o.y - h.y), top = MapPoint(matrix, o.x, o.y + h.y);
    // Each axis normalised, unless it collapsed (then of length 0 and left as it is).
    auto axisOf = [](const b2Vec2& from, const b2Vec2& to, float& length)
    {
        // The length is returned separately because the caller needs the true size as well as the
        // unit direction; dividing by a near-zero length would blow the axis up.
        b2Vec2 axis = to - from;
        length = axis.Length();
        if (length < b2_epsilon)
            length = 0.0f;
        else
            axis *= 1.0f / length;
        return axis;
    };
    float lengthA = 0.0f, lengthB = 0.0f;
    const b2Vec2 a = axisOf(left, right, lengthA);
    const b2Vec2 b = axisOf(bottom, top, lengthB);
    const bool vertical = m_Direction == kVertical;
    // The radius comes from the cross axis; the caps lie along the long one.
    const float cross = vertical ? lengthA : lengthB;
    const float along = vertical ? lengthB : lengthA;
    const float radius = cross * 0.5f;
    b2CapsuleShape shape;
    // Compared as squares to avoid a root: the limit corresponds to a radius of 0.0025, a cross
    // size of 0.005.
    bool built = body != nullptr && radius * radius >= kMinimumCapsuleRadiusSquared;
    if (built)
    {
        // How far each cap centre is moved inwards from its end. With cross 1 and along 2 it is
        // 0.5, leaving the centres 1 apart. When the shape is at least as wide as it is long,
        // moving by the radius would make the centres meet or pass each other, so they are kept
        // 0.0001 apart: cross 2 and along 1 give 0.49995, practically a circle of radius 1.
        const float d = cross < along ? cross * 0.5f : (along - 0.0001f) * 0.5f;
        const b2Vec2 axis = vertical ? b : a;
        const b2Vec2 start = vertical ? bottom : left;
        const b2Vec2 end = vertical ? top : right;
        // The half width as a vector along the cross axis. Under skew it need not be perpendicular
        // to the long axis.
        const b2Vec2 side = radius * (vertical ? a : b);
        built = shape.SetByEndCaps(radius, start + d * axis, end - d * axis, side);
    }
    if (!built)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    b2FixtureDef def = PrimitiveFixtureDef(&shape);
    FinalizeCreate(matrix, def, body);
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    if (StoreSize(m_Size, size))
        RecreateCollider(true, nullptr);
}

void CapsuleCollider2D::SetDirection(CapsuleDirection direction)
{
    // m_Size is not swapped when the direction changes. The default (0.5, 1) turned horizontal has
    // cross 1 and along 0.5, so it becomes nearly a circle of radius 0.5.
    if (int(direction) == m_Direction)
        return;
    m_Direction = int(direction);
    RecreateCollider(true, nullptr);
}

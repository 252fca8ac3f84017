/*
 * Moves boxes between spaces and reads a game object's bounds from its renderer. The quick route
 * moves the centre as a point and passes the extent through absolute matrix entries, while the
 * Slow forms fold the eight transformed corners into a min and max. The game object functions
 * fetch the renderer's box, treat a zero extent as no bounds, and for the local form send the box
 * through the matrix version of TransformAABB. No state is kept between calls.
 */
#include "Runtime/Meshes/Geometry/AABBUtility.h"

#include <cmath>
#include <xmmintrin.h>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// New extent on axis i = sum over j of |m(i, j) * extent j|, with m a 3x3 read through get.
template<class M>
Vector3f RotateExtent(const M& m, const Vector3f& e)
{
    // The absolute values pick, for each output axis, the corner that reaches furthest along it,
    // so no corners need listing. A 45 degree turn about z takes extent (1, 1, 1) to about (1.414,
    // 1.414, 1).
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z);
    return out;
}

Vector3f Rotate3x3(const Matrix3x3f& m, const Vector3f& v)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = m.Get(i, 0) * v.x + m.Get(i, 1) * v.y + m.Get(i, 2) * v.z;
    return out;
}

// x' = m00 x + m01 y + m02 z + m03 and likewise for y and z; w is ignored.
Vector3f AffinePoint(const Matrix4x4f& m, const Vector3f& v)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = m.Get(i, 0) * v.x + m.Get(i, 1) * v.y + m.Get(i, 2) * v.z + m.Get(i, 3);
    return out;
}
} // namespace

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        // Tested as "not inside" rather than "outside", so a NaN bound in either box gives false.
        if (!(outerMin[i] <= innerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    }
    return true;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    // The extent is taken from box before result is written, so result may be the same object as
    // box.
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    result.m_Center = Rotate3x3(r, box.m_Center) + position;
    result.m_Extent = extent;
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    // Lane by lane in named scalars, in the helpers' order of sums (the same bits): every moved
    // renderer's bounds come through here, and a loop over a vector's lanes goes through memory.
    const float* d = m.GetPtr();
    // The matrix is read column by column, with the translation in d[12] to d[14]. Scale 2 and
    // translation 5 on x take centre 1 and extent 3 to centre 7 and extent 6: the translation does
    // not touch the extent.
    const float cx = box.m_Center.x, cy = box.m_Center.y, cz = box.m_Center.z;
    const float ex = box.m_Extent.x, ey = box.m_Extent.y, ez = box.m_Extent.z;
    const float x = d[0] * cx + d[4] * cy + d[8] * cz + d[12];
    const float y = d[1] * cx + d[5] * cy + d[9] * cz + d[13];
    const float z = d[2] * cx + d[6] * cy + d[10] * cz + d[14];
    const float sx = std::fabs(d[0] * ex) + std::fabs(d[4] * ey) + std::fabs(d[8] * ez);
    const float sy = std::fabs(d[1] * ex) + std::fabs(d[5] * ey) + std::fabs(d[9] * ez);
    const float sz = std::fabs(d[2] * ex) + std::fabs(d[6] * ey) + std::fabs(d[10] * ez);
    // Two stores, the box's first 16 bytes and its last 8, as copies of a box load them: stores of
    // single lanes would not forward to those loads.
    static_assert(sizeof(AABB) == 6 * sizeof(float), "a box is its six floats");
    float* out = reinterpret_cast<float*>(&result);
    _mm_storeu_ps(out, _mm_setr_ps(x, y, z, sx));
    // Writes just the low two lanes, ending exactly at the box's 24 bytes; a full four-lane store
    // would run 8 bytes past it.
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), _mm_setr_ps(sy, sz, 0.0F, 0.0F));
}

void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    Vector3f corners[8];
    box.CalculateVertices(corners);
    MinMaxAABB folded;
    for (const Vector3f& c : corners)
        folded.Encapsulate(AffinePoint(m, c));
    result.m_Center = (folded.m_Min + folded.m_Max) * 0.5F;
    result.m_Extent = (folded.m_Max - folded.m_Min) * 0.5F;
}

void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& result)
{
    Vector3f corners[8];
    box.CalculateVertices(corners);
    // The caller's box may hold earlier points, so it is emptied first. The corners were copied
    // out before that, which lets box and result be the same object.
    result.Init();
    for (const Vector3f& c : corners)
        result.Encapsulate(AffinePoint(m, c));
}

// Undoes the rotation and position of TransformAABB, but a round trip does not restore the extent,
// since each step encloses a turned box: at 45 degrees about z, an extent of 1 on x and y becomes
// 1.414 and then 2.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    // The conjugate is the inverse rotation only for a unit quaternion, so rotation must be
    // normalized.
    QuaternionToMatrix(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w), r);
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    // The position comes off before the turn, the reverse of the order in TransformAABB.
    result.m_Center = Rotate3x3(r, box.m_Center - position);
    result.m_Extent = extent;
}

AABB CalculateAABBFromPositionArray(const Matrix4x4f& m, const Vector3f* points, uint32_t count)
{
    if (points == nullptr || count == 0)
        return AABB(Vector3f::zero, Vector3f::infinityVec);
    MinMaxAABB folded;
    // A matrix within epsilon of identity is treated as identity, so the points are folded as they
    // are.
    if (m.IsIdentity(Vector3f::epsilon))
    {
        for (uint32_t i = 0; i < count; ++i)
            folded.Encapsulate(points[i]);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            folded.Encapsulate(AffinePoint(m, points[i]));
    }
    // Half the sum and half the difference turn min and max into centre and extent: 2 and 6 give 4
    // and 2.
    return AABB((folded.m_Min + folded.m_Max) * 0.5F, (folded.m_Max - folded.m_Min) * 0.5F);
}

namespace
{
bool HasZeroExtent(const AABB& box)
{
    // All three axes must be zero; a flat box such as (1, 0, 1) still counts as bounds.
    return box.m_Extent.x == 0.0F && box.m_Extent.y == 0.0F && box.m_Extent.z == 0.0F;
}
} // namespace

bool CalculateWorldAABB(GameObject& go, AABB& result)
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (renderer == nullptr)
    {
        result = AABB::zero;
        return false;
    }
    const AABB& world = renderer->GetWorldAABB();
    if (HasZeroExtent(world))
    {
        result = AABB::zero;
        return false;
    }
    result = world;
    return true;
}

AABB CalculateWorldAABB(GameObject& go)
{
    AABB result;
    // The flag is dropped, so a caller of this form sees missing bounds only as AABB::zero.
    CalculateWorldAABB(go, result);
    return result;
}

bool CalculateLocalAABB(const GameObject& go, AABB& result)
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    Transform* transform = go.QueryComponent<Transform>();
    if (renderer == nullptr || transform == nullptr)
    {
        result = AABB::zero;
        return false;
    }
    const AABB local = renderer->GetLocalAABB();
    if (HasZeroExtent(local))
    {
        result = AABB::zero;
        return false;
    }
    // Read right to left: the renderer's matrix takes the box to world space, then the transform
    // brings it into the object's space. When both describe the same placement the product is
    // about identity and the box comes back unchanged.
    const Matrix4x4f m = transform->GetWorldToLocalMatrix() * renderer->GetTransformInfo().worldMatrix;
    TransformAABB(local, m, result);
    return true;
}

bool CalculateAABBCornerVertices(GameObject& go, Vector3f outVertices[8])
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return false;
    // Skinned bounds are computed in world space from the bones.
    if (renderer->Is<SkinnedMeshRenderer>())
    {
        const AABB& world = renderer->GetWorldAABB();
        world.CalculateVertices(outVertices);
        return !HasZeroExtent(world);
    }
    const AABB local = renderer->GetLocalAABB();
    local.CalculateVertices(outVertices);
    // Moving the corners themselves keeps the box's orientation, where a world AABB would grow
    // around it.
    if (Transform* transform = go.QueryComponent<Transform>())
        TransformPoints3x4(transform->GetLocalToWorldMatrix(), outVertices, outVertices, 8);
    return !HasZeroExtent(local);
}

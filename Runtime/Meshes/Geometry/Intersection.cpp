/*
 * Tests pairs of shapes for overlap and finds where rays and segments meet them. The ray overloads
 * with fewer outputs call the full versions and drop the rest. Box-against-plane tests share one
 * corner test, IsBehind, and stop at the first plane that rejects; PrepareOptimizedPlanes must lay
 * the planes out before the packed tests can run the same arithmetic on four at a time. Plane-set
 * tests are conservative: a box outside near a corner of the volume can pass because no single
 * plane rejects it. Nothing is kept between calls.
 */
#include "Runtime/Meshes/Geometry/Intersection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Meshes/Geometry/TriTriIntersect.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Signed distance of the box's most positive corner; the box is behind the plane when it is < 0.
inline bool IsBehind(const AABB& box, const Plane& p)
{
    // Summing |n| times the extents gives the box's half-size along n without picking a corner.
    // With normal (1, 0, 0), distance 0, centre x -3 and extent 2 the result is -3 + 2 = -1,
    // behind; at centre x -2 it is 0, so a touching box is kept.
    const Vector3f& n = p.normal;
    const float dist = Dot(n, box.m_Center) + p.distance;
    const float radius =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return dist + radius < 0.0F;
}

inline Vector3f Column3(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, &t);
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const Vector3f e1 = b - a, e2 = c - a;
    // Solves origin + t * direction = a + u * e1 + v * e2 with shared cross products. Dividing by
    // the signed det keeps u, v and t right for both facings.
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6F)
        return false;
    const Vector3f q0 = ray.origin - a;
    const float u = Dot(q0, p) / det;
    if (u < 0.0F || u > 1.0F)
        return false;
    const Vector3f q = Cross(q0, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0F || u + v > 1.0F)
        return false;
    const float t = Dot(e2, q) / det;
    // t counts in lengths of ray.direction, so it is a distance only when the direction is a unit
    // vector.
    if (t < 0.0F)
        return false;
    *outT = t;
    return true;
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float t0, t1;
    return IntersectRaySphere(ray, sphere, &t0, &t1);
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float* outT0, float* outT1)
{
    const Vector3f l = sphere.center - ray.origin;
    const float s = Dot(l, ray.direction);
    const float l2 = Dot(l, l);
    const float r2 = sphere.radius * sphere.radius;
    // A centre behind the origin is a miss only when the origin is outside; from inside, the ray
    // still leaves through the surface.
    if (s < 0.0F && l2 > r2)
        return false;
    // m2 is the squared distance from the centre to the ray's line, q below half the chord. Origin
    // (0, 0, 0), direction (1, 0, 0), centre (5, 3, 0) and radius 5 give s = 5, l2 = 34, m2 = 9
    // and q = 4, so t0 = 1 and t1 = 9. The m2 > r2 exit also keeps the root's argument from going
    // negative.
    const float m2 = l2 - s * s;
    if (m2 > r2)
        return false;
    const float q = std::sqrt(r2 - m2);
    *outT0 = s - q;
    *outT1 = s + q;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float tEnter, tExit;
    return IntersectRayAABB(ray, box, &tEnter, &tExit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outT)
{
    float tExit;
    return IntersectRayAABB(ray, box, outT, &tExit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outTEnter, float* outTExit)
{
    // The interval starts as the whole line and is narrowed axis by axis; the outputs are written
    // only after all three axes pass.
    float tEnter = -INFINITY, tExit = INFINITY;
    for (int i = 0; i < 3; ++i)
    {
        // No epsilon: a zero component gives infinite parameters and the usual IEEE answers.
        const float inv = 1.0F / ray.direction[i];
        const float rel = box.m_Center[i] - ray.origin[i];
        // Centre 5, extent 1, origin 0 and direction 2 give ta = 3 and tb = 2: entered at 2, left
        // at 3. A negative direction swaps the two, hence the min and max. A zero component with
        // the origin strictly between the faces gives one infinity of each sign and leaves the
        // interval as it was.
        const float ta = (rel + box.m_Extent[i]) * inv;
        const float tb = (rel - box.m_Extent[i]) * inv;
        tEnter = std::max(tEnter, std::min(ta, tb));
        tExit = std::min(tExit, std::max(ta, tb));
        if (tEnter > tExit || tExit < 0.0F)
            return false;
    }
    *outTEnter = tEnter;
    *outTExit = tExit;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT)
{
    const float denom = Dot(ray.direction, plane.normal);
    if (std::fabs(denom) <= 1e-6F)
        return false;
    // For the plane y = 2 (normal (0, 1, 0), distance -2), origin y 5 and direction (0, -1, 0), t
    // = (-5 + 2) / -1 = 3. A plane behind the origin still gets its negative t written, with a
    // false result.
    const float t = (-Dot(ray.origin, plane.normal) - plane.distance) / denom;
    *outT = t;
    return t > 0.0F;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* outHit)
{
    const Vector3f d = p1 - p0;
    // This is the change in signed distance from p0 to p1, so a segment lying in the plane is a
    // miss, as is one whose ends differ by no more than 1e-6.
    const float denom = Dot(d, plane.normal);
    if (std::fabs(denom) <= 1e-6F)
        return false;
    const float t = (-Dot(p0, plane.normal) - plane.distance) / denom;
    if (t < 0.0F || t > 1.0F)
        return false;
    *outHit = p0 + d * t;
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    const float r = a.radius + b.radius;
    // Radii 2 and 3 with centres 5 apart give 25 > 25: touching spheres miss here but hit in the
    // inclusive form.
    return r * r > SqrMagnitude(a.center - b.center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    const float r = a.radius + b.radius;
    return r * r >= SqrMagnitude(a.center - b.center);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(b.m_Center[i] - a.m_Center[i]) >= a.m_Extent[i] + b.m_Extent[i])
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // The negated <= also rejects a box holding a NaN, since comparisons with NaN are false.
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    }
    return true;
}

bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* outBox)
{
    if (!IntersectAABBAABB(a, b))
        return false;
    // Per axis, [0, 3] and [2, 5] overlap in [2, 3]. Without the test above, disjoint boxes would
    // give a minimum above the maximum.
    outBox->m_Min = Max(a.m_Min, b.m_Min);
    outBox->m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Being strict, this fails for a sphere of radius 0 even inside the box.
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistance(sphere.center, box) <= sphere.radius * sphere.radius;
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, TransformType type, const Sphere& sphere)
{
    const float r = sphere.radius;
    // Without non-uniform scale a sphere stays a sphere in box space, so it is moved there and the
    // plain box test applies.
    if ((type & kNonUniformScaleTransform) == 0)
    {
        // s is the inverse scale. Inverting a scaled rotation means transposing it and dividing by
        // the scale squared, hence s * s below, while the radius takes one s. With scale 2, an x
        // column (2, 0, 0) and d = (4, 0, 0) give 8 * 0.25 = 2, and radius 1 becomes 0.5.
        const float s = type != 0 ? 1.0F / Magnitude(Column3(m, 0)) : 1.0F;
        const Vector3f d = sphere.center - Column3(m, 3);
        const Vector3f local(Dot(Column3(m, 0), d) * s * s, Dot(Column3(m, 1), d) * s * s,
                             Dot(Column3(m, 2), d) * s * s);
        const float localRadius = r * s;
        return CalculateSqrDistance(local, box) < localRadius * localRadius;
    }

    const Vector3f w = m.MultiplyPoint3(box.m_Center);
    const Vector3f d = sphere.center - w;
    if (r * r > SqrMagnitude(d))
        return true;
    Vector3f axes[3];
    float lengths[3];
    for (int k = 0; k < 3; ++k)
    {
        axes[k] = Column3(m, k);
        lengths[k] = Magnitude(axes[k]);
        // An axis scaled to zero stays a zero vector, which avoids dividing by zero and adds no
        // separation below.
        if (lengths[k] > 0.0F)
            axes[k] /= lengths[k];
    }
    // The largest |cosine| between two axes; near 0 the box still has right angles in world space.
    const float skew = std::max(std::max(0.0F, std::fabs(Dot(axes[0], axes[1]))),
                                std::max(std::fabs(Dot(axes[1], axes[2])), std::fabs(Dot(axes[0], axes[2]))));
    if (skew <= 1e-4F)
    {
        float sum = 0.0F;
        for (int k = 0; k < 3; ++k)
        {
            // How far the sphere's centre lies beyond the half-size on this axis, 0 when within
            // it. As the axes are perpendicular, the squares add up to the squared distance to the
            // box.
            const float sk = std::max(0.0F, std::fabs(Dot(d, axes[k])) - std::fabs(lengths[k] * box.m_Extent[k]));
            sum += sk * sk;
        }
        return r * r > sum;
    }

    // Sheared: a conservative test along the three face normals of the box.
    Matrix4x4f basis, inverse;
    basis.SetIdentity();
    basis.SetBasis(axes[0], axes[1], axes[2]);
    inverse.SetIdentity();
    InvertMatrix4x4_General3D(basis.GetPtr(), inverse.GetPtr());
    // Column k of the inverse transpose is perpendicular to the other two axes, which makes it a
    // face normal of the sheared box.
    inverse.Transpose();
    float largest = 0.0F;
    for (int k = 0; k < 3; ++k)
    {
        Vector3f bk = Column3(inverse, k);
        const float len = Magnitude(bk);
        bk = len > Vector3f::epsilon ? bk / len : Vector3f(0.0F, 0.0F, 0.0F);
        // Only column k of m has a part along bk, so it alone gives the half-size there. Gaps
        // along slanted normals cannot be summed as squares, so the largest is compared with r.
        const float sk = std::max(0.0F, std::fabs(Dot(d, bk)) - std::fabs(box.m_Extent[k] * Dot(Column3(m, k), bk)));
        largest = std::max(largest, sk);
    }
    return r > largest;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The bit value is 64-bit and the scan stops at bit 31, so a mask with bit 31 set ends.
    for (uint32_t i = 0; i < 32 && (uint64_t(1) << i) <= mask; ++i)
    {
        // Mask 5 tests planes 0 and 2, skips 1 and ends before 3 because 8 > 5. The array must
        // reach the highest set bit.
        if ((mask & (uint32_t(1) << i)) != 0 && IsBehind(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
    {
        if (IsBehind(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsBehind(box, planes[i]))
            return false;
    }
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    if (count < 1)
        return true;
    const int masked = std::min(count, 32);
    // Shifting a 32-bit value by 32 is undefined, so the full mask is spelled out. A count of 6
    // gives 0x3F; 35 gives the full mask and leaves planes 32 to 34 to the last call.
    const uint32_t mask = masked == 32 ? 0xFFFFFFFFu : ((uint32_t(1) << masked) - 1);
    if (!IntersectAABBFrustum(box, planes, mask))
        return false;
    // A mask selects 32 planes at most; scripts may pass more, tested in order without one.
    return IntersectAABBPlaneBounds(box, planes + masked, count - masked);
}

int PrepareOptimizedPlanes(const Plane* planes, int count, Vector4f* out)
{
    if (count <= 0)
        return 0;
    for (int g = 0; 4 * g < count; ++g)
    {
        Vector4f* group = out + 4 * g;
        for (int k = 0; k < 4; ++k)
        {
            // For 6 planes the second group holds planes 4, 5, 5, 5 and the result is (6 + 3) & ~3
            // = 8. Testing the last plane again cannot change the answer.
            const Plane& p = planes[std::min(4 * g + k, count - 1)];
            group[0][k] = p.normal.x;
            group[1][k] = p.normal.y;
            group[2][k] = p.normal.z;
            group[3][k] = p.distance;
        }
    }
    return (count + 3) & ~3;
}

bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const Vector4f* packedPlanes, int packedCount)
{
#if defined(__SSE2__)
    // -0.0F has just the sign bit set, so and-not with it yields absolute values.
    const __m128 signMask = _mm_set1_ps(-0.0F);
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    for (int offset = 0; offset < packedCount; offset += 4)
    {
        // A group is read as 16 consecutive floats, so packedPlanes must hold whole groups.
        const float* p = packedPlanes[offset].GetPtr();
        const __m128 nx = _mm_loadu_ps(p), ny = _mm_loadu_ps(p + 4), nz = _mm_loadu_ps(p + 8);
        const __m128 nd = _mm_loadu_ps(p + 12);
        // Same order of operations as the scalar test, so both give the same bits.
        const __m128 dist =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), nd);
        const __m128 radius = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, nx), ex), _mm_mul_ps(_mm_andnot_ps(signMask, ny), ey)),
            _mm_mul_ps(_mm_andnot_ps(signMask, nz), ez));
        // Each lane is one plane, and one set bit is enough to reject the box.
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(dist, radius), _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
#else
    for (int offset = 0; offset < packedCount; offset += 4)
    {
        const Vector4f* g = packedPlanes + offset;
        for (int k = 0; k < 4; ++k)
        {
            if (IsBehind(box, Plane(g[0][k], g[1][k], g[2][k], g[3][k])))
                return false;
        }
    }
    return true;
#endif
}

bool IntersectSpherePlaneBoundsOptimized(const Vector4f& sphere, const Vector4f* packedPlanes, int packedCount)
{
    for (int offset = 0; offset < packedCount; offset += 4)
    {
        const Vector4f* g = packedPlanes + offset;
        bool rejected = false;
        for (int k = 0; k < 4; ++k)
        {
            // The radius is compared with the plane value directly, so the normals must have unit
            // length. A sphere touching from outside gives dist = -radius and is kept.
            const float dist = g[0][k] * sphere.x + g[1][k] * sphere.y + g[2][k] * sphere.z + g[3][k];
            rejected |= dist < -sphere.w;
        }
        if (rejected)
            return false;
    }
    return true;
}

float PointDistanceToFrustum(const Vector4f& p, const Plane* planes, int count)
{
    const Vector3f point(p.x, p.y, p.z);
    float best = -INFINITY;
    for (int i = 0; i < count; ++i)
    {
        const float dist = planes[i].GetDistanceToPoint(point);
        // Distances -3, 2 and -1 leave best at -1 and return 1. p.w is not used.
        if (dist < 0.0F)
            best = std::max(best, dist);
    }
    return best == -INFINITY ? 0.0F : -best;
}

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float r2 = sphere.radius * sphere.radius;
    const Vector3f& p = sphere.center;
    if (r2 >= SqrMagnitude(p - b) || r2 >= SqrMagnitude(p - c) || r2 >= SqrMagnitude(p - a))
        return true;

    // Squared distance to the triangle a + s e0 + t e1 by the seven regions of its parameter plane.
    const Vector3f e0 = b - a, e1 = c - a, diff = a - p;
    const float qa = Dot(e0, e0), qb = Dot(e0, e1), qc = Dot(e1, e1);
    // The squared distance is a quadratic in s and t with these coefficients; s and t below are
    // its free minimum times det, divided only once it is known to lie inside. For a (0, 0, 0), b
    // (1, 0, 0), c (0, 1, 0) and p (0.25, 0.25, 2), s = t = 0.25, det = 1 and the result is 4, so
    // radius 2 just touches.
    const float qd = Dot(e0, diff), qe = Dot(e1, diff), qf = Dot(diff, diff);
    const float det = std::fabs(qa * qc - qb * qb);
    float s = qb * qe - qc * qd;
    float t = qb * qd - qa * qe;
    float sqr;
    auto interior = [&](float ss, float tt)
    { return ss * (qa * ss + qb * tt + 2.0F * qd) + tt * (qb * ss + qc * tt + 2.0F * qe) + qf; };
    // A zero-length edge has qe = 0 and returns at the first test, before the division by qc.
    auto edgeT = [&]() { // s = 0, t in [0, 1]
        if (qe >= 0.0F)
            return qf;
        if (-qe >= qc)
            return qc + 2.0F * qe + qf;
        return qe * (-qe / qc) + qf;
    };
    auto edgeS = [&]() { // t = 0, s in [0, 1]
        if (qd >= 0.0F)
            return qf;
        if (-qd >= qa)
            return qa + 2.0F * qd + qf;
        return qd * (-qd / qa) + qf;
    };
    // True when the free minimum is on a's side of the line through b and c.
    if (s + t <= det)
    {
        if (s < 0.0F)
        {
            if (t < 0.0F)
                sqr = qd < 0.0F ? edgeS() : edgeT();
            else
                sqr = edgeT();
        }
        else if (t < 0.0F)
            sqr = edgeS();
        else if (det == 0.0F)
            sqr = FLT_MAX;
        else
        {
            s /= det;
            t /= det;
            sqr = interior(s, t);
        }
    }
    else
    {
        // Squared length of the edge from b to c, along which s + t = 1. numer / denom is s there,
        // except in the t < 0 case, where it is t.
        const float denom = qa - 2.0F * qb + qc;
        if (s < 0.0F)
        {
            const float tmp0 = qb + qd, tmp1 = qc + qe;
            if (tmp1 > tmp0)
            {
                const float numer = tmp1 - tmp0;
                sqr = numer >= denom ? qa + 2.0F * qd + qf : interior(numer / denom, 1.0F - numer / denom);
            }
            else if (tmp1 <= 0.0F)
                sqr = qc + 2.0F * qe + qf;
            else
                sqr = qe >= 0.0F ? qf : qe * (-qe / qc) + qf;
        }
        else if (t < 0.0F)
        {
            const float tmp0 = qb + qe, tmp1 = qa + qd;
            if (tmp1 > tmp0)
            {
                const float numer = tmp1 - tmp0;
                sqr = numer >= denom ? qc + 2.0F * qe + qf : interior(1.0F - numer / denom, numer / denom);
            }
            else if (tmp1 <= 0.0F)
                sqr = qa + 2.0F * qd + qf;
            else
                sqr = qd >= 0.0F ? qf : qd * (-qd / qa) + qf;
        }
        else
        {
            const float numer = qc + qe - qb - qd;
            if (numer <= 0.0F)
                sqr = qc + 2.0F * qe + qf;
            else
                sqr = numer >= denom ? qa + 2.0F * qd + qf : interior(numer / denom, 1.0F - numer / denom);
        }
    }
    // fabs keeps a tiny negative left by rounding from mattering; touching counts as a hit.
    return r2 >= std::fabs(sqr);
}

bool IntersectTriTri(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                     const Vector3f& b2, Vector3f* outStart, Vector3f* outEnd, bool* outCoplanar)
{
    int coplanar = 0;
    const int hit = tri_tri_intersect_with_isectline(a0.GetPtr(), a1.GetPtr(), a2.GetPtr(), b0.GetPtr(), b1.GetPtr(),
                                                     b2.GetPtr(), &coplanar, outStart->GetPtr(), outEnd->GetPtr());
    *outCoplanar = coplanar != 0;
    return hit != 0;
}

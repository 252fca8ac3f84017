/*
 * Builds perpendicular bases and moves, turns, interpolates and normalises vectors. RotateTowards
 * and Slerp share one scheme: they take the angle from the dot product, choose an axis, turn the
 * unit vector with a Matrix3x3f and scale it to a separately computed length. Where the input is
 * too short or too nearly parallel to give an axis, they fall back to straight-line movement or
 * blending.
 */
#include "Runtime/Core/Math/Vector3.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"

namespace
{
const float kPi = 3.1415927F;
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // n must have unit length. The pair of components used then has a squared sum of about one
    // half or more, so the root is never near 0. For example, (0, 0, 1) gives (0, -1, 0) and (1,
    // 0, 0) gives (0, 1, 0).
    if (std::fabs(n.z) > 0.70710677F)
    {
        const float k = 1.0F / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0F, -n.z * k, n.y * k);
    }
    const float k = 1.0F / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0F);
}

// The three vectors must be linearly independent, since Normalize divides by the length that
// remains after projection.
void OrthoNormalizeFast(Vector3f* u, Vector3f* v, Vector3f* w)
{
    *u = Normalize(*u);
    *v = Normalize(*v - *u * Dot(*u, *v));
    const float dvw = Dot(*v, *w);
    const float duw = Dot(*u, *w);
    *w = Normalize(*w - *v * dvw - *u * duw);
}

void OrthoNormalize(Vector3f* u, Vector3f* v)
{
    const float lu = Magnitude(*u);
    if (lu > 1e-5F)
        *u = *u / lu;
    else
        *u = Vector3f(1.0F, 0.0F, 0.0F);
    *v = *v - *u * Dot(*u, *v);
    const float lv = Magnitude(*v);
    if (lv < 1e-5F)
        *v = OrthoNormalVectorFast(*u);
    else
        *v = *v / lv;
}

void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w)
{
    const float lu = Magnitude(*u);
    if (lu > 1e-5F)
        *u = *u / lu;
    else
        *u = Vector3f(1.0F, 0.0F, 0.0F);
    *v = *v - *u * Dot(*u, *v);
    const float lv = Magnitude(*v);
    // Written so that a NaN length also takes the fall-back.
    if (!(lv > 1e-5F))
        *v = OrthoNormalVectorFast(*u);
    else
        *v = *v / lv;
    const float dvw = Dot(*v, *w);
    const float duw = Dot(*u, *w);
    *w = *w - *v * dvw - *u * duw;
    // If w lies in the plane of u and v, their cross product completes the basis: x and y axes
    // give z.
    const float lw = Magnitude(*w);
    if (lw > 1e-5F)
        *w = *w / lw;
    else
        *w = Cross(*u, *v);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    const Vector3f d = target - current;
    // Comparing squares saves the root when the target is in reach. From 0 to (10, 0, 0) with
    // maxDelta 3, 100 > 9 and the step is 3.
    const float sqr = SqrMagnitude(d);
    if (sqr > maxDelta * maxDelta)
    {
        const float len = std::sqrt(sqr);
        if (len > 1e-5F)
            return current + d / len * maxDelta;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    const float lc = Magnitude(current);
    const float lt = Magnitude(target);
    if (lc > 1e-5F && lt > 1e-5F)
    {
        const Vector3f c = current / lc;
        const Vector3f g = target / lt;
        const float d = Dot(c, g);
        // Nearly parallel directions have a cross product too short to normalise, so they go to
        // MoveTowards below.
        if (d <= 0.99999F)
        {
            Vector3f axis;
            float angle;
            if (d < -0.99999F)
            {
                // Opposite directions: any perpendicular axis will do, and a half turn reaches the
                // target, so never turn further than that.
                axis = OrthoNormalVectorFast(c);
                angle = std::min(kPi, maxRadiansDelta);
            }
            else
            {
                axis = Normalize(Cross(c, g));
                angle = std::min(std::acos(d), maxRadiansDelta);
            }
            Matrix3x3f r;
            r.SetAxisAngle(axis, angle);
            const Vector3f rotated = r.MultiplyVector3(c);
            // The length changes independently of the angle and stops at the target's: 2 towards 5
            // by 1 gives 3, 5 towards 2 by 1 gives 4.
            float length;
            if (lt - lc > 0.0F)
                length = lc + std::min(maxMagnitudeDelta, lt - lc);
            else
                length = lc - std::min(maxMagnitudeDelta, lc - lt);
            return rotated * length;
        }
    }
    return MoveTowards(current, target, maxMagnitudeDelta);
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float la = Magnitude(a), lb = Magnitude(b);
    if (la < 1e-5F || lb < 1e-5F)
        return a * (1.0F - t) + b * t;
    // Dividing by both lengths gives the cosine; the two bounds below keep acos within its domain
    // and the cross product away from null.
    const float d = Dot(a, b) / (la * lb);
    if (d > 0.99999F)
        return a * (1.0F - t) + b * t;
    const float length = (1.0F - t) * la + t * lb;
    const Vector3f an = a / la;
    Vector3f axis;
    float angle;
    if (d < -0.99999F)
    {
        axis = OrthoNormalVectorFast(an);
        angle = t * kPi;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(d) * t;
    }
    Matrix3x3f r;
    r.SetAxisAngle(axis, angle);
    return r.MultiplyVector3(an) * length;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= 1e-5F ? 0.0F : v[i];
    // On a tie the lower index stays, because the comparisons are strict.
    int big = 0;
    if (std::fabs(c[1]) > std::fabs(c[big]))
        big = 1;
    if (std::fabs(c[2]) > std::fabs(c[big]))
        big = 2;
    if (c[big] == 0.0F)
    {
        invLength = 0.0F;
        return Vector3f(0.0F, 1.0F, 0.0F);
    }
    // Dividing by the largest component first keeps the sum of squares near 1, so nothing overflows.
    const float m = std::fabs(c[big]);
    const int i1 = (big + 1) % 3, i2 = (big + 2) % 3;
    const float a = c[i1] / m, b = c[i2] / m;
    // The 1 is the largest component divided by itself, so the sum lies between 1 and 3.
    const float sum = a * a + b * b + 1.0F;
    const float k = float(1.0 / std::sqrt(double(sum)));
    Vector3f r;
    // Dividing by the absolute value lost this component's sign, so it is taken from v; a and b
    // kept theirs.
    r[big] = std::copysign(std::fabs(k), v[big]);
    r[i1] = a * k;
    r[i2] = b * k;
    // For (0, 3, 4): m = 4, sum = 1.5625, k = 0.8, so the inverse length is 0.8 / 4 = 0.2.
    invLength = k / m;
    return r;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float invLength;
    return NormalizeRobust(v, invLength);
}

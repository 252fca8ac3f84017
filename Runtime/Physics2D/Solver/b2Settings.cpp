/*
 * Defines the solver's tunables with their starting values, its allocation, assertion and log
 * functions, and the larger math routines: a ray test against a box and small matrix solvers. The
 * matrix routines share one rule: a determinant of exactly 0 is left at 0 instead of being
 * inverted, so a singular matrix gives a zero result for finite input rather than a division by
 * zero.
 */
#include "Runtime/Physics2D/Solver/b2Settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

b2Version b2_version = {2, 3, 0};
float b2_polygonRadius = 0.01f;
uint32_t b2_awakeChanges = 0;
float b2_velocityThreshold = 1.0f;
float b2_maxLinearCorrection = 0.2f;
float b2_maxAngularCorrection = 0.13962635f;
// The squared limits here are stored, not computed, so a change to a limit must also change its
// square (100 and 10000).
float b2_maxTranslation = 100.0f;
float b2_maxTranslationSquared = 10000.0f;
float b2_maxRotation = 157.07964f;
float b2_maxRotationSquared = 24674.012f;
float b2_baumgarte = 0.2f;
float b2_toiBaugarte = 0.75f;
float b2_timeToSleep = 0.5f;
float b2_linearSleepTolerance = 0.01f;
float b2_angularSleepTolerance = 0.034906588f;

const b2Vec2 b2Vec2_zero(0.0f, 0.0f);

void* b2Alloc(int32_t size)
{
    return malloc_internal(static_cast<size_t>(size), 16, kMemPhysics2D, kAllocateOptionNone, "", 32);
}

void b2Free(void* p)
{
    // The label must match the one b2Alloc passes.
    free_alloc_internal(p, kMemPhysics2D);
}

void b2AssertFailed(const char* message)
{
    DebugStringToFile(message, 0, "", __LINE__, kLogModeError | kLogModeFatal);
    // The log may be buffered or redirected; a process about to end says why on standard error too.
    std::fprintf(stderr, "%s\n", message);
    // Keeps the noreturn promise even if the fatal log call comes back.
    std::abort();
}

void b2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

bool b2AABB::RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const
{
    // tmin is the latest entry into a slab and tmax the earliest exit. For the box 0..1 on both
    // axes and a ray from (-1, 0.5) to (3, 0.5), x gives 0.25 and 0.5, y is parallel and inside,
    // so the hit is at fraction 0.25 with normal (-1, 0).
    float tmin = -b2_maxFloat;
    float tmax = b2_maxFloat;
    const b2Vec2 p = input.p1;
    const b2Vec2 d = input.p2 - input.p1;
    const float pAxis[2] = {p.x, p.y};
    const float dAxis[2] = {d.x, d.y};
    const float lower[2] = {lowerBound.x, lowerBound.y};
    const float upper[2] = {upperBound.x, upperBound.y};
    b2Vec2 normal;
    for (int i = 0; i < 2; ++i)
    {
        // A ray parallel to this slab would divide by almost zero; it either misses outright or
        // leaves the interval as it is.
        if (std::fabs(dAxis[i]) < b2_epsilon)
        {
            if (pAxis[i] < lower[i] || upper[i] < pAxis[i])
                return false;
            continue;
        }
        float t1 = (lower[i] - pAxis[i]) / dAxis[i];
        float t2 = (upper[i] - pAxis[i]) / dAxis[i];
        float s = -1.0f;
        // Travel towards the negative side enters through the upper face, so the normal turns
        // positive.
        if (t1 > t2)
        {
            const float t = t1;
            t1 = t2;
            t2 = t;
            s = 1.0f;
        }
        if (t1 > tmin)
        {
            normal.SetZero();
            (i == 0 ? normal.x : normal.y) = s;
            tmin = t1;
        }
        tmax = b2MinT(tmax, t2);
        if (tmin > tmax)
            return false;
    }
    // A negative entry means the ray starts inside the box or beyond it, and both count as a miss.
    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal = normal;
    return true;
}

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    // Cramer's rule: each component replaces one column with b.
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec3(det * b2Dot(b, b2Cross(ey, ez)), det * b2Dot(ex, b2Cross(b, ez)), det * b2Dot(ex, b2Cross(ey, b)));
}

b2Vec2 b2Mat33::Solve22(const b2Vec2& b) const
{
    const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

void b2Mat33::GetInverse22(b2Mat33* out) const
{
    const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    out->ex = b2Vec3(det * d, -det * c, 0.0f);
    out->ey = b2Vec3(-det * b, det * a, 0.0f);
    out->ez = b2Vec3(0.0f, 0.0f, 0.0f);
}

void b2Mat33::GetSymInverse33(b2Mat33* out) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    // Copied before any write, so out may be this same matrix. The terms below use only the upper
    // triangle and mirror the result.
    const float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    const float a22 = ey.y, a23 = ez.y;
    const float a33 = ez.z;
    out->ex.x = det * (a22 * a33 - a23 * a23);
    out->ex.y = det * (a13 * a23 - a12 * a33);
    out->ex.z = det * (a12 * a23 - a13 * a22);
    out->ey.x = out->ex.y;
    out->ey.y = det * (a11 * a33 - a13 * a13);
    out->ey.z = det * (a13 * a12 - a11 * a23);
    out->ez.x = out->ex.z;
    out->ez.y = out->ey.z;
    out->ez.z = det * (a11 * a22 - a12 * a12);
}

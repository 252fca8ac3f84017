#include "Runtime/Physics2D/Solver/b2Settings.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Memory/MemoryMacros.h"

b2Version b2_version = {2, 3, 0};
float b2_polygonRadius = 0.01f;
float b2_velocityThreshold = 1.0f;
float b2_maxLinearCorrection = 0.2f;
float b2_maxAngularCorrection = 0.13962635f;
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
    free_alloc_internal(p, kMemPhysics2D);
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
        if (std::fabs(dAxis[i]) < b2_epsilon)
        {
            if (pAxis[i] < lower[i] || upper[i] < pAxis[i])
                return false;
            continue;
        }
        const float invD = 1.0f / dAxis[i];
        float t1 = (lower[i] - pAxis[i]) * invD;
        float t2 = (upper[i] - pAxis[i]) * invD;
        float s = -1.0f;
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
    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal = normal;
    return true;
}

/*
 * Both functions treat each axis alone, relative to the box centre: the excess past the extent is
 * zero between the two faces, and the squares of the three excesses add up to the squared
 * distance. No square root is taken, so callers compare or convert squared values.
 */
#include "Runtime/Objects/Geometry/BoxDistance.h"

void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    float sqrDistance = 0.0F;
    Vector3f clamped;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = point[axis] - box.m_Center[axis];
        const float e = box.m_Extent[axis];
        float excess = 0.0F;
        if (d < -e)
        {
            excess = d + e;
            clamped[axis] = -e;
        }
        else if (d > e)
        {
            // With centre 10 and extent 2, x = 13 gives d = 3, an excess of 1 and a clamped offset
            // of 2, which becomes 12 once the centre is added back.
            excess = d - e;
            clamped[axis] = e;
        }
        else
        {
            clamped[axis] = d;
        }
        sqrDistance += excess * excess;
    }
    if (sqrDistance == 0.0F)
    {
        outPoint = point;
        outSqrDistance = 0.0F;
        return;
    }
    outPoint = Vector3f(box.m_Center.x + clamped.x, box.m_Center.y + clamped.y, box.m_Center.z + clamped.z);
    outSqrDistance = sqrDistance;
}

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    float sqrDistance = 0.0F;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = point[axis] - box.m_Center[axis];
        const float e = box.m_Extent[axis];
        float excess = 0.0F;
        if (d > e)
            excess = d - e;
        else if (d < -e)
            excess = d + e;
        sqrDistance += excess * excess;
    }
    return sqrDistance;
}

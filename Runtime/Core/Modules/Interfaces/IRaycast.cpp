#include "Runtime/Core/Modules/Interfaces/IRaycast.h"

#include <emmintrin.h>

BatchedOverlap::BatchedOverlap(const BatchedOverlaps* array, size_t index)
{
    const BatchedOverlaps& block = array[index / 4];
    const size_t lane = index % 4;
    tag = block.tag[lane];
    firstX = block.firstX[lane];
    firstY = block.firstY[lane];
    firstZ = block.firstZ[lane];
    secondX = block.secondX[lane];
    secondY = block.secondY[lane];
    secondZ = block.secondZ[lane];
    radius = block.radius[lane];
    result = block.result[lane] != 0;
}

bool IRaycast::IntersectAny(const math::floatNx3& centers, const math::floatNx3& extents, const AABB* boxes,
                            size_t count)
{
    const __m128 signMask = _mm_set1_ps(-0.0F);
    const __m128 cx = _mm_load_ps(centers.x), cy = _mm_load_ps(centers.y), cz = _mm_load_ps(centers.z);
    const __m128 ex = _mm_load_ps(extents.x), ey = _mm_load_ps(extents.y), ez = _mm_load_ps(extents.z);
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        const __m128 dx = _mm_andnot_ps(signMask, _mm_sub_ps(cx, _mm_set1_ps(box.m_Center.x)));
        const __m128 dy = _mm_andnot_ps(signMask, _mm_sub_ps(cy, _mm_set1_ps(box.m_Center.y)));
        const __m128 dz = _mm_andnot_ps(signMask, _mm_sub_ps(cz, _mm_set1_ps(box.m_Center.z)));
        const __m128 inX = _mm_cmple_ps(dx, _mm_add_ps(ex, _mm_set1_ps(box.m_Extent.x)));
        const __m128 inY = _mm_cmple_ps(dy, _mm_add_ps(ey, _mm_set1_ps(box.m_Extent.y)));
        const __m128 inZ = _mm_cmple_ps(dz, _mm_add_ps(ez, _mm_set1_ps(box.m_Extent.z)));
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), inZ)) != 0)
            return true;
    }
    return false;
}

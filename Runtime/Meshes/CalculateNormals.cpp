/*
 * Builds vertex normals in a caller's buffer and sums the area of a transformed triangle list. The
 * normals pass clears, accumulates and then normalises, with the output buffer itself holding the
 * running sums. The area pass overwrites its positions before measuring.
 */
#include "Runtime/Meshes/CalculateNormals.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
Vector3f Load(const uint8_t* base, uint32_t stride, uint32_t i)
{
    Vector3f v;
    // Copying bytes lets a strided element sit at any alignment; size_t keeps the offset from
    // wrapping at 32 bits.
    memcpy(&v, base + size_t(i) * stride, sizeof(v));
    return v;
}
void Store(uint8_t* base, uint32_t stride, uint32_t i, const Vector3f& v)
{
    memcpy(base + size_t(i) * stride, &v, sizeof(v));
}
} // namespace

void CalculateNormals(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles,
                      uint32_t vertexCount, uint32_t triangleCount, uint8_t* normals, uint32_t normalStride)
{
    const Vector3f zero(0, 0, 0);
    // Normal elements must not overlap position elements, which are read after this clear.
    for (uint32_t i = 0; i < vertexCount; ++i)
        Store(normals, normalStride, i, zero);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t* tri = triangles + size_t(t) * 3;
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
            continue;
        const Vector3f p0 = Load(positions, positionStride, tri[0]);
        const Vector3f a = Load(positions, positionStride, tri[1]) - p0;
        const Vector3f b = Load(positions, positionStride, tri[2]) - p0;
        // Edges (1,0,0) and (0,1,0) give (0,0,1); swapping two corners flips the sign.
        const Vector3f n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        for (int k = 0; k < 3; ++k)
            Store(normals, normalStride, tri[k], Load(normals, normalStride, tri[k]) + n);
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f n = Load(normals, normalStride, i);
        const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
        // Unreferenced vertices sum to zero, and dividing by that length would give NaN.
        if (squared != 0.0F)
            Store(normals, normalStride, i, n * (1.0F / std::sqrt(squared)));
    }
}

float CalculateSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& indices,
                           dynamic_array<Vector3f>& positions)
{
    // A second call with the same array applies the matrix twice.
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    float area = 0;
    const size_t count = positions.size();
    // Leftover indices are ignored: seven give two triangles.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        area += 0.5F * Magnitude(Cross(positions[b] - positions[a], positions[c] - positions[a]));
    }
    return area;
}

/*
 * Turns a triangle list into one basis matrix per vertex in two passes. The first inverts each
 * triangle's texture mapping to find the directions in space along which u and v grow, and sums
 * them as unit vectors at its three corners. The second normalizes those sums and stores them
 * beside the given normal. The sums live in temporary arrays, so output is written only in the
 * second pass.
 */
#include "Runtime/Meshes/Geometry/TangentSpace.h"

#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"

void CreateTangentSpaceTangents(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals,
                                Matrix3x3f* output, int vertexCount, const int* indices, int triangleCount)
{
    if (vertexCount <= 0)
        return;
    dynamic_array<Vector3f> tangents(size_t(vertexCount), Vector3f(0.0F, 0.0F, 0.0F), kMemTempAlloc);
    dynamic_array<Vector3f> binormals(size_t(vertexCount), Vector3f(0.0F, 0.0F, 0.0F), kMemTempAlloc);

    for (int tri = 0; tri < triangleCount; ++tri)
    {
        const int ia = indices[tri * 3], ib = indices[tri * 3 + 1], ic = indices[tri * 3 + 2];
        const Vector3f& pa = positions[ia];
        const Vector3f& pb = positions[ib];
        const Vector3f& pc = positions[ic];
        const float ua = uvs[ia].x, va = uvs[ia].y;
        const float du1 = uvs[ib].x - ua, dv1 = uvs[ib].y - va;
        const float du2 = uvs[ic].x - ua, dv2 = uvs[ic].y - va;
        // Twice the triangle's signed area in texture space. Near zero the corners lie on one
        // texture line, and the divisions below would blow up.
        const float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) < 1e-6F)
            continue;

        // The points of the triangle's plane that its affine texture mapping takes to (0, 0),
        // (1, 0) and (0, 1).
        auto pointAt = [&](float s, float t)
        {
            // Cramer's rule for the weights of pb and pc. With uvs (0, 0), (2, 0), (0, 2), det is
            // 4 and the point (1, 0) gives wb = 2 / 4 = 0.5 and wc = 0.
            const float wb = ((s - ua) * dv2 - (t - va) * du2) / det;
            const float wc = (du1 * (t - va) - dv1 * (s - ua)) / det;
            return pa + (pb - pa) * wb + (pc - pa) * wc;
        };
        const Vector3f q00 = pointAt(0.0F, 0.0F);
        const Vector3f tangent = pointAt(1.0F, 0.0F) - q00;
        const Vector3f binormal = pointAt(0.0F, 1.0F) - q00;
        const float tangentLength = Magnitude(tangent), binormalLength = Magnitude(binormal);
        // Coincident positions pass the texture test but give no direction: such a triangle adds
        // nothing rather than NaNs.
        if (!(tangentLength > 0.0F) || !(binormalLength > 0.0F))
            continue;
        const Vector3f unitTangent = tangent * (1.0F / tangentLength);
        const Vector3f unitBinormal = binormal * (1.0F / binormalLength);
        // A tiny length can have an infinite reciprocal, and one such term would spoil the whole
        // sum at a vertex.
        if (!IsFinite(unitTangent) || !IsFinite(unitBinormal))
            continue;
        for (int corner : {ia, ib, ic})
        {
            tangents[size_t(corner)] += unitTangent;
            binormals[size_t(corner)] += unitBinormal;
        }
    }

    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& n = normals[i];
        const Vector3f b = NormalizeRobust(binormals[size_t(i)]);
        Vector3f t = tangents[size_t(i)];
        // A sum shorter than 0.01 has no dependable direction, as when mirrored triangles cancel
        // out.
        if (SqrMagnitude(t) < 1e-4F)
            t = Cross(b, n);
        t = NormalizeRobust(t);
        output[i].SetBasis(t, b, n);
    }
}

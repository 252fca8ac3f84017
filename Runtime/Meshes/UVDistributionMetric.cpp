/*
 * Estimates surface per unit of UV area from the area ratios of single triangles.
 * ApproximateUVDistribution copies indices, positions and UVs out of the mesh, derives an area
 * cutoff from the smaller nine tenths of the areas, gathers ratios from triangles that pass the
 * edge, angle and area tests, and returns their mean plus the spread above it.
 * EvalTriUVUsingEdgeLen is a separate measure for one triangle, from edge lengths.
 */
#include "Runtime/Meshes/UVDistributionMetric.h"

#include <cmath>
#include <cstdlib>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
const float kMinEdgeLength = 0.001F;
const float kMinAngle = 0.08726647F; // five degrees
const float kMinRatio = 0.001F;

float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return 0.5F * Magnitude(Cross(p1 - p0, p2 - p0));
}

// acos of the law-of-cosines term for the angle between the sides a and b opposite c.
float AngleBetween(float a, float b, float c)
{
    // Neither a nor b may be 0; the caller tests the edge lengths first. Sides 3 and 4 opposite 5
    // give acos(0), a right angle.
    return std::acos((a * a + b * b - c * c) / (2.0F * a * b));
}
} // namespace

int SortFloatArrayFunction(const void* a, const void* b)
{
    const float x = *static_cast<const float*>(a);
    const float y = *static_cast<const float*>(b);
    // Compared rather than subtracted: a difference of 0.3 turned into an int would be 0 and read
    // as equal.
    return x < y ? -1 : (x > y ? 1 : 0);
}

float GetDefaultMetric(const Matrix4x4f& transform)
{
    // A scale of 2 on each axis gives 8 here and 64 as the result. The fourth column is not read,
    // so translation has no effect.
    float product = 1.0F;
    for (int column = 0; column < 3; ++column)
        product *= Magnitude(Vector3f(transform.Get(0, column), transform.Get(1, column), transform.Get(2, column)));
    return product * product;
}

float EvalTriUVUsingEdgeLen(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector2f& uv0,
                            const Vector2f& uv1, const Vector2f& uv2, float, float)
{
    const Vector3f* const world[3][2] = {{&p0, &p1}, {&p0, &p2}, {&p1, &p2}};
    const Vector2f* const uv[3][2] = {{&uv0, &uv1}, {&uv0, &uv2}, {&uv1, &uv2}};
    float best = 0.0F;
    for (int e = 0; e < 3; ++e)
    {
        const float worldLength = Magnitude(*world[e][1] - *world[e][0]);
        const Vector2f d = *uv[e][1] - *uv[e][0];
        const float uvLength = std::sqrt(d.x * d.x + d.y * d.y);
        float ratio = 0.0F;
        // The UV test also prevents a division by zero. A world edge of 2 over a UV edge of 0.5
        // gives 4 squared, 16.
        if (worldLength >= kMinEdgeLength && uvLength >= kMinEdgeLength)
            ratio = (worldLength / uvLength) * (worldLength / uvLength);
        if (ratio > best)
            best = ratio;
    }
    return best;
}

float ApproximateUVDistribution(const Matrix4x4f* transform, Mesh& mesh, const Vector2f& uvScale, float minUVArea,
                                int uvChannel)
{
    const float fallback = transform != nullptr ? GetDefaultMetric(*transform) : 1.0F;
    const uint32_t vertexCount = mesh.GetVertexCount();

    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetTriangles(indices);
    // Triangles naming a vertex the mesh lacks are dropped rather than read.
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    triangles.reserve(indices.size());
    for (size_t i = 0; i + 3 <= indices.size(); i += 3)
        if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount)
            for (size_t k = 0; k < 3; ++k)
                triangles.push_back(indices[i + k]);
    const size_t triangleCount = triangles.size() / 3;
    if (triangleCount == 0)
        return fallback;

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_initialized(vertexCount, Vector3f(0, 0, 0));
    mesh.ExtractVertexArray(positions.data());
    // Transformed in place, so the areas and edge lengths below are those of the transformed mesh.
    if (transform != nullptr)
        TransformPoints3x4(*transform, positions.data(), positions.data(), int(vertexCount));
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    // If the extraction writes nothing, the UVs stay at the origin, their areas are 0 and a
    // positive minUVArea leads to the fallback.
    uvs.resize_initialized(vertexCount, Vector2f(0, 0));
    mesh.ExtractUvArray(uvChannel, reinterpret_cast<float*>(uvs.data()), 2);
    if (uvScale.x != 1.0F || uvScale.y != 1.0F)
        for (Vector2f& uv : uvs)
            uv = Vector2f(uv.x * uvScale.x, uv.y * uvScale.y);

    // Area statistics over all but the largest tenth.
    dynamic_array<float> areas(kMemTempAlloc);
    areas.resize_uninitialized(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
        areas[t] =
            TriangleArea(positions[triangles[t * 3]], positions[triangles[t * 3 + 1]], positions[triangles[t * 3 + 2]]);
    std::qsort(areas.data(), areas.size(), sizeof(float), SortFloatArrayFunction);
    // 25 triangles keep 23, and fewer than ten are all kept. At least one remains, so the mean
    // never divides by zero.
    const size_t kept = triangleCount - triangleCount / 10;
    float mean = 0.0F;
    for (size_t t = 0; t < kept; ++t)
        mean += areas[t];
    mean /= float(kept);
    // A one-sided deviation: only areas below the mean count.
    float lowSum = 0.0F;
    size_t lowCount = 0;
    for (size_t t = 0; t < kept; ++t)
        if (areas[t] < mean)
        {
            lowSum += (areas[t] - mean) * (areas[t] - mean);
            ++lowCount;
        }
    const float lowDeviation = lowCount != 0 ? std::sqrt(lowSum / float(lowCount)) : 0.0F;
    float threshold = 0.001F;
    // A mean of 2 with a low deviation of 0.5 raises the cutoff to 1.5. A deviation under 0.1
    // leaves it at 0.001.
    if (lowDeviation >= 0.1F && mean - lowDeviation > threshold)
        threshold = mean - lowDeviation;

    // Ratios over the first kept triangles in list order.
    dynamic_array<float> ratios(kMemTempAlloc);
    ratios.reserve(kept);
    for (size_t t = 0; t < kept; ++t)
    {
        const uint32_t i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        const Vector3f &p0 = positions[i0], &p1 = positions[i1], &p2 = positions[i2];
        const float e01 = Magnitude(p1 - p0), e02 = Magnitude(p2 - p0), e12 = Magnitude(p1 - p2);
        if (e01 < kMinEdgeLength || e02 < kMinEdgeLength || e12 < kMinEdgeLength)
            continue;
        if (AngleBetween(e01, e02, e12) < kMinAngle || AngleBetween(e02, e12, e01) < kMinAngle ||
            AngleBetween(e01, e12, e02) < kMinAngle)
            continue;
        const float worldArea = TriangleArea(p0, p1, p2);
        if (worldArea < threshold)
            continue;
        const Vector2f &uv0 = uvs[i0], &uv1 = uvs[i1], &uv2 = uvs[i2];
        // Half the 2D cross product; mirrored UVs make it negative, hence fabs. Corners (0, 0),
        // (1, 0) and (0, 1) give 0.5.
        const float uvArea = 0.5F * std::fabs((uv2.y - uv0.y) * (uv1.x - uv0.x) - (uv1.y - uv0.y) * (uv2.x - uv0.x));
        // A positive minUVArea also keeps the division below from meeting zero.
        if (uvArea < minUVArea)
            continue;
        const float ratio = worldArea / uvArea;
        if (ratio > kMinRatio)
            ratios.push_back(ratio);
    }
    if (ratios.empty())
        return fallback;

    float ratioMean = 0.0F;
    for (float r : ratios)
        ratioMean += r;
    ratioMean /= float(ratios.size());
    float highSum = 0.0F;
    size_t highCount = 0;
    for (float r : ratios)
        if (r > ratioMean)
        {
            highSum += (r - ratioMean) * (r - ratioMean);
            ++highCount;
        }
    // Ratios 1, 1 and 4 have mean 2; only 4 lies above it, by 2, so the metric is 4.
    const float metric = ratioMean + (highCount != 0 ? std::sqrt(highSum / float(highCount)) : 0.0F);
    return metric > kMinRatio ? metric : fallback;
}

float ApproximateUVDistribution(Mesh& mesh, int uvChannel)
{
    return ApproximateUVDistribution(nullptr, mesh, Vector2f(1.0F, 1.0F), 1e-9F, uvChannel);
}

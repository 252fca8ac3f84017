#pragma once
// A skeleton's global pose in matrix form: per node three rotation-scale columns and a translation,
// each four lanes wide (lane 3 is 0 for the columns and 1 for the translation), so that a product of
// two of them, or of one and a 4 × 4 matrix, is a handful of four-lane multiply-adds. Shear that a
// parent's non-uniform scale gives a turned child is kept, as the matrix product keeps it.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace math
{
typedef float float4v __attribute__((vector_size(16)));

struct alignas(16) affineX
{
    float4v c[4]; // x, y, z columns, then the translation
};
using AffinePose = std::vector<affineX>;

inline float4v Lane(float v)
{
    return float4v{v, v, v, v};
}

// a × b, both affine.
inline affineX Mul(const affineX& a, const affineX& b)
{
    affineX r;
    for (int j = 0; j < 4; ++j)
        r.c[j] = a.c[0] * Lane(b.c[j][0]) + a.c[1] * Lane(b.c[j][1]) + a.c[2] * Lane(b.c[j][2]) +
                 (j == 3 ? a.c[3] : Lane(0.0f));
    return r;
}

// a × m for a full 4 × 4 m; the bottom row of the result is (0, 0, 0, 1) whatever m's is.
inline void MulToMatrix(const affineX& a, const Matrix4x4f& m, Matrix4x4f& out)
{
    for (int j = 0; j < 4; ++j)
    {
        const float* col = m.m_Data + 4 * j;
        float4v r = a.c[0] * Lane(col[0]) + a.c[1] * Lane(col[1]) + a.c[2] * Lane(col[2]) + a.c[3] * Lane(col[3]);
        r[3] = j == 3 ? 1.0f : 0.0f;
        __builtin_memcpy(out.m_Data + 4 * j, &r, sizeof(r));
    }
}

inline void ToMatrix(const affineX& a, Matrix4x4f& out)
{
    for (int j = 0; j < 4; ++j)
        __builtin_memcpy(out.m_Data + 4 * j, &a.c[j], sizeof(a.c[j]));
}

// Translation, rotation (normalised here), then scale.
affineX AffineFromXform(const velkran::animation::xform& x);
// [R(conj q) | R(conj q) × -t]: the inverse of a rotation and translation, no scale.
affineX AffineInverseTR(const Vector3f& t, const Quaternionf& q);
} // namespace math

namespace velkran
{
namespace skeleton
{
struct Skeleton;
template<class X>
struct SkeletonPoseT;

// global[i] = global[parent] × local[i], a root its local; the skeleton's parents come first.
void SkeletonPoseComputeGlobalAffine(const Skeleton& skeleton, const SkeletonPoseT<animation::xform>& local,
                                     std::vector<math::affineX>& global);
// The product of the local rotations from the root down to node (identity for a bad node).
Quaternionf SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPoseT<animation::xform>& local, int node);
} // namespace skeleton
} // namespace velkran

#pragma once
// A skeleton's global pose in matrix form: per node three rotation-scale columns and a translation,
// each four lanes wide (lane 3 is 0 for the columns and 1 for the translation), so that a product of
// two of them, or of one and a 4 × 4 matrix, is a handful of four-lane multiply-adds. Shear that a
// parent's non-uniform scale gives a turned child is kept, as the matrix product keeps it.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"

namespace math
{
typedef float float4v __attribute__((vector_size(16)));

struct alignas(16) affineX
{
    float4v c[4]; // x, y, z columns, then the translation
};
using AffinePose = std::vector<affineX>;

typedef int int4v __attribute__((vector_size(16)));

inline float4v Lane(float v)
{
    return float4v{v, v, v, v};
}

// Lane k of v in every lane: one shuffle, no trip through memory.
template<int k>
inline float4v Splat(float4v v)
{
    return __builtin_shufflevector(v, v, k, k, k, k);
}

inline float4v Combine(const affineX& a, float4v b)
{
    return a.c[0] * Splat<0>(b) + a.c[1] * Splat<1>(b) + a.c[2] * Splat<2>(b);
}

// a × b, both affine.
inline affineX Mul(const affineX& a, const affineX& b)
{
    affineX r;
    r.c[0] = Combine(a, b.c[0]);
    r.c[1] = Combine(a, b.c[1]);
    r.c[2] = Combine(a, b.c[2]);
    r.c[3] = Combine(a, b.c[3]) + a.c[3];
    return r;
}

// a × m for a full 4 × 4 m; the bottom row of the result is (0, 0, 0, 1) whatever m's is.
inline void MulToMatrix(const affineX& a, const Matrix4x4f& m, Matrix4x4f& out)
{
    const int4v keep = {-1, -1, -1, 0};
    float4v r[4];
    for (int j = 0; j < 4; ++j)
    {
        float4v column;
        __builtin_memcpy(&column, m.m_Data + 4 * j, sizeof(column));
        r[j] = (float4v)((int4v)(Combine(a, column) + a.c[3] * Splat<3>(column)) & keep);
    }
    r[3][3] = 1.0f;
    __builtin_memcpy(out.m_Data, r, sizeof(r));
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

// The identity: unit columns, no move.
math::affineX IdentityAffine();
// A pose record from the allocator with one identity transform per node of the skeleton (the
// transforms, on 16 bytes, are the record's own, as every working pose's are); null when the
// allocator has no room. DestroySkeletonPose gives it back; it ignores null.
template<class X>
SkeletonPoseT<X>* CreateSkeletonPose(memory::Allocator& allocator, const Skeleton& skeleton);
template<>
SkeletonPoseT<math::affineX>* CreateSkeletonPose<math::affineX>(memory::Allocator& allocator, const Skeleton& skeleton);
void DestroySkeletonPose(memory::Allocator& allocator, SkeletonPoseT<math::affineX>* pose);

// global[i] = global[parent] × local[i], a root its local; the skeleton's parents come first.
void SkeletonPoseComputeGlobalAffine(const Skeleton& skeleton, const SkeletonPoseT<animation::xform>& local,
                                     std::vector<math::affineX>& global);
// Along the chain from index up to stopIndex (both included; a root met on the way is its local),
// parents first; stopIndex's parent must be global already.
void SkeletonPoseComputeGlobalAffine(const Skeleton& skeleton, const SkeletonPoseT<animation::xform>& local,
                                     std::vector<math::affineX>& global, int index, int stopIndex);
// The first min(source, destination) transforms in affine form.
void SkeletonPoseCopy(const SkeletonPoseT<animation::xform>& source, std::vector<math::affineX>& destination);
// q reflected as a scale with those signs reflects the space it turns in: per axis the product of
// the other two axes' signs (a scale of no negative or of two negative components leaves q).
Quaternionf MirrorByScaleSigns(const Quaternionf& q, const Vector3f& scale);
// The node's global rotation from the local ones, each parent's negative scale components
// mirroring the rotation below it (MirrorByScaleSigns); not normalised; identity for a bad node.
Quaternionf SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPoseT<animation::xform>& local, int node);
} // namespace skeleton
} // namespace velkran

/*
 * Moves mesh vertices on the CPU by blend shapes and weighted bone matrices. DeformSkinnedMeshJob
 * settles the destination and calls DeformSkinnedMesh, which waits for the record's fence, then
 * copies, blends, skins, or blends into a temporary buffer and skins from there. Skinning goes
 * through Choose, which turns the record's bone count and channel flags into one template
 * instance, so the vertex loops need no such branches. A record from Allocate must have its
 * palette and weights filled before the kernels read them, and it ends in Deallocate.
 */
#include "Runtime/Meshes/SkinMeshInfo.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// The alignment must be a power of two for the mask to work: 100 aligned to 64 gives 163 with the
// low six bits cleared, which is 128.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The upper three rows of a column-major matrix: m[column * 4 + row].
struct Blended
{
    float m[16];
};

inline void TransformPoint(const float* m, const float* p, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

inline void TransformVector(const float* m, const float* v, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

// out = sum of weight k × palette[index k] over all sixteen floats: a straight run of four-lane
// multiply-adds (the fourth row is blended too and never read).
template<int Bones>
inline void BlendMatrices(float* out, const Matrix4x4f* palette, const int32_t* index, const float* weight)
{
    // The first bone sets the sums and the others add to them, so out needs no clearing. Weights
    // are used as given, without being scaled to a total of 1.
    const float* first = palette[index[0]].m_Data;
    const float w0 = weight[0];
    for (int i = 0; i < 16; ++i)
        out[i] = first[i] * w0;
    for (int k = 1; k < Bones; ++k)
    {
        const float* m = palette[index[k]].m_Data;
        const float w = weight[k];
        for (int i = 0; i < 16; ++i)
            out[i] += m[i] * w;
    }
}

// The blended matrix of vertex i; for one bone the palette matrix itself.
template<int Bones>
inline const float* BlendBones(const SkinMeshInfo& info, int i, Blended& scratch)
{
    // The element type behind compactSkin must match Bones, since the pointer is only cast. The
    // result points into the palette or into scratch, where the next call overwrites it.
    const Matrix4x4f* palette = info.cachedPose;
    if constexpr (Bones == 1)
    {
        return palette[static_cast<const int32_t*>(info.compactSkin)[i]].m_Data;
    }
    else if constexpr (Bones == 2)
    {
        const BoneInfluence2& inf = static_cast<const BoneInfluence2*>(info.compactSkin)[i];
        BlendMatrices<2>(scratch.m, palette, inf.boneIndex, inf.weight);
        return scratch.m;
    }
    else
    {
        const BoneInfluence& inf = static_cast<const BoneInfluence*>(info.compactSkin)[i];
        BlendMatrices<4>(scratch.m, palette, inf.boneIndex, inf.weight);
        return scratch.m;
    }
}

// Four lanes of m × (x, y, z, w): the caller replaces the fourth.
inline void TransformWide(const float* m, const float* p, float w, float* out)
{
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * w;
}

// One vertex with four-float accesses: each store carries the result's x, y, z and the source's fourth
// float at the same offset, so a tangent keeps its w and a spill into the next channel is overwritten by
// that channel's own store (or, for the last channel, by the next vertex).
template<bool Normals, bool Tangents>
inline void SkinVertexWide(const float* m, const uint8_t* src, uint8_t* dst, int normalOffset, int tangentOffset)
{
    float in[4];
    float out[4];
    memcpy(in, src, 16);
    TransformWide(m, in, 1.0F, out);
    out[3] = in[3];
    memcpy(dst, out, 16);
    if constexpr (Normals)
    {
        memcpy(in, src + normalOffset, 16);
        TransformWide(m, in, 0.0F, out);
        out[3] = in[3];
        // With normalOffset 12 the position store covered bytes 0 to 15, leaving the source's
        // normal x in bytes 12 to 15 until this store replaces it.
        memcpy(dst + normalOffset, out, 16);
    }
    if constexpr (Tangents)
    {
        memcpy(in, src + tangentOffset, 16);
        TransformWide(m, in, 0.0F, out);
        out[3] = in[3];
        memcpy(dst + tangentOffset, out, 16);
    }
}

template<int Bones, bool Normals, bool Tangents>
void SkinWide(const SkinMeshInfo& info)
{
    const int count = info.vertexCount;
    // An empty mesh has no last vertex; the code below would take index -1.
    if (count <= 0)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(info.inVertices);
    uint8_t* dst = static_cast<uint8_t*>(info.outVertices);
    Blended scratch;
    // Vertices must be written in ascending order: at a stride of 24 the normal store covers bytes
    // 12 to 27, and the next vertex's position store replaces the 4 bytes that spilled.
    for (int i = 0; i < count - 1; ++i)
    {
        const float* m = BlendBones<Bones>(info, i, scratch);
        SkinVertexWide<Normals, Tangents>(m, src + size_t(i) * info.inStride, dst + size_t(i) * info.outStride,
                                          info.normalOffset, info.tangentOffset);
    }
    // The last vertex's four-float accesses would pass the end of both buffers: go through the stack.
    alignas(16) uint8_t lastIn[48] = {};
    // Wide enough for a tangent at offset 24, whose store covers bytes 24 to 39.
    alignas(16) uint8_t lastOut[48] = {};
    const int last = count - 1;
    memcpy(lastIn, src + size_t(last) * info.inStride, size_t(info.inStride));
    const float* m = BlendBones<Bones>(info, last, scratch);
    SkinVertexWide<Normals, Tangents>(m, lastIn, lastOut, info.normalOffset, info.tangentOffset);
    // Only outStride bytes leave the stack, so at a stride of 24 the spill in bytes 24 to 27 does
    // not reach the destination.
    memcpy(dst + size_t(last) * info.outStride, lastOut, size_t(info.outStride));
}

template<bool Normals, bool Tangents>
inline void SkinVertexScalar(const float* m, const uint8_t* src, uint8_t* dst, int normalOffset, int tangentOffset)
{
    float in[3];
    float out[3];
    memcpy(in, src, 12);
    TransformPoint(m, in, out);
    memcpy(dst, out, 12);
    if constexpr (Normals)
    {
        memcpy(in, src + normalOffset, 12);
        TransformVector(m, in, out);
        memcpy(dst + normalOffset, out, 12);
    }
    if constexpr (Tangents)
    {
        memcpy(in, src + tangentOffset, 12);
        TransformVector(m, in, out);
        memcpy(dst + tangentOffset, out, 12);
        memcpy(dst + tangentOffset + 12, src + tangentOffset + 12, 4);
    }
}

template<int Bones, bool Normals, bool Tangents>
void SkinScalar(const SkinMeshInfo& info)
{
    const uint8_t* src = static_cast<const uint8_t*>(info.inVertices);
    uint8_t* dst = static_cast<uint8_t*>(info.outVertices);
    for (int i = 0; i < info.vertexCount; ++i)
    {
        // For two or four bones only the upper three rows of local are written, which is enough
        // because TransformPoint and TransformVector read no others.
        Matrix4x4f local;
        const Matrix4x4f* pose = nullptr;
        if constexpr (Bones == 1)
            pose = &info.cachedPose[static_cast<const int32_t*>(info.compactSkin)[i]];
        else if constexpr (Bones == 2)
            pose = CalculateSkinPose(local, 2, info.cachedPose, nullptr,
                                     static_cast<const BoneInfluence2*>(info.compactSkin) + i, nullptr);
        else
            pose = CalculateSkinPose(local, 4, info.cachedPose, nullptr, nullptr,
                                     static_cast<const BoneInfluence*>(info.compactSkin) + i);
        SkinVertexScalar<Normals, Tangents>(pose->m_Data, src + size_t(i) * info.inStride,
                                            dst + size_t(i) * info.outStride, info.normalOffset, info.tangentOffset);
    }
}

using SkinKernel = void (*)(const SkinMeshInfo&);

// Wraps the function template in a class, since a template template parameter such as Family
// accepts a class template but not a function template.
template<int Bones, bool Normals, bool Tangents>
struct WideKernel
{
    static void Run(const SkinMeshInfo& info) { SkinWide<Bones, Normals, Tangents>(info); }
};
template<int Bones, bool Normals, bool Tangents>
struct ScalarKernel
{
    static void Run(const SkinMeshInfo& info) { SkinScalar<Bones, Normals, Tangents>(info); }
};

template<template<int, bool, bool> class Family, int Bones>
SkinKernel ChooseForBones(const SkinMeshInfo& info)
{
    if (info.skinNormals && info.skinTangents)
        return &Family<Bones, true, true>::Run;
    if (info.skinNormals)
        return &Family<Bones, true, false>::Run;
    return &Family<Bones, false, false>::Run;
}

// Tangents are skinned only together with normals.
template<template<int, bool, bool> class Family>
SkinKernel Choose(const SkinMeshInfo& info)
{
    // The last vertex goes through 48-byte stack areas; a skinned stream holds at most 40 bytes.
    if (info.inStride < 12 || info.inStride > 48 || info.outStride < 12 || info.outStride > 48)
        return nullptr;
    switch (info.bonesPerVertex)
    {
    case 1:
        return ChooseForBones<Family, 1>(info);
    case 2:
        return ChooseForBones<Family, 2>(info);
    case 4:
        return ChooseForBones<Family, 4>(info);
    // Null makes SkinMeshMathLib and SkinMesh return without writing; a count of 3 ends here
    // unless GetSkinningBonesPerVertex turned it into 4 first.
    default:
        return nullptr;
    }
}
} // namespace

SkinMeshInfo* SkinMeshInfo::Allocate(int boneCount, int blendShapeCount, bool wantsMatrix)
{
    const int matrices = boneCount > 0 ? boneCount : (wantsMatrix ? 1 : 0);
    const int weights = blendShapeCount > 0 ? blendShapeCount : 0;
    const size_t paletteOffset = AlignUp(sizeof(SkinMeshInfo), 64);
    const size_t weightsOffset = paletteOffset + size_t(matrices) * sizeof(Matrix4x4f);
    const size_t size = weightsOffset + size_t(weights) * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
    if (block == nullptr)
        return nullptr;
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    // boneCount stays 0 even when wantsMatrix reserved a matrix; DeformSkinnedMesh recognises that
    // case by a non-null cachedPose with no bones.
    info->boneCount = boneCount > 0 ? boneCount : 0;
    info->cachedPose = matrices > 0 ? reinterpret_cast<Matrix4x4f*>(block + paletteOffset) : nullptr;
    info->blendshapeWeights = weights > 0 ? reinterpret_cast<float*>(block + weightsOffset) : nullptr;
    info->blendshapeCount = weights;
    return info;
}

void SkinMeshInfo::Deallocate(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // Wait first: work behind the fence may still be using the block or the mesh data, both of
    // which are let go below.
    if (!info->dependsOn.IsEmpty())
        CompleteFenceInternal(info->dependsOn);
    if (info->meshDataRef != nullptr)
        info->meshDataRef->Release();
    // The record was built by placement new, so its destructor has to be called by hand before the
    // raw block is freed.
    info->~SkinMeshInfo();
    TAVLO_FREE(kMemTempJobAlloc, info);
}

const Matrix4x4f* CalculateSkinPose(Matrix4x4f& output, int bonesPerVertex, const Matrix4x4f* palette,
                                    const int32_t* index, const BoneInfluence2* influence2,
                                    const BoneInfluence* influence4)
{
    int count = 0;
    const float* weights = nullptr;
    const int32_t* bones = nullptr;
    // Only the argument for the chosen count is read, so the others may be null, as SkinScalar
    // passes them.
    switch (bonesPerVertex)
    {
    case 1:
        return &palette[*index];
    case 2:
        count = 2;
        weights = influence2->weight;
        bones = influence2->boneIndex;
        break;
    case 4:
        count = 4;
        weights = influence4->weight;
        bones = influence4->boneIndex;
        break;
    default:
        return nullptr;
    }
    // The fourth row is left as the caller had it.
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = 0;
            for (int k = 0; k < count; ++k)
                sum += palette[bones[k]].m_Data[c * 4 + r] * weights[k];
            // With weights 0.75 and 0.25 and x translations 4 and 8, element 12 becomes 3 + 2 = 5.
            output.m_Data[c * 4 + r] = sum;
        }
    }
    return &output;
}

void SkinMeshMathLib(const SkinMeshInfo& info)
{
    if (SkinKernel kernel = Choose<WideKernel>(info))
        kernel(info);
}

void SkinMesh(const SkinMeshInfo& info)
{
    if (SkinKernel kernel = Choose<ScalarKernel>(info))
        kernel(info);
}

int GetSkinningBonesPerVertex(int requested)
{
    return requested == 1 || requested == 2 ? requested : 4;
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    if (!info.dependsOn.IsEmpty())
        CompleteFenceInternal(info.dependsOn);
    // Tested after the wait, so the work behind the fence is finished even when there is nowhere
    // to write.
    if (info.outVertices == nullptr)
        return;
    // Sized by inStride, so the plain copies below need outStride to be equal to it.
    const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
    if (info.boneCount == 0 && info.blendshapeCount == 0)
    {
        memcpy(info.outVertices, info.inVertices, bytes);
        if (info.cachedPose == nullptr)
            return;
        const float* m = info.cachedPose->m_Data;
        uint8_t* dst = static_cast<uint8_t*>(info.outVertices);
        for (int i = 0; i < info.vertexCount; ++i)
        {
            // The position is copied out first because TransformVector reads all three inputs
            // again for each row; working in place would feed the new x into y and z.
            float in[3];
            float out[3];
            memcpy(in, dst + size_t(i) * info.outStride, 12);
            TransformVector(m, in, out);
            memcpy(dst + size_t(i) * info.outStride, out, 12);
        }
        return;
    }
    if (info.blendshapeCount != 0 && info.blendshapeData != nullptr)
    {
        uint8_t* blended = static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempAlloc, bytes == 0 ? 1 : bytes));
        ApplyBlendShapes(info, blended);
        if (info.boneCount != 0)
        {
            const void* source = info.inVertices;
            // Skinning now reads the blended vertices; the original pointer is put back before the
            // buffer is freed, so the record is not left pointing at freed memory.
            info.inVertices = blended;
            SkinMeshMathLib(info);
            info.inVertices = source;
        }
        else
        {
            memcpy(info.outVertices, blended, bytes);
        }
        TAVLO_FREE(kMemTempAlloc, blended);
        return;
    }
    // Also reached when there are weights but blendshapeData is null; the shapes are then ignored.
    if (info.boneCount != 0)
        SkinMeshMathLib(info);
    else
        memcpy(info.outVertices, info.inVertices, bytes);
}

void DeformSkinnedMeshJob(GeometryJobData* data)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(data);
    if (info->vertexData != nullptr)
        info->outVertices = info->vertexData;
    DeformSkinnedMesh(*info);
    // Nothing may touch info after this call. A record with the flag cleared stays with its owner,
    // who must call Deallocate.
    if (info->deallocateAfterJob)
        SkinMeshInfo::Deallocate(info);
}

#pragma once
// CPU deformation of a mesh's skinned stream: blend-shape weights first, then linear blend skinning
// with 1, 2 or 4 bone influences per vertex. One SkinMeshInfo describes a frame's work for one renderer;
// it runs as a geometry job writing straight into the mapped vertex buffer, or on the calling thread.
// Source and destination share one layout (position, then optionally normal and tangent, at most 40
// bytes); no kernel reads or writes past the last vertex of either buffer.
#include <cstdint>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

class Matrix4x4f;
class SharedMeshData;
struct BlendShapeData;
struct BoneInfluence;
struct BoneInfluence2;

struct SkinMeshInfo : GeometryJobData
{
    int bonesPerVertex = 0;
    const void* compactSkin = nullptr; // int32 per vertex, BoneInfluence2 or BoneInfluence by bonesPerVertex
    int boneCount = 0;                 // 0: no bone skinning
    const void* inVertices = nullptr;
    void* outVertices = nullptr;
    int inStride = 0;
    int outStride = 0;
    int normalOffset = 0;
    int tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    int vertexCount = 0;
    Matrix4x4f* cachedPose = nullptr; // boneCount matrices; only their upper three rows are read
    float* blendshapeWeights = nullptr;
    int blendshapeCount = 0;
    const BlendShapeData* blendshapeData = nullptr;
    JobFence dependsOn;
    bool deallocateAfterJob = true;
    bool skinOnGPU = false;
    GfxBuffer* gpuSourceBuffer = nullptr;
    SharedMeshData* meshDataRef = nullptr; // counted; keeps the source alive while a job reads it

    // One 64-byte aligned "TempJobAlloc" block: the record, the palette (boneCount matrices, or one
    // when boneCount is 0 and wantsMatrix), then the weights.
    static SkinMeshInfo* Allocate(int boneCount, int blendShapeCount, bool wantsMatrix);
    // Completes dependsOn, drops meshDataRef and frees the block; null is ignored.
    static void Deallocate(SkinMeshInfo* info);
};

// The whole deformation on the calling thread.
void DeformSkinnedMesh(SkinMeshInfo& info);
// Geometry-job entry: the mapped destination (when there is one) becomes outVertices; frees the record
// when it owns itself.
void DeformSkinnedMeshJob(GeometryJobData* data);

// Bone skinning from inVertices to outVertices: four-float loads and stores, the last vertex through
// stack copies. Bones per vertex other than 1, 2 and 4 write nothing.
void SkinMeshMathLib(const SkinMeshInfo& info);
// The same arithmetic with three-float accesses.
void SkinMesh(const SkinMeshInfo& info);

// The blended matrix of one vertex (upper three rows written into output for 2 and 4 bones; for 1 the
// palette matrix itself); null for another count.
const Matrix4x4f* CalculateSkinPose(Matrix4x4f& output, int bonesPerVertex, const Matrix4x4f* palette,
                                    const int32_t* index, const BoneInfluence2* influence2,
                                    const BoneInfluence* influence4);

// The kernel's bones per vertex for a requested count: 1 and 2 stay, anything else (a stored 3, for
// which no kernel exists) is skinned with 4 so that a new buffer is always written.
int GetSkinningBonesPerVertex(int requested);

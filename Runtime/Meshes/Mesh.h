#pragma once
// Mesh assets: a vertex block, 16-bit indices cut into sub-meshes, bounds and skin, kept in a
// copy-on-write record (SharedMeshData) that jobs and the device may hold while the main thread edits:
// every geometry change first unshares the record. Components that use a mesh join its user list and
// are told of changes ("OnDidModifyMesh", "OnDidModifyMeshBounds", "OnDidModifyMeshDelete").
// Main thread only, apart from reading a record acquired with AcquireSharedMeshData.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Meshes/AssetUser.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/CollisionMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

struct MessageIdentifier;
struct DrawBuffersRange;
struct MeshBuffers;
struct VertexBufferData;
class GfxBuffer;
class CompressedMesh;
class SharedMeshRenderingData;

struct SubMesh
{
    uint32_t triangleListFirstByte = 0; // strips and quads: their triangle-list form at upload
    uint32_t triangleListIndexCount = 0;
    AABB localAABB = AABB::zero;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    // Stored as "SubMesh" version 2; version 1 held "isTriStrip" in place of the topology.
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        int32_t storedTopology = topology;
        transfer.Transfer(storedTopology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        if (transfer.IsReading())
            topology = GfxPrimitiveType(storedTopology);
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
};

struct BoneInfluence
{
    float weight[4] = {0, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kBones[i]);
    }
};

struct BoneInfluence2
{
    float weight[2] = {0, 0};
    int32_t boneIndex[2] = {0, 0};
};

struct MeshSkinningData
{
    explicit MeshSkinningData(MemLabelId label) : m_BindPose(label), m_Skin(label), m_Skin2(label), m_Skin1(label) {}

    // The influences with 4, 2 or 1 bones per vertex; null for an empty skin or another count. The
    // lower densities are derived on first request, in place.
    const void* GetSkinInfluence(int bonesPerVertex);

    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
};

// The geometry record, counted; the last release frees it.
class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemLabelId label);
    // A deep copy (vertex block, indices, sub-meshes, bind poses, skin and its caches).
    SharedMeshData(const SharedMeshData& source, MemLabelId label);

    // This record when no one else holds it; otherwise a private copy, this one released.
    SharedMeshData* Unshare();

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    MeshSkinningData m_Skinning;
};

enum SetIndicesOptions : uint32_t
{
    kIndices16Bit = 1,
    kIndicesNotifyCollision = 4,
    kIndicesNoData = 8,
    kIndicesWholeRange = 16,
    kIndicesKeepSubMeshBounds = 32
};

class Mesh;
// What a mesh asks of the 3D physics integration about its cooked collision meshes; the physics
// module installs these at start-up (it sits above the meshes). Without them nothing is cooked.
struct MeshCollisionHooks
{
    void (*vertexDataHasChanged)(Mesh& mesh) = nullptr; // positions or indices changed
    void (*awakeFromLoadThreaded)(Mesh& mesh) = nullptr;
    void (*cleanup)(Mesh& mesh) = nullptr;
};
void SetMeshCollisionHooks(const MeshCollisionHooks& hooks);

// The coder of the compressed stored form, installed by the code that packs and unpacks it. Without
// it a mesh is stored uncompressed, and a stored compressed mesh keeps the geometry it had (logged).
struct CompressedMeshCodec
{
    // Fills out from mesh with the bits of the given quality row (a value of 1 to 3).
    void (*compress)(CompressedMesh& out, Mesh& mesh, int compression) = nullptr;
    // Rebuilds the mesh's geometry; false (and the mesh unchanged) when the record is inconsistent.
    bool (*decompress)(const CompressedMesh& in, Mesh& mesh) = nullptr;
};
void SetCompressedMeshCodec(const CompressedMeshCodec& codec);

class Mesh : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Mesh, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // The small reusable number of this mesh (0 until woken).
    uint32_t GetMeshID() const { return m_MeshID; }
    // The owner's private copy of mesh: the mesh itself when made for that owner already; a copy of
    // a mesh with vertices, named "<name> Instance"; else the mesh (or a new one) reset in place.
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // Stored form "Mesh" version 8 (Runtime/Meshes/MeshTransfer.h). Readers fill the mesh without
    // uploading, notifying or checking; AwakeFromLoad checks the geometry before it is used.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Empties sub-meshes that reach outside the index bytes or name a vertex past the vertex count,
    // and drops a skin whose count is not the vertex count, each logged; good geometry is untouched.
    void ValidateLoadedGeometry();

    // ---- records and users
    SharedMeshData* AcquireSharedMeshData() const;
    // The device side (buffers, vertex format), counted for render nodes.
    SharedMeshRenderingData* AcquireSharedMeshRenderingData() const;
    SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_RenderingData; }
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    void UnshareMeshData()
    {
        m_SharedData = m_SharedData->Unshare();
        m_SharedData->m_VertexData.SetOwnerInstanceID(GetInstanceID());
    }
    // The private record, for readers of stored meshes that fill it whole; nothing is checked or told.
    SharedMeshData& GetSharedMeshDataForWriting()
    {
        UnshareMeshData();
        return *m_SharedData;
    }
    UserList& GetObjectUsers() { return m_ObjectUsers; }
    // The renderers of this frame that draw the mesh (told of bounds changes and of its destruction).
    AssetUserList& GetIntermediateUsers() { return m_IntermediateUsers; }
    void NotifyObjectUsers(const MessageIdentifier& message);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);

    // ---- vertices
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->m_VertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUv(int uvIndex, const Vector2f* values, uint32_t count)
    {
        SetUv(uvIndex, reinterpret_cast<const float*>(values), 2, count);
    }
    void SetUv(int uvIndex, const float* values, int dimension, uint32_t count);
    void SetColors(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetVertexData(const void* source, size_t elementSize, size_t count, size_t destinationVertex, int stream);
    void GetVertexData(void* destination, size_t elementSize, size_t count, int stream);
    void ExtractVertexArray(Vector3f* destination) const;
    void ExtractNormalArray(Vector3f* destination) const;
    void ExtractTangentArray(Vector4f* destination) const;
    void ExtractUvArray(int uvIndex, float* destination, int dimension) const;
    void ExtractColorArray(ColorRGBA32* destination) const;
    void ExtractColorArray(ColorRGBAf* destination) const;
    // The colour channel's byte order: stored order, or the order the device's capabilities ask for
    // (bit kColorsInDeviceOrder). The two orders hold the same four bytes on this platform, so only
    // the bit moves.
    void UnswizzleVertexColors(bool convert);
    void SwizzleVertexColorsIfNeeded(bool convert);
    void ResizeVertices(uint32_t count, uint32_t channels);
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels,
                        const VertexChannelsLayout& layout);
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels,
                        const VertexChannelsLayout& layout, const VertexStreamsLayout& streams);
    VertexStreamsLayout CalculateStreamsLayout() const;
    // These four neither unshare nor set state nor notify: their callers do.
    void CreateDefaultFormatChannel(ShaderChannel channel);
    void CreateCustomFormatChannel(ShaderChannel channel, VertexChannelFormat format, uint8_t dimension);
    void RemoveChannel(ShaderChannel channel);
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    // The highest texture coordinate at or below channel that the mesh has; -1 when none.
    int GetPreferredTexCoordChannel(ShaderChannel channel) const;

    // ---- whole mesh
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    void RecalculateNormals();
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    // Replaces the blend shapes with a copy of shapes.
    void SwapBlendShapeData(const BlendShapeData& shapes);
    bool CanAccessFromScript() const { return m_IsReadable; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t compression) { m_MeshCompression = compression; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }

    // ---- bounds
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    void SetBounds(uint32_t subMesh, const AABB& bounds);
    void RecalculateSubmeshBounds(uint32_t subMesh);
    void RecalculateBounds();
    void RecalculateBoundsInternal();

    // ---- indices and sub-meshes
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true);
    bool SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true);
    bool SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                           uint32_t options);
    void SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology,
                      uint32_t options);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds = true);
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t i) const { return m_SharedData->m_SubMeshes[i]; }
    void GetTriangles(dynamic_array<uint32_t>& triangles) const;
    void GetTriangles(dynamic_array<uint32_t>& triangles, uint32_t subMesh) const;
    void AppendTriangles(dynamic_array<uint32_t>& triangles, uint32_t subMesh) const;
    void GetIndices(dynamic_array<uint32_t>& indices, uint32_t subMesh) const;
    bool ExtractTriangle(uint32_t triangle, uint32_t out[3]) const;
    const uint16_t* GetSubMeshBuffer16(uint32_t subMesh) const;
    uint32_t GetTotalIndexCount() const { return uint32_t(m_SharedData->m_IndexBuffer.size() / 2); }
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    void RecalculateSubmeshBoundsInternal(uint32_t subMesh);
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, uint32_t count) const;
    int GetPrimitiveCount() const;
    int CalculateTriangleCount() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(GfxPrimitiveType topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool IsSuitableSizeForDynamicBatching() const;
    void ByteSwapIndices();
    // The range to draw: quads (without tessellation) and strips (with it) as their triangle lists.
    DrawBuffersRange GetSubMeshDrawBuffersRange(uint32_t subMesh, bool tessellationActive) const;

    // ---- skin
    bool SetBoneWeights(const BoneInfluence* influences, uint32_t count);
    const void* GetSkinInfluence(int bonesPerVertex)
    {
        return m_SharedData->m_Skinning.GetSkinInfluence(bonesPerVertex);
    }
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    void ClearSkinCache();
    // Channels in a format the device cannot read (bytes, halves) become floats, float normals take
    // three components, and the streams are re-laid for the current skin; then the colours are put
    // in the device's order.
    void UpdateVertexFormat();
    bool VerifyBoneIndices(int boneCount);
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();

    // ---- device buffers (main thread)
    // Uploads what the changed bits name into the device buffers of a private rendering record, then
    // clears the bits.
    void CreateMesh();
    // Deletes the device buffers of a private rendering record and marks everything changed.
    void UnloadFromGfxDevice();
    // Uploads now (after the format fallback) and, for a mesh that is not readable and has no skin,
    // frees the CPU vertex block and indices unless told to keep them. With true the mesh stops
    // being readable first.
    void UploadMeshData(bool markNoLongerReadable);
    // The draw buffers: the mesh's streams up to its first empty one, then those of additional (not
    // uploaded here), then the device's default streams for wanted channels no stream supplies, at
    // most four in all. A readable mesh (or one keeping its vertices) with changed data uploads
    // first. With streamsOnly the caller's index buffer and streams stay and no default streams or
    // declaration are added. True when there is an index buffer or a stream.
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, const Mesh* additional = nullptr,
                        bool streamsOnly = false);
    // Uploads again after the device lost its buffers: from the CPU copy, or from the file when the
    // copy was freed.
    void ReloadToGfxDevice();
    void CheckIfBuffersLost() {}
    // The bone influences (4, 2 or 1 per vertex) in a device vertex buffer, made on first request
    // after each vertex upload; null without a skin.
    GfxBuffer* QueryGpuSkinSourceBuffer(int bonesPerVertex);
    void InvalidateGpuSkinSourceBuffers();
    void GetVertexBufferData(VertexBufferData& out) const;
    bool NeedsUpload() const { return (m_StateBits & (kVerticesChanged | kIndicesChanged)) != 0; }

    // State bits the upload reads.
    enum : uint8_t
    {
        kVerticesChanged = 1 << 0,
        kIndicesChanged = 1 << 1,
        kDynamic = 1 << 2,
        kBufferLabel = 1 << 3, // set by engine code outside the mesh; passed to every upload as its label
        kColorsInDeviceOrder = 1 << 4
    };
    uint8_t GetStateBits() const { return m_StateBits; }
    // Marks the buffers dynamic: the next upload refills them in the dynamic mode. Once only; the
    // first call marks everything changed and tells the users.
    void MarkDynamic();

private:
    void NotifyBounds();
    void PositionsChanged();
    // Sets or removes one float channel from an array of count elements of dimension floats.
    void SetFloatChannel(ShaderChannel channel, const float* values, uint8_t dimension, uint32_t count);
    void ExtractChannel(ShaderChannel channel, void* destination, uint8_t format, uint8_t dimension) const;
    // The sub-mesh's part of the index buffer: its first index and how many lie inside the buffer.
    const uint16_t* SubMeshIndices(const SubMesh& subMesh, uint32_t& count) const;
    bool ComputeLargestBoneIndex();
    // Positions as floats (converted when stored otherwise); empty when there is no position channel.
    void ExtractPositions(dynamic_array<Vector3f>& positions) const;
    void UnshareMeshRenderingData();

    SharedMeshData* m_SharedData;
    SharedMeshRenderingData* m_RenderingData;
    // Influences for device skinning, four, two and one bones per vertex.
    GfxBuffer* m_SkinSourceBuffers[3] = {};
    bool m_LoggedTooManyStreams = false;
    uint8_t m_StateBits = kVerticesChanged | kIndicesChanged;
    AABB m_LocalAABB = AABB::zero;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    BlendShapeData m_Shapes;
    int32_t m_MaxBoneIndex = -1;
    uint32_t m_MeshID = 0;
    int32_t m_InstantiatedFor = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_MeshCompression = 0;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MeshUsageFlags = 0;
    dynamic_array<uint32_t> m_BoneNameHashes;
    CollisionMeshData m_CollisionMesh;
    UserList m_ObjectUsers;
    AssetUserList m_IntermediateUsers;
};

// Extends each bone's box by the bind-space positions of the vertices it influences with a weight
// above 0 (with delta entries: by the corners of each vertex's box over its shapes). Entries naming
// a vertex at or past vertexCount are skipped.
void ComputeBoneBindPoseAABB(const Matrix4x4f* bindPoses, size_t boneCount, const uint8_t* positions,
                             uint32_t positionStride, const BoneInfluence* influences, uint32_t vertexCount,
                             const dynamic_array<BlendShapeVertex>& deltas, MinMaxAABB* boxes);

// Appends the triangle-list forms of strips (degenerate triangles dropped, odd ones turned) and quads
// and records where each starts; other sub-meshes are left as they are.
void ConvertSubMeshesToTriangles(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint16_t>& indices);

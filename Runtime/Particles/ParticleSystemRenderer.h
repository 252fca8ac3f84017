#pragma once
// Draws the particles of the particle system on the same game object (persistent class 199,
// renderer type 7). Its draw settings are one block that the geometry jobs receive by copy; its
// bounds are those the particle system reports after each update. Main thread, except the jobs.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
class MeshVertexFormat;

enum ParticleSystemRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretch = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5
};

enum ParticleSystemVertexStreamFlags : uint32_t
{
    kParticleStreamPosition = 0x1,
    kParticleStreamNormal = 0x2,
    kParticleStreamTangent = 0x4,
    kParticleStreamColor = 0x8,
    kParticleStreamTexCoord0 = 0x10,
    kParticleStreamTexCoord1AndBlend = 0x20,
    kParticleStreamCenterAndVertexIndex = 0x40,
    kParticleStreamSize = 0x80,
    kParticleStreamRotation = 0x100,
    kParticleStreamVelocity = 0x200,
    kParticleStreamAgeAndInverseLifetime = 0x400,
    kParticleStreamCustomData1 = 0x800,
    kParticleStreamCustomData2 = 0x1000,
    kParticleStreamRandomValues = 0x2000,
    kParticleStreamDefault = 27,
    kParticleStreamAll = 0x3FFF
};

// Bytes per vertex of a stream mask.
uint32_t ParticleVertexStride(uint32_t mask);

// The vertex layout of a stream mask: the shader channel of each stream (texture streams take the
// texture channels in bit order from the first, those of bits 8-13 never past the last), their
// formats, and the stride. The vertex writers write the streams in channel order, tangent last.
struct ParticleVertexLayout
{
    VertexChannelsInfo channels;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint16_t uvSetCount = 0;
};
ParticleVertexLayout BuildParticleVertexLayout(uint32_t mask);

struct ParticleSystemRendererData
{
    uint16_t renderMode = kParticleRenderBillboard;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0F;
    float maxParticleSize = 0.5F;
    float cameraVelocityScale = 0.0F;
    float velocityScale = 0.0F;
    float lengthScale = 2.0F;
    float sortingFudge = 0.0F;
    float normalDirection = 1.0F;
    int renderAlignment = 0;
    Vector3f pivot = Vector3f(0, 0, 0);
    bool useCustomVertexStreams = false;
    int vertexStreamMask = kParticleStreamDefault;
    // Derived from the settings above by UpdateVertexInputLayout: the custom switch and the streams
    // the layout was built from (the vertex writers follow them), the stride and the texture sets.
    bool appliedCustomStreams = false;
    uint32_t activeStreamMask = 0;
    uint16_t vertexStride = 0;
    uint16_t uvSetCount = 0;
    // From the cached meshes: the longest extent of their local bounds.
    float largestMeshExtent = 0.0F;
};

// The batches of a mesh-mode system: each batch ends before its end particle, its vertices and
// indices counted from the system's start; a batch holds at most 65534 vertices (16-bit indices
// counted from its first vertex), a system at most 8 batches.
enum
{
    kMaxParticleMeshBatches = 8,
    kParticleMeshBatchVertices = 65535
};
struct ParticleSystemTempMeshData
{
    uint16_t meshCount = 0;
    uint16_t batchCount = 0;
    int32_t largestVertexCount = 0;
    int32_t batchEndParticle[kMaxParticleMeshBatches] = {};
    int32_t batchEndVertex[kMaxParticleMeshBatches] = {};
    int32_t batchEndIndex[kMaxParticleMeshBatches] = {};
};

// What the last geometry job built for the renderer and the camera it was built for.
struct ParticleSystemFrameGeometry
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t particleCount = 0;
    uint32_t vertexStride = 0;
    ParticleSystemTempMeshData meshBatches;
    // Mesh mode: what takes the written copies to the world (identity for a world-space system),
    // and whether it, with the sizes' signs, mirrors them.
    Matrix4x4f meshWorldMatrix = Matrix4x4f::identity;
    bool oddNegativeScale = false;
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToClip;
    uint32_t cameraFlags = 0;
    bool built = false;
    // The trail strips (24-byte vertices in their own chunk); no vertices, no trails drawn.
    DynamicVBOChunkHandle trailChunk;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    // The shared format of the vertex layout (null until the layout is first built).
    MeshVertexFormat* vertexFormat = nullptr;
};

class ParticleSystemRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(ParticleSystemRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // The world bounds the particle system computed; the scene node is refreshed.
    void Update(const AABB& worldBounds);
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

    const ParticleSystemRendererData& GetData() const { return m_Data; }
    ParticleSystemRendererData& GetDataForWrite() { return m_Data; }
    // Rebuilds the layout from the stream settings when they changed since the last build (a mesh
    // layout without custom streams follows the first cached mesh, so it is rebuilt every time).
    void UpdateVertexInputLayout();
    // The script's stream switches: custom streams on, the given streams (never the position) on or
    // off; and which of the given streams are on.
    void SetActiveVertexStreams(uint32_t flags, bool enabled);
    uint32_t GetEnabledVertexStreams(uint32_t flags) const { return flags & uint32_t(m_Data.vertexStreamMask); }

    // The usable particle meshes (one sub-mesh each), packed to the front, from the references;
    // a strip mesh keeps a triangle-list copy of its indices.
    void UpdateCachedMesh();
    Mesh* GetCachedMesh(int slot) const { return m_CachedMesh[slot]; }
    const dynamic_array<uint16_t>& GetCachedMeshTriangles(int slot) const { return m_MeshTriangles[slot]; }
    // References that resolve to a mesh, usable or not.
    int GetMeshCount() const;
    void SetMesh(int slot, PPtr<Mesh> mesh) { m_Mesh[slot] = mesh; }
    PPtr<Mesh> GetMesh(int slot) const { return m_Mesh[slot]; }
    // A cached mesh that is being destroyed leaves its slot (until the next UpdateCachedMesh).
    void OnDidDeleteMesh(Mesh* mesh);
    const ParticleSystemFrameGeometry& GetFrameGeometry() const { return m_Geometry; }
    ParticleSystemFrameGeometry& GetFrameGeometryForWrite() { return m_Geometry; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    ParticleSystemRendererData m_Data;
    PPtr<Mesh> m_Mesh[4];
    Mesh* m_CachedMesh[4] = {};
    UserListNode m_MeshNodes[4];
    dynamic_array<uint16_t> m_MeshTriangles[4];
    AABB m_WorldBounds;
    ParticleSystemFrameGeometry m_Geometry;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Data.renderMode, "m_RenderMode");
    transfer.Transfer(m_Data.sortMode, "m_SortMode");
    transfer.Transfer(m_Data.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Data.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Data.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Data.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Data.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Data.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Data.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Data.renderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Data.pivot, "m_Pivot", TransferMetaFlags(0x200000));
    transfer.Transfer(m_Data.useCustomVertexStreams, "m_UseCustomVertexStreams");
    transfer.Align();
    int32_t mask = m_Data.vertexStreamMask;
    transfer.Transfer(mask, "m_VertexStreamMask");
    m_Data.vertexStreamMask = mask;
    // Older data had no switch: a mask other than the built-in one meant custom streams.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1) && mask != int32_t(kParticleStreamDefault))
        m_Data.useCustomVertexStreams = true;
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}

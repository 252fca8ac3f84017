#pragma once
// Draws the particles of the particle system on the same game object (persistent class 199,
// renderer type 7). Its draw settings are one block that the geometry jobs receive by copy; its
// bounds are those the particle system reports after each update. Main thread, except the jobs.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;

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
    // Derived from the settings above by UpdateVertexInputLayout.
    uint32_t activeStreamMask = kParticleStreamDefault;
    uint16_t vertexStride = 0;
};

// What the last geometry job built for the renderer and the camera it was built for.
struct ParticleSystemFrameGeometry
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexByteOffset = 0;
    uint32_t particleCount = 0;
    uint32_t vertexStride = 0;
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToClip;
    uint32_t cameraFlags = 0;
    bool built = false;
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

    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // The world bounds the particle system computed; the scene node is refreshed.
    void Update(const AABB& worldBounds);
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

    const ParticleSystemRendererData& GetData() const { return m_Data; }
    ParticleSystemRendererData& GetDataForWrite() { return m_Data; }
    // Recomputes the active stream mask and the stride from the stream settings.
    void UpdateVertexInputLayout();
    const ParticleSystemFrameGeometry& GetFrameGeometry() const { return m_Geometry; }
    ParticleSystemFrameGeometry& GetFrameGeometryForWrite() { return m_Geometry; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    ParticleSystemRendererData m_Data;
    PPtr<Mesh> m_Mesh[4];
    AABB m_WorldBounds;
    ParticleSystemFrameGeometry m_Geometry;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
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
    transfer.Transfer(m_Data.pivot, "m_Pivot");
    transfer.Transfer(m_Data.useCustomVertexStreams, "m_UseCustomVertexStreams");
    transfer.Align();
    transfer.Transfer(m_Data.vertexStreamMask, "m_VertexStreamMask");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
    if (transfer.IsReading())
        UpdateVertexInputLayout();
}

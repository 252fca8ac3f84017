#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ParticleSystemRenderer, "ParticleSystemRenderer", "", 199, kClassSealed,
                                 &ParticleSystemRenderer::InitializeClass, nullptr,
                                 &ParticleSystemRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

uint32_t ParticleVertexStride(uint32_t mask)
{
    static const uint8_t kBytes[14] = {12, 12, 16, 4, 8, 16, 16, 12, 12, 12, 8, 16, 16, 16};
    uint32_t stride = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1u << bit))
            stride += kBytes[bit];
    return stride;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
    m_WorldBounds.FromMinMax(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_Geometry.viewMatrix.SetIdentity();
    m_Geometry.worldToClip.SetIdentity();
    UpdateVertexInputLayout();
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    UpdateVertexInputLayout();
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_Data = ParticleSystemRendererData();
    UpdateVertexInputLayout();
}

void ParticleSystemRenderer::UpdateVertexInputLayout()
{
    // Without custom streams the built-in layout: position, normal, colour, one texture set.
    uint32_t mask = m_Data.useCustomVertexStreams ? uint32_t(m_Data.vertexStreamMask) & kParticleStreamAll
                                                  : uint32_t(kParticleStreamDefault);
    mask |= kParticleStreamPosition;
    m_Data.activeStreamMask = mask;
    m_Data.vertexStride = uint16_t(ParticleVertexStride(mask));
}

void ParticleSystemRenderer::Update(const AABB& worldBounds)
{
    m_WorldBounds = worldBounds;
    BoundsChanged();
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        m_TransformInfo.transformType = transform->GetTransformType();
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    m_TransformInfo.worldAABB = m_WorldBounds;
    Matrix4x4f worldToLocal;
    if (!InvertMatrix4x4_General3D(m_TransformInfo.worldMatrix.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    TransformAABB(m_WorldBounds, worldToLocal, m_TransformInfo.localAABB);
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameInvisible();
}

namespace
{
// The render node's record: the geometry as it stood when the node was made.
struct ParticleRenderNodeData
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexByteOffset;
    uint32_t stride;
    uint32_t particleCount;
    uint32_t channelMask;
    int renderMode;
};

uint32_t ChannelMask(uint32_t streams)
{
    uint32_t mask = 1u << kShaderChannelVertex;
    if (streams & kParticleStreamNormal)
        mask |= 1u << kShaderChannelNormal;
    if (streams & kParticleStreamColor)
        mask |= 1u << kShaderChannelColor;
    if (streams & kParticleStreamTexCoord0)
        mask |= 1u << kShaderChannelTexCoord0;
    return mask;
}

bool SameChunk(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b)
{
    return a.chunkId == b.chunkId && a.frameTag == b.frameTag;
}

VertexDeclaration* ParticleVertexDeclaration(uint32_t channelMask, const ChannelAssigns& channels)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(channelMask);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
}

void AppendParticleQuadDraws(uint32_t vertexByteOffset, uint32_t stride, uint32_t particleCount,
                             dynamic_array<DynamicVBO::DrawParams>& out)
{
    // The shared index list covers kMaxEmulatedQuads quads, so a larger system takes several
    // entries, each starting its vertices where the previous one stopped.
    uint32_t offset = vertexByteOffset;
    for (uint32_t left = particleCount; left != 0;)
    {
        const uint32_t n = std::min(left, DynamicVBO::kMaxEmulatedQuads);
        DynamicVBO::DrawParams params;
        params.stride = stride;
        params.vertexOffset = offset;
        params.vertexCount = 4 * n;
        params.indexOffset = 0;
        params.indexCount = 6 * n;
        out.push_back(params);
        offset += 4 * stride * n;
        left -= n;
    }
}

void DrawParticleBillboardNodes(RenderNodeQueue& queue, const RenderMultipleData& run, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f::identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    if (!params.reserve(size_t(run.count) * 2))
        return;
    // Nodes of one run share their stream layout (their batch key says so); systems reused from an
    // earlier camera of the frame lie in another chunk than those just built.
    const ParticleRenderNodeData* first = nullptr;
    VertexDeclaration* declaration = nullptr;
    for (uint32_t i = 0; i < run.count; ++i)
    {
        if (run.instances[i].subsetIndex != 0)
            continue;
        const RenderNode& node = queue.GetNode(run.instances[i].nodeIndex);
        const auto* data = static_cast<const ParticleRenderNodeData*>(node.customData);
        if (data == nullptr || data->renderMode == kParticleRenderNone || data->particleCount == 0)
            continue;
        if (first != nullptr && !SameChunk(first->chunk, data->chunk))
        {
            vbo.DrawChunk(first->chunk, channels, first->channelMask, declaration, params.data(),
                          uint32_t(params.size()));
            params.clear();
            first = nullptr;
        }
        if (first == nullptr)
        {
            first = data;
            declaration = ParticleVertexDeclaration(data->channelMask, channels);
        }
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        AppendParticleQuadDraws(data->vertexByteOffset, data->stride, data->particleCount, params);
    }
    if (first != nullptr && !params.empty())
        vbo.DrawChunk(first->chunk, channels, first->channelMask, declaration, params.data(), uint32_t(params.size()));
}

void DrawParticleBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int subset)
{
    const BatchInstanceData instance = {nodeIndex, uint32_t(subset)};
    RenderMultipleData run;
    run.instances = &instance;
    run.count = 1;
    DrawParticleBillboardNodes(queue, run, channels);
}

void CullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view)
{
    // The update jobs write what the geometry jobs read.
    ParticleSystem::SyncJobs(false);
    ParticleSystemGeometryJob::ScheduleJobs(renderers, count, camera, view);
}
} // namespace

void ParticleSystemRenderer::InitializeClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Register(&CullingOutputReady);
}

void ParticleSystemRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Unregister(&CullingOutputReady);
}

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (!m_Geometry.built || m_Geometry.particleCount == 0)
        return -1;
    const int index = BaseRenderer::FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    void* memory = source.allocator->Allocate(sizeof(ParticleRenderNodeData));
    if (memory == nullptr)
        return -1;
    auto* data = new (memory) ParticleRenderNodeData();
    data->chunk = m_Geometry.chunk;
    data->vertexByteOffset = m_Geometry.vertexByteOffset;
    data->stride = m_Geometry.vertexStride;
    data->particleCount = m_Geometry.particleCount;
    data->channelMask = ChannelMask(m_Data.activeStreamMask);
    data->renderMode = m_Data.renderMode;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.customData = data;
    node.sortingFudge = m_Data.sortingFudge;
    node.renderCallback = &DrawParticleBillboardNode;
    node.renderMultipleCallback = &DrawParticleBillboardNodes;
    // Nodes join a run only with equal keys, so a run's nodes share one vertex layout (bit 0: may
    // join at all).
    node.batchKey = (m_Data.activeStreamMask << 16) | 1u;
    node.batchFlags = node.batchKey;
    return index;
}

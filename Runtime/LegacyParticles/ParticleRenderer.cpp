#include "Runtime/LegacyParticles/ParticleRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"

TAVLO_IMPLEMENT_MODULE_CLASS(ParticleRenderer, "ParticleRenderer", "", 26, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

// Position, normal, colour and the first texture coordinate in one stream.
DefaultMeshVertexFormat gParticleVertexFormat(15);

namespace
{
const float kHalfDiagonal = 0.70710677F;

// Page memory is not aligned: the block is padded and aligned by hand, and the size taken stays a
// multiple of 16 so that what follows in the page keeps its alignment.
void* AllocateFromPage(PerThreadPageAllocator& allocator, size_t bytes)
{
    const size_t padded = (bytes + 15 + 15) & ~size_t(15);
    void* memory = allocator.Allocate(padded);
    if (memory == nullptr)
        return nullptr;
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t(15));
}
} // namespace

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode)
{
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer()
{
    ThreadedCleanup();
}

void ParticleRenderer::ThreadedCleanup()
{
    if (m_UVFrames != nullptr)
        TAVLO_FREE(kMemParticles, m_UVFrames);
    m_UVFrames = nullptr;
    m_NumberOfUVFrames = 0;
}

void ParticleRenderer::Reset()
{
    Renderer::Reset();
    m_StretchParticles = kBillboard;
    m_LengthScale = 2.0F;
    m_VelocityScale = 0.0F;
    m_MaxParticleSize = 0.25F;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0F;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    if (!(m_MaxParticleSize > 0.0F))
        m_MaxParticleSize = 0.0F;
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, int32_t(1));
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, int32_t(1));
    if (!(m_UVAnimation.cycles > 0.0F))
        m_UVAnimation.cycles = 0.0F;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    GenerateUVFrames();
}

// ---- frames

Rectf* ParticleRenderer::AllocateUVFrames(int count)
{
    ThreadedCleanup();
    // The byte size must fit the allocator's size type as well as int arithmetic elsewhere.
    if (count <= 0 || uint64_t(count) > uint64_t(std::numeric_limits<int32_t>::max()) / sizeof(Rectf))
        return nullptr;
    m_UVFrames = static_cast<Rectf*>(TAVLO_MALLOC_ALIGNED(kMemParticles, sizeof(Rectf) * size_t(count), 16));
    if (m_UVFrames == nullptr)
        return nullptr;
    m_NumberOfUVFrames = count;
    return m_UVFrames;
}

void ParticleRenderer::SetUVFrames(const Rectf* rects, int count)
{
    Rectf* frames = AllocateUVFrames(count);
    if (frames != nullptr && rects != nullptr)
        std::memcpy(frames, rects, sizeof(Rectf) * size_t(count));
    else if (frames != nullptr)
        ThreadedCleanup();
}

void ParticleRenderer::GenerateUVFrames()
{
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, int32_t(1));
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, int32_t(1));
    ThreadedCleanup();
    const int64_t x = m_UVAnimation.xTile, y = m_UVAnimation.yTile;
    const int64_t n = x * y;
    // A grid whose table would not fit is not made: the whole texture is drawn.
    if (n == 1 || n > int64_t(std::numeric_limits<int32_t>::max() / int32_t(sizeof(Rectf))))
        return;
    Rectf* frames = AllocateUVFrames(int(n));
    if (frames == nullptr)
        return;
    const float w = 1.0F / float(x), h = 1.0F / float(y);
    for (int64_t i = 0; i < n; ++i)
        frames[i] = Rectf(float(i % x) / float(x), 1.0F - h - float(i / x) / float(y), w, h);
}

void ParticleRenderer::SetUVAnimationXTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = tiles;
    GenerateUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = tiles;
    GenerateUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float cycles)
{
    if (cycles < 0.0F)
        cycles = 0.0F;
    if (!(cycles == m_UVAnimation.cycles))
        m_UVAnimation.cycles = cycles;
}

// ---- updates and bounds

ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
}

void ParticleRenderer::UpdateParticleRenderer()
{
    UpdateManagerState(true);
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = FindEmitter())
    {
        const bool shown = !emitter->GetParticles().empty();
        SetVisible(shown);
        if (shown)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Renderer::UpdateRenderer();
}

void ParticleRenderer::AdjustBoundsForStretch(const ParticleEmitter& emitter, MinMaxAABB& box) const
{
    for (const Particle& p : emitter.GetParticles())
    {
        const float v2 = SqrMagnitude(p.velocity);
        if (v2 > 1e-5F)
            box.Encapsulate(p.position - p.velocity * (m_LengthScale * p.size / std::sqrt(v2) + m_VelocityScale));
    }
}

void ParticleRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransform();
    if (m_TransformDirty)
    {
        m_TransformInfo.transformType = transform->GetTransformType();
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    const ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
    {
        m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
        return;
    }
    const PrivateParticleInfo& info = emitter->GetPrivateInfo();
    MinMaxAABB box = info.aabb;
    if (m_StretchParticles == kStretch)
        AdjustBoundsForStretch(*emitter, box);
    const float grow = kHalfDiagonal * info.maxParticleSize;
    box.m_Min -= Vector3f(grow, grow, grow);
    box.m_Max += Vector3f(grow, grow, grow);
    const AABB bounds(box.GetCenter(), box.GetExtent());
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    if (info.useWorldSpace)
    {
        m_TransformInfo.worldAABB = bounds;
        InverseTransformAABB(bounds, position, rotation, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        TransformAABB(bounds, position, rotation, m_TransformInfo.worldAABB);
    }
}

// ---- render nodes

int ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return -1;
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    if (camera == nullptr || source.allocator == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    const ParticleArray& particles = emitter->GetParticles();
    const int count = int(particles.size());
    auto* data = static_cast<LegacyParticleRenderingData*>(
        AllocateFromPage(*source.allocator, sizeof(LegacyParticleRenderingData)));
    Rectf* frames = nullptr;
    if (m_NumberOfUVFrames > 0)
        frames = static_cast<Rectf*>(AllocateFromPage(*source.allocator, sizeof(Rectf) * size_t(m_NumberOfUVFrames)));
    Particle* copy =
        static_cast<Particle*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(Particle) * size_t(count), 16));
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.renderCallback = &DrawParticlesFromNodeQueue;
    node.cleanupCallback = &CleanupParticlesFromNodeQueue;
    node.customData = nullptr;
    if (data == nullptr || copy == nullptr || (m_NumberOfUVFrames > 0 && frames == nullptr))
    {
        // The node stays and draws nothing.
        if (copy != nullptr)
            TAVLO_FREE(kMemTempJobAlloc, copy);
        return index;
    }
    new (data) LegacyParticleRenderingData();
    const Transform* transform = GetTransform();
    const PrivateParticleInfo& info = emitter->GetPrivateInfo();
    data->localToWorld = transform->GetLocalToWorldMatrixNoScale();
    data->worldToCamera = camera->GetWorldToCameraMatrix();
    data->cameraVelocity =
        info.useWorldSpace ? camera->GetVelocity() : transform->InverseTransformDirection(camera->GetVelocity());
    const Transform* cameraTransform =
        camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryComponent<Transform>() : nullptr;
    data->cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf::identity();
    // A camera without a view area (no screen, no target) has no finite width: nothing shows.
    float width = camera->CalculateFarPlaneWorldSpaceLength();
    if (!std::isfinite(width))
        width = 0.0F;
    if (camera->GetOrthographic())
    {
        data->maxSizeDepthFactor = 0.0F;
        data->maxSizeConstant = width * m_MaxParticleSize;
    }
    else
    {
        data->maxSizeDepthFactor = -(width * m_MaxParticleSize) / camera->GetFar();
        data->maxSizeConstant = 0.0F;
    }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->renderMode = m_StretchParticles;
    const float cycles = float(m_NumberOfUVFrames) * m_UVAnimation.cycles;
    data->uvFrameCycles = cycles >= 0.0F && cycles < 2147483520.0F ? int32_t(cycles) : 0;
    data->useWorldSpace = info.useWorldSpace;
    data->particleCount = count;
    std::memcpy(static_cast<void*>(copy), particles.data(), sizeof(Particle) * size_t(count));
    data->particles = copy;
    data->uvFrameCount = m_NumberOfUVFrames;
    data->uvFrames = frames;
    if (frames != nullptr)
        std::memcpy(frames, m_UVFrames, sizeof(Rectf) * size_t(m_NumberOfUVFrames));
    node.customData = data;
    return index;
}

void ParticleRenderer::DrawParticlesFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex,
                                                  const ChannelAssigns& channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const LegacyParticleRenderingData*>(node.customData);
    if (data == nullptr || data->particleCount <= 0)
        return;
    const Rectf* frames = data->uvFrameCount >= 1 ? data->uvFrames : nullptr;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(data->particleCount) * 4;
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(ParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk) || chunk.vbPtr == nullptr)
        return;
    ParticleRenderer_FillVertexData(static_cast<ParticleVertex*>(chunk.vbPtr), *data, data->particles, frames);
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    device.SetWorldMatrixAndType(Matrix4x4f::identity, TransformType(0));
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    MeshVertexFormat* format = gParticleVertexFormat.GetVertexFormatOrDefault();
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
    vbo.DrawChunk(chunk, channels, gParticleVertexFormat.GetChannelMask(), declaration);
}

void ParticleRenderer::CleanupParticlesFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<LegacyParticleRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->particles != nullptr)
        TAVLO_FREE(kMemTempJobAlloc, data->particles);
    data->particles = nullptr;
    node.customData = nullptr;
}

#include "Runtime/Renderers/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SpriteRendererAnimationBinding.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(SpriteRenderer, "SpriteRenderer", "", 212, kClassNone,
                                 &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

namespace
{
// Static names are named again by every name registry; not const, as each writes its numbers.
ShaderPropertySheet::FastPropertyName s_MainTex("_MainTex");
ShaderPropertySheet::FastPropertyName s_AlphaTex("_AlphaTex");
ShaderPropertySheet::FastPropertyName s_MainTexTexelSize("_MainTex_TexelSize");

Sprite* ResolveSprite(PPtr<Sprite> reference)
{
    return reference.IsNull() ? nullptr : static_cast<Sprite*>(reference);
}

// The colour channels' linear value: the sRGB curve up to 1, a plain 2.2 power above it.
float SpriteColorToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

uint8_t SpriteColorByte(float c)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, c)) * 255.0f + 0.5f);
}

void CleanupSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customData != nullptr)
    {
        SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.customData);
        if (data->shared != nullptr)
            data->shared->Release();
        data->shared = nullptr;
    }
    node.customData = nullptr;
}

// The node's draw record in page memory; false when no page could be had.
bool AttachSpriteNodeData(const SpriteRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node)
{
    void* memory = allocator.Allocate(sizeof(SpriteRenderNodeData));
    if (memory == nullptr)
        return false;
    SpriteRenderNodeData* data = new (memory) SpriteRenderNodeData();
    data->shared = renderer.GetGeometry();
    data->flipX = renderer.GetFlipX() ? 1 : 0;
    data->flipY = renderer.GetFlipY() ? 1 : 0;
    data->color = renderer.GetColor();
    node.customData = data;
    node.cleanupCallback = &CleanupSpriteNode;
    return true;
}
} // namespace

void SpriteRenderer::CleanupClass()
{
    CleanupSpriteRendererAnimationBindingInterface();
}

void SpriteRenderer::InitializeClass()
{
    InitializeSpriteRendererAnimationBindingInterface();
    RegisterPrepareRenderNodesCallback(kRendererSprite, &PrepareSpriteRenderNodes<false>,
                                       &PrepareSpriteRenderNodes<true>);
}

template<bool kFromJob>
void SpriteRenderer::PrepareSpriteRenderNodes(RenderNodeQueuePrepareThreadContext& context)
{
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        BaseRenderer* base = context.CurrentRenderer();
        // Another type's run begins here; the cursor stays on it.
        if (base->GetRendererType() != kRendererSprite)
            return;
        SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(base);
        if (renderer.m_CachedSprite == nullptr)
            continue;
        if (kFromJob)
        {
            if (renderer.m_CachedSprite->GetRenderData().IsUVCalculationPending() || renderer.m_TransformDirty ||
                renderer.m_BoundsDirty)
            {
                QueuePrepareNodeToMainThread(context);
                continue;
            }
        }
        else if (renderer.m_TransformDirty || renderer.m_BoundsDirty)
        {
            renderer.UpdateTransformInfo();
            renderer.ClearDirtyFlags();
        }
        RenderNode& node = context.nodes[context.nodeIndex];
        FlattenCommonData(renderer, renderer.GetTransformInfo(), kLODFadeDisabled, node);
        if (!FlattenSharedMaterialData<kFromJob>(renderer, context.allocator, node) ||
            !AttachSpriteNodeData(renderer, context.allocator, node))
        {
            node.materials = nullptr;
            if (kFromJob)
                QueuePrepareNodeToMainThread(context);
            continue;
        }
        node.batchFlags = 1;
        ++context.nodeIndex;
    }
}

template void SpriteRenderer::PrepareSpriteRenderNodes<false>(RenderNodeQueuePrepareThreadContext&);
template void SpriteRenderer::PrepareSpriteRenderNodes<true>(RenderNodeQueuePrepareThreadContext&);

int SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (GetMaterialCount() >= 2)
    {
        const GameObject* go = GetGameObjectPtr();
        WarningStringObject(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                                   "to reset the SpriteRenderer's material list.",
                                   go != nullptr ? go->GetName() : "")
                                .c_str(),
                            GetInstanceID());
        return -1;
    }
    if (m_CachedSprite == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    if (!AttachSpriteNodeData(*this, *source.allocator, queue.GetNode(uint32_t(index))))
        return -1;
    return index;
}

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
{
    // Sprites cast and receive no shadows and use no probes unless asked to.
    SetCastShadows(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
    m_SpriteNode.owner = this;
}

SpriteRenderer::~SpriteRenderer()
{
    ThreadedCleanup();
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    BoundsChanged();
    UpdateCachedSprite();
}

void SpriteRenderer::MainThreadCleanup()
{
    if (m_SpriteNode.IsLinked())
        m_SpriteNode.Unlink();
    m_CachedSprite = nullptr;
    Renderer::MainThreadCleanup();
}

void SpriteRenderer::SmartReset()
{
    Renderer::SmartReset();
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterial(settings != nullptr ? settings->GetBuiltinMaterial(GraphicsSettings::kSpritesDefaultMaterial)
                                    : PPtr<Material>(),
                0);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    UpdateCachedSprite();
}

void SpriteRenderer::UpdateCachedSprite()
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_TransformDirty = 1;
    BoundsChanged();
    if (m_SpriteNode.IsLinked())
        m_SpriteNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteNode);
}

void SpriteRenderer::SetupProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData)
{
    TextureID id;
    Vector4f texel(0, 0, 0, 0);
    const Texture2D* texture = renderData.texture.IsNull() ? nullptr : static_cast<Texture2D*>(renderData.texture);
    if (texture != nullptr)
    {
        id = texture->GetUnscaledTexID();
        texel = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                         float(texture->GetDataHeight()));
    }
    sheet.ReservePropertyCount(4);
    sheet.SetTextureWithNoAuxiliaryProperties(s_MainTex, id, kTexDim2D, 0);
    sheet.SetVector(s_MainTexTexelSize, texel);
    const Texture2D* alpha =
        renderData.alphaTexture.IsNull() ? nullptr : static_cast<Texture2D*>(renderData.alphaTexture);
    if (alpha != nullptr)
        sheet.SetTextureWithNoAuxiliaryProperties(s_AlphaTex, alpha->GetUnscaledTexID(), kTexDim2D, 0);
}

AABB SpriteRenderer::GetSpriteBounds() const
{
    const Sprite* sprite = m_CachedSprite != nullptr ? m_CachedSprite : ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return sprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
}

void SpriteRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = GetSpriteBounds();
}

void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        // Mirroring and sprite meshes make every transform count as non-uniformly scaled.
        m_TransformInfo.transformType = (transform->GetTransformType() & ~7u) | 2u;
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformAABBSlow(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

SharedSpriteRenderData* SpriteRenderer::GetGeometry() const
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    SpriteRenderData& rd = m_CachedSprite->GetRenderData();
    const SharedSpriteRenderData& shared = rd.GetSharedData();
    if (shared.vertices.empty() || shared.indices.empty())
        return nullptr;
    return rd.AcquireSharedData();
}

ColorRGBA32 SpriteRenderer::GetDeviceColor(const ColorRGBAf& color)
{
    return GetDeviceColor(color, GetActiveColorSpace() == kLinearColorSpace);
}

ColorRGBA32 SpriteRenderer::GetDeviceColor(const ColorRGBAf& color, bool linear)
{
    ColorRGBAf c = color;
    if (linear)
        c = ColorRGBAf(SpriteColorToLinear(c.r), SpriteColorToLinear(c.g), SpriteColorToLinear(c.b), c.a);
    return ColorRGBA32(SpriteColorByte(c.r), SpriteColorByte(c.g), SpriteColorByte(c.b), SpriteColorByte(c.a));
}

int SpriteRenderer::GetVertexFormatIndex(uint32_t channelMask)
{
    return 2 * int((channelMask >> 7) & 1u) + int((channelMask >> 1) & 1u);
}

uint32_t SpriteRenderer::GetVertexFormatChannels(int index)
{
    static const uint32_t kChannels[4] = {13, 15, 141, 143};
    return kChannels[index & 3];
}

size_t PlanSpriteBatch(const SpriteBatchItem* items, size_t count, size_t begin, SpriteBatch& batch)
{
    batch = SpriteBatch();
    uint32_t opened = 0;
    bool open = false;
    size_t i = begin;
    for (; i < count; ++i)
    {
        const SpriteBatchItem& item = items[i];
        if (item.vertexCount == 0 || item.indexCount == 0)
            continue;
        if (open && batch.indexCount + item.indexCount > kSpriteBatchMaxIndices)
            break;
        // Indices are offset by the batch's vertex total and kept in 16 bits.
        if (batch.vertexCount != 0 && batch.vertexCount + item.vertexCount > kSpriteBatchMaxVertices)
            break;
        if (!open)
        {
            batch.jobs.emplace_back();
            batch.jobs.back().firstVertex = batch.vertexCount;
            ++opened;
            open = true;
        }
        SpriteBatchJob& job = batch.jobs.back();
        job.items.push_back(uint32_t(i));
        job.vertexCount += item.vertexCount;
        job.indexCount += item.indexCount;
        batch.vertexCount += item.vertexCount;
        batch.indexCount += item.indexCount;
        if (job.items.size() == kSpritesPerBatchJob)
            open = false;
        if (opened == kSpriteBatchJobs)
        {
            ++i;
            break;
        }
    }
    return i;
}

uint32_t SpriteVertexSize(uint32_t channelMask)
{
    uint32_t size = 12 + 4 + 8;
    if (channelMask & (1u << 1))
        size += 12;
    if (channelMask & (1u << 7))
        size += 16;
    return size;
}

void TransformSprite(uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                     const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                     ColorRGBA32 color, uint32_t firstVertex)
{
    const bool normal = (channelMask & (1u << 1)) != 0;
    const bool tangent = (channelMask & (1u << 7)) != 0;
    static const float kNormal[3] = {0, 0, -1};
    static const float kTangent[4] = {1, 0, 0, -1};
    uint8_t* out = vertexOut;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f p = matrix.MultiplyPoint3(vertices[i].pos);
        memcpy(out, &p, 12);
        out += 12;
        if (normal)
        {
            memcpy(out, kNormal, 12);
            out += 12;
        }
        memcpy(out, &color, 4);
        out += 4;
        memcpy(out, &vertices[i].uv, 8);
        out += 8;
        if (tangent)
        {
            memcpy(out, kTangent, 16);
            out += 16;
        }
    }
    vertexOut = out;
    if (firstVertex == 0)
        memcpy(indexOut, indices, size_t(indexCount) * 2);
    else
        for (uint32_t i = 0; i < indexCount; ++i)
            indexOut[i] = uint16_t(indices[i] + firstVertex);
    indexOut += indexCount;
}

Matrix4x4f SpriteBatchMatrix(const Matrix4x4f& world, bool flipX, bool flipY)
{
    if (!flipX && !flipY)
        return world;
    Matrix4x4f result = world;
    result.Scale(Vector3f(flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f, 1.0f));
    return result;
}

void SpriteRenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t jobIndex)
{
    DynamicVBOGeometryJobOutput& output = data->outputs[jobIndex];
    const SpriteBatchJobRecord& record = static_cast<const SpriteBatchJobRecord*>(data->userData)[jobIndex];
    if (output.vertexData == nullptr || output.indexData == nullptr || record.count == 0)
        return;
    uint8_t* vertexOut = static_cast<uint8_t*>(output.vertexData);
    uint16_t* indexOut = output.indexData;
    uint32_t first = record.firstVertex;
    for (uint32_t k = 0; k < record.count && k < kSpritesPerBatchJob; ++k)
    {
        const SharedSpriteRenderData& shared = *record.shared[k];
        const uint32_t vertexCount = uint32_t(shared.vertices.size());
        TransformSprite(vertexOut, indexOut, record.channelMasks[k], record.matrices[k], shared.vertices.data(),
                        vertexCount, shared.indices.data(), uint32_t(shared.indices.size()),
                        SpriteRenderer::GetDeviceColor(record.colors[k]), first);
        first += vertexCount;
    }
}

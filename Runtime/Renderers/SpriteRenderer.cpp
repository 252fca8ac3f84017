/*
 * Draws sprites as dynamic geometry. A renderer keeps a cached sprite, its shader properties and
 * its transform info current. A prepare pass, on jobs or the main thread, flattens these into
 * render nodes, each with a draw record that holds a counted reference to the sprite's geometry
 * until the node's cleanup. One node is drawn with its vertices in local space. A run of nodes is
 * split into batches whose jobs write world-space vertices into one shared chunk per batch. Record
 * layout, vertex stride and channel mask must agree between the code that fills a batch and the
 * jobs that read it.
 */
#include "Runtime/Renderers/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SpriteRendererAnimationBinding.h"
#include "Runtime/Shaders/Material.h"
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

const char kExternalAlphaKeyword[] = "ETC1_EXTERNAL_ALPHA";

// Null comes back both for an empty reference and for one whose object cannot be had, so callers
// need a single check.
Sprite* ResolveSprite(PPtr<Sprite> reference)
{
    return reference.IsNull() ? nullptr : static_cast<Sprite*>(reference);
}

// The colour channels' linear value: the sRGB curve up to 1, a plain 2.2 power above it.
float SpriteColorToLinear(float c)
{
    // The linear foot of the sRGB curve. Negative input also lands here and stays negative until
    // SpriteColorByte clamps it.
    if (c <= 0.04045f)
        return c / 12.92f;
    // For example 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214.
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    // Exactly 1 is returned as it is, so full white cannot lose a step to rounding in pow.
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 2.0 gives 255.
// The argument order matters for NaN: std::max(0.0f, c) returns its first argument when the
// comparison fails, so NaN becomes 0.
inline __attribute__((always_inline)) uint8_t SpriteColorByte(float c)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, c)) * 255.0f + 0.5f);
}

// Local, so that the geometry jobs call it inline (an exported function of the engine library may
// be interposed, so calls to it are not inlined).
inline __attribute__((always_inline)) ColorRGBA32 SpriteDeviceColor(const ColorRGBAf& color, bool linear)
{
    ColorRGBAf c = color;
    // Alpha is coverage and not light, so it keeps its value while the three colour channels are
    // converted.
    if (linear)
        c = ColorRGBAf(SpriteColorToLinear(c.r), SpriteColorToLinear(c.g), SpriteColorToLinear(c.b), c.a);
    return ColorRGBA32(SpriteColorByte(c.r), SpriteColorByte(c.g), SpriteColorByte(c.b), SpriteColorByte(c.a));
}

// The node's draw record in page memory; false when no page could be had.
bool AttachSpriteNodeData(const SpriteRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node)
{
    // Memory is taken before the geometry reference, so a failed allocation leaves no reference to
    // give back.
    void* memory = allocator.Allocate(sizeof(SpriteRenderNodeData));
    if (memory == nullptr)
        return false;
    SpriteRenderNodeData* data = new (memory) SpriteRenderNodeData();
    // GetGeometry hands over a reference that SpriteRenderer_Cleanup releases. It may be null for
    // a sprite with no vertices or indices; the node is still valid then, and the draw functions
    // skip it.
    data->shared = renderer.GetGeometry();
    data->flipX = renderer.GetFlipX() ? 1 : 0;
    data->flipY = renderer.GetFlipY() ? 1 : 0;
    // Stored as the renderer has it; conversion to the device's colour space waits until the
    // vertices are written.
    data->color = renderer.GetColor();
    node.customData = data;
    node.renderCallback = &SpriteRenderer_Render;
    node.renderMultipleCallback = &SpriteRenderer_RenderMultiple;
    node.cleanupCallback = &SpriteRenderer_Cleanup;
    return true;
}
} // namespace

// Gives back the geometry reference taken when the draw record was attached. The pointers are
// cleared afterwards, so a second call on the same node does nothing. The record itself lies in
// the page allocator's memory and is not freed here.
void SpriteRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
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

void SpriteRenderer::CleanupClass()
{
    CleanupSpriteRendererAnimationBindingInterface();
}

void SpriteRenderer::InitializeClass()
{
    InitializeSpriteRendererAnimationBindingInterface();
    // The first callback is the main-thread version, which may refresh a stale renderer; the
    // second is the job version, which defers such a renderer to the main thread.
    RegisterPrepareRenderNodesCallback(kRendererSprite, &PrepareSpriteRenderNodes<false>,
                                       &PrepareSpriteRenderNodes<true>);
}

// Turns one run of visible sprite renderers into nodes. The context's two cursors move separately:
// visibleIndex passes each renderer looked at, nodeIndex moves on just for a finished node, so the
// nodes stay dense when renderers are skipped or deferred.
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
            // A job must not change the renderer or its sprite, which other threads may be
            // reading. Anything still to be computed, be it UVs, transform or bounds, sends the
            // renderer to the main thread.
            if (renderer.m_CachedSprite->GetRenderData().IsUVCalculationPending() || renderer.m_TransformDirty ||
                renderer.m_BoundsDirty)
            {
                QueuePrepareNodeToMainThread(context);
                continue;
            }
        }
        else if (renderer.m_TransformDirty || renderer.m_BoundsDirty)
        {
            // The update reads the dirty flags to decide what to recompute, so they are cleared
            // after it and not before.
            renderer.UpdateTransformInfo();
            renderer.ClearDirtyFlags();
        }
        RenderNode& node = context.nodes[context.nodeIndex];
        FlattenCommonData(renderer, renderer.GetTransformInfo(), kLODFadeDisabled, node);
        ClearProbes(node);
        if (!FlattenSharedMaterialData<kFromJob>(renderer, context.allocator, node) ||
            !AttachSpriteNodeData(renderer, context.allocator, node))
        {
            // The slot was partly filled but nodeIndex has not moved, so the next renderer writes
            // over it. A job passes the renderer on for another try on the main thread; on the
            // main thread it is left out of this pass.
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

// Adds this renderer to a queue outside the prepare callbacks and returns its node index, or -1
// when there is nothing to draw. Two or more materials are refused with a warning.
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
    // The link carries its owner so that a sprite walking its list of users can get from the link
    // back to this renderer.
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
    SetupProperties();
    UpdateCachedSprite();
}

// The link is a member of this object, so it must leave the sprite's user list before the object
// goes; otherwise the list would point into freed memory.
void SpriteRenderer::MainThreadCleanup()
{
    if (m_SpriteNode.IsLinked())
        m_SpriteNode.Unlink();
    m_CachedSprite = nullptr;
    Renderer::MainThreadCleanup();
}

// Leaves exactly one material slot, filled with the built-in sprite material, or with an empty
// reference when there are no graphics settings.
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
    // Compares references, not resolved objects. Setting the same reference again costs nothing
    // and does not rebuild the properties.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    SetupProperties();
    UpdateCachedSprite();
}

// Keeps one invariant: the link sits in the user list of the sprite that m_CachedSprite names, and
// in none when that is null. Comparing resolved pointers lets this be called freely, since an
// unchanged sprite keeps its link.
void SpriteRenderer::UpdateCachedSprite()
{
    Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_TransformDirty = 1;
    BoundsChanged();
    // The link can be in one list at a time, so it leaves the old sprite's list before it joins
    // the new one's.
    if (m_SpriteNode.IsLinked())
        m_SpriteNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteNode);
}

// Copies the sprite's textures into the renderer's property sheet and sets the external alpha
// keyword on its materials. Without a sprite the sheet keeps its earlier values; such a renderer
// gets no node once its cached sprite is null too.
void SpriteRenderer::SetupProperties()
{
    const Sprite* sprite = ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return;
    const SpriteRenderData& renderData = GetSpriteRenderDataInContext(*sprite);
    ShaderPropertySheet& sheet = GetCustomPropertiesRememberToUpdateHash();
    SetupProperties(sheet, renderData);
    // The hash covers the sheet's contents, so it is computed after the last write; a stale one
    // would misreport whether two sheets are equal.
    sheet.ComputeHash();
    const bool externalAlpha =
        !renderData.alphaTexture.IsNull() && static_cast<Texture2D*>(renderData.alphaTexture) != nullptr;
    // The keyword is the material's own: every renderer sharing the material sees it.
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        const PPtr<Material> slot(GetMaterial(i));
        Material* material = slot.IsNull() ? nullptr : static_cast<Material*>(slot);
        if (material == nullptr)
            continue;
        if (externalAlpha)
            material->EnableKeyword(kExternalAlphaKeyword);
        else
            material->DisableKeyword(kExternalAlphaKeyword);
    }
}

// Without a texture, an empty id and a zero size vector are still written, so the previous
// sprite's texture does not linger in the sheet.
void SpriteRenderer::SetupProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData)
{
    TextureID id;
    Vector4f texel(0, 0, 0, 0);
    const Texture2D* texture = renderData.texture.IsNull() ? nullptr : static_cast<Texture2D*>(renderData.texture);
    if (texture != nullptr)
    {
        id = texture->GetUnscaledTexID();
        // The vector holds the texel size in x and y and the texture's data size in pixels in z
        // and w.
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
    // Falls back to resolving the reference, as bounds may be asked for before the cache is
    // filled. With no sprite the box is a single point at the local origin.
    const Sprite* sprite = m_CachedSprite != nullptr ? m_CachedSprite : ResolveSprite(m_Sprite);
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return sprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
}

void SpriteRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = GetSpriteBounds();
}

// Recomputes just what the dirty flags name, then derives the world box from both parts. The
// matrix and the local box must therefore be current before the last step. The flags are left set;
// the caller clears them.
void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        // Mirroring and sprite meshes make every transform count as non-uniformly scaled.
        m_TransformInfo.transformType = (transform->GetTransformType() & ~7u) | 2u;
        // The type's low three bits are replaced by the value 2 and the higher bits kept: 13
        // (binary 1101) becomes 8 | 2 = 10.
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformAABBSlow(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// The caller owns the returned reference and must release it. Null means no sprite or a mesh
// without vertices or indices, so a non-null result can be drawn without further checks on
// emptiness.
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
    return SpriteDeviceColor(color, linear);
}

// Packs bit 7 of the mask (tangent) and bit 1 (normal) into 0..3. Mask 141 has bit 7 set and bit 1
// clear, so it gives 2, and GetVertexFormatChannels(2) gives 141 back. The other bits do not
// affect the result.
int SpriteRenderer::GetVertexFormatIndex(uint32_t channelMask)
{
    return 2 * int((channelMask >> 7) & 1u) + int((channelMask >> 1) & 1u);
}

uint32_t SpriteRenderer::GetVertexFormatChannels(int index)
{
    // The order must follow GetVertexFormatIndex: 13 is the base, 15 adds bit 1, 141 adds bit 7,
    // and 143 adds both.
    static const uint32_t kChannels[4] = {13, 15, 141, 143};
    return kChannels[index & 3];
}

namespace
{
// Where the jobs and the batch end, walking items from begin: the sink opens job records, takes
// the sprites and closes the records. Returns where the next batch begins.
template<class ItemAt, class Sink>
size_t WalkSpriteBatch(size_t count, size_t begin, ItemAt itemAt, Sink& sink)
{
    uint32_t opened = 0;
    bool open = false;
    uint32_t inJob = 0, jobVertices = 0, jobIndices = 0;
    uint32_t batchVertices = 0, batchIndices = 0;
    size_t i = begin;
    for (; i < count; ++i)
    {
        const SpriteBatchItem item = itemAt(i);
        // Nothing to draw: the item is passed over without opening a job or counting towards one,
        // so a run of empty items yields no jobs at all.
        if (item.vertexCount == 0 || item.indexCount == 0)
            continue;
        // Leaving without advancing makes this sprite the first of the next batch. A batch's first
        // sprite skips both limits, whatever its size, so each walk moves forward and the caller's
        // loop ends.
        if (open && batchIndices + item.indexCount > kSpriteBatchMaxIndices)
            break;
        // Indices are offset by the batch's vertex total and kept in 16 bits.
        if (batchVertices != 0 && batchVertices + item.vertexCount > kSpriteBatchMaxVertices)
            break;
        if (!open)
        {
            // The job's first vertex is the total of all jobs before it. Knowing it up front lets
            // the jobs run in any order and still write indices that fit the shared chunk.
            sink.OpenJob(opened, batchVertices);
            ++opened;
            open = true;
            inJob = jobVertices = jobIndices = 0;
        }
        sink.Append(opened - 1, i);
        jobVertices += item.vertexCount;
        jobIndices += item.indexCount;
        batchVertices += item.vertexCount;
        batchIndices += item.indexCount;
        if (++inJob == kSpritesPerBatchJob)
        {
            sink.CloseJob(opened - 1, jobVertices, jobIndices);
            open = false;
        }
        if (opened == kSpriteBatchJobs)
        {
            // The sprite just appended belongs to this batch, so the index steps past it;
            // otherwise the next batch would draw it again.
            ++i;
            break;
        }
    }
    // A job that was not filled still needs its totals reported. A full one was closed in the loop
    // and is not closed twice.
    if (open)
        sink.CloseJob(opened - 1, jobVertices, jobIndices);
    return i;
}

struct SpriteBatchPlanSink
{
    SpriteBatch& batch;
    void OpenJob(uint32_t, uint32_t firstVertex)
    {
        batch.jobs.emplace_back();
        batch.jobs.back().firstVertex = firstVertex;
    }
    void Append(uint32_t job, size_t item) { batch.jobs[job].items.push_back(uint32_t(item)); }
    void CloseJob(uint32_t job, uint32_t vertexCount, uint32_t indexCount)
    {
        batch.jobs[job].vertexCount = vertexCount;
        batch.jobs[job].indexCount = indexCount;
        batch.vertexCount += vertexCount;
        batch.indexCount += indexCount;
    }
};
} // namespace

// Plans one batch without drawing, starting from a cleared result. Passing the returned index as
// the next begin, until it reaches count, covers the whole list.
size_t PlanSpriteBatch(const SpriteBatchItem* items, size_t count, size_t begin, SpriteBatch& batch)
{
    batch = SpriteBatch();
    SpriteBatchPlanSink sink{batch};
    return WalkSpriteBatch(count, begin, [items](size_t i) { return items[i]; }, sink);
}

// Bytes per vertex: 24 for position, colour and uv, 12 more for a normal, 16 more for a tangent.
// The four layouts are 24, 36, 40 and 52 bytes, which must equal kStride in
// TransformSpriteVertices or the vertices would drift apart in the buffer.
uint32_t SpriteVertexSize(uint32_t channelMask)
{
    uint32_t size = 12 + 4 + 8;
    if (channelMask & (1u << 1))
        size += 12;
    if (channelMask & (1u << 7))
        size += 16;
    return size;
}

namespace
{
inline void StoreFloat(uint8_t* out, float value)
{
    memcpy(out, &value, 4);
}

using SpriteLanes = float __attribute__((vector_size(16)));

// The first three lanes into 12 bytes. Stored straight from the register: a copy of the vector
// through memory would go out to the stack and be read back for every vertex.
inline __attribute__((always_inline)) void StorePosition(uint8_t* out, SpriteLanes p)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128 lanes = __m128(p);
    // Two lanes go out as 8 bytes and the third as 4. A full 16-byte store would run into the
    // field after the position.
    _mm_storel_pi(reinterpret_cast<__m64*>(out), lanes);
    _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(lanes, lanes));
#else
    memcpy(out, &p, 12);
#endif
}

// One vertex layout: position, [normal], colour, uv, [tangent]. Each value is stored on its own: a
// vertex assembled in a local first and copied out stalls on the reload of its partial writes.
template<bool kNormal, bool kTangent>
uint8_t* TransformSpriteVertices(uint8_t* out, const Matrix4x4f& matrix, const SpriteVertex* vertices,
                                 uint32_t vertexCount, ColorRGBA32 color)
{
    // With normal and tangent the offsets are position 0, normal 12, colour 24, uv 28, tangent 36,
    // and a stride of 52. With neither, colour is at 12, uv at 16, and the stride is 24.
    constexpr uint32_t kColor = kNormal ? 24 : 12;
    constexpr uint32_t kUV = kColor + 4;
    constexpr uint32_t kStride = kUV + 8 + (kTangent ? 16 : 0);
    // The matrix's columns as four-lane vectors: lane by lane the sums run in the order of
    // Matrix4x4f::MultiplyPoint3 ((x + y) + z) + w, so the bits are the same.
    using Lanes = SpriteLanes;
    const float* m = matrix.GetPtr();
    const Lanes c0 = {m[0], m[1], m[2], 0}, c1 = {m[4], m[5], m[6], 0}, c2 = {m[8], m[9], m[10], 0};
    const Lanes c3 = {m[12], m[13], m[14], 0};
    uint32_t packed;
    memcpy(&packed, &color, 4);
    for (uint32_t i = 0; i < vertexCount; ++i, out += kStride)
    {
        const SpriteVertex& v = vertices[i];
        const Lanes p = c0 * v.pos.x + c1 * v.pos.y + c2 * v.pos.z + c3;
        StorePosition(out, p);
        if constexpr (kNormal)
        {
            // The normal (0, 0, -1) and the tangent (1, 0, 0, -1) are constants. The matrix is not
            // applied to them, so they do not follow a rotated or mirrored sprite.
            StoreFloat(out + 12, 0);
            StoreFloat(out + 16, 0);
            StoreFloat(out + 20, -1);
        }
        memcpy(out + kColor, &packed, 4);
        memcpy(out + kUV, &v.uv, 8);
        if constexpr (kTangent)
        {
            StoreFloat(out + kUV + 8, 1);
            StoreFloat(out + kUV + 12, 0);
            StoreFloat(out + kUV + 16, 0);
            StoreFloat(out + kUV + 20, -1);
        }
    }
    return out;
}
} // namespace

namespace
{
// Inline in the geometry jobs: called per sprite, its ten arguments would otherwise go through the
// stack every time.
inline __attribute__((always_inline)) void TransformSpriteInline(uint8_t*& vertexOut, uint16_t*& indexOut,
                                                                 uint32_t channelMask, const Matrix4x4f& matrix,
                                                                 const SpriteVertex* vertices, uint32_t vertexCount,
                                                                 const uint16_t* indices, uint32_t indexCount,
                                                                 ColorRGBA32 color, uint32_t firstVertex)
{
    // The mask is tested once per sprite and picks a loop compiled for that layout, which keeps
    // the branches out of the per-vertex work. Both output pointers are advanced past what was
    // written, ready for the next sprite.
    const bool normal = (channelMask & (1u << 1)) != 0;
    const bool tangent = (channelMask & (1u << 7)) != 0;
    if (normal)
        vertexOut = tangent ? TransformSpriteVertices<true, true>(vertexOut, matrix, vertices, vertexCount, color)
                            : TransformSpriteVertices<true, false>(vertexOut, matrix, vertices, vertexCount, color);
    else
        vertexOut = tangent ? TransformSpriteVertices<false, true>(vertexOut, matrix, vertices, vertexCount, color)
                            : TransformSpriteVertices<false, false>(vertexOut, matrix, vertices, vertexCount, color);
    // A sprite's indices count from its own first vertex. At the start of a chunk they can be
    // copied; later they are shifted, so 0, 1, 2 with firstVertex 4 become 4, 5, 6. The sum must
    // fit 16 bits, which the batch's vertex limit is there to keep.
    if (firstVertex == 0)
        memcpy(indexOut, indices, size_t(indexCount) * 2);
    else
        for (uint32_t i = 0; i < indexCount; ++i)
            indexOut[i] = uint16_t(indices[i] + firstVertex);
    indexOut += indexCount;
}
} // namespace

void TransformSprite(uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                     const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                     ColorRGBA32 color, uint32_t firstVertex)
{
    TransformSpriteInline(vertexOut, indexOut, channelMask, matrix, vertices, vertexCount, indices, indexCount, color,
                          firstVertex);
}

namespace
{
// The world matrix post-multiplied by the mirroring scale: a flip negates the matrix's x or y
// column. Written in place, as batches fill thousands of records.
void WriteSpriteBatchMatrix(Matrix4x4f& out, const Matrix4x4f& world, bool flipX, bool flipY)
{
    // Elements 0 to 3 are the x column and 4 to 7 the y column. The translation column stays, so
    // the sprite mirrors about its own origin: with a world x offset of 5, local x = 1 lands at 4
    // instead of 6.
    out = world;
    if (flipX)
        for (int i = 0; i < 4; ++i)
            out[i] = -out[i];
    if (flipY)
        for (int i = 4; i < 8; ++i)
            out[i] = -out[i];
}
#if defined(__SSE2__) && defined(__x86_64__)
// The same matrix, streamed past the caches: a batch's records are written once here and read once
// by the jobs, on other threads, so the stores need not fetch the lines the jobs read last frame.
// A flip negates a column (its sign bits), as above. The columns must be 16-byte aligned.
void StreamSpriteBatchMatrix(Matrix4x4f& out, const Matrix4x4f& world, bool flipX, bool flipY)
{
    const float* in = world.GetPtr();
    float* to = out.GetPtr();
    // Minus zero has just the sign bit set, so the xor flips the sign of all four lanes and leaves
    // the magnitudes alone.
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 c0 = _mm_loadu_ps(in), c1 = _mm_loadu_ps(in + 4);
    if (flipX)
        c0 = _mm_xor_ps(c0, sign);
    if (flipY)
        c1 = _mm_xor_ps(c1, sign);
    _mm_stream_ps(to, c0);
    _mm_stream_ps(to + 4, c1);
    _mm_stream_ps(to + 8, _mm_loadu_ps(in + 8));
    _mm_stream_ps(to + 12, _mm_loadu_ps(in + 12));
}
#endif
} // namespace

Matrix4x4f SpriteBatchMatrix(const Matrix4x4f& world, bool flipX, bool flipY)
{
    Matrix4x4f result;
    WriteSpriteBatchMatrix(result, world, flipX, flipY);
    return result;
}

// Runs on a worker thread and writes one job's share of the batch. It reads its own record and
// output and the shared geometry, so jobs need no locks among themselves.
void SpriteRenderer::RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t jobIndex)
{
    DynamicVBOGeometryJobOutput& output = data->outputs[jobIndex];
    const SpriteBatchJobRecord& record = static_cast<const SpriteBatchJobRecord*>(data->userData)[jobIndex];
    // Without mapped memory, or with no sprites, the job writes nothing.
    if (output.vertexData == nullptr || output.indexData == nullptr || record.count == 0)
        return;
    uint8_t* vertexOut = static_cast<uint8_t*>(output.vertexData);
    uint16_t* indexOut = output.indexData;
    uint32_t first = record.firstVertex;
    // Read once per job, as the colour space is the same for each of its sprites.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (uint32_t k = 0; k < record.count && k < kSpritesPerBatchJob; ++k)
    {
        const SharedSpriteRenderData& shared = *record.shared[k];
        const uint32_t vertexCount = uint32_t(shared.vertices.size());
        TransformSpriteInline(vertexOut, indexOut, record.channelMasks[k], record.matrices[k], shared.vertices.data(),
                              vertexCount, shared.indices.data(), uint32_t(shared.indices.size()),
                              SpriteDeviceColor(record.colors[k], linear), first);
        first += vertexCount;
    }
}

void SpriteRenderer::ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data)
{
    // The scheduler knows just the block's head. The cast back to the block holds as long as the
    // head is its first member.
    TAVLO_FREE(kMemTempJobAlloc, reinterpret_cast<SpriteBatchJobBlock*>(data));
}

namespace
{
// Calls fn on the geometry of every sprite the block's written records name.
template<class Fn>
void ForEachRecordedGeometry(const SpriteBatchJobBlock& block, Fn fn)
{
    // Records from jobCount on were never written and hold garbage, so jobCount must be set before
    // this is called.
    for (uint32_t job = 0; job < block.jobCount && job < kSpriteBatchJobs; ++job)
    {
        const SpriteBatchJobRecord& record = block.records[job];
        for (uint32_t k = 0; k < record.count && k < kSpritesPerBatchJob; ++k)
            fn(const_cast<SharedSpriteRenderData*>(record.shared[k]));
    }
}
} // namespace

void SpriteRenderer::ReleaseGeometryJobReferencesAndMem(DynamicVBOGeometryJobData* data)
{
    SpriteBatchJobBlock* block = reinterpret_cast<SpriteBatchJobBlock*>(data);
    // The references are given back first, as the records naming them lie in the block that is
    // freed next.
    if (block->holdsReferences)
        ForEachRecordedGeometry(*block, [](SharedSpriteRenderData* shared) { shared->Release(); });
    ReleaseGeometryJobMem(data);
}

namespace
{
// The four sprite vertex formats, resolved with the graphics; until then (or after the graphics
// went) the manager's default format of the same channels stands in.
DefaultMeshVertexFormat gSpriteVertexFormat[4] = {DefaultMeshVertexFormat(13), DefaultMeshVertexFormat(15),
                                                  DefaultMeshVertexFormat(141), DefaultMeshVertexFormat(143)};

struct SpriteDrawFormat
{
    uint32_t channels;
    uint32_t stride;
    VertexDeclaration* declaration;
};

SpriteDrawFormat GetSpriteDrawFormat(const ChannelAssigns& assigns)
{
    // Stride and channels come from the chosen entry's own mask, not from the shader's, so the
    // vertex writer and the draw call agree. The declaration is null when no format can be had.
    const DefaultMeshVertexFormat& entry = gSpriteVertexFormat[SpriteRenderer::GetVertexFormatIndex(assigns.GetSourceMap())];
    MeshVertexFormat* format = entry.GetVertexFormatOrDefault();
    SpriteDrawFormat result;
    result.channels = entry.GetChannelMask();
    result.stride = SpriteVertexSize(result.channels);
    result.declaration = format != nullptr ? format->GetVertexDeclaration(assigns.GetSourceMap()) : nullptr;
    return result;
}

// Folds two cases into null: a node without a draw record and one whose sprite has no geometry.
const SpriteRenderNodeData* GetSpriteNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(queue.GetNode(nodeIndex).customData);
    return data != nullptr && data->shared != nullptr ? data : nullptr;
}

// Fills the records of one batch block from render nodes.
struct SpriteBatchDrawSink
{
    RenderNodeQueue& queue;
    const BatchInstanceData* instances;
    SpriteBatchJobBlock& block;
    uint32_t channels;
    uint32_t stride;
    uint32_t jobs = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // The open job's record and its sprite count, kept here: the record's stores could alias a
    // count read back from it, which would chain every sprite's stores on the one before.
    SpriteBatchJobRecord* open = nullptr;
    uint32_t inOpen = 0;

    void OpenJob(uint32_t job, uint32_t firstVertex)
    {
        open = &block.records[job];
        open->firstVertex = firstVertex;
        open->count = 0;
        inOpen = 0;
    }
    // Dereferences the node's record unchecked. That holds because the walk passes over nodes
    // without geometry, for which the item has zero counts.
    void Append(uint32_t, size_t item)
    {
        const RenderNode& node = queue.GetNode(instances[item].nodeIndex);
        const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
        SpriteBatchJobRecord& record = *open;
        const uint32_t k = inOpen++;
        record.count = inOpen;
#if defined(__SSE2__) && defined(__x86_64__)
        // Streamed past the caches too (see StreamSpriteBatchMatrix).
        static_assert(alignof(SpriteBatchJobRecord) >= 16 && offsetof(SpriteBatchJobRecord, colors) % 16 == 0 &&
                          offsetof(SpriteBatchJobRecord, matrices) % 16 == 0 && sizeof(ColorRGBAf) == 16,
                      "streamed stores need aligned colours and matrix columns");
        _mm_stream_si64(reinterpret_cast<long long*>(&record.shared[k]), reinterpret_cast<long long>(data.shared));
        _mm_stream_si32(reinterpret_cast<int*>(&record.channelMasks[k]), int(channels));
        float color[4] = {data.color.r, data.color.g, data.color.b, data.color.a};
        _mm_stream_ps(&record.colors[k].r, _mm_loadu_ps(color));
        StreamSpriteBatchMatrix(record.matrices[k], node.rendererData.m_TransformInfo.worldMatrix, data.flipX != 0,
                                data.flipY != 0);
#else
        record.shared[k] = data.shared;
        record.colors[k] = data.color;
        record.channelMasks[k] = channels;
        WriteSpriteBatchMatrix(record.matrices[k], node.rendererData.m_TransformInfo.worldMatrix, data.flipX != 0,
                               data.flipY != 0);
#endif
    }
    void CloseJob(uint32_t job, uint32_t jobVertices, uint32_t jobIndices)
    {
        DynamicVBOGeometryJobOutput& output = block.outputs[job];
        // The output starts from its defaults, so the buffer pointers stay unset until the
        // scheduler assigns memory for the counts given here.
        output = DynamicVBOGeometryJobOutput();
        output.vertexCount = jobVertices;
        output.indexCount = jobIndices;
        output.vertexStride = stride;
        jobs = job + 1;
        vertexCount += jobVertices;
        indexCount += jobIndices;
    }
};
} // namespace

// Draws a single node. The vertices are only mirrored and stay in the sprite's local space, so the
// node's world matrix must already be set on the device, unlike in SpriteRenderer_RenderMultiple.
void SpriteRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int)
{
    const SpriteRenderNodeData* data = GetSpriteNodeData(queue, nodeIndex);
    if (data == nullptr)
        return;
    const SpriteDrawFormat format = GetSpriteDrawFormat(channels);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const SharedSpriteRenderData& shared = *data->shared;
    const uint32_t vertexCount = uint32_t(shared.vertices.size());
    const uint32_t indexCount = uint32_t(shared.indices.size());
    DynamicVBOChunkHandle handle;
    if (!vbo.GetChunk(format.stride, vertexCount, indexCount, kPrimitiveTriangles, handle))
        return;
    Matrix4x4f mirror = Matrix4x4f::identity;
    if (data->flipX)
        mirror.Get(0, 0) = -1.0f;
    if (data->flipY)
        mirror.Get(1, 1) = -1.0f;
    uint8_t* vertexOut = static_cast<uint8_t*>(handle.vbPtr);
    uint16_t* indexOut = handle.ibPtr;
    TransformSprite(vertexOut, indexOut, format.channels, mirror, shared.vertices.data(), vertexCount,
                    shared.indices.data(), indexCount, SpriteRenderer::GetDeviceColor(data->color), 0);
    // The chunk is given back with the counts actually written before it is drawn; the handle
    // stays usable for the draw.
    vbo.ReleaseChunk(handle, vertexCount, indexCount);
    if (const ShaderPropertySheet* custom = queue.GetNode(nodeIndex).customProperties)
        device.SetShaderPropertiesShared(*custom);
    vbo.DrawChunk(handle, channels, format.channels, format.declaration);
}

namespace
{
constexpr size_t kNodePrefetchAhead = 8;
}

void SpriteRenderer_RenderMultiple(RenderNodeQueue& queue, const RenderMultipleData& run,
                                   const ChannelAssigns& channels)
{
    const BatchInstanceData* instances = run.instances;
    const uint32_t count = run.count;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    // The jobs put vertices straight into world space, so the device must not transform them a
    // second time.
    device.SetWorldMatrix(Matrix4x4f::identity);
    const SpriteDrawFormat format = GetSpriteDrawFormat(channels);
    if (count == 0)
        return;
    // Behind a threaded client the render thread runs the jobs after this call, when the nodes may
    // have let go of their geometry.
    const bool retain = GfxDeviceClient::RunsGeometryJobsLater(device);
    void (*const cleanup)(DynamicVBOGeometryJobData*) =
        retain ? &SpriteRenderer::ReleaseGeometryJobReferencesAndMem : &SpriteRenderer::ReleaseGeometryJobMem;
    const auto itemAt = [&queue, instances, count](size_t i)
    {
        if (i + kNodePrefetchAhead < count)
        {
            const RenderNode& ahead = queue.GetNode(instances[i + kNodePrefetchAhead].nodeIndex);
            __builtin_prefetch(&ahead.customData);
            __builtin_prefetch(&ahead.rendererData.m_TransformInfo.worldMatrix);
            // Byte 60 is the last float of the 64-byte matrix. A matrix that is not aligned to a
            // cache line spans two, and this fetches the second.
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead.rendererData.m_TransformInfo.worldMatrix) + 60);
        }
        const SpriteRenderNodeData* data = GetSpriteNodeData(queue, instances[i].nodeIndex);
        // Zero counts make the walk skip the node.
        if (data == nullptr)
            return SpriteBatchItem();
        return SpriteBatchItem{uint32_t(data->shared->vertices.size()), uint32_t(data->shared->indices.size())};
    };
    // Each pass draws one batch and goes on where the walk stopped. A run that fits the limits
    // takes one pass.
    for (size_t at = 0; at < count;)
    {
        void* memory = TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteBatchJobBlock), alignof(SpriteBatchJobBlock));
        if (memory == nullptr)
            return;
        // Only the head and the outputs are constructed. Every record field a job reads is written
        // first, and constructing the records would clear 128 x 64 colours per batch for nothing.
        SpriteBatchJobBlock* block = static_cast<SpriteBatchJobBlock*>(memory);
        new (&block->head) DynamicVBOGeometryJobData();
        for (DynamicVBOGeometryJobOutput& output : block->outputs)
            new (&output) DynamicVBOGeometryJobOutput();
        block->head.outputs = block->outputs;
        block->head.userData = block->records;
        block->head.fence = device.GetGeometryJobFenceIDs().CreateID();
        block->holdsReferences = retain;
        SpriteBatchDrawSink sink{queue, instances, *block, format.channels, format.stride};
        at = WalkSpriteBatch(count, at, itemAt, sink);
        // Set before the references are taken below, since that loop and the later release both go
        // by it.
        block->jobCount = sink.jobs;
#if defined(__SSE2__) && defined(__x86_64__)
        // The streamed records reach memory before the jobs that read them are handed out.
        _mm_sfence();
#endif
        // Taken apart from the walk, so that a direct device's batch pays nothing for them.
        if (retain)
            ForEachRecordedGeometry(*block, [](SharedSpriteRenderData* shared) { shared->Retain(); });
        if (sink.jobs == 0)
        {
            // All remaining nodes were empty. Nothing was scheduled, so the fence id and the block
            // are given back here; with jobCount at 0 the cleanup finds no references to release.
            device.GetGeometryJobFenceIDs().DestroyID(block->head.fence);
            cleanup(&block->head);
            continue;
        }
        // The block is the scheduler's from here: it releases it after the last job.
        const UniqueSmallID fence = block->head.fence;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobsInternal(&SpriteRenderer::RenderGeometryJob, cleanup, &block->head,
                                                      sink.jobs, kPrimitiveTriangles, &chunk);
        device.PutGeometryJobFence(fence);
        // The whole batch is drawn with the first node's properties, so a run must hold only nodes
        // that can share them.
        if (const ShaderPropertySheet* custom = queue.GetNode(instances[0].nodeIndex).customProperties)
            device.SetShaderPropertiesShared(*custom);
        DynamicVBO::DrawParams params;
        params.stride = format.stride;
        // The totals over all jobs: the chunk is drawn in one call, however many jobs filled it.
        params.vertexCount = sink.vertexCount;
        params.indexCount = sink.indexCount;
        vbo.DrawChunk(chunk, channels, format.channels, format.declaration, &params, 1);
    }
}

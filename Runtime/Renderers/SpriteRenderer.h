#pragma once
// Draws one sprite (persistent class 212) as a tinted, optionally mirrored 2D mesh. It owns no
// geometry: it caches the resolved sprite, is listed in that sprite's user list while it does, and
// takes its local bounds from the sprite with its own flips. Consecutive sprites are drawn in batches
// whose jobs each transform up to 64 sprites; PlanSpriteBatch decides where jobs and batches end.
// Main thread, except the batch planning and colour conversion, which any thread may call.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Sprite.h"

struct RenderNodeQueuePrepareThreadContext;
struct ChannelAssigns;
class RenderNodeQueue;
struct RenderMultipleData;
class ShaderPropertySheet;

// What a render node of a sprite renderer draws: the geometry (one reference of its own, null when
// there is nothing to draw), the flips and the tint, copied at preparation.
struct SpriteRenderNodeData
{
    SharedSpriteRenderData* shared = nullptr;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
};

class SpriteRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(SpriteRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // One material slot holding the graphics settings' default sprite material.
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override { Renderer::Deactivate(operation); }
    void UpdateLocalAABB() override;
    static void InitializeClass();
    static void CleanupClass();
    // Directly added nodes draw one at a time; a renderer with more than one material slot makes
    // no node (with a warning naming its game object).
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    // Node preparation of a run of sprite renderers. The job form hands on every renderer whose
    // transform, bounds or sprite texture coordinates need the main thread.
    template<bool kFromJob>
    static void PrepareSpriteRenderNodes(RenderNodeQueuePrepareThreadContext& context);
    // The base renderer's steps, but the transform counts as non-uniformly scaled and the world bounds
    // go through all eight corners.
    void UpdateTransformInfo() override;

    // An equal reference changes nothing.
    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void UpdateCachedSprite();
    // The sprite goes away: only the cached pointer is dropped (the sprite unlinks the node).
    void OnDeleteSprite() { m_CachedSprite = nullptr; }
    bool IsInSpriteUserList() const { return m_SpriteNode.IsLinked(); }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

    // The texture properties sprite shaders read: "_MainTex" (the unscaled texture, none without
    // one), "_MainTex_TexelSize" and, with a separate alpha texture, "_AlphaTex".
    static void SetupProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData);
    // Those properties into this renderer's own property values, and the "ETC1_EXTERNAL_ALPHA"
    // keyword on every material of its slots, on with a separate alpha texture, else off. Nothing
    // without a sprite.
    void SetupProperties();
    // The render data the player draws from.
    static const SpriteRenderData& GetSpriteRenderDataInContext(const Sprite& sprite)
    {
        return sprite.GetRenderDataForPlayMode();
    }

    // The sprite's bounds with this renderer's flips; an empty box without a sprite.
    AABB GetSpriteBounds() const;
    // One more reference to the sprite's geometry, null without a sprite or without triangles.
    SharedSpriteRenderData* GetGeometry() const;

    // The colour written into sprite vertices: linear space converts the colour channels first.
    static ColorRGBA32 GetDeviceColor(const ColorRGBAf& color);
    static ColorRGBA32 GetDeviceColor(const ColorRGBAf& color, bool linear);
    // Which of the four sprite vertex formats a shader's channel mask picks, and that format's
    // channels (position, colour, first texture coordinate, plus normal and tangent as asked).
    static int GetVertexFormatIndex(uint32_t channelMask);
    static uint32_t GetVertexFormatChannels(int index);

    // Geometry-job callbacks of the batched draw: one job record's sprites into its part of the
    // chunk (nothing without output memory or sprites), and the batch block's release.
    static void RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t jobIndex);
    static void ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data);
    // Gives back the geometry references a block holds, then frees it.
    static void ReleaseGeometryJobReferencesAndMem(DynamicVBOGeometryJobData* data);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Sprite, "m_Sprite");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Align();
        transfer.Transfer(m_FlipX, "m_FlipX");
        transfer.Transfer(m_FlipY, "m_FlipY");
        transfer.Align();
    }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_FlipX = false;
    bool m_FlipY = false;
    Sprite* m_CachedSprite = nullptr;
    Sprite::UserNode m_SpriteNode;
};

// Batched drawing limits: sprites per job, jobs per batch, and the index total a sprite joining an
// open job may not pass. The vertex total is bounded by what 16-bit indices reach.
constexpr uint32_t kSpritesPerBatchJob = 64;
constexpr uint32_t kSpriteBatchJobs = 128;
constexpr uint32_t kSpriteBatchMaxIndices = 31999;
constexpr uint32_t kSpriteBatchMaxVertices = 65535;

struct SpriteBatchItem
{
    uint32_t vertexCount = 0; // 0 with indexCount 0: a node without geometry, skipped
    uint32_t indexCount = 0;
};

struct SpriteBatchJob
{
    std::vector<uint32_t> items; // positions in the node list
    uint32_t firstVertex = 0;    // within the batch
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

struct SpriteBatch
{
    std::vector<SpriteBatchJob> jobs;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// Fills batch with the jobs of one batch taken from items[begin, count) and returns where the next
// batch begins. Every index of a batch is offset by its sprite's first vertex and kept in 16 bits,
// so a batch ends before its vertex total would pass 65535.
size_t PlanSpriteBatch(const SpriteBatchItem* items, size_t count, size_t begin, SpriteBatch& batch);

// Writes count sprite vertices in the layout of channelMask (position through matrix, normal
// (0, 0, -1) with bit 1, the colour, the first texture coordinate, tangent (1, 0, 0, -1) with bit 7),
// then the indices plus firstVertex; both write pointers end past what was written.
void TransformSprite(uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                     const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                     ColorRGBA32 color, uint32_t firstVertex);
// The vertex size of a sprite channel mask in the default layout.
uint32_t SpriteVertexSize(uint32_t channelMask);

// What one geometry job of a sprite batch transforms. On a direct device the render nodes keep the
// geometry alive until after the draw; behind a threaded client the jobs run later, so the block
// holds a reference on every geometry it records and gives them back in its cleanup.
struct SpriteBatchJobRecord
{
    const SharedSpriteRenderData* shared[kSpritesPerBatchJob];
    ColorRGBAf colors[kSpritesPerBatchJob];
    uint32_t channelMasks[kSpritesPerBatchJob];
    Matrix4x4f matrices[kSpritesPerBatchJob];
    uint32_t firstVertex;
    uint32_t count;
};

// One allocation per batch: the job block the scheduler reads, its outputs and the records (the
// block's userData points at the records).
struct SpriteBatchJobBlock
{
    DynamicVBOGeometryJobData head;
    DynamicVBOGeometryJobOutput outputs[kSpriteBatchJobs];
    SpriteBatchJobRecord records[kSpriteBatchJobs];
    // The records written, and whether their geometry references are the block's own.
    uint32_t jobCount;
    bool holdsReferences;
};

// The world matrix of a batched sprite: mirrored along local x and y as its flips ask.
Matrix4x4f SpriteBatchMatrix(const Matrix4x4f& world, bool flipX, bool flipY);

// Render-node callbacks of sprite nodes. One sprite, under the world matrix the render loop set;
// a run of nodes in batches of geometry jobs, one draw a batch; the node's geometry reference.
// Drawing runs on the thread that issues device calls.
void SpriteRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int subMesh);
void SpriteRenderer_RenderMultiple(RenderNodeQueue& queue, const RenderMultipleData& run,
                                   const ChannelAssigns& channels);
void SpriteRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

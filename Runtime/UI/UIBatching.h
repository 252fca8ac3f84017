#pragma once
// The canvas batch generator: sorting gives each element a depth so that it is drawn after every
// earlier element it overlaps unless it can share that one's draw, then orders the elements so that
// those that can share a draw lie together; batching cuts the sorted list into batches (one material
// or one nested canvas) and sub-batches (one draw each). Pure functions over caller memory, run on
// job workers, one canvas per job.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

class SharedMeshData;
class SharedShaderPropertySheet;

namespace UI
{
// One material slot of one canvas element, as the sorting and batching read it.
struct RenderableUIInstruction
{
    int32_t material = 0;
    TextureID texture;
    TextureID alphaTexture;
    Vector4f texelSize;
    const SharedMeshData* meshData = nullptr;
    // The sub-mesh of this material slot.
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // Position in the sorting input; sorting uses it as the element's index.
    int32_t depth = 0;
    Matrix4x4f transform;
    // (xMin, yMin, -xMax, -yMax) and (xMax, yMax, -xMin, -yMin) in canvas space: A overlaps B exactly
    // when every component of A's worldRect is below the same one of B's worldRectNegated.
    Vector4f worldRect;
    Vector4f worldRectNegated;
    MinMaxAABB canvasBounds;
    ColorRGBAf color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    float inheritedAlpha = 1.0F;
    Rectf clipRect;
    bool alphaOnlyTexture = false;
    bool enableClipping = false;
    bool nestedCanvas = false;
    bool isFlat = true;
    bool cull = false;
    bool renderable = true;
};

// The sort key of one element: depth, material, texture (unsigned), then index.
struct DepthSortEntry
{
    int32_t index = 0;
    int32_t depth = 0;
    int32_t material = 0;
    TextureID texture;
    Vector4f texelSize;
};
bool operator<(const DepthSortEntry& a, const DepthSortEntry& b);

// Strict overlap: rectangles that only touch, and empty ones, overlap nothing.
bool Overlaps(const RenderableUIInstruction& a, const RenderableUIInstruction& b);
// True when the candidate may not share a draw with the placed element. Alpha textures and texel
// sizes are not compared; clip rectangles match within 1e-6.
bool BreaksBatch(const RenderableUIInstruction& placed, const RenderableUIInstruction& candidate);

// What the geometry job does for one sorted element: where its vertices and indices come from, how
// they are transformed and tinted, and the base vertex of its sub-batch.
struct TransformGeometryInstruction
{
    const SharedMeshData* meshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    ColorRGBAf color;
    int32_t baseVertex = 0;
    bool render = false;
};

struct Batch
{
    uint8_t nestedCanvas = 0;
    int32_t material = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

// One draw: same texture, same clipping, at most kMaxSubBatchVertices vertices, its indices 16-bit
// and relative to its base vertex.
struct SubBatch
{
    SharedShaderPropertySheet* propertySheet = nullptr;
    DrawBuffersRange drawRange;
    SubBatch() { drawRange.topology = -1; }
};

constexpr uint32_t kMaxSubBatchVertices = 65535;

// A canvas's batches. Sub-batch slots and pooled sheets persist from pass to pass, so a canvas
// whose content keeps its shape allocates nothing when it rebuilds.
struct Batches
{
    Batches() : batches(kMemDynamicArray), subBatches(kMemDynamicArray), propertySheetPool(kMemDynamicArray) {}
    ~Batches() { Destroy(); }
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Drops the pool's and the sub-batches' sheet references and frees the arrays.
    void Destroy();
    // Drops the sheet references the latest pass's sub-batches hold and empties the batch list: what
    // a pass does before it batches again.
    void BeginPass();

    dynamic_array<Batch> batches;
    dynamic_array<SubBatch> subBatches;
    dynamic_array<SharedShaderPropertySheet*> propertySheetPool;
    int32_t subBatchCount = 0;
    MinMaxAABB bounds;
    // Renderable elements of the latest pass with more vertices than one sub-batch holds: not drawn.
    int32_t oversizedCount = 0;
    int32_t firstOversizedDepth = -1;
};

extern const Lumivex::FastPropertyName kUIMainTex, kUIAlphaTex, kUIMainTex_TexelSize, kUITextureSampleAdd,
    kUIUseClipRect, kUIClipRect;

// A pooled sheet held by the pool alone, or a new one added to the pool; null when none could be had.
SharedShaderPropertySheet* GetAvaliableShaderProperty(Batches& batches);

// Cuts the sorted elements into batches and sub-batches and fills one geometry instruction per
// element. The tint goes through 8 bits per channel first; the colour space is read once. False,
// with a logged message, when a sub-batch slot or a sheet could not be had.
bool PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    int count, const ColorRGBAf& tint);
// The same over the input in the order SortOrderForBatching gives (geometry in that order).
bool PrepareBatches(Batches& batches, const RenderableUIInstruction* input, const uint32_t* order,
                    TransformGeometryInstruction* geometry, int count, const ColorRGBAf& tint);

// Writes the input reordered into output (both count long), with cells of cellSize canvas units
// (at least 1). False, with output untouched and a logged message, when no memory could be had.
bool SortForBatching(const RenderableUIInstruction* input, uint32_t count, RenderableUIInstruction* output,
                     int cellSize);
// The input positions in the order SortForBatching gives (order count long), without copying the
// elements; same failures, with order untouched.
bool SortOrderForBatching(const RenderableUIInstruction* input, uint32_t count, uint32_t* order, int cellSize);
// The sort depths SortForBatching gives, by input position (for callers that want the depths alone).
bool ComputeSortDepths(const RenderableUIInstruction* input, uint32_t count, int cellSize, int32_t* depths);
} // namespace UI

/*
 * Carries ribbon geometry from culling to drawing. A batch allocates one block holding a header,
 * the job outputs and the job records, collects a job per ribbon, then schedules them all into one
 * vertex chunk and writes that chunk's handle into each renderer's cache. Render nodes then copy
 * the cache, and the draw callbacks turn those copies into vertex ranges. The order is Begin,
 * AddJob for each ribbon, Finish, and only then the nodes, because the chunk handle is not known
 * earlier.
 */
#include "Runtime/Renderers/LineRenderNode.h"

#include <cstring>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Renderers/LineBuilder.h"

namespace
{
const uint32_t kLineVertexStride = sizeof(LineVertex);
const uint32_t kLineChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Compares bits, not float values: 0 and -0 count as different, which costs only a rebuild, and
// equal NaN patterns count as the same.
bool SameWords(const void* a, const void* b, size_t bytes)
{
    return memcmp(a, b, bytes) == 0;
}

// The block's head: the device's part, then the size of one job record.
struct LineGeometryBatchBlock : DynamicVBOGeometryJobData
{
    // Stored in the block because a job receives only the block pointer and must find its record
    // without the batch object.
    size_t recordSize = 0;
};

// Gives the offset of the records behind count outputs, and with a count of 0 the offset of the
// outputs themselves. Both parts are rounded up to 16 bytes, so a 40-byte head would put the
// outputs at 48.
size_t RecordsOffset(uint64_t count)
{
    const size_t head = (sizeof(LineGeometryBatchBlock) + 15) & ~size_t(15);
    return head + ((sizeof(DynamicVBOGeometryJobOutput) * count + 15) & ~size_t(15));
}
} // namespace

bool LineGeometryCache::CanReuse(const DynamicVBO& vbo, const Matrix4x4f& view, const Matrix4x4f& worldToClip,
                                 uint32_t mask) const
{
    // The handle is tested first because matching matrices mean nothing once the chunk holding the
    // vertices is gone.
    return vbo.IsHandleValid(chunk) && cullingMask == mask && SameWords(&viewMatrix, &view, sizeof(Matrix4x4f)) &&
           SameWords(&worldToClipMatrix, &worldToClip, sizeof(Matrix4x4f));
}

bool IsLineVertexCountDrawable(uint64_t vertexCount)
{
    // The product is formed in 64 bits, so a huge count cannot wrap round and pass the test.
    return vertexCount * kLineVertexStride <= DynamicVBO::kMaxChunkBytes;
}

void GetLineSpaceMatrices(int alignment, bool worldSpacePoints, const Matrix4x4f& localToWorld, const Matrix4x4f& view,
                          const Matrix4x4f& inverseView, Matrix4x4f& toLineSpace, Matrix4x4f& fromLineSpace)
{
    if (alignment != kLineAlignView)
    {
        fromLineSpace = localToWorld;
        // Elements 12 to 14 are the translation. They are replaced before inverting, so that
        // toLineSpace is the inverse of the altered matrix and the two undo each other.
        fromLineSpace[12] = localToWorld[8];
        fromLineSpace[13] = localToWorld[9];
        fromLineSpace[14] = localToWorld[10];
        if (!InvertMatrix4x4_General3D(fromLineSpace.GetPtr(), toLineSpace.GetPtr()))
            toLineSpace.SetIdentity();
    }
    else
    {
        toLineSpace = view;
        fromLineSpace = inverseView;
    }
    // The right-hand matrix acts on a point first: transform space to world, then world to line
    // space. fromLineSpace is left alone and leads back to world space in both cases, which is why
    // the draws set an identity world matrix.
    if (!worldSpacePoints)
        toLineSpace = toLineSpace * localToWorld;
}

// ---- the batch

LineGeometryBatch::LineGeometryBatch(const Camera* camera, const Matrix4x4f& view)
    : m_Device(GetGfxDevice()), m_View(view), m_Handles(kMemTempAlloc)
{
    if (!InvertMatrix4x4_General3D(view.GetPtr(), m_InverseView.GetPtr()))
        m_InverseView.SetIdentity();
    // Without a camera the mask keeps its initial value with all bits set.
    if (camera != nullptr)
    {
        m_WorldToClip = camera->GetWorldToClipMatrix();
        m_CullingMask = camera->GetCullingMask();
    }
    else
        m_WorldToClip.SetIdentity();
}

LineGeometryBatch::~LineGeometryBatch()
{
    // Begun but never finished (no job): nobody else owns the block.
    if (m_Block != nullptr)
        FreeLineGeometryBatch(m_Block);
}

const DynamicVBO& LineGeometryBatch::GetVBO() const
{
    return m_Device.GetDynamicVBO();
}

bool LineGeometryBatch::Begin(uint64_t count, size_t recordSize)
{
    // Rounding the record size to 16 keeps each record at a multiple of 16 from the first, which
    // suits the matrices inside.
    m_RecordSize = (recordSize + 15) & ~size_t(15);
    const size_t bytes = RecordsOffset(count) + m_RecordSize * count;
    void* memory = TAVLO_MALLOC(kMemTempJobAlloc, bytes);
    // Room for the handles is reserved here too, so a failure shows up before any job is added.
    // After a false return there is no block, and AddJob must not be called.
    if (memory == nullptr || !m_Handles.reserve(count))
    {
        if (memory != nullptr)
            TAVLO_FREE(kMemTempJobAlloc, memory);
        return false;
    }
    // Outputs and records start as zero bytes. Only the header is constructed, so a caller has to
    // fill in its record's fields itself.
    memset(memory, 0, bytes);
    LineGeometryBatchBlock* block = new (memory) LineGeometryBatchBlock();
    block->recordSize = m_RecordSize;
    m_Block = block;
    m_Block->outputs = reinterpret_cast<DynamicVBOGeometryJobOutput*>(static_cast<uint8_t*>(memory) + RecordsOffset(0));
    m_Block->userData = static_cast<uint8_t*>(memory) + RecordsOffset(count);
    m_Block->fence = m_Device.GetGeometryJobFenceIDs().CreateID();
    return true;
}

void* LineGeometryBatch::AddJob(uint64_t vertexCount, LineGeometryCache& cache)
{
    // The index is not checked: the number of jobs may not exceed the count given to Begin.
    DynamicVBOGeometryJobOutput& output = m_Block->outputs[m_JobCount];
    output = DynamicVBOGeometryJobOutput();
    output.vertexCount = uint32_t(vertexCount);
    output.vertexStride = kLineVertexStride;
    // Past what a chunk holds the batch gets no chunk at all, so the offset is never used then.
    cache.vertexByteOffset = uint32_t(m_VertexBytes);
    // Ribbons lie one after another in the chunk. At 24 bytes a vertex, jobs of 10 and 6 vertices
    // get offsets 0 and 240.
    m_VertexBytes += vertexCount * kLineVertexStride;
    cache.viewMatrix = m_View;
    cache.worldToClipMatrix = m_WorldToClip;
    cache.cullingMask = m_CullingMask;
    // The address is kept, not a copy, so the cache must stay where it is until Finish fills in
    // the handle.
    m_Handles.push_back(&cache.chunk);
    return GetRecord(m_Block, m_JobCount++);
}

void* LineGeometryBatch::GetRecord(DynamicVBOGeometryJobData* data, uint32_t index)
{
    return static_cast<uint8_t*>(data->userData) + static_cast<LineGeometryBatchBlock*>(data)->recordSize * index;
}

void LineGeometryBatch::Finish(DynamicVBOGeometryJobFunc job)
{
    if (m_Block == nullptr)
        return;
    // With nothing to schedule, no job will ever release the block, so it is freed here.
    if (m_JobCount == 0)
    {
        FreeLineGeometryBatch(m_Block);
        m_Block = nullptr;
        return;
    }
    DynamicVBOGeometryJobData* block = m_Block;
    // Ownership passes to the scheduled work, which frees the block through the release function.
    // Clearing the member keeps the destructor from freeing it a second time.
    m_Block = nullptr;
    DynamicVBOChunkHandle chunk;
    // Read before scheduling, since the block may already be freed by the time the call returns.
    const UniqueSmallID fence = block->fence;
    m_Device.ScheduleDynamicVBOGeometryJobsInternal(job, &FreeLineGeometryBatch, block, m_JobCount,
                                                    kPrimitiveTriangleStrip, &chunk);
    for (DynamicVBOChunkHandle* handle : m_Handles)
        *handle = chunk;
    m_Device.PutGeometryJobFence(fence);
}

void FreeLineGeometryBatch(DynamicVBOGeometryJobData* data)
{
    // The memory is released without running destructors, so references held in the records must
    // have been given up by the jobs beforehand.
    TAVLO_FREE(kMemTempJobAlloc, data);
}

// ---- nodes and drawing

int AddLineRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source, const LineGeometryCache& cache,
                      uint32_t vertexCount, uint32_t batchKey)
{
    const int index = BaseRenderer::FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    // Page memory is not aligned; the record's matrices need 16 bytes. The size taken stays a
    // multiple of 16 so that what follows in the page keeps its alignment.
    const size_t bytes = (sizeof(LineRenderNodeData) + alignof(LineRenderNodeData) - 1 + 15) & ~size_t(15);
    void* memory = source.allocator->Allocate(bytes);
    if (memory == nullptr)
        return -1;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + alignof(LineRenderNodeData) - 1) &
                              ~uintptr_t(alignof(LineRenderNodeData) - 1);
    LineRenderNodeData* data = new (reinterpret_cast<void*>(aligned)) LineRenderNodeData();
    // A copy, so the node keeps this view's chunk and offset even if the renderer is rebuilt for
    // another camera before the queue is drawn.
    data->cache = cache;
    data->vertexCount = vertexCount;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.customData = data;
    node.renderCallback = &DrawUtil::DrawLineOrTrailFromNodeQueue;
    node.renderMultipleCallback = &DrawUtil::DrawLineOrTrailMultipleFromNodeQueue;
    node.batchKey = batchKey;
    return index;
}

namespace
{
DynamicVBO::DrawParams LineDrawParams(const LineRenderNodeData& data)
{
    DynamicVBO::DrawParams params;
    params.stride = kLineVertexStride;
    // The offset is in bytes from the start of the chunk, not in vertices.
    params.vertexOffset = data.cache.vertexByteOffset;
    params.vertexCount = data.vertexCount;
    return params;
}

// The device declaration of the ribbon vertex (position, colour, first texture coordinate in the
// default layout) for the channels the shader reads, looked up at each draw (the format manager may
// be emptied between runs).
VertexDeclaration* LineVertexDeclaration(const ChannelAssigns& channels)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kLineChannelMask);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
}

bool SameChunk(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b)
{
    return a.chunkId == b.chunkId && a.frameTag == b.frameTag;
}
} // namespace

namespace DrawUtil
{
void DrawLineOrTrailFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    const DynamicVBO::DrawParams params = LineDrawParams(*data);
    device.GetDynamicVBO().DrawChunk(data->cache.chunk, channels, kLineChannelMask, LineVertexDeclaration(channels),
                                     &params, 1);
}

void DrawLineOrTrailMultipleFromNodeQueue(RenderNodeQueue& queue, const RenderMultipleData& run,
                                          const ChannelAssigns& channels)
{
    const uint32_t count = run.count;
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f::identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    // The channels are the same for the whole run, so one lookup serves all its draws.
    VertexDeclaration* declaration = LineVertexDeclaration(channels);
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    if (!params.reserve(count))
        return;
    // Lines reused from an earlier camera of the frame lie in another chunk than those just built.
    const DynamicVBOChunkHandle* runChunk = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(run.instances[i].nodeIndex);
        const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.customData);
        if (data == nullptr)
            continue;
        // Ranges can share a call only within one chunk, so those gathered so far are drawn before
        // moving on. Nodes in chunks A, A, B give one call with two ranges and one with a single
        // range.
        if (runChunk != nullptr && !SameChunk(*runChunk, data->cache.chunk))
        {
            vbo.DrawChunk(*runChunk, channels, kLineChannelMask, declaration, params.data(), uint32_t(params.size()));
            params.clear();
        }
        // Each node's own values, in order (a run joins only nodes whose values are equal).
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        runChunk = &data->cache.chunk;
        params.push_back(LineDrawParams(*data));
    }
    // The loop draws only when the chunk changes, so the last group is still waiting here.
    if (runChunk != nullptr && !params.empty())
        vbo.DrawChunk(*runChunk, channels, kLineChannelMask, declaration, params.data(), uint32_t(params.size()));
}
} // namespace DrawUtil

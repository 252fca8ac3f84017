#include "Runtime/Meshes/DynamicVBO.h"

#include <atomic>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
std::atomic<uint32_t> s_Frame{0};
std::atomic<uint32_t> s_CurrentChunkId{0};
uint32_t s_CurrentRenderThreadChunkId = 0;
constexpr uint32_t kNoChunk = 0xFFFFFFFFu;
constexpr uint32_t kRenderThreadTag = 0x80000000u;
constexpr int kStackRanges = 62;
} // namespace

DynamicVBO::DynamicVBO() : m_RenderThread(!Thread::CurrentThreadIsMainThread())
{
}

DynamicVBO::~DynamicVBO() = default;

uint32_t DynamicVBO::NextFrame()
{
    s_CurrentChunkId.store(0, std::memory_order_relaxed);
    return s_Frame.fetch_add(1, std::memory_order_relaxed) + 1;
}

DynamicVBOChunkHandle DynamicVBO::AllocateHandle()
{
    DynamicVBOChunkHandle handle;
    if (m_RenderThread)
    {
        handle.chunkId = s_CurrentRenderThreadChunkId++;
        handle.frameTag = kRenderThreadTag;
    }
    else
    {
        handle.chunkId = s_CurrentChunkId.fetch_add(1, std::memory_order_relaxed);
        handle.frameTag = s_Frame.load(std::memory_order_relaxed) & ~kRenderThreadTag;
    }
    return handle;
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkId == kNoChunk)
        return false;
    if (m_RenderThread || (handle.frameTag & kRenderThreadTag) != 0)
        return true;
    return (handle.frameTag & ~kRenderThreadTag) == (s_Frame.load(std::memory_order_relaxed) & ~kRenderThreadTag);
}

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType type,
                          DynamicVBOChunkHandle* handle)
{
    if (handle == nullptr)
        return false;
    if (!IsHandleValid(*handle))
        *handle = AllocateHandle();
    GenericDynamicVBOChunk* chunk = HandleToChunk(*handle, true);
    if (chunk == nullptr)
    {
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
        return false;
    }
    chunk->stride = stride;
    chunk->primitiveType = type;
    chunk->vertexCount = vertexCount;
    chunk->indexCount = indexCount;
    chunk->hasIndices = indexCount != 0;
    // 64-bit products: a count the caller got wrong must not wrap into a small request.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    const uint64_t indexBytes = uint64_t(2) * indexCount;
    bool ok = vertexBytes <= 0xFFFFFFFFu && indexBytes <= 0xFFFFFFFFu;
    if (ok && vertexBytes != 0)
    {
        handle->vbPtr = AllocateVB(uint32_t(vertexBytes), *handle);
        ok = handle->vbPtr != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle->ibPtr = static_cast<uint16_t*>(AllocateIB(uint32_t(indexBytes), *handle));
        ok = handle->ibPtr != nullptr;
    }
    if (!ok)
    {
        ReleaseChunkInternal(*handle, 0, 0);
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
    }
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return;
    chunk->vertexCount = actualVertices;
    chunk->indexCount = actualIndices;
    ReleaseChunkInternal(handle, chunk->vertexCount, chunk->indexCount);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t availableChannels, VertexDeclaration* declaration, const DrawParams* params,
                           int paramCount)
{
    const GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr || (chunk->hasIndices && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;
    DrawParams whole = {chunk->stride, 0, chunk->vertexCount, 0, chunk->indexCount};
    if (params == nullptr || paramCount <= 0)
    {
        params = &whole;
        paramCount = 1;
    }
    DrawBuffersRange stackRanges[kStackRanges];
    DrawBuffersRange* ranges = stackRanges;
    if (paramCount > kStackRanges)
        ranges = static_cast<DrawBuffersRange*>(TAVLO_MALLOC(kMemTempAlloc, sizeof(DrawBuffersRange) * paramCount));
    for (int i = 0; i < paramCount; ++i)
    {
        DrawBuffersRange range;
        range.topology = chunk->primitiveType;
        range.vertexCount = params[i].vertexCount;
        if (chunk->hasIndices)
        {
            range.firstIndexByte = params[i].indexOffset;
            range.indexCount = params[i].indexCount;
            range.baseVertex = params[i].vertexOffset;
        }
        else
        {
            range.firstVertex = params[i].vertexOffset;
        }
        ranges[i] = range;
    }
    DrawChunkInternal(handle, channels, availableChannels, declaration, ranges, paramCount, params[0].stride);
    if (ranges != stackRanges)
        TAVLO_FREE(kMemTempAlloc, ranges);
}

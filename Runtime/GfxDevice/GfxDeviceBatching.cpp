// The device's own dynamic batching: meshes transformed on the CPU into one chunk of the device's
// dynamic vertex buffer between BeginDynamicBatching and EndDynamicBatching, drawn as one.
#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"

// Opens a batch by reserving one chunk for the caller's total vertex and index counts and pointing
// both write cursors at its start. If no chunk is obtained, the batch stays inactive, and the mesh
// and end calls then return without drawing.
void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, size_t vertexCount, size_t indexCount,
                                     GfxPrimitiveType topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    batch.startTime = GetTimeSinceStartup();
    batch.channels = channels;
    batch.channelMask = channelMask;
    batch.vertexCount = uint32_t(vertexCount);
    // Quads are stored as triangle lists, so each complete group of four indices reserves six: 8
    // indices reserve 12, and 10 also reserve 12 because the division drops the remainder.
    batch.indexCount = uint32_t(topology == kPrimitiveQuads ? (indexCount / 4) * 6 : indexCount);
    batch.stride = stride;
    batch.declaration = declaration;
    batch.topology = topology;
    batch.verticesWritten = batch.indicesWritten = batch.meshes = 0;
    batch.active = false;
    DynamicVBO& vbo = GetDynamicVBO();
    batch.chunk = vbo.AllocateHandle();
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // A null index pointer is acceptable only when no indices were requested.
    if (!vbo.GetChunk(stride, batch.vertexCount, batch.indexCount, chunkTopology, batch.chunk) ||
        batch.chunk.vbPtr == nullptr || (batch.indexCount != 0 && batch.chunk.ibPtr == nullptr))
        return;
    batch.vertexCursor = static_cast<uint8_t*>(batch.chunk.vbPtr);
    batch.indexCursor = batch.chunk.ibPtr;
    batch.active = true;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t transformFlags)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    const bool strip = batch.topology == kPrimitiveTriangleStrip;
    // Declared outside the quad branch because source may point into it until the indices are
    // transformed below.
    dynamic_array<uint16_t> scratch(kMemTempAlloc);
    const uint16_t* source = indices;
    size_t count = indexCount;
    if (batch.topology == kPrimitiveQuads)
    {
        scratch.resize_uninitialized((indexCount / 4) * 6);
        count = ConvertQuadsToTriangles(scratch.data(), indices, indexCount);
        source = scratch.data();
    }
    // What the mesh would write, checked against what the chunk was asked for: a caller that
    // under-counts gets the meshes that fit, never writes past the chunk.
    const size_t wanted = DynamicBatchIndexCount(
        batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology, count, batch.verticesWritten == 0);
    // The sums are widened to 64 bits so that they cannot wrap and pass the check. A rejected mesh
    // leaves the cursors alone, so a later, smaller one may still fit.
    if (uint64_t(batch.verticesWritten) + vertexCount > batch.vertexCount ||
        uint64_t(batch.indicesWritten) + wanted > batch.indexCount)
        return;
    const size_t written = TransformVertices(batch.vertexCursor, matrix, vertices, firstVertex, vertexCount,
                                             batch.channelMask, transformFlags);
    if (written != vertexCount)
        return; // vertices outside the mesh's data: nothing of it is written
    // verticesWritten must still exclude this mesh here, since it tells where the mesh's vertices
    // start in the chunk.
    const size_t indexWritten =
        count != 0 ? TransformIndices(batch.indexCursor, source, 0, count, firstVertex, batch.verticesWritten, strip)
                   : 0;
    batch.indexCursor += indexWritten;
    // The vertex cursor counts bytes: 100 vertices at stride 32 advance it by 3200.
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    batch.indicesWritten += uint32_t(indexWritten);
    batch.verticesWritten += vertexCount;
    ++batch.meshes;
}

// Releases the chunk with the counts actually written, which may be below those reserved, then
// draws it once.
void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // The vertices were already transformed by each mesh's matrix, so a world matrix other than
    // identity would transform them twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(batch.chunk, batch.channels, batch.channelMask, batch.declaration);
    batch.chunk = DynamicVBOChunkHandle();
    if (m_Stats.IsInsideFrame())
    {
        GfxDeviceStats::DrawStats& draw = m_Stats.GetDrawStats();
        const GfxPrimitiveType drawn = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
        ++draw.dynamicBatches;
        draw.dynamicBatchedMeshes += int32_t(batch.meshes);
        draw.dynamicBatchedTriangles += int32_t(GfxDeviceStats::PrimitiveCount(drawn, batch.indicesWritten));
        draw.dynamicBatchedVertices += int32_t(batch.verticesWritten);
        // Covers everything since the batch began, including the draw. Clamping at zero matters
        // because converting a negative double to an unsigned integer is undefined.
        const double elapsed = std::max(0.0, GetTimeSinceStartup() - batch.startTime);
        draw.dynamicBatchingTicks += uint64_t(elapsed * 1e9);
    }
    // A repeated end call, or a mesh added before the next begin, now does nothing.
    batch.active = false;
}

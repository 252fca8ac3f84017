/*
 * Puts the geometry of many small meshes and sprites into shared vertex and index buffers, and
 * merges neighbouring submesh ranges so that fewer draws are needed. For dynamic batches one
 * memory block describes all jobs: it is allocated, filled by the caller, its geometry retained,
 * processed one job index at a time, and then cleaned up. Each job moves its meshes' vertices with
 * their matrices and rebases their 16-bit indices to where those vertices land. The index counts
 * computed up front must equal what the jobs write, since each job gets its own place in the
 * output.
 */
#include "Runtime/GfxDevice/Batching.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TransformVertices.h"

namespace
{
const uint32_t kBatchCopiedChannels = 0x7C; // colour and texture coordinates 0-3

uint16_t ReadIndex(const uint8_t* source, size_t i)
{
    // Copied bytewise because the source is addressed by a byte offset and need not be aligned for
    // 16-bit reads.
    uint16_t value;
    memcpy(&value, source + i * 2, 2);
    return value;
}

// Adds delta to both 16-bit halves of word with no carry from the low half into the high one
// (a negative delta wraps in each half on its own).
uint32_t AddToIndexPair(uint32_t word, uint32_t delta)
{
    // The low 15 bits of each half are added where a carry can get no further than bit 15, and the
    // top bits are then added without carry by xor. For 0x0001FFFF plus 0x00010001 the sum is
    // 0x00028000 and the xor gives 0x00020000: the low half wrapped to 0 and the high half is 2.
    const uint32_t lowBits = 0x7FFF7FFFu;
    return ((word & lowBits) + (delta & lowBits)) ^ ((word ^ delta) & ~lowBits);
}
} // namespace

// Fills a view of the mesh's vertices without copying them: out.buffer points into the mesh and is
// good for as long as the mesh keeps that data. The vertex count is the caller's, and
// TransformVertices checks its range against it.
void GetVertexBufferData(const SharedMeshData& mesh, VertexBufferData& out, uint32_t vertexCount)
{
    const VertexData& vertices = mesh.m_VertexData;
    memcpy(out.channels, vertices.GetChannels(), sizeof(out.channels));
    memcpy(out.streams, vertices.GetStreams(), sizeof(out.streams));
    out.buffer = vertices.GetDataPtr();
    out.bufferSize = vertices.GetDataSize();
    out.vertexCount = vertexCount;
}

// Copies count indices and moves them from firstVertex to baseVertex. With strip set it also joins
// them to the strip before. Returns how many indices were written, join and padding included: a
// strip of 3 at a nonzero base writes 2 + 3 + 1 = 6.
size_t TransformIndices(uint16_t* destination, const void* source, size_t sourceByteOffset, size_t count,
                        size_t firstVertex, size_t baseVertex, bool strip)
{
    const uint8_t* from = static_cast<const uint8_t*>(source) + sourceByteOffset;
    // Wraps modulo 65536, so moving down works as well: from vertex 100 to 40 the delta is 65476,
    // and index 103 becomes 43.
    const uint16_t delta = uint16_t(baseVertex - firstVertex);
    const uint32_t pairDelta = uint32_t(delta) | (uint32_t(delta) << 16);
    uint16_t* out = destination;
    if (strip && baseVertex != 0 && count != 0)
    {
        // The last index written and the first new one are repeated, which gives triangles without
        // area between the strips. A nonzero baseVertex stands for "something precedes", so
        // destination[-1] must then be a written index.
        out[0] = destination[-1];
        out[1] = uint16_t(ReadIndex(from, 0) + delta);
        out += 2;
    }
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        uint32_t pair;
        memcpy(&pair, from + i * 2, 4);
        pair = AddToIndexPair(pair, pairDelta);
        memcpy(out + i, &pair, 4);
    }
    if (i < count)
        out[i] = uint16_t(ReadIndex(from, i) + delta);
    out += count;
    // An odd strip gets its last index twice. The next strip then starts at an even position, and
    // its triangles keep their winding.
    if (strip && (count & 1) != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    return size_t(out - destination);
}

// Appends indices that need no rebasing, and joins strips as TransformIndices does, except that a
// nonzero position decides whether there is one to join to. Strips of 5 and 4 take 6 and then 2 +
// 4, which leaves position at 12.
void AppendMeshIndices(uint16_t* destination, size_t& position, const uint16_t* source, size_t count, bool strip)
{
    if (count == 0)
        return;
    if (strip && position != 0)
    {
        destination[position] = destination[position - 1];
        destination[position + 1] = source[0];
        position += 2;
    }
    memcpy(destination + position, source, count * sizeof(uint16_t));
    position += count;
    if (strip && (count & 1) != 0)
    {
        destination[position] = destination[position - 1];
        ++position;
    }
}

// Corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3, with the same winding. Indices left over
// after the last whole quad are dropped. The destination needs room for count / 4 * 6 and must not
// overlap the source, as it grows faster than the source is read.
size_t ConvertQuadsToTriangles(uint16_t* destination, const uint16_t* source, size_t count)
{
    const size_t quads = count / 4;
    for (size_t q = 0; q < quads; ++q)
    {
        const uint16_t* quad = source + q * 4;
        uint16_t* out = destination + q * 6;
        out[0] = quad[0];
        out[1] = quad[1];
        out[2] = quad[2];
        out[3] = quad[0];
        out[4] = quad[2];
        out[5] = quad[3];
    }
    return quads * 6;
}

// Tells how many indices ProcessDynamicBatchGeometryJob will write for a mesh; change both
// together. A strip of 5 takes 6 as the first and 8 later on. The job joins strips when the base
// vertex is not 0, so firstInDraw has to be true for the mesh placed at vertex 0 and false for the
// others.
size_t DynamicBatchIndexCount(GfxPrimitiveType topology, size_t indexCount, bool firstInDraw)
{
    if (topology == kPrimitiveQuads)
        return (indexCount / 4) * 6;
    if (topology == kPrimitiveTriangleStrip)
        return indexCount + (firstInDraw ? 0 : 2) + (indexCount & 1);
    return indexCount;
}

size_t DynamicBatchJobIndexBudget(int jobThreadCount)
{
    // The maximum is shared out among the threads but not below the minimum, so many threads do
    // not lead to tiny jobs. A count of zero or less is taken as one thread.
    return std::max<size_t>(kDynamicBatchMaxIndices / size_t(std::max(jobThreadCount, 1)),
                            kDynamicBatchMinJobIndexBudget);
}

// Fills the gaps between the lowest and the highest copied channel, because TransformVertices
// copies them as one run of bytes. Bits 2 and 4 (0x14) become 0x20 - 0x04 = 0x1C, which adds bit
// 3. Bits outside the copied group stay as they are.
uint32_t WidenBatchChannelMask(uint32_t channelMask)
{
    const uint32_t group = channelMask & kBatchCopiedChannels;
    // The early return is also needed for __builtin_clz, whose result is undefined for 0.
    if (group == 0)
        return channelMask;
    const uint32_t lowest = group & (~group + 1);
    const uint32_t highest = 1u << (31 - __builtin_clz(group));
    return channelMask | ((highest << 1) - lowest);
}

bool IsSubMeshInsideMeshData(const SharedMeshData& mesh, const SubMesh& subMesh)
{
    // Summed in 64 bits, so large values cannot wrap around and pass the comparison; each index
    // takes 2 bytes.
    const uint64_t indexEnd = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2;
    const uint64_t vertexEnd = uint64_t(subMesh.firstVertex) + subMesh.vertexCount;
    // A mesh that freed its CPU vertex block after the upload keeps its vertex count.
    return indexEnd <= mesh.m_IndexBuffer.size() && vertexEnd <= mesh.m_VertexData.GetVertexCount() &&
           (vertexEnd == 0 || mesh.m_VertexData.GetDataPtr() != nullptr);
}

// The pointer leads into the mesh's own index buffer. Just the start is checked here; whether all
// of the indices lie inside is for IsSubMeshInsideMeshData to tell.
const uint16_t* GetSubMeshIndices(const SharedMeshData& mesh, const SubMesh& subMesh)
{
    if (mesh.m_IndexBuffer.empty() || subMesh.firstByte >= mesh.m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data() + subMesh.firstByte);
}

// Writes either all the vertices or none: each check comes before the first write, and a failed
// one returns 0. Positions must be in stream 0; normals and tangents are used if they are asked
// for and lie in that stream too.
size_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, const VertexBufferData& data,
                         size_t firstVertex, size_t vertexCount, uint32_t channels, uint32_t flags)
{
    if (vertexCount == 0)
        return 0;
    const ChannelInfo& position = data.channels[kShaderChannelVertex];
    const StreamInfo& stream0 = data.streams[0];
    if (data.buffer == nullptr || !position.IsValid() || position.stream != 0 ||
        uint64_t(firstVertex) + vertexCount > data.vertexCount)
        return 0;
    // Every byte read must lie inside the buffer: the last vertex of each stream read ends there.
    auto streamFits = [&](const StreamInfo& stream, uint32_t endInVertex)
    {
        // Start of the last vertex read. The count is not 0 here, so the subtraction cannot wrap.
        // With offset 0, stride 32, first vertex 10 and 5 vertices it is 14 * 32 = 448, and a
        // vertex read up to byte 24 needs a buffer of 472 bytes.
        const uint64_t last = uint64_t(stream.offset) + (uint64_t(firstVertex) + vertexCount - 1) * stream.stride;
        return last + endInVertex <= data.bufferSize;
    };
    const uint8_t* positions = data.buffer + stream0.offset + firstVertex * stream0.stride + position.offset;
    uint32_t stream0End = position.offset + position.CalcSize();
    // Offsets count from the position, not from the start of the vertex, and are negative for a
    // channel stored before it. -1 stays when the channel is not requested, not valid or in
    // another stream.
    int normalOffset = -1;
    int tangentOffset = -1;
    const ChannelInfo& normal = data.channels[kShaderChannelNormal];
    if ((channels & (1u << kShaderChannelNormal)) != 0 && normal.IsValid() && normal.stream == 0)
    {
        normalOffset = int(normal.offset) - int(position.offset);
        stream0End = std::max<uint32_t>(stream0End, normal.offset + normal.CalcSize());
    }
    const ChannelInfo& tangent = data.channels[kShaderChannelTangent];
    if ((channels & (1u << kShaderChannelTangent)) != 0 && tangent.IsValid() && tangent.stream == 0)
    {
        tangentOffset = int(tangent.offset) - int(position.offset);
        stream0End = std::max<uint32_t>(stream0End, tangent.offset + tangent.CalcSize());
    }
    if (!streamFits(stream0, stream0End))
        return 0;

    // Colour and texture coordinates are copied untransformed as one block. The first channel
    // found sets the source and stride, the later ones just add their size, so they must follow
    // each other in the same stream. Colour of 4 bytes at 24 and coordinates of 8 at 28 give 12
    // bytes from 24.
    const uint8_t* copySource = nullptr;
    int copyStride = 0;
    int copySize = 0;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& info = data.channels[channel];
        if ((channels & (1u << channel)) == 0 || !info.IsValid())
            continue;
        const StreamInfo& stream = data.streams[info.stream];
        if (copySource == nullptr)
        {
            copySource = data.buffer + stream.offset + info.offset + firstVertex * stream.stride;
            copyStride = stream.stride;
            if (!streamFits(stream, info.offset))
                return 0;
        }
        copySize += int(info.CalcSize());
    }
    if (copySource != nullptr)
    {
        // The whole block can be checked once its size is known. The last vertex counts with
        // copySize and not a full stride, as the buffer may end right after it.
        const uint64_t lastEnd = uint64_t(copySource - data.buffer) + uint64_t(vertexCount - 1) * copyStride + copySize;
        if (lastEnd > data.bufferSize)
            return 0;
    }
    TransformVerticesStridedREF(destination, matrix, int(vertexCount), positions, normalOffset, tangentOffset,
                                stream0.stride, copySource, copyStride, copySize, flags);
    return vertexCount;
}

// Turns the chosen submeshes into draw ranges, in order, and returns their number. Triangle lists
// that follow each other without a gap in the index buffer share one range. As nothing may be
// mergeable, ranges needs room for count entries.
size_t BuildStaticBatchRanges(const SubMesh* subMeshes, size_t subMeshCount, const int* subMeshIndices, size_t count,
                              bool tessellationActive, DrawBuffersRange* ranges)
{
    if (subMeshCount == 0)
        return 0;
    size_t rangeCount = 0;
    const SubMesh* previous = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const int wanted = subMeshIndices[i];
        // A negative index or one past the end selects the last submesh.
        const size_t index = wanted < 0 || size_t(wanted) >= subMeshCount ? subMeshCount - 1 : size_t(wanted);
        const SubMesh& subMesh = subMeshes[index];
        if (previous != nullptr && subMesh.topology == kPrimitiveTriangles &&
            previous->topology == kPrimitiveTriangles &&
            uint64_t(subMesh.firstByte) == uint64_t(previous->firstByte) + uint64_t(previous->indexCount) * 2)
        {
            // A previous submesh means that a range was already written, so rangeCount is at least
            // 1. Merging needs touching indices: 36 indices from byte 0 end at byte 72, where the
            // next submesh must start.
            DrawBuffersRange& range = ranges[rangeCount - 1];
            // The end is taken before firstVertex is lowered, as it depends on the old value.
            // Vertices 0 to 23 and 24 to 35 become first 0, count 36.
            const uint32_t end =
                std::max(range.firstVertex + range.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
            range.indexCount += subMesh.indexCount;
            range.firstVertex = std::min(range.firstVertex, subMesh.firstVertex);
            range.vertexCount = end - range.firstVertex;
        }
        else
        {
            DrawBuffersRange range;
            range.topology = subMesh.topology;
            range.firstIndexByte = subMesh.firstByte;
            range.indexCount = subMesh.indexCount;
            range.firstVertex = subMesh.firstVertex;
            range.vertexCount = subMesh.vertexCount;
            // The topology that is drawn from the submesh's separate triangle list instead of its
            // own indices: strips under tessellation, quads otherwise. Such a range is not merged,
            // because the test above looks at the submesh's own topology.
            const GfxPrimitiveType asTriangles = tessellationActive ? kPrimitiveTriangleStrip : kPrimitiveQuads;
            if (subMesh.topology == asTriangles)
            {
                range.topology = kPrimitiveTriangles;
                range.firstIndexByte = subMesh.triangleListFirstByte;
                range.indexCount = subMesh.triangleListIndexCount;
            }
            ranges[rangeCount++] = range;
        }
        previous = &subMesh;
    }
    return rangeCount;
}

namespace
{
size_t AlignUp(size_t value, size_t alignment)
{
    // Divides instead of masking, so the alignment need not be a power of two: 40 with 16 becomes
    // 48.
    return (value + alignment - 1) / alignment * alignment;
}

// The last index the previous job wrote: its last mesh's last index, rebased.
uint16_t PreviousJobLastIndex(const DynamicBatchJobData& data, uint32_t jobIndex)
{
    // Worked out from the previous job's input, so it does not matter whether that job has written
    // its output yet. With base 100 and meshes of 24 and 30 vertices the last mesh starts at 124,
    // and its last index 17 becomes 141 if its firstVertex is 0. There must be a previous job,
    // with at least one mesh whose indices are not empty.
    const DynamicBatchJobRecord& previous = data.records[jobIndex - 1];
    uint32_t base = previous.baseVertex;
    for (uint32_t m = 0; m + 1 < previous.meshCount; ++m)
        base += previous.meshes[m].vertexCount;
    const DynamicBatchMesh& last = previous.meshes[previous.meshCount - 1];
    return uint16_t(last.indices[last.indexCount - 1] - last.firstVertex + base);
}
} // namespace

// Puts the header, the outputs and the records into one block, each part starting at a multiple of
// 16, so that a single free releases them all. Returns null when the allocation fails.
DynamicBatchJobData* AllocateDynamicBatchJobData(uint32_t jobCount)
{
    const size_t outputsAt = AlignUp(sizeof(DynamicBatchJobData), 16);
    const size_t recordsAt = AlignUp(outputsAt + sizeof(DynamicVBOGeometryJobOutput) * jobCount, 16);
    const size_t bytes = recordsAt + sizeof(DynamicBatchJobRecord) * jobCount;
    uint8_t* memory = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    if (memory == nullptr)
        return nullptr;
    DynamicBatchJobData* data = new (memory) DynamicBatchJobData();
    data->outputs = new (memory + outputsAt) DynamicVBOGeometryJobOutput[jobCount];
    data->records = reinterpret_cast<DynamicBatchJobRecord*>(memory + recordsAt);
    for (uint32_t j = 0; j < jobCount; ++j)
        new (&data->records[j]) DynamicBatchJobRecord();
    data->userData = data->records;
    data->jobCount = jobCount;
    return data;
}

namespace
{
// Visits the geometry once per mesh entry, not once per distinct mesh. Retaining and releasing
// thus balance as long as the records stay unchanged in between.
template<class Fn>
void ForEachBatchedGeometry(const DynamicBatchJobData& data, Fn fn)
{
    for (uint32_t j = 0; j < data.jobCount; ++j)
    {
        const DynamicBatchJobRecord& record = data.records[j];
        for (uint32_t m = 0; m < record.meshCount && m < kDynamicBatchMaxMeshesPerJob; ++m)
            if (record.meshes[m].geometry != nullptr)
                fn(const_cast<SharedMeshData*>(record.meshes[m].geometry));
    }
}
} // namespace

// Keeps the meshes alive while jobs read through the pointers into them. It walks the records, so
// they must be filled in first, and it is to be called once, as the cleanup releases once.
void RetainDynamicBatchGeometry(DynamicBatchJobData& data)
{
    ForEachBatchedGeometry(data, [](SharedMeshData* geometry) { geometry->Retain(); });
    data.holdsReferences = true;
}

void CleanupDynamicBatchGeometryJob(DynamicVBOGeometryJobData* head)
{
    DynamicBatchJobData* data = static_cast<DynamicBatchJobData*>(head);
    // Released before the block is freed, since the pointers to the geometry are stored in it.
    // Without a prior retain there is nothing to give back.
    if (data->holdsReferences)
        ForEachBatchedGeometry(*data, [](SharedMeshData* geometry) { geometry->Release(); });
    TAVLO_FREE(kMemTempJobAlloc, data);
}

// Writes one job's share of the batch. It reads the shared data, also the previous job's record,
// but writes just to its own output, so it needs no order among the jobs.
void ProcessDynamicBatchGeometryJob(DynamicVBOGeometryJobData* head, uint32_t jobIndex)
{
    const DynamicBatchJobData& data = *static_cast<const DynamicBatchJobData*>(head);
    const DynamicVBOGeometryJobOutput& output = data.outputs[jobIndex];
    const DynamicBatchJobRecord& record = data.records[jobIndex];
    if (output.vertexData == nullptr || output.indexData == nullptr || record.meshCount == 0)
        return;
    const GfxPrimitiveType topology = GfxPrimitiveType(record.topology);
    // Quads are made into triangles here before they are rebased. The array is sized once for the
    // mesh that needs most.
    dynamic_array<uint16_t> scratch(kMemTempAlloc);
    if (topology == kPrimitiveQuads)
    {
        uint32_t largest = 0;
        for (uint32_t m = 0; m < record.meshCount; ++m)
            largest = std::max(largest, (record.meshes[m].indexCount / 4) * 6);
        scratch.resize_uninitialized(largest);
    }
    uint8_t* vertices = static_cast<uint8_t*>(output.vertexData);
    uint16_t* indices = output.indexData;
    uint32_t base = record.baseVertex;
    for (uint32_t m = 0; m < record.meshCount; ++m)
    {
        const DynamicBatchMesh& mesh = record.meshes[m];
        if (topology == kPrimitiveQuads)
        {
            const size_t converted = ConvertQuadsToTriangles(scratch.data(), mesh.indices, mesh.indexCount);
            indices += TransformIndices(indices, scratch.data(), 0, converted, mesh.firstVertex, base, false);
        }
        else if (topology == kPrimitiveTriangleStrip)
        {
            // Strips are joined here and not by TransformIndices, because for the job's first mesh
            // the index before belongs to another job's output. This also means that the strip job
            // with index 0 has to start at base vertex 0.
            if (base != 0)
            {
                indices[0] = m == 0 ? PreviousJobLastIndex(data, jobIndex) : indices[-1];
                indices[1] = uint16_t(mesh.indices[0] - mesh.firstVertex + base);
                indices += 2;
            }
            indices += TransformIndices(indices, mesh.indices, 0, mesh.indexCount, mesh.firstVertex, base, false);
            if ((mesh.indexCount & 1) != 0)
            {
                indices[0] = indices[-1];
                ++indices;
            }
        }
        else
            indices += TransformIndices(indices, mesh.indices, 0, mesh.indexCount, mesh.firstVertex, base, false);
        if (TransformVertices(vertices, mesh.matrix, mesh.vertexData, mesh.firstVertex, mesh.vertexCount,
                              record.channelMask, mesh.flags) != mesh.vertexCount)
            memset(vertices, 0, size_t(mesh.vertexCount) * record.stride); // checked before; never garbage
        // Moves on by the full vertex count even if the transform failed, so that base and the
        // vertex pointer stay in step and the later meshes' indices still fit.
        vertices += size_t(mesh.vertexCount) * record.stride;
        base += mesh.vertexCount;
    }
}

// Writes one sprite, with the same colour, normal and tangent for all its vertices. A null matrix
// leaves the positions as they are. The index pointer is moved past what was written, so the next
// sprite can follow directly.
void TransformSprite(uint8_t*& vertexDestination, uint16_t*& indexDestination, uint32_t channels,
                     const Matrix4x4f* matrix, const SpriteVertex* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color, size_t indexOffset)
{
    static const Vector3f kNormal(0, 0, -1);
    static const Vector4f kTangent(1, 0, 0, -1);
    const bool normal = (channels & (1u << kShaderChannelNormal)) != 0;
    const bool tangent = (channels & (1u << kShaderChannelTangent)) != 0;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    // Stride 0 makes an iterator yield the same value for each vertex; a default-made iterator
    // stands for a channel that is not supplied.
    TransformVerticesStridedSeparatePointersREF(
        vertexDestination, matrix != nullptr ? *matrix : Matrix4x4f::identity, int(vertexCount),
        StrideIterator<Vector3f>(base + offsetof(SpriteVertex, position), int(sizeof(SpriteVertex))),
        normal ? StrideIterator<Vector3f>(&kNormal, 0) : StrideIterator<Vector3f>(),
        StrideIterator<ColorRGBA32>(&color, 0),
        StrideIterator<Vector2f>(base + offsetof(SpriteVertex, uv), int(sizeof(SpriteVertex))),
        StrideIterator<Vector2f>(), tangent ? StrideIterator<Vector4f>(&kTangent, 0) : StrideIterator<Vector4f>());
    // Indices that start at vertex 0 can be copied as they are. Otherwise each is shifted: with
    // offset 4, the indices 0 1 2 become 4 5 6.
    if (indexOffset == 0)
        memcpy(indexDestination, indices, size_t(indexCount) * 2);
    else
        for (uint32_t i = 0; i < indexCount; ++i)
            indexDestination[i] = uint16_t(indices[i] + indexOffset);
    indexDestination += indexCount;
}

#pragma once
// The CPU side of mesh batching: 16-bit index rebasing and strip joining, quads as triangles, the
// index budgets that a dynamic-batch job reserves (equal to what it writes), world-space vertex
// transforms into one interleaved stream, the channel-mask widening and the ranges of a static
// batch draw. Pure functions over caller memory, callable from any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"

class SharedMeshData;
struct SubMesh;

enum : uint32_t
{
    kDynamicBatchMaxMeshVertices = 300,
    kDynamicBatchMaxVertexChannelProduct = 900,
    kDynamicBatchMaxFirstMeshIndices = 31999,
    kDynamicBatchMaxVertices = 65535,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchMaxJobs = 88,
    kDynamicBatchMaxMeshesPerJob = 64,
    kDynamicBatchMinJobIndexBudget = 4000,
    kStaticBatchMaxIndices = 49152
};

// What a CPU vertex transform needs of a mesh.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t vertexCount = 0;
};
void GetVertexBufferData(const SharedMeshData& mesh, VertexBufferData& out, uint32_t vertexCount);

// Writes count indices read from source + sourceByteOffset as index - firstVertex + baseVertex, in
// 16-bit arithmetic. A strip with a non-zero baseVertex first joins the previous strip
// (destination[-1], then its own first index); an odd count repeats the last index. Returns the
// number of indices written.
size_t TransformIndices(uint16_t* destination, const void* source, size_t sourceByteOffset, size_t count,
                        size_t firstVertex, size_t baseVertex, bool strip);
// Copies count indices unchanged to destination + position and advances position; strips join
// (when position is not 0) and repeat after an odd count as above.
void AppendMeshIndices(uint16_t* destination, size_t& position, const uint16_t* source, size_t count, bool strip);
// Each quad (a, b, c, d) as (a, b, c), (a, c, d); returns (count / 4) * 6.
size_t ConvertQuadsToTriangles(uint16_t* destination, const uint16_t* source, size_t count);
// The indices a dynamic-batch job writes for a mesh of indexCount indices.
size_t DynamicBatchIndexCount(GfxPrimitiveType topology, size_t indexCount, bool firstInDraw);
// Indices each job of a dynamic-batch draw may take: max(32000 / threads, 4000), threads at least 1.
size_t DynamicBatchJobIndexBudget(int jobThreadCount);

// Sets every bit of the colour and texture-coordinate group (bits 2-6) between its lowest and
// highest set bit, so that the copied channels form one block.
uint32_t WidenBatchChannelMask(uint32_t channelMask);

// Whether the sub-mesh's index bytes and vertex span lie inside the mesh's stored data; a mesh
// batched on the CPU reads both directly. A sub-mesh outside is drawn on its own.
bool IsSubMeshInsideMeshData(const SharedMeshData& mesh, const SubMesh& subMesh);
// The sub-mesh's first index in the mesh's index bytes; null when it lies outside them.
const uint16_t* GetSubMeshIndices(const SharedMeshData& mesh, const SubMesh& subMesh);

// Transforms vertexCount vertices from firstVertex into destination (one interleaved stream of the
// channels asked for): positions, normals and tangents by matrix, colour and texture coordinates
// copied as one block, defaults where flags ask for them. Returns vertexCount; 0 when the vertices
// asked for lie outside the buffer.
size_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, const VertexBufferData& data,
                         size_t firstVertex, size_t vertexCount, uint32_t channels, uint32_t flags);

// The draw ranges of a static batch, one sub-mesh per instance (an index past the list is the last
// sub-mesh). Triangle sub-meshes whose indices follow on merge into one range; any other sub-mesh
// starts a range of its own (quads and, with tessellation, strips in their triangle-list form).
// ranges has room for count entries; returns the number written.
size_t BuildStaticBatchRanges(const SubMesh* subMeshes, size_t subMeshCount, const int* subMeshIndices, size_t count,
                              bool tessellationActive, DrawBuffersRange* ranges);

// ---- dynamic-batch geometry jobs

// One mesh of a job: what its transform needs.
struct DynamicBatchMesh
{
    Matrix4x4f matrix;
    uint32_t flags = 0; // GfxTransformVerticesFlags
    VertexBufferData vertexData;
    const uint16_t* indices = nullptr; // the sub-mesh's first index
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    const SharedMeshData* geometry = nullptr; // what vertexData and indices point into
};

// The meshes one job transforms, in draw order, and where they go in the draw.
struct DynamicBatchJobRecord
{
    DynamicBatchMesh meshes[kDynamicBatchMaxMeshesPerJob];
    uint32_t topology = 0;   // as stored: jobs turn quads into triangles
    uint32_t baseVertex = 0; // vertices of the draw before this job's first mesh
    uint32_t channelMask = 0;
    uint32_t meshCount = 0;
    uint32_t stride = 0;
};

// One allocation (TempJobAlloc) per draw: this head, the job outputs, then the records. When the
// jobs run after the call that scheduled them, the data holds a reference on every mesh's geometry
// (RetainDynamicBatchGeometry), given back by the cleanup.
struct DynamicBatchJobData : DynamicVBOGeometryJobData
{
    DynamicBatchJobRecord* records = nullptr;
    uint32_t jobCount = 0;
    bool holdsReferences = false;
};
// Room for jobCount jobs, outputs and records empty; null when no memory.
DynamicBatchJobData* AllocateDynamicBatchJobData(uint32_t jobCount);
// Writes job jobIndex's vertices and indices into its output. A strip's first joining index is
// worked out from the previous job's last mesh, never read from that job's output.
void ProcessDynamicBatchGeometryJob(DynamicVBOGeometryJobData* data, uint32_t jobIndex);
// Gives back the geometry references the job data holds, then frees it, once every job has run.
void CleanupDynamicBatchGeometryJob(DynamicVBOGeometryJobData* data);
// Takes a reference on the geometry of every mesh the records name, for the cleanup to give back.
void RetainDynamicBatchGeometry(DynamicBatchJobData& data);
// What a sprite batch writes for one sprite: its vertices by matrix (the colour for each, normal
// (0, 0, -1) and tangent (1, 0, 0, -1) where channels ask), its indices plus indexOffset; both
// cursors advance past what was written.
struct SpriteVertex
{
    Vector3f position;
    Vector2f uv;
};
void TransformSprite(uint8_t*& vertexDestination, uint16_t*& indexDestination, uint32_t channels,
                     const Matrix4x4f* matrix, const SpriteVertex* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color, size_t indexOffset);

/*
 * Draws a run of render nodes with as few device draws as it can. An instanced run goes whole to
 * RenderInstances; any other is walked front to back, and each node opens the longest group of
 * direct neighbours that can share a draw, so the order of the run is kept. Static-batch nodes
 * that share a mesh and index buffer become ranges of one DrawBuffers call. Small meshes are
 * copied by geometry jobs into a chunk of the device's dynamic vertex buffer and drawn from there,
 * and what fits neither way draws through its own render callback. The next-draw-call type is
 * state on the device, so both batch paths put it back to normal when they end.
 */
#include "Runtime/Cameras/BatchingMeshes.h"

#include <algorithm>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/InstancedRenderNodes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TransformVertices.h"
#include "Runtime/Renderers/MeshRenderingData.h"

namespace
{
enum DrawCallType
{
    kDrawCallNormal = 0,
    kDrawCallStaticBatch = 1,
    kDrawCallDynamicBatch = 2
};
const int kHullShaderStage = 4;
const int kDomainShaderStage = 5;
// Bits 2 to 6 of a channel mask. Just these channels have their format compared between the meshes
// of a dynamic batch.
const uint32_t kBatchCopiedGroup = 0x7C;

// The node's mesh, and whether it draws with a mesh of additional streams; null for node kinds
// that carry no mesh.
const SharedMeshData* BatchNodeMesh(const RenderNode& node, bool& hasExtraStreams)
{
    // Set before the early return, so the caller reads a defined value for nodes without a mesh
    // too.
    hasExtraStreams = false;
    const uint32_t type = node.rendererData.m_RendererFlags & BaseRenderer::kRendererTypeMask;
    // The cast below holds just for mesh renderers and for types from kRendererIntermediate up;
    // for other types customData must not be read as MeshRenderingData.
    if (node.customData == nullptr || (type != kRendererMesh && type < kRendererIntermediate))
        return nullptr;
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    hasExtraStreams = type == kRendererMesh && data->GetAdditionalMeshData() != nullptr;
    const SharedMeshData* mesh = data->GetMeshData();
    // A mesh without sub-meshes counts as no mesh, which is what lets BatchClampedSubMesh subtract
    // 1 from the size.
    return mesh != nullptr && !mesh->m_SubMeshes.empty() ? mesh : nullptr;
}

// The mesh must have at least one sub-mesh, or size() - 1 wraps round. An index past the end takes
// the last one: index 5 in a mesh of 3 sub-meshes gives sub-mesh 2.
const SubMesh& BatchClampedSubMesh(const SharedMeshData& mesh, uint32_t index)
{
    return mesh.m_SubMeshes[std::min<size_t>(index, mesh.m_SubMeshes.size() - 1)];
}

// A mirrored mesh reverses its triangle winding. A dynamic batch is drawn with TransformType(0),
// which cannot tell the device so for one of its meshes, and such nodes are kept out.
bool HasOddNegativeScale(const RenderNode& node)
{
    return (node.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0;
}

// The per-mesh conditions of a dynamic batch; a sub-mesh whose ranges leave the stored data is
// never read on the CPU.
bool MeshMayBatchDynamically(const SharedMeshData& mesh, const SubMesh& subMesh, uint32_t usedChannels)
{
    // The product bounds the copying work: 200 vertices with 4 used channels count as 800, so a
    // shader that reads more channels lowers the vertex count a mesh may have. The index data must
    // be present because the jobs read it on the CPU.
    return subMesh.vertexCount <= kDynamicBatchMaxMeshVertices && !mesh.m_IndexBuffer.empty() &&
           subMesh.vertexCount * usedChannels <= kDynamicBatchMaxVertexChannelProduct &&
           mesh.m_VertexData.IsDynamicBatchCompatible() && IsSubMeshInsideMeshData(mesh, subMesh);
}

// The vertex layout of a dynamic batch is built from its first mesh alone, so a joining mesh must
// store the compared channels in the same format and dimension. Channels outside the widened mask
// are not compared.
bool SameCopiedFormats(const VertexChannelsLayout& first, const SharedMeshData& mesh, uint32_t widened)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((widened & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = mesh.m_VertexData.GetChannel(channel);
        if (info.format != first.channels[channel].format || info.dimension != first.channels[channel].dimension)
            return false;
    }
    return true;
}

// Sets the node's own matrix before its callback runs, since a batch drawn earlier may have left
// another one on the device. A node without a callback draws nothing.
void DrawBatchInstanceSingly(RenderNodeQueue& queue, const BatchInstanceData& instance, const ChannelAssigns& channels)
{
    const RenderNode& node = queue.GetNode(instance.nodeIndex);
    SetupObjectMatrix(GetGfxDevice(), node.rendererData.m_TransformInfo.worldMatrix,
                      TransformType(node.rendererData.m_TransformInfo.transformType));
    if (node.renderCallback != nullptr)
        node.renderCallback(queue, instance.nodeIndex, channels, int(instance.subsetIndex));
}

// Expects a run already checked by RenderMultipleMeshes: one topology, matching formats, and the
// same available channels in every mesh. Each turn of the outer loop takes the instances from next
// up to i, splits them into job records, schedules the jobs and issues one draw over everything
// they write.
void RenderDynamicBatch(GfxDevice& device, RenderNodeQueue& queue, const BatchInstanceData* instances, uint32_t count,
                        const ChannelAssigns& channels, uint32_t available, const VertexChannelsLayout& layout,
                        GfxPrimitiveType topology)
{
    device.SetNextDrawCallType(kDrawCallDynamicBatch);
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t channelWord = channels.GetSourceMap();
    // Channels the shader reads and the device requires but the meshes lack; the jobs are told to
    // fill them. With bits 1011 read, 0010 required and 1001 available, 0010 is missing.
    const uint32_t missing = channelWord & GetGraphicsCaps().requiredShaderChannels & ~available;
    uint32_t fillFlags = 0;
    if (missing & (1u << kShaderChannelNormal))
        fillFlags |= kNormalsFill;
    if (missing & (1u << kShaderChannelColor))
        fillFlags |= kColorsFill;
    if (missing & (1u << kShaderChannelTexCoord0))
        fillFlags |= kTexCoord0Fill;
    if (missing & (1u << kShaderChannelTangent))
        fillFlags |= kTangentsFill;
    ChannelInfo channelInfo[kShaderChannelCount];
    // One interleaved stream and one stride serve the whole run, which is why its meshes must
    // agree in channels and formats.
    const uint32_t stride =
        BuildSingleStreamChannelInfo(available, layout, missing, VertexLayouts::kVertexChannelsDefault, channelInfo);
    VertexChannelsInfo formatKey;
    std::copy(channelInfo, channelInfo + kShaderChannelCount, formatKey.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(formatKey);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channelWord) : nullptr;
    // Only the draw is switched to triangles. The job records keep the original topology, because
    // their input indices are still quads.
    const GfxPrimitiveType drawTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    const size_t jobBudget = DynamicBatchJobIndexBudget(int(GetJobQueueThreadCount()));
    // Behind a threaded client the render thread runs the jobs after this call, and the chunk handle
    // is the client's: it carries no memory, and the render thread's chunk is drawn through it.
    const bool later = GfxDeviceClient::RunsGeometryJobsLater(device);

    uint32_t next = 0;
    while (next < count)
    {
        // One draw: jobs of at most 64 meshes and about a job budget of indices each, the draw at
        // most 31999 indices (its first mesh always).
        const uint32_t jobsAllocated = std::min<uint32_t>(count - next, kDynamicBatchMaxJobs);
        DynamicBatchJobData* data = AllocateDynamicBatchJobData(jobsAllocated);
        // Leaves the loop instead of returning, so the draw call type is still put back to normal
        // below.
        if (data == nullptr)
            break;
        data->fence = device.GetGeometryJobFenceIDs().CreateID();
        uint32_t jobCount = 0;
        bool open = false;
        // The job totals start again with each record, while the draw totals run over all records
        // of this draw.
        uint32_t jobVertices = 0, jobIndices = 0, drawVertices = 0, drawIndices = 0;
        // Writes the totals of the record opened last, hence jobCount - 1, and marks it closed so
        // that the next mesh opens a new one.
        auto closeRecord = [&]()
        {
            DynamicVBOGeometryJobOutput& output = data->outputs[jobCount - 1];
            output.vertexCount = jobVertices;
            output.indexCount = jobIndices;
            output.vertexStride = stride;
            open = false;
        };
        uint32_t i = next;
        for (; i < count; ++i)
        {
            const RenderNode& node = queue.GetNode(instances[i].nodeIndex);
            bool extra = false;
            const SharedMeshData* mesh = BatchNodeMesh(node, extra);
            if (mesh == nullptr)
                continue;
            const SubMesh& subMesh = BatchClampedSubMesh(*mesh, instances[i].subsetIndex);
            const uint16_t* indices = GetSubMeshIndices(*mesh, subMesh);
            if (indices == nullptr || subMesh.indexCount == 0)
                continue; // nothing to read on the CPU, nothing drawn
            // The index count depends on whether the mesh is the first of the draw, told by no
            // vertices having been added yet.
            const uint32_t budgetCount =
                uint32_t(DynamicBatchIndexCount(topology, subMesh.indexCount, drawVertices == 0));
            // With 30000 indices gathered, a mesh of 2500 would reach 32500, over 31999, and
            // starts the next draw. The test for 0 lets a first mesh of any size in; without it, a
            // mesh over the limit would end the draw with nothing consumed and the outer loop
            // would never advance.
            if (drawIndices != 0 && drawIndices + budgetCount > kDynamicBatchMaxFirstMeshIndices)
            {
                if (open)
                    closeRecord();
                break; // this mesh starts the next draw
            }
            if (!open)
            {
                DynamicBatchJobRecord& record = data->records[jobCount++];
                // All jobs of a draw write into one chunk, so each needs to know how many vertices
                // come before its own: after a first job of 900 vertices the second has base
                // vertex 900.
                record.baseVertex = drawVertices;
                record.topology = uint32_t(topology);
                record.channelMask = available;
                record.stride = stride;
                open = true;
                jobVertices = jobIndices = 0;
            }
            DynamicBatchJobRecord& record = data->records[jobCount - 1];
            DynamicBatchMesh& entry = record.meshes[record.meshCount++];
            entry.flags = fillFlags;
            // Non-uniform scale changes the length of transformed normals, so they are normalized
            // again, but only when the shader reads them.
            if ((channelWord & (1u << kShaderChannelNormal)) != 0 &&
                (node.rendererData.m_TransformInfo.transformType & kNonUniformScaleTransform) != 0)
                entry.flags |= kNormalizeNormals;
            entry.matrix = node.rendererData.m_TransformInfo.worldMatrix;
            GetVertexBufferData(*mesh, entry.vertexData, mesh->m_VertexData.GetVertexCount());
            entry.indices = indices;
            entry.indexCount = subMesh.indexCount;
            entry.firstVertex = subMesh.firstVertex;
            entry.vertexCount = subMesh.vertexCount;
            entry.geometry = mesh;
            jobVertices += subMesh.vertexCount;
            drawVertices += subMesh.vertexCount;
            jobIndices += budgetCount;
            drawIndices += budgetCount;
            // Tested after the mesh is added, so a job may pass the index budget by its last mesh.
            // The mesh count is a hard limit, as it is the room in the record.
            if (jobIndices >= jobBudget || record.meshCount == kDynamicBatchMaxMeshesPerJob)
                closeRecord();
            if (jobCount == jobsAllocated)
            {
                // The last job that fits was started by this instance: it ends the draw.
                if (open)
                    closeRecord();
                // The break skips the loop's own increment; without this one the mesh would be
                // drawn again by the next draw.
                ++i;
                break;
            }
        }
        if (open)
            closeRecord();
        // The nodes may let go of their meshes before the render thread gets to the jobs.
        if (later)
            RetainDynamicBatchGeometry(*data);
        // Every remaining instance was skipped, so i has reached count. No job will run, and the
        // fence and the job data have to be released here.
        if (jobCount == 0)
        {
            device.GetGeometryJobFenceIDs().DestroyID(data->fence);
            CleanupDynamicBatchGeometryJob(data);
            next = i;
            continue;
        }
        DynamicVBOChunkHandle chunk;
        // Copied out because the clean-up may already have freed the data by the time the
        // scheduling call returns.
        const UniqueSmallID fence = data->fence;
        // The jobs run on workers; the clean-up frees their data after the last.
        device.ScheduleDynamicVBOGeometryJobsInternal(&ProcessDynamicBatchGeometryJob, &CleanupDynamicBatchGeometryJob,
                                                      data, jobCount, drawTopology, &chunk);
        device.PutGeometryJobFence(fence);
        if (!later && (chunk.vbPtr == nullptr || chunk.ibPtr == nullptr))
        {
            // A device that streams no geometry still draws the meshes, one by one. (A chunk the
            // render thread could not have draws nothing there.)
            device.SetNextDrawCallType(kDrawCallNormal);
            // Covers the same instances the draw would have, including those passed over above for
            // lack of readable indices.
            for (uint32_t k = next; k < i; ++k)
                DrawBatchInstanceSingly(queue, instances[k], channels);
            device.SetNextDrawCallType(kDrawCallDynamicBatch);
            next = i;
            continue;
        }
        // One draw takes one property sheet, that of the run's first instance, for all its meshes.
        if (const ShaderPropertySheet* custom = queue.GetNode(instances[0].nodeIndex).customProperties)
            device.SetShaderPropertiesShared(*custom);
        // The jobs were given each mesh's world matrix, so the vertices are already in world
        // space; a node's matrix here would transform them twice.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, TransformType(0));
        DynamicVBO::DrawParams params;
        params.stride = stride;
        params.vertexCount = drawVertices;
        params.indexCount = drawIndices;
        vbo.DrawChunk(chunk, channels, available, declaration, &params, 1);
        next = i;
    }
    device.SetNextDrawCallType(kDrawCallNormal);
}
} // namespace

// All instances are drawn with the one world matrix passed in and index the same sub-mesh array
// and buffers; the caller makes sure they share them.
void RenderStaticBatch(GfxDevice& device, const Matrix4x4f& world, const SubMesh* subMeshes, uint32_t subMeshCount,
                       const MeshBuffers& buffers, const BatchInstanceData* instances, uint32_t count,
                       const ChannelAssigns& channels)
{
    device.SetNextDrawCallType(kDrawCallStaticBatch);
    device.SetWorldMatrixAndType(world, TransformType(0));
    const bool tessellation = device.IsShaderActive(kHullShaderStage) || device.IsShaderActive(kDomainShaderStage);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    dynamic_array<int> subMeshIndices(kMemTempAlloc);
    // There is room for one range per instance. The contents start undefined, so only the first
    // rangeCount entries may be read.
    ranges.resize_uninitialized(count);
    subMeshIndices.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        subMeshIndices[i] = int(instances[i].subsetIndex);
    const size_t rangeCount =
        BuildStaticBatchRanges(subMeshes, subMeshCount, subMeshIndices.data(), count, tessellation, ranges.data());
    if (rangeCount != 0)
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), ranges.data(),
                           int(rangeCount), buffers.vertexDecl, channels);
    device.SetNextDrawCallType(kDrawCallNormal);
}

// Takes groups greedily: the node at i opens a group, end moves forward while neighbours fit, and
// i then jumps to end. A node that does not fit ends the group even if later ones would fit, and
// is then tried as the start of its own.
void RenderMultipleMeshes(RenderNodeQueue& queue, const BatchInstanceData* instances, uint32_t count,
                          const ChannelAssigns& channels, bool allowDynamicBatching)
{
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet* custom = queue.GetNode(instances[0].nodeIndex).customProperties;
    if (custom != nullptr)
        device.SetShaderPropertiesShared(*custom);
    const uint32_t mask = WidenBatchChannelMask(channels.GetSourceMap());
    const uint32_t usedChannels = uint32_t(__builtin_popcount(mask));

    uint32_t i = 0;
    while (i < count)
    {
        const RenderNode& node = queue.GetNode(instances[i].nodeIndex);
        bool extra = false;
        const SharedMeshData* mesh = BatchNodeMesh(node, extra);
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
        MeshBuffers buffers;
        // The mesh test comes first because data may be null or of another type when there is no
        // mesh. Such an instance is passed over without a draw.
        if (mesh == nullptr || !data->ExtractMeshBuffers(mask, buffers, false, false))
        {
            ++i;
            continue;
        }
        const SubMesh& subMesh = BatchClampedSubMesh(*mesh, instances[i].subsetIndex);
        const GfxPrimitiveType topology = subMesh.topology;
        // Strips need extra indices to be joined, counted as 1 for the first and 3 for each one
        // added: strips of 10 and 20 indices total 11 + 23 = 34. Other topologies add up plainly.
        uint32_t indexTotal = subMesh.indexCount + (topology == kPrimitiveTriangleStrip ? 1 : 0);

        if (node.rendererData.m_StaticBatchInfo.subMeshCount != 0)
        {
            uint32_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& other = queue.GetNode(instances[end].nodeIndex);
                bool otherExtra = false;
                const SharedMeshData* otherMesh = BatchNodeMesh(other, otherExtra);
                MeshBuffers otherBuffers;
                if (other.meshID != node.meshID || otherMesh == nullptr)
                    break;
                const SubMesh& otherSub = BatchClampedSubMesh(*otherMesh, instances[end].subsetIndex);
                // The channel masks need to agree only in what the shader uses: 0111 and 0101
                // differ in bit 1, which does not matter under a mask of 0101.
                if (otherSub.topology != topology ||
                    !static_cast<const MeshRenderingData*>(other.customData)
                         ->ExtractMeshBuffers(mask, otherBuffers, false, false) ||
                    otherBuffers.indexBuffer != buffers.indexBuffer ||
                    ((otherMesh->m_VertexData.GetChannelMask() ^ mesh->m_VertexData.GetChannelMask()) & mask) != 0)
                    break;
                const uint32_t added = otherSub.indexCount + (topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (indexTotal + added > kStaticBatchMaxIndices)
                    break;
                indexTotal += added;
            }
            // Also used for a group of one. The first node's matrix stands for the whole group.
            RenderStaticBatch(device, node.rendererData.m_TransformInfo.worldMatrix, mesh->m_SubMeshes.data(),
                              uint32_t(mesh->m_SubMeshes.size()), buffers, instances + i, end - i, channels);
            i = end;
            continue;
        }

        // Additional streams live in a second mesh that the jobs are not given, and line strips
        // joined in one draw would be linked by a stray line, so both draw singly.
        if (buffers.indexBuffer != nullptr && !extra && topology != kPrimitiveLineStrip &&
            indexTotal <= kDynamicBatchMaxFirstMeshIndices && allowDynamicBatching && !HasOddNegativeScale(node) &&
            MeshMayBatchDynamically(*mesh, subMesh, usedChannels))
        {
            const uint32_t available = mesh->m_VertexData.GetChannelMask() & mask;
            const VertexChannelsLayout layout = mesh->m_VertexData.GetChannelsLayout();
            uint32_t vertexTotal = subMesh.vertexCount;
            uint32_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& other = queue.GetNode(instances[end].nodeIndex);
                bool otherExtra = false;
                const SharedMeshData* otherMesh = BatchNodeMesh(other, otherExtra);
                // A static-batch node ends the group so that it can open a static batch of its own
                // on the next turn.
                if (other.rendererData.m_StaticBatchInfo.subMeshCount != 0 || HasOddNegativeScale(other) ||
                    otherMesh == nullptr || otherExtra)
                    break;
                const SubMesh& otherSub = BatchClampedSubMesh(*otherMesh, instances[end].subsetIndex);
                if (otherSub.topology != topology || !MeshMayBatchDynamically(*otherMesh, otherSub, usedChannels))
                    break;
                const uint32_t added = otherSub.indexCount + (topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (vertexTotal + otherSub.vertexCount > kDynamicBatchMaxVertices ||
                    indexTotal + added > kDynamicBatchMaxIndices)
                    break;
                MeshBuffers otherBuffers;
                // The available channels must be equal, not just sufficient, since the layout and
                // the channels to fill are decided once for the whole group.
                if (!static_cast<const MeshRenderingData*>(other.customData)
                         ->ExtractMeshBuffers(mask, otherBuffers, false, false) ||
                    otherBuffers.indexBuffer == nullptr ||
                    !SameCopiedFormats(layout, *otherMesh, mask & kBatchCopiedGroup) ||
                    (otherMesh->m_VertexData.GetChannelMask() & mask) != available)
                    break;
                vertexTotal += otherSub.vertexCount;
                indexTotal += added;
            }
            // A lone mesh falls through to the single draw, which needs no copy of its vertices. A
            // group with no indices or no vertices in total is consumed without a draw.
            if (end - i >= 2)
            {
                if (indexTotal != 0 && vertexTotal != 0)
                    RenderDynamicBatch(device, queue, instances + i, end - i, channels, available, layout, topology);
                i = end;
                continue;
            }
        }
        DrawBatchInstanceSingly(queue, instances[i], channels);
        ++i;
    }
}

void RenderMultipleMeshes(RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    // A layout means the pass is instanced: the run is not split by mesh here, and
    // allowDynamicBatching has no effect on it.
    if (data.instancing != nullptr)
    {
        RenderInstances(*data.instancing, queue, data.instances, data.count, channels);
        return;
    }
    RenderMultipleMeshes(queue, data.instances, data.count, channels, data.allowDynamicBatching);
}

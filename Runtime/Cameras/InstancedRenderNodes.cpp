/*
 * Draws a run of render nodes with GPU instancing by packing their per-node values into shared
 * arrays. RenderInstances describes the instances by property layout and by mesh, and
 * PartitionInstances turns these keys into fill ranges and draw groups. Walking the groups in
 * order, it allocates, fills and binds a new sheet whenever a chunk begins, then draws the groups
 * of that chunk from the same arrays at different base slots. A single cursor consumes the fill
 * ranges, so they must come in the same order as the chunks they belong to.
 */
#include "Runtime/Cameras/InstancedRenderNodes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Bytes one instance takes in an array of this type. Whatever is neither float nor vector counts
// as a matrix, so callers must pass one of the three.
uint32_t SheetElementBytes(int type)
{
    return type == ShaderPropertySheet::kFloat ? 4 : type == ShaderPropertySheet::kVector ? 16 : 64;
}

// The first byte of an array of the float, vector or matrix run.
uint8_t* WritableArrayBytes(ShaderPropertySheet& sheet, int position, int type)
{
    if (type == ShaderPropertySheet::kFloat)
        return reinterpret_cast<uint8_t*>(sheet.GetWritableFloatArray(position).data);
    if (type == ShaderPropertySheet::kVector)
        return reinterpret_cast<uint8_t*>(sheet.GetWritableVectorArray(position).data);
    return reinterpret_cast<uint8_t*>(sheet.GetWritableMatrixArray(position).data);
}

void StoreInverse(const Matrix4x4f& world, float* out)
{
    InvertMatrix4x4_General3D(world.GetPtr(), out); // straight into the array: no copy through a temporary
}
} // namespace

// Writes instance k of the range into slot firstSlot + k of the sheet's arrays. LOD fades and
// matrices come from the node itself; other properties come from the nodes' custom sheets, or from
// the defaults when the first node's sheet lacks them.
void FillInstanceProperties(const InstancedPropInfo& info, ShaderPropertySheet& data, uint32_t firstSlot,
                            const BatchInstanceData* instances, uint32_t n, const RenderNodeQueue& queue)
{
    if (n == 0)
        return;
    const ShaderPropertySheet* first = queue.GetNode(instances[0].nodeIndex).customProperties;
    for (int type = ShaderPropertySheet::kFloat; type <= ShaderPropertySheet::kMatrix; ++type)
    {
        // Properties of one type sit next to each other, so a run ends where the next type's
        // begins. This relies on float, vector and matrix being consecutive type values.
        const int end = data.GetRunStart(type + 1);
        for (int p = data.GetRunStart(type); p < end; ++p)
        {
            const Lumivex::FastPropertyName name = data.GetName(p);
            // Slots past the array are never written; AllocateInstanceData sized it for the chunk.
            const int length = ShaderPropertySheet::GetArraySize(data.GetDescriptor(p));
            // The subtraction is signed so that a range starting past the end gives a negative
            // number and then 0, not a huge count. For an array of 50, firstSlot 48 and n 5 leave
            // 2 slots to write, while firstSlot 60 gives -10 and the array is skipped.
            const uint32_t count = uint32_t(std::max(0, std::min<int>(int(n), length - int(firstSlot))));
            if (count == 0)
                continue;
            if (type == ShaderPropertySheet::kFloat && name == kSLProptavlo_LODFadeArray)
            {
                float* out = data.GetWritableFloatArray(p).data + firstSlot;
                for (uint32_t k = 0; k < count; ++k)
                    out[k] = QuantizeLODFade(queue.GetNode(instances[k].nodeIndex).lodFade);
            }
            else if (type == ShaderPropertySheet::kMatrix && name == kSLProptavlo_ObjectToWorldArray)
            {
                // A matrix is 16 floats, so slot 3 starts at float 48.
                float* out = data.GetWritableMatrixArray(p).data + size_t(firstSlot) * 16;
                // When the inverse array directly follows the world array, both are filled in one
                // pass over the nodes. The count comes from the world array, so the inverse array
                // must be at least as long.
                const bool inverses =
                    info.hasWorldToObject && p + 1 < end && data.GetName(p + 1) == kSLProptavlo_WorldToObjectArray;
                float* inverseOut =
                    inverses ? data.GetWritableMatrixArray(p + 1).data + size_t(firstSlot) * 16 : nullptr;
                for (uint32_t k = 0; k < count; ++k)
                {
                    const Matrix4x4f& world =
                        queue.GetNode(instances[k].nodeIndex).rendererData.m_TransformInfo.worldMatrix;
                    memcpy(out + k * 16, world.GetPtr(), 64);
                    if (inverseOut != nullptr)
                        StoreInverse(world, inverseOut + k * 16);
                }
                // Steps over the inverse array just filled; otherwise the next turn of the loop
                // would invert the same matrices again.
                if (inverses)
                    ++p;
            }
            else if (type == ShaderPropertySheet::kMatrix && name == kSLProptavlo_WorldToObjectArray)
            {
                // Reached when the inverse array was not paired with the world array above, so the
                // matrices are read from the nodes again.
                float* out = data.GetWritableMatrixArray(p).data + size_t(firstSlot) * 16;
                for (uint32_t k = 0; k < count; ++k)
                    StoreInverse(queue.GetNode(instances[k].nodeIndex).rendererData.m_TransformInfo.worldMatrix,
                                 out + k * 16);
            }
            else
            {
                const ShaderPropertySheet::PropertyType sheetType = ShaderPropertySheet::PropertyType(type);
                // Looked up once, by name and type, in the first node's sheet; the position found
                // then serves the whole range.
                const int found = first != nullptr ? first->FindProperty(name, sheetType) : -1;
                if (found < 0)
                {
                    FillInstanceDefaults(data, p, sheetType, firstSlot, count, info.defaultProperties, name);
                    continue;
                }
                // The nodes share one layout, so the property sits at the same position (and value
                // offset) in each node's sheet.
                const uint32_t bytes = SheetElementBytes(type);
                uint8_t* out = WritableArrayBytes(data, p, type) + size_t(firstSlot) * bytes;
                for (uint32_t k = 0; k < count; ++k)
                {
                    const ShaderPropertySheet* own = queue.GetNode(instances[k].nodeIndex).customProperties;
                    // A node without a sheet takes the first node's values. The first sheet cannot
                    // be null here, because the property was found in it.
                    const ShaderPropertySheet& values = own != nullptr ? *own : *first;
                    // GetFloatValue only supplies the start of the value; the element size decides
                    // how much is copied, for example 16 bytes for a vector.
                    memcpy(out + size_t(k) * bytes, values.GetFloatValue(found), bytes);
                }
            }
        }
    }
}

void RenderInstances(const InstancedPropInfo& info, const RenderNodeQueue& queue, const BatchInstanceData* instances,
                     uint32_t count, const ChannelAssigns& channels)
{
    if (count == 0 || info.maxInstances == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderNode& firstNode = queue.GetNode(instances[0].nodeIndex);
    // Set once from the first node for the whole run, so nodes with and without an odd negative
    // scale must not be mixed in one run.
    device.SetBackfaceMode((firstNode.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0);

    dynamic_array<InstancingPropertyKey> propertyKeys(kMemTempAlloc);
    dynamic_array<InstancingMeshKey> meshKeys(kMemTempAlloc);
    propertyKeys.resize_uninitialized(count);
    meshKeys.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(instances[i].nodeIndex);
        const ShaderPropertySheet* sheet = node.customProperties;
        // Nodes without a sheet share the key (0, 0), so they compare equal to one another.
        propertyKeys[i] = {sheet != nullptr ? node.customPropertiesLayoutHash : 0u,
                           sheet != nullptr ? sheet->GetValueBufferSize() : 0u};
        meshKeys[i] = {node.meshID, int(instances[i].subsetIndex)};
    }
    dynamic_array<InstancingFillRange> fills(kMemTempAlloc);
    dynamic_array<InstancingDrawGroup> groups(kMemTempAlloc);
    PartitionInstances(propertyKeys.data(), meshKeys.data(), count, info.maxInstances, fills, groups);

    ShaderPropertySheet scratch(kMemTempAlloc);
    scratch.SetFloat(kSLProptavlo_BaseInstanceID, 0.0F);
    DrawBuffersRange range;
    range.topology = -1;
    MeshBuffers buffers;
    // Kept across groups: one that does not extract reuses the buffers and range of the last that
    // did, and after a failed extraction it is skipped too.
    bool extracted = false;
    size_t nextFill = 0;
    for (const InstancingDrawGroup& group : groups)
    {
        // Base slot 0 marks the start of a chunk. With 5 instances and a maximum of 2, chunks
        // start at 0, 2 and 4 and hold 2, 2 and 1 instances.
        if (group.baseSlot == 0)
        {
            const uint32_t n = std::min(info.maxInstances, count - group.start);
            ShaderPropertySheet* data = info.AllocateInstanceData(n);
            uint32_t filled = 0;
            // A chunk may need several fill ranges, since FillInstanceProperties expects one
            // property layout per call.
            while (filled < n && nextFill < fills.size())
            {
                const InstancingFillRange& fill = fills[nextFill++];
                FillInstanceProperties(info, *data, fill.slotOffset, instances + fill.start, fill.count, queue);
                filled += fill.count;
            }
            // Bound before any group of the chunk draws, and deleted at once, so the later draws
            // depend on what the device took from this call.
            device.SetShaderPropertiesShared(*data);
            TAVLO_DELETE(data, kMemShader);
        }
        if (group.extractMesh)
        {
            const RenderNode& node = queue.GetNode(instances[group.start].nodeIndex);
            const MeshRenderingData* meshData = static_cast<const MeshRenderingData*>(node.customData);
            extracted = meshData != nullptr &&
                        meshData->ExtractMeshBuffersAndDrawRange(
                            channels.GetSourceMap(), int(instances[group.start].subsetIndex), buffers, range, false);
        }
        // Checked only after the chunk is filled, so a mesh that cannot be drawn leaves the fill
        // cursor in step and the data ready for the chunk's other groups.
        if (!extracted)
            continue;
        // The added half lets the value survive a small rounding error when truncated to an
        // integer: slot 7 is sent as 7.5 and still gives 7.
        scratch.SetFloat(kSLProptavlo_BaseInstanceID, float(group.baseSlot) + 0.5F);
        // The scratch sheet is rewritten for the next group, hence the copying call here, unlike
        // the chunk's sheet.
        device.SetShaderPropertiesCopied(scratch);
        range.instanceCount = group.count;
        range.baseInstance = group.baseSlot;
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                           buffers.vertexDecl, channels);
    }
}

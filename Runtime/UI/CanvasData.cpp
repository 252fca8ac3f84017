/*
 * Links element handles to a canvas's instruction and handle lists, and undoes those links for one
 * element or the whole canvas. Each public operation completes the fence first, because jobs may
 * still be reading the lists. Mesh data references are released before the instructions holding
 * them are dropped.
 */
#include "Runtime/UI/CanvasData.h"

#include "Runtime/Meshes/Mesh.h"

namespace UI
{
namespace
{
void CompleteFence(JobFence& fence)
{
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
}

void DropMeshData(UIInstruction& instruction)
{
    if (instruction.meshData != nullptr)
        instruction.meshData->Release();
    instruction.meshData = nullptr;
}

void DetachAndRelease(CanvasData& data)
{
    // Slots may be null, and a handle that now points to other data is left alone.
    for (CanvasHandle* handle : data.handles)
        if (handle != nullptr && handle->canvasData == &data)
            handle->Detach();
    data.handles.clear();
    for (UIInstruction& instruction : data.instructions)
        DropMeshData(instruction);
    data.instructions.clear();
}
} // namespace

bool AddCanvasRendererToCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data)
{
    CompleteFence(fence);
    // Both lists get their room before anything is written, so a failure leaves handle and lists
    // unchanged and the two push_backs need no further memory.
    if (!data.instructions.reserve(data.instructions.size() + 1) || !data.handles.reserve(data.handles.size() + 1))
        return false;
    handle.canvasData = &data;
    handle.instructionIndex = int(data.instructions.size());
    handle.handleIndex = int(data.handles.size());
    data.instructions.push_back(UIInstruction());
    data.handles.push_back(&handle);
    data.dirtyFlags |= kCanvasBatchesDirty | kCanvasOrderDirty;
    return true;
}

void RemoveCanvasRendererFromCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data)
{
    CompleteFence(fence);
    if (handle.canvasData == &data)
    {
        if (handle.instructionIndex >= 0 && size_t(handle.instructionIndex) < data.instructions.size())
            DropMeshData(data.instructions[size_t(handle.instructionIndex)]);
        // Nulled, not erased: erasing would shift later slots and make the handleIndex of other
        // handles wrong.
        if (handle.handleIndex >= 0 && size_t(handle.handleIndex) < data.handles.size())
            data.handles[size_t(handle.handleIndex)] = nullptr;
        handle.Detach();
    }
    data.dirtyFlags |= kCanvasBatchesDirty | kCanvasOrderDirty;
}

void ClearCanvasData(JobFence& fence, CanvasData& data)
{
    CompleteFence(fence);
    DetachAndRelease(data);
    data.potentialVertexCount = data.potentialIndexCount = 0;
}

void DestroyCanvasData(JobFence& fence, CanvasData& data)
{
    CompleteFence(fence);
    DetachAndRelease(data);
    data.handles.clear_dealloc();
    data.instructions.clear_dealloc();
}
} // namespace UI

#pragma once
// What a canvas keeps of its elements between rebuilds: one instruction per element draw (and one
// place-holder per nested canvas), written by the elements when they sync and read by the batching
// jobs, and the handles through which each element finds its instructions. Main thread only; the
// operations complete the canvas's batching fence before they touch what its jobs read.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

namespace UI
{
// What must be rebuilt before the canvas next draws.
enum CanvasDirtyFlags : uint16_t
{
    kCanvasBatchesDirty = 2,
    kCanvasOrderDirty = 4
};

constexpr int kMaxInstructionMaterials = 8;

// One element draw as the canvas keeps it.
struct UIInstruction
{
    int32_t materials[kMaxInstructionMaterials] = {};
    SubMesh subMeshes[kMaxInstructionMaterials];
    // min(sub-meshes, materials, 8)
    int32_t materialCount = 0;
    TextureID texture;
    TextureID alphaTexture;
    Vector4f texelSize;
    // One counted reference, held from the element's sync until the next one or its removal.
    SharedMeshData* meshData = nullptr;
    int32_t depth = 0;
    Matrix4x4f transform = Matrix4x4f::identity; // element to root-canvas space
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    Vector4f worldRect = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    Vector4f worldRectNegated = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    ColorRGBAf color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    float inheritedAlpha = 1.0F;
    Rectf clipRect;
    bool alphaOnlyTexture = false;
    bool enableClipping = false;
    bool nestedCanvas = false;
    bool isFlat = true;
    bool cull = false;
};

struct CanvasData;

// Where one of an element's draws lives; detached: no data and -1 elsewhere.
struct CanvasHandle
{
    CanvasData* canvasData = nullptr;
    int instructionIndex = -1;
    int handleIndex = -1;
    int absoluteDepth = -1;
    void Detach()
    {
        canvasData = nullptr;
        instructionIndex = handleIndex = absoluteDepth = -1;
    }
};

struct CanvasData
{
    CanvasData() : handles(kMemDynamicArray), instructions(kMemDynamicArray) {}
    Matrix4x4f canvasInvMatrix = Matrix4x4f::identity;
    // In attach order; a detached handle leaves a null slot until the next order rebuild.
    dynamic_array<CanvasHandle*> handles;
    dynamic_array<UIInstruction, 16> instructions;
    // Upper bounds of the canvas's geometry, kept by its elements; they size its buffers.
    uint32_t potentialVertexCount = 0;
    uint32_t potentialIndexCount = 0;
    uint16_t dirtyFlags = kCanvasOrderDirty | kCanvasBatchesDirty;
};

// The handle takes a new default instruction at the end of the list. False, attaching nothing,
// when no memory could be had.
bool AddCanvasRendererToCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data);
// The handle's instruction lets its mesh data go and stays, without one, until the next order
// rebuild; the handle is detached. Both dirty bits are set either way.
void RemoveCanvasRendererFromCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data);
// Every handle detached, every instruction's mesh data let go, both lists and both potential
// counts emptied; the capacity stays.
void ClearCanvasData(JobFence& fence, CanvasData& data);
// As clearing (the potential counts kept), then the lists freed.
void DestroyCanvasData(JobFence& fence, CanvasData& data);
} // namespace UI

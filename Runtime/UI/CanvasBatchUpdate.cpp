// The canvas's half of the UI frame: which elements it draws and in what order (nested canvases
// holding their place), the rebuild of its batches and buffers when something changed, and the
// draws: overlays straight through the device, camera and world canvases as one-frame renderers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIGeometry.h"

namespace UI
{
// What the device's geometry job reads: the canvas's geometry instructions, which stay untouched
// until the job's fence is put.
struct CanvasGeometryJobData : GeometryJobData
{
    // Points into m_Geometry of the canvas that scheduled the job, so that array may not be
    // resized or rewritten before WaitOnGeometryJob has returned.
    const TransformGeometryInstruction* instructions = nullptr;
    size_t count = 0;
    // Whether the active colour space is linear, read in RebuildBatches and carried along so the
    // job need not ask for it.
    bool linear = false;
};

namespace
{
// Runs as the device's geometry job on the data filled in by CompleteBatching. When either buffer
// pointer is null it writes nothing.
void CanvasGeometryJob(GeometryJobData* head)
{
    auto* data = static_cast<CanvasGeometryJobData*>(head);
    if (data->vertexData == nullptr || data->indexData == nullptr)
        return;
    // The sizes arrive in bytes and are passed on as element counts: 12 bytes of index data are
    // room for 6 indices.
    WriteUIGeometry(data->instructions, data->count, static_cast<UIVertex*>(data->vertexData),
                    data->vertexDataSize / sizeof(UIVertex), static_cast<uint16_t*>(data->indexData),
                    data->indexDataSize / sizeof(uint16_t), data->linear);
}

// The cast is unchecked, so the object passed in must be a component. The result is null when it
// has no game object, and callers have to handle that.
Transform* TransformOf(const Object& component)
{
    const GameObject* go = static_cast<const Tavlo::Component&>(component).GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The corners of a local box through the matrix, as the rectangles sorting compares.
void SetWorldRects(RenderableUIInstruction& instruction, const MinMaxAABB& local)
{
    // All eight corners are needed: under a rotation the extremes of the result may come from
    // corners other than the local minimum and maximum.
    Vector3f corners[8];
    local.CalculateVertices(corners);
    MinMaxAABB box;
    for (const Vector3f& corner : corners)
        box.Encapsulate(instruction.transform.MultiplyPoint3(corner));
    instruction.canvasBounds = box;
    // The maximum is stored negated so that one comparison direction serves all four components. A
    // box from (10, 20) to (30, 50) gives (10, 20, -30, -50) here and (30, 50, -10, -20) below.
    // Two boxes overlap exactly when each component of one's worldRect is less than the same
    // component of the other's worldRectNegated.
    instruction.worldRect = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
    instruction.worldRectNegated = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
}

// Makes the buffer hold at least bytes, never shrinking it, and never writing one that last frame's
// camera renderers still draw from.
bool EnsureBuffer(GfxDevice& device, SharedGfxBuffer*& buffer, bool index, size_t bytes)
{
    if (buffer == nullptr)
    {
        GfxBuffer* made = index ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        if (made == nullptr)
            return false;
        buffer = TAVLO_NEW(SharedGfxBuffer, kMemRenderer)(kMemRenderer, made);
    }
    else
        buffer = buffer->Unshare(device);
    // The pointer is looked at again because creating or unsharing may have left no buffer; the
    // caller then drops its batches.
    GfxBuffer* gfx = buffer != nullptr ? buffer->GetGfxBuffer() : nullptr;
    if (gfx == nullptr)
        return false;
    // The buffer is given its size without contents, as the geometry job fills it later.
    if (gfx->GetBufferSize() < bytes)
        device.UpdateBuffer(gfx, 1, kGfxBufferLabelDefault, bytes, nullptr, 0);
    // The size is read back instead of assumed, so a buffer that could not grow is reported as a
    // failure.
    return gfx->GetBufferSize() >= bytes;
}
} // namespace

namespace
{
// A canvas material made once from the named shader (the default shader when it is missing). The
// cached identifier is checked by name too: a restarted runtime may give it to another material.
Material* CanvasMaterial(PPtr<Material>& cache, const char* shaderName, const char* resourceName,
                         const char* materialName)
{
    if (Material* made = cache; made != nullptr && strcmp(made->GetName(), materialName) == 0)
        return made;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    // The shader is looked for in three steps: by name, then among the builtin resources, then the
    // default. Only when all three give nothing is there no material.
    if (shader == nullptr)
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            shader = resources->GetResource<Shader>(resourceName);
    if (shader == nullptr)
        shader = Shader::GetDefault();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61);
    if (material != nullptr)
        material->SetName(materialName);
    // A failed creation stores null, so the next call tries again. A material made from a fallback
    // shader is kept like any other, and the named shader is not looked up again while it lives.
    cache = material;
    return material;
}
} // namespace

// The static pointer means one material is shared by all callers, so a change to it shows wherever
// it is used.
Material* GetDefaultUIMaterial()
{
    static PPtr<Material> s_Material;
    return CanvasMaterial(s_Material, "UI/Default", "UI/Default.shader", "Default UI Material");
}

Material* GetETC1SupportedCanvasMaterial()
{
    static PPtr<Material> s_Material;
    return CanvasMaterial(s_Material, "UI/DefaultETC1", "UI/DefaultETC1.shader", "ETC1 Supported UI Material");
}

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_MaterialLoaded(kMemRenderer), m_NestedCanvases(kMemRenderer),
      m_Instructions(kMemRenderer), m_SortOrder(kMemRenderer), m_Geometry(kMemRenderer), m_HeldMeshData(kMemRenderer)
{
    // Only a starting value: GetProjectionMatrix replaces it while the matrix is automatic.
    m_ProjectionMatrix.SetIdentity();
}

Canvas::~Canvas()
{
    // Normally done when the canvas left the manager, on the main thread.
    UnloadFromGfxDevice();
    // Comes after the unload, which has already waited for the jobs that read these instructions.
    DestroyCanvasData(m_BatchFence, m_CanvasData);
    // The device's job reads this block through a raw pointer, so it is deleted only once the
    // unload has waited for the geometry fence.
    delete m_GeometryJob;
    ThreadedCleanup();
}

// The order matters here: first the batch jobs end, then the geometry job, and only then are the
// mesh data and buffers they read or fill given up.
void Canvas::UnloadFromGfxDevice()
{
    // Batches not yet drawn need no geometry any more.
    WaitOnBatchJob();
    // Cleared before WaitOnGeometryJob, which calls CompleteBatching: with the flag still set,
    // that would create buffers and schedule a new geometry job in the middle of the unload.
    m_BatchingPending = false;
    WaitOnGeometryJob();
    ReleaseHeldMeshData();
    // The one-frame renderers made by DrawIntermediateRenderer were registered with this list and
    // refer to the buffers, so they are dealt with before the buffers are released.
    m_IntermediateUsers.NotifyDeletedAndClear();
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_VertexBuffer = m_IndexBuffer = nullptr;
    // Without batches the draw methods have nothing to draw from the buffers just dropped. The
    // dirty flag makes the next UpdateBatches build both again.
    m_Batches.BeginPass();
    MarkDirty(kCanvasBatchesDirty);
}

// Recurses up the parent canvases, each passing its result down as the starting value; a canvas
// without a parent starts from 1. Without a transform the starting value is returned unchanged.
float Canvas::CalculateCanvasAlpha() const
{
    const float base = m_ParentCanvas != nullptr ? m_ParentCanvas->CalculateCanvasAlpha() : 1.0F;
    Transform* transform = TransformOf(*this);
    return transform != nullptr
               ? CalculateNestedAlpha(*transform, m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr,
                                      base)
               : base;
}

// Nested canvases are included because their instructions, too, are written in the root canvas's
// space and go stale when the root changes.
void Canvas::MarkOrderDirtyRecursive()
{
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    for (Canvas* nested : m_NestedCanvases)
        nested->MarkOrderDirtyRecursive();
}

void Canvas::ClearRenderers()
{
    // Takes the batch fence because the batch jobs read the instructions that are removed here.
    DestroyCanvasData(m_BatchFence, m_CanvasData);
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void Canvas::DetachRenderer(CanvasRenderer* renderer)
{
    // The instructions stay, without mesh data, until the next order rebuild closes them.
    RemoveCanvasRendererFromCanvas(m_BatchFence, renderer->m_Handle, m_CanvasData);
    // An element with a second draw has a second handle and instruction, placed after its
    // children, and both must let go of the renderer.
    RemoveCanvasRendererFromCanvas(m_BatchFence, renderer->m_PopHandle, m_CanvasData);
}

// Walks the hierarchy depth first, so instruction order is draw order: an element, then its
// children, then its second draw if it has one. An element A with a second draw and one child B
// gives A, B, A.
void Canvas::AddRenderersToCanvas(Transform& transform)
{
    // A loaded transform may have no game object: it holds nothing, its children still draw.
    GameObject* owner = transform.GetGameObjectPtr();
    if (owner == nullptr)
    {
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            AddRenderersToCanvas(transform.GetChild(i));
        return;
    }
    GameObject& go = *owner;
    // The canvas's own object is left out of this test; otherwise the walk would find the canvas
    // itself and stop at once.
    if (&go != GetGameObjectPtr())
    {
        Canvas* other = go.QueryComponent<Canvas>();
        // A canvas that is not with the manager draws nothing of its own, so the walk goes on and
        // its elements are attached to this canvas.
        if (other != nullptr && other->IsAddedToManager())
        {
            // The subtree is the nested canvas's; a directly nested one holds its place here.
            if (other->m_ParentCanvas == this && !other->m_OverrideSorting && other->m_NestedDepth == -1 &&
                m_CanvasData.instructions.reserve(m_CanvasData.instructions.size() + 1))
            {
                // The size before the append is the index of the new place, and it is how later
                // steps match the place with its canvas. Memory is reserved first, so the depth is
                // not set for a place that cannot be added. The test for -1 above keeps a canvas
                // from getting two places in one walk.
                other->m_NestedDepth = int(m_CanvasData.instructions.size());
                m_CanvasData.instructions.emplace_back()->nestedCanvas = true;
            }
            // Returns even when no place was given: the elements below belong to the other canvas
            // either way.
            return;
        }
    }
    // An inactive object or one without a renderer adds no instruction, but its children are still
    // visited.
    CanvasRenderer* renderer = go.IsActive() ? go.QueryComponent<CanvasRenderer>() : nullptr;
    if (renderer != nullptr)
        renderer->AttachToCanvas(*this, false);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        AddRenderersToCanvas(transform.GetChild(i));
    // The second draw lands after everything below the element.
    if (renderer != nullptr && renderer->m_HasPopInstruction && go.IsActive())
        renderer->AttachToCanvas(*this, true);
}

// Numbers the draws in the order they appear on screen, through nested canvases as well. With an
// element, a nested canvas of two elements and another element, the numbers are 0, then 1 and 2
// inside the nested canvas, then 3. The counter is shared by reference so that it carries on
// across the recursion.
void Canvas::UpdateEventIndexesRecursive(int& counter)
{
    // The handles come in instruction order; a nested canvas's place numbers its draws there.
    const dynamic_array<CanvasHandle*>& handles = m_CanvasData.handles;
    size_t h = 0;
    for (size_t at = 0; at < m_CanvasData.instructions.size(); ++at)
    {
        // Steps over empty handles and over handles of earlier instructions. Since h only moves
        // forward, one pass over the handles serves all instructions.
        while (h < handles.size() && (handles[h] == nullptr || size_t(handles[h]->instructionIndex) < at))
            ++h;
        if (h < handles.size() && size_t(handles[h]->instructionIndex) == at)
        {
            handles[h]->absoluteDepth = counter++;
            continue;
        }
        // An instruction that has neither a handle nor a nested canvas takes no number, so a
        // detached renderer leaves no gap.
        if (m_CanvasData.instructions[at].nestedCanvas)
            for (Canvas* nested : m_NestedCanvases)
                if (nested->m_NestedDepth == int(at))
                    nested->UpdateEventIndexesRecursive(counter);
    }
    // Nested canvases without a place here are numbered after everything that has one.
    for (Canvas* nested : m_NestedCanvases)
        if (nested->m_NestedDepth == -1)
            nested->UpdateEventIndexesRecursive(counter);
}

// Starts at the canvas that decides the order, not at this one, because numbering this canvas
// alone would repeat numbers already used by its neighbours under the same order.
void Canvas::UpdateEventIndexes()
{
    int counter = 0;
    const_cast<Canvas&>(GetOrderOverrideCanvas()).UpdateEventIndexesRecursive(counter);
}

void Canvas::UpdateBatchOrder()
{
    if ((m_CanvasData.dirtyFlags & kCanvasOrderDirty) == 0)
        return;
    ClearCanvasData(m_BatchFence, m_CanvasData);
    // Reset before the walk, since AddRenderersToCanvas gives a place only to a nested canvas
    // whose depth is -1.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedDepth = -1;
    if (Transform* transform = TransformOf(*this))
        AddRenderersToCanvas(*transform);
    // Nested canvases in the order their places came; those without a place last.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(),
                     [](const Canvas* a, const Canvas* b) {
                         // Depths -1, 5, 2 end up as 2, 5, -1. RenderOverlays and
                         // EmitWorldGeometry rely on this: they pair the first nested place with
                         // the first canvas in the list, the second with the second, and so on.
                         return a->m_NestedDepth != -1 &&
                                (b->m_NestedDepth == -1 || a->m_NestedDepth < b->m_NestedDepth);
                     });
    UpdateEventIndexes();
    // A new order has new instructions, so the batches made from the old ones have to be rebuilt
    // too.
    m_CanvasData.dirtyFlags = uint16_t((m_CanvasData.dirtyFlags & ~kCanvasOrderDirty) | kCanvasBatchesDirty);
}

void Canvas::UpdateBatches(bool updateLayout)
{
    // Layout comes first because it may move or scale the root, and the matrix read below must
    // already include that.
    if (updateLayout)
        UpdateCanvasRectTransform(true);
    // The elements write their instructions in the root's space: when it moved, all of them again.
    const Transform* rootTransform = TransformOf(GetRootCanvas());
    const Matrix4x4f inverse = rootTransform != nullptr ? rootTransform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    // A comparison of the raw bytes, without tolerance: the smallest change of the root's matrix
    // writes all elements again.
    if (memcmp(&inverse, &m_CanvasData.canvasInvMatrix, sizeof(Matrix4x4f)) != 0)
    {
        m_CanvasData.canvasInvMatrix = inverse;
        MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    }
    // The jobs of the last rebuild read the instructions the elements are about to write.
    WaitOnBatchJob();
    // A renderer new to the canvas asks for an order rebuild while it is synced; the rebuilt
    // order syncs every renderer it attaches.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Order first, then the sync, so that elements attached just now are written in the same
        // round. An order rebuild requested in the first round is done at the start of the second,
        // and one requested in the second by the call after the loop.
        UpdateBatchOrder();
        if (CanvasManager* manager = GetCanvasManager())
            manager->UpdateDirtyRenderers(this);
    }
    UpdateBatchOrder();
    if (m_CanvasData.dirtyFlags & kCanvasBatchesDirty)
    {
        RebuildBatches(CalculateCanvasAlpha());
        m_CanvasData.dirtyFlags &= uint16_t(~kCanvasBatchesDirty);
    }
    // After this canvas's own order, which has given the nested canvases their places and sorted
    // them.
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateBatches(updateLayout);
}

// Each Release answers one Retain made in RebuildBatches, and the list is cleared so that none is
// released twice. Call it only when the batch and geometry jobs that read the data have ended.
void Canvas::ReleaseHeldMeshData()
{
    for (SharedMeshData* data : m_HeldMeshData)
        data->Release();
    m_HeldMeshData.clear();
}

void Canvas::WaitOnGeometryJob()
{
    // A finished but uncompleted rebuild schedules its geometry job here, so that the fence waited
    // for below is that of the latest job.
    CompleteBatching();
    // Zero stands for no job outstanding, which also makes repeated calls cheap.
    if (m_GeometryJobFence == 0)
        return;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.PutGeometryJobFence(m_GeometryJobFence);
        // A threaded device completes the job only when its thread reaches that command: the arrays
        // and mesh data the job reads change once it has.
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    m_GeometryJobFence = 0;
}

void Canvas::RebuildBatches(float alpha)
{
    ++m_BatchRebuildCount;
    // Last rebuild's jobs read the arrays and mesh data about to change.
    WaitOnGeometryJob();
    // Only after the wait above, because the geometry job may still have been copying from this
    // mesh data.
    ReleaseHeldMeshData();

    // Outside world space an element whose rectangle has no area cannot be seen.
    m_JobCullEmpty = GetRenderMode() != kWorldSpace;
    dynamic_array<UIInstruction, 16>& instructions = m_CanvasData.instructions;
    // One byte for each instruction, with one bit for each material slot. When the memory cannot
    // be had, the batches are emptied so that nothing of the last rebuild is drawn.
    if (!m_MaterialLoaded.resize_uninitialized(instructions.size()))
    {
        ErrorStringObject("A canvas could not get memory for its rebuild; it draws nothing.", GetInstanceID());
        m_Batches.BeginPass();
        m_WrittenVertices = m_WrittenIndices = 0;
        m_RenderableCount = 0;
        return;
    }
    // The most entries the jobs can write: three materials, no material and a nested place make 3
    // + 1 + 1 = 5. The block offsets further down count by the same rule, and the two must stay in
    // step.
    uint32_t entries = 0;
    for (size_t at = 0; at < instructions.size(); ++at)
    {
        UIInstruction& instruction = instructions[at];
        if (instruction.nestedCanvas)
        {
            // A nested canvas's place: its rectangle keeps later elements above what it draws.
            const Canvas* nested = nullptr;
            for (const Canvas* candidate : m_NestedCanvases)
                if (candidate->m_NestedDepth == int(at))
                    nested = candidate;
            Transform* transform = nested != nullptr ? TransformOf(*nested) : nullptr;
            // The place gets its transform relative to the root, like the elements. When no nested
            // canvas matches, it keeps a box of zero size.
            instruction.transform = m_CanvasData.canvasInvMatrix *
                                    (transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity);
            instruction.localBounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
            if (RectTransform* rect = dynamic_pptr_cast<RectTransform>(transform))
            {
                const Rectf& r = rect->GetRect();
                // A rectangle may have a negative width or height, hence the minimum and maximum:
                // x = 10 with width -4 spans 6 to 10.
                instruction.localBounds =
                    MinMaxAABB(Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0.0F),
                               Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0.0F));
            }
            ++entries;
            continue;
        }
        // Whether each slot's material is still loaded: asked here, where objects come and go.
        uint8_t loaded = 0;
        // Bit m stands for slot m: with three slots of which the middle one is not loaded, the
        // byte is binary 101, or 5.
        for (int m = 0; m < instruction.materialCount; ++m)
            if (instruction.materials[m] != 0 && Object::IDToPointer(instruction.materials[m]) != nullptr)
                loaded |= uint8_t(1U << m);
        m_MaterialLoaded[at] = loaded;
        if (instruction.meshData != nullptr)
        {
            // Held from here to the next rebuild: an element may change its mesh before the
            // batches are completed (without a device, only at the next rebuild) and before the
            // geometry job reads it.
            instruction.meshData->Retain();
            m_HeldMeshData.push_back(instruction.meshData);
        }
        entries += uint32_t(std::max(instruction.materialCount, 1));
    }

    // The alpha is the canvas's whole inherited one, so a fully transparent canvas makes no
    // batches. Its nested canvases still get their turn, since the draw methods visit them
    // directly when there are no batches.
    const bool draws = alpha > 0.0F && m_CanvasData.potentialVertexCount != 0 &&
                       m_CanvasData.potentialIndexCount != 0 && !instructions.empty();
    // Emptied before the early return, so that a canvas which no longer draws does not keep
    // showing its last batches.
    m_Batches.BeginPass();
    m_WrittenVertices = m_WrittenIndices = 0;
    m_RenderableCount = 0;
    if (!draws)
        return;
    // Sized for the upper bound before the jobs start, as they write through pointers into these
    // arrays and nothing may move them meanwhile. The geometry entries get default values because
    // BatchJob reads the render flag of each entry that was kept.
    m_Instructions.resize_uninitialized(entries);
    m_SortOrder.resize_uninitialized(entries);
    m_Geometry.resize_initialized(entries, TransformGeometryInstruction());
    // Read here: the jobs touch nothing but the canvas's own arrays and batches.
    m_JobCellSize = CalculateMinBucketSize();
    m_JobAlpha = alpha;
    m_JobLinear = GetActiveColorSpace() == kLinearColorSpace;
    // Without a job queue one block holds all instructions and is run in place below.
    m_BlockCount = JobQueueCreated()
                       ? ConfigureBlockRangesWithMinIndicesPerJob(m_BlockRanges, int64_t(instructions.size()), 1024)
                       : ConfigureBlockRanges(m_BlockRanges, int64_t(instructions.size()), 1);
    // Each block writes from its first draw's first entry on.
    uint32_t output = 0;
    for (int b = 0; b < m_BlockCount; ++b)
    {
        // If the first block's instructions have 1, 3 and 0 materials, it may write 1 + 3 + 1 = 5
        // entries and the second block starts at 5. A block never writes more than was counted for
        // it, so the blocks can run side by side without locking.
        m_BlockOutput[b] = output;
        for (uint64_t d = m_BlockRanges[b].startIndex; d < m_BlockRanges[b].startIndex + m_BlockRanges[b].rangeSize;
             ++d)
            output += uint32_t(std::max(instructions[size_t(d)].materialCount, 1));
    }
    // Tells CompleteBatching that there is a result to pick up; it is cleared there or by an
    // unload.
    m_BatchingPending = true;
    if (JobQueueCreated())
    {
        JobFence expanded;
        ScheduleJobForEachInternal(expanded, &Canvas::ExpandBlockJob, this, m_BlockCount);
        // Batching starts only when all blocks have been expanded. Since it depends on them,
        // waiting for m_BatchFence covers both stages and the first fence can be let go.
        ScheduleJobDependsInternal(m_BatchFence, &Canvas::BatchJob, this, expanded);
        ClearFenceWithoutSync(expanded);
    }
    else
    {
        for (int b = 0; b < m_BlockCount; ++b)
            ExpandBlockJob(this, unsigned(b));
        BatchJob(this);
    }
}

// Turns a block's instructions into one entry for each material slot that can be seen. It reads
// shared arrays but writes only its own range of m_Instructions and its own m_BlockKept entry,
// which is what allows blocks to run at the same time.
void Canvas::ExpandBlockJob(void* userData, unsigned block)
{
    Canvas& canvas = *static_cast<Canvas*>(userData);
    const BlockRange& range = canvas.m_BlockRanges[block];
    RenderableUIInstruction* out = canvas.m_Instructions.data() + canvas.m_BlockOutput[block];
    uint32_t kept = 0;
    for (uint64_t d = range.startIndex; d < range.startIndex + range.rangeSize; ++d)
    {
        const UIInstruction& draw = canvas.m_CanvasData.instructions[size_t(d)];
        if (draw.nestedCanvas)
        {
            // A nested place is kept in all cases, although not renderable: its rectangle takes
            // part in sorting, and its batch later tells the draw methods when to turn to the
            // nested canvas.
            RenderableUIInstruction& instruction = out[kept++];
            instruction = RenderableUIInstruction();
            instruction.nestedCanvas = true;
            instruction.renderable = false;
            instruction.transform = draw.transform;
            SetWorldRects(instruction, draw.localBounds);
            continue;
        }
        const uint8_t loaded = canvas.m_MaterialLoaded[size_t(d)];
        // Slot 0 is expanded even without materials.
        for (int m = 0; m < std::max(draw.materialCount, 1); ++m)
        {
            const bool hasSlot = m < draw.materialCount;
            const SubMesh* slot = hasSlot ? &draw.subMeshes[m] : nullptr;
            // The entry is written before it is known to be needed. When the slot is skipped, kept
            // does not move and the next slot overwrites it, so the kept entries stay next to each
            // other.
            RenderableUIInstruction& instruction = out[kept];
            instruction = RenderableUIInstruction();
            instruction.material = hasSlot ? draw.materials[m] : 0;
            instruction.texture = draw.texture;
            instruction.alphaTexture = draw.alphaTexture;
            instruction.texelSize = draw.texelSize;
            instruction.alphaOnlyTexture = draw.alphaOnlyTexture;
            instruction.transform = draw.transform;
            instruction.color = draw.color;
            instruction.inheritedAlpha = draw.inheritedAlpha;
            instruction.enableClipping = draw.enableClipping;
            instruction.clipRect = draw.clipRect;
            instruction.cull = draw.cull;
            // The slot pointer is null without materials, so hasSlot has to be tested first. The
            // remaining tests drop what would add no pixels: an unloaded material, missing mesh
            // data, zero alpha, a culled element or an empty submesh.
            const bool renderable = hasSlot && (loaded & (1U << m)) != 0 && draw.meshData != nullptr &&
                                    !(draw.color.a <= 0.0F) && draw.inheritedAlpha > 0.0F && !draw.cull &&
                                    slot->vertexCount != 0 && slot->indexCount != 0;
            if (!renderable)
                continue;
            // Uses the bounds of this submesh rather than of the whole element, so the parts of an
            // element with several materials are sorted by the area each one covers.
            SetWorldRects(instruction, MinMaxAABB(slot->localAABB));
            // Outside world space a rectangle without area draws nothing.
            if (canvas.m_JobCullEmpty && !(instruction.canvasBounds.m_Max.x > instruction.canvasBounds.m_Min.x &&
                                           instruction.canvasBounds.m_Max.y > instruction.canvasBounds.m_Min.y))
                continue;
            instruction.renderable = true;
            instruction.meshData = draw.meshData;
            instruction.firstByte = slot->firstByte;
            instruction.indexCount = slot->indexCount;
            instruction.firstVertex = slot->firstVertex;
            instruction.vertexCount = slot->vertexCount;
            ++kept;
        }
    }
    // How many of the reserved entries were really used; BatchJob closes the gaps with it.
    canvas.m_BlockKept[block] = kept;
}

void Canvas::BatchJob(void* userData)
{
    Canvas& canvas = *static_cast<Canvas*>(userData);
    // The blocks' entries, in block order, to the front; each entry's depth its final place.
    uint32_t count = 0;
    for (int b = 0; b < canvas.m_BlockCount; ++b)
    {
        // With blocks starting at 0 and 1000 that kept 700 and 900 entries, the second is moved
        // down to 700 and the count becomes 1600. Source 1000 to 1900 and target 700 to 1600
        // overlap there, which is why this is memmove and not memcpy.
        RenderableUIInstruction* from = canvas.m_Instructions.data() + canvas.m_BlockOutput[b];
        if (from != canvas.m_Instructions.data() + count)
            memmove(static_cast<void*>(canvas.m_Instructions.data() + count), from,
                    size_t(canvas.m_BlockKept[b]) * sizeof(RenderableUIInstruction));
        count += canvas.m_BlockKept[b];
    }
    // Only now, since an entry's final place is unknown until the blocks have been moved together.
    for (uint32_t i = 0; i < count; ++i)
        canvas.m_Instructions[i].depth = int32_t(i);
    canvas.m_RenderableCount = count;
    // The batches depend on the sorted order, so they are prepared only if sorting succeeded.
    // Failure is merely recorded here and acted on in CompleteBatching.
    canvas.m_BatchingSucceeded =
        SortOrderForBatching(canvas.m_Instructions.data(), count, canvas.m_SortOrder.data(), canvas.m_JobCellSize) &&
        PrepareBatches(canvas.m_Batches, canvas.m_Instructions.data(), canvas.m_SortOrder.data(),
                       canvas.m_Geometry.data(), int(count), ColorRGBAf(1.0F, 1.0F, 1.0F, canvas.m_JobAlpha));
    if (!canvas.m_BatchingSucceeded)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Only entries that a batch really draws are counted. The sums become the byte sizes given
        // to the geometry job.
        const TransformGeometryInstruction& geometry = canvas.m_Geometry[i];
        if (geometry.render)
        {
            canvas.m_WrittenVertices += geometry.vertexCount;
            canvas.m_WrittenIndices += geometry.indexCount;
        }
    }
}

// Waits for the expansion and batching jobs only; the device's geometry job has its own fence and
// is waited for in WaitOnGeometryJob.
void Canvas::WaitOnBatchJob()
{
    if (!m_BatchFence.IsEmpty())
        CompleteFenceInternal(m_BatchFence);
}

// The second half of a rebuild, kept out of the jobs because it logs and talks to the device: it
// picks up BatchJob's result, makes room in the buffers and schedules the job that fills them.
void Canvas::CompleteBatching()
{
    WaitOnBatchJob();
    if (!m_BatchingPending)
        return;
    // Cleared before any of the returns below, so each rebuild is completed once and its warning
    // is not repeated at each draw.
    m_BatchingPending = false;
    if (!m_BatchingSucceeded)
    {
        m_Batches.BeginPass();
        m_WrittenVertices = m_WrittenIndices = 0;
        return;
    }
    // Indices are written as 16 bit numbers, which sets the limit for a single element. The rest
    // of the canvas is still drawn.
    if (m_Batches.oversizedCount != 0)
        WarningStringObject(Format("A canvas element of \"%s\" has more than 65535 vertices and is not drawn.",
                                   GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "")
                                .c_str(),
                            GetInstanceID());
    // With no vertices to write the batches are left alone, as they may still hold the places of
    // nested canvases.
    if (m_WrittenVertices == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Sized by what the canvas's draws could write, so that most rebuilds keep their buffers.
    if (!EnsureBuffer(device, m_VertexBuffer, false, size_t(m_CanvasData.potentialVertexCount) * sizeof(UIVertex)) ||
        !EnsureBuffer(device, m_IndexBuffer, true, size_t(m_CanvasData.potentialIndexCount) * sizeof(uint16_t)))
    {
        ErrorStringObject("A canvas could not get its vertex or index buffer; it draws nothing.", GetInstanceID());
        // The batches must go as well, or the draw methods would use them with buffers that do not
        // hold their geometry.
        m_Batches.BeginPass();
        return;
    }
    // Allocated once and then reused. Overwriting it is possible because RebuildBatches waited for
    // the previous geometry job before this rebuild began.
    if (m_GeometryJob == nullptr)
        m_GeometryJob = new CanvasGeometryJobData();
    *m_GeometryJob = CanvasGeometryJobData();
    m_GeometryJob->instructions = m_Geometry.data();
    m_GeometryJob->count = m_RenderableCount;
    m_GeometryJob->linear = m_JobLinear;
    GeometryJobInstruction job;
    job.fence = device.GetGeometryJobFenceIDs().CreateID();
    job.data = m_GeometryJob;
    job.vertexBuffer = m_VertexBuffer->GetGfxBuffer();
    // The sizes cover what this rebuild writes, not the whole buffer, which may be larger: 60
    // indices are 120 bytes.
    job.vertexSize = m_WrittenVertices * uint32_t(sizeof(UIVertex));
    job.indexBuffer = m_IndexBuffer->GetGfxBuffer();
    job.indexSize = m_WrittenIndices * uint32_t(sizeof(uint16_t));
    // Remembered so that WaitOnGeometryJob can find the job; without it the arrays could change
    // while the job still reads them.
    m_GeometryJobFence = job.fence;
    device.ScheduleGeometryJobsInternal(&CanvasGeometryJob, &job, 1);
}

const Matrix4x4f& Canvas::GetProjectionMatrix()
{
    // Worked out anew at each call, so a changed display size or a moved root is picked up without
    // any flag.
    if (m_ProjectionMatrixIsAuto)
    {
        const Vector2f size = CanvasManager::GetDisplaySize(m_TargetDisplay);
        Matrix4x4f ortho;
        // One unit is one pixel with the origin in a corner: on a display 1920 wide, x = 0 maps to
        // -1, 960 to 0 and 1920 to 1.
        ortho.SetOrtho(0.0F, size.x, 0.0F, size.y, -1000.0F, 1000.0F);
        const Transform* root = TransformOf(GetRootCanvas());
        // The vertices are in the root's space, so the root's matrix is folded in here. That is
        // why RenderOverlays can leave the view and world matrices at identity.
        m_ProjectionMatrix = root != nullptr ? ortho * root->GetLocalToWorldMatrix() : ortho;
    }
    return m_ProjectionMatrix;
}

void Canvas::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // From here on GetProjectionMatrix returns the given matrix as it is, so the caller has to
    // include the root's transform if it is wanted.
    m_ProjectionMatrixIsAuto = false;
}

void Canvas::DrawRawMesh(const Batch& batch)
{
    // The batch keeps an identifier, not a pointer, and the material may have been unloaded since
    // the rebuild; the batch is then skipped.
    Material* material = PPtr<Material>(batch.material);
    if (material == nullptr || m_VertexBuffer == nullptr || m_IndexBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kUIVertexChannelMask);
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer->GetGfxBuffer();
    stream.stride = sizeof(UIVertex);
    // Passes are the outer loop: all sub-batches are drawn with the first pass before any is drawn
    // with the second, and the pass state is set once for each pass.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), 0, true);
        if (channels == nullptr || format == nullptr)
            continue;
        // Looked up for each pass, because passes may read different vertex channels.
        VertexDeclaration* declaration = format->GetVertexDeclaration(channels->GetSourceMap());
        for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
        {
            const SubBatch& sub = m_Batches.subBatches[size_t(i)];
            // A sub-batch without a sheet leaves the properties on the device as they are.
            if (sub.propertySheet != nullptr)
                device.SetShaderPropertiesCopied(*sub.propertySheet);
            device.DrawBuffers(m_IndexBuffer->GetGfxBuffer(), &stream, 1, &sub.drawRange, 1, declaration, *channels);
        }
    }
}

void Canvas::RenderOverlays()
{
    // The batches do not exist in full and the buffers are not filled until this returns, so it
    // comes before any look at either.
    WaitOnGeometryJob();
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    size_t nested = 0;
    for (const Batch& batch : m_Batches.batches)
    {
        if (batch.nestedCanvas)
        {
            // The nested canvas draws in the middle of this one's batches, between what lies below
            // it and what lies above. The counter pairs places and canvases by the order
            // UpdateBatchOrder sorted them into.
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->RenderOverlays();
            continue;
        }
        // Set for each batch and not once before the loop, since a nested canvas drawn in between
        // sets matrices of its own.
        device.SetProjectionMatrix(GetProjectionMatrix());
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        DrawRawMesh(batch);
    }
    // No batches also means no places, so the nested canvases are visited directly; otherwise an
    // empty or transparent canvas would hide them.
    if (m_Batches.batches.empty())
        for (Canvas* canvas : m_NestedCanvases)
            canvas->RenderOverlays();
}

void Canvas::DrawIntermediateRenderer(const Batch& batch, const Matrix4x4f& matrix, int layer, Camera* camera,
                                      uint16_t depth)
{
    const MinMaxAABB& bounds = m_Batches.bounds;
    // Infinite limits mean that no entry has widened the bounds, so there is nothing to show and
    // no centre to compute.
    if (bounds.m_Min == Vector3f::infinityVec || bounds.m_Max == -Vector3f::infinityVec)
        return;
    // The box spans the whole canvas and not just this batch, so the renderers of one canvas share
    // the same bounds.
    const AABB box(bounds.GetCenter(), bounds.GetExtent());
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kUIVertexChannelMask);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(kUIVertexChannelMask) : nullptr;
    CanvasBatchIntermediateRenderer* renderer =
        AddCanvasIntermediateRenderer(&m_IntermediateUsers, m_VertexBuffer, declaration, sizeof(UIVertex),
                                      m_IndexBuffer, matrix, depth, box, batch.material, layer, 0, false, camera);
    if (renderer == nullptr)
        return;
    // Sorting values come from the canvas that decides the order, so a nested canvas without its
    // own sorting stays with its parent.
    const Canvas& order = GetOrderOverrideCanvas();
    // Adding 32768 moves the signed range to 0 through 65535, so that negative values still
    // compare lower as unsigned numbers. Layer 0 with order 5 gives 0x80008005, and order -1 gives
    // 0x80007FFF. The layer fills the upper half and so outweighs any order.
    const uint32_t low = uint32_t(order.GetSortingOrder() + 32768) & 0xFFFF;
    const uint32_t high = uint32_t(order.GetCachedSortingLayerValue() + 32768) & 0xFFFF;
    renderer->SetSortingKey(low | (high << 16));
    for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
        renderer->AddSubBatch(m_Batches.subBatches[size_t(i)].drawRange, m_Batches.subBatches[size_t(i)].propertySheet);
}

void Canvas::EmitWorldGeometry(Camera* camera, uint16_t& counter, bool force)
{
    WaitOnGeometryJob();
    // A switched off camera gets nothing unless forced. A null camera passes this test and the
    // renderers are made without one.
    if (camera != nullptr && !force && !(camera->GetEnabled() && camera->GetGameObject().IsActive()))
        return;
    const GameObject* go = GetGameObjectPtr();
    const int layer = go != nullptr ? int(go->GetLayer()) : 0;
    const Transform* root = TransformOf(GetRootCanvas());
    // Vertices are in the root's space, for nested canvases too, so the root's matrix places them
    // and not this canvas's own.
    const Matrix4x4f matrix = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    size_t nested = 0;
    for (const Batch& batch : m_Batches.batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->EmitWorldGeometry(camera, counter, force);
            continue;
        }
        // The counter is shared with the nested canvases, which keeps depths rising in draw order:
        // starting from 0, a batch, a nested canvas with two batches and another batch get 1, 2, 3
        // and 4.
        ++counter;
        DrawIntermediateRenderer(batch, matrix, layer, camera, counter);
    }
    // As with overlays, a canvas without batches holds no places, so its nested canvases are
    // called directly.
    if (m_Batches.batches.empty())
        for (Canvas* canvas : m_NestedCanvases)
            canvas->EmitWorldGeometry(camera, counter, force);
}

void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rect = dynamic_pptr_cast<RectTransform>(TransformOf(*this));
    // Only a canvas outside world space and without a parent has its rectangle driven from here.
    if (rect != nullptr && m_RenderMode != kWorldSpace && m_ParentCanvas == nullptr)
    {
        const RenderMode mode = GetRenderMode();
        Vector2f size = CanvasManager::GetDisplaySize(m_TargetDisplay);
        float scale = m_ScaleFactor;
        Camera* camera = GetCamera();
        if (mode == kScreenSpaceCamera && camera != nullptr)
        {
            const Rectf pixels = camera->GetCameraRect(true);
            size = Vector2f(pixels.width, pixels.height);
            float ratio = 1.0F;
            if (pixels.height != 0.0F)
            {
                // The height in world units that the camera sees at the plane's distance. An
                // orthographic size of 5 shows 10 units. With a field of view of 60 degrees and a
                // distance of 100 it is 200 * tan(30 degrees), about 115.5. Divided by the pixel
                // height this gives the size of one pixel; at zero height the ratio stays 1.
                const double visible =
                    camera->GetOrthographic()
                        ? double(camera->GetOrthographicSize()) * 2.0
                        : double(m_PlaneDistance) * 2.0 * std::tan(double(camera->GetFov()) * 0.5 / 360.0 * 2.0 * M_PI);
                ratio = float(visible / double(pixels.height));
            }
            scale = ratio * m_ScaleFactor;
        }
        bool changed = false;
        const Vector2f zero(0.0F, 0.0F), half(0.5F, 0.5F);
        // The size is divided by the factor that the scale multiplies back: 1920 by 1080 with
        // factor 2 becomes a rectangle of 960 by 540 at scale 2, which fills the same area.
        const Vector2f sizeDelta(size.x / m_ScaleFactor, size.y / m_ScaleFactor);
        // The values are compared before they are written, so an unchanged canvas stays clean and
        // is not rebuilt each frame.
        if (!(rect->GetAnchorMin() == zero) || !(rect->GetAnchorMax() == zero) || !(rect->GetPivot() == half) ||
            !(rect->GetSizeDelta() == sizeDelta))
        {
            rect->SetAnchorMin(zero);
            rect->SetAnchorMax(zero);
            rect->SetPivot(half);
            rect->SetSizeDelta(sizeDelta);
            changed = true;
        }
        if (mode == kScreenSpaceOverlay)
        {
            // The pivot is in the middle, so half the display size puts the lower left corner at
            // the origin.
            const Vector2f centre(size.x * 0.5F, size.y * 0.5F);
            if (!(rect->GetAnchoredPosition() == centre))
            {
                rect->SetAnchoredPositionWithoutNotification(centre);
                changed = true;
            }
            const Vector3f position(centre.x, centre.y, 0.0F);
            if (!(rect->GetPosition() == position) || !(rect->GetLocalScale() == Vector3f(scale, scale, scale)) ||
                !(rect->GetRotation() == Quaternionf::identity()))
            {
                rect->SetPositionAndRotation(position, Quaternionf::identity());
                rect->SetLocalScale(Vector3f(scale, scale, scale));
                changed = true;
            }
        }
        else if (!(rect->GetLocalScale() == Vector3f(scale, scale, scale)))
        {
            rect->SetLocalScale(Vector3f(scale, scale, scale));
            changed = true;
        }
        if (changed)
        {
            // The children depend on this rectangle, so theirs are updated along with it before
            // the elements are marked to be written again.
            rect->UpdatePosAndRectRecursive(true, nullptr);
            MarkOrderDirtyRecursive();
        }
        if (alignWithCamera && mode == kScreenSpaceCamera)
            AlignCanvasRectTransformWithCamera();
    }
    // Nested canvases that have a parent skip the block above and only pass the call on to their
    // own nested ones.
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(true);
}

void Canvas::AlignCanvasRectTransformWithCamera()
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kScreenSpaceCamera)
        return;
    Transform* transform = TransformOf(*this);
    Camera* camera = GetCamera();
    Transform* cameraTransform = camera != nullptr ? TransformOf(*camera) : nullptr;
    if (transform == nullptr || cameraTransform == nullptr)
        return;
    // If the camera sits on or below the canvas, moving the canvas would carry the camera along,
    // and the two would run away from each other's target at each update. Such a canvas is left
    // where it is.
    for (Transform* at = cameraTransform; at != nullptr; at = at->GetParent())
        if (at == transform)
            return;
    const Quaternionf rotation = cameraTransform->GetRotation();
    // The point lies on the camera's forward axis, m_PlaneDistance away, and the canvas takes the
    // camera's rotation so that it faces the view squarely.
    const Vector3f position =
        cameraTransform->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0.0F, 0.0F, m_PlaneDistance));
    if (!(transform->GetPosition() == position) || !(transform->GetRotation() == rotation))
    {
        transform->SetPositionAndRotation(position, rotation);
        MarkDirty(kCanvasBatchesDirty);
    }
}
} // namespace UI

namespace UI
{
float DistancePointToLineSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    const Vector2f ap = point - a;
    // Both ends coincide, so the segment is a point; returning here also avoids the division by
    // zero below.
    if (lengthSquared == 0.0F)
        return Magnitude(ap);
    // The position of the nearest point along the line, with 0 at a and 1 at b. For a = (0, 0) and
    // b = (10, 0), the point (3, 4) gives 0.3 and distance 4. The point (13, 4) gives 1.3, so the
    // distance is taken to b and is 5.
    const float t = (ap.x * ab.x + ap.y * ab.y) / lengthSquared;
    if (t < 0.0F)
        return Magnitude(ap);
    if (t > 1.0F)
        return Magnitude(point - b);
    return Magnitude(point - (a + ab * t));
}

// Zero inside, otherwise the distance to the nearest edge. The corners must go around the outline
// in order, in either direction, because neighbours in the array are taken as edges.
float DistanceToRectangle(const Vector2f (&corners)[4], const Vector2f& point)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[j];
        // Counts the edges crossed by a line running from the point towards larger x; an odd
        // number means inside. An edge counts only if its ends lie on different sides of the
        // point's height, which also keeps level edges, where the division would be by zero, out
        // of the formula. For a square from (0, 0) to (2, 2) and the point (1, 1), only the edge
        // at x = 2 counts.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return 0.0F;
    float nearest = DistancePointToLineSegment(point, corners[0], corners[1]);
    // The remainder closes the outline, joining corner 3 to corner 0.
    for (int i = 1; i < 4; ++i)
        nearest = std::min(nearest, DistancePointToLineSegment(point, corners[i], corners[(i + 1) % 4]));
    return nearest;
}

bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf& r = rect->GetRect();
    const Matrix4x4f matrix = rect->GetLocalToWorldMatrix();
    // The corners go around the rectangle, as both the triangles and DistanceToRectangle below
    // need.
    const Vector3f world[4] = {matrix.MultiplyPoint3(Vector3f(r.x, r.y, 0.0F)),
                               matrix.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0.0F)),
                               matrix.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0.0F)),
                               matrix.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0.0F))};
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        // The two triangles share the diagonal from corner 0 to corner 2 and together cover the
        // rectangle.
        return IntersectRayTriangle(ray, world[0], world[1], world[2]) ||
               IntersectRayTriangle(ray, world[0], world[2], world[3]);
    }
    // Without a camera, world x and y are taken as screen pixels, which fits the way
    // UpdateCanvasRectTransform lays out an overlay canvas. Depth is dropped.
    const Vector2f flat[4] = {Vector2f(world[0].x, world[0].y), Vector2f(world[1].x, world[1].y),
                              Vector2f(world[2].x, world[2].y), Vector2f(world[3].x, world[3].y)};
    // The distance is exactly zero inside and also for a point found to lie on the outline, so
    // such a point counts as a hit.
    return DistanceToRectangle(flat, screenPoint) == 0.0F;
}
} // namespace UI

/*
 * Holds what one user interface element draws and copies it into the instructions its canvas keeps
 * for it. Setters store a value and raise flags through MarkDirty, which queues the element with
 * the canvas manager; SyncDirtyElements later copies the flagged fields with SyncInstruction and
 * tells the canvas whether its batches must be rebuilt. An element has a main instruction and may
 * have a second, the pop instruction, each reached through its own handle. Joining, leaving or
 * reordering goes through the canvas's order rebuild, after which AttachToCanvas has the element's
 * fields synced anew. Leaving the canvas and its queue must come before destruction, since the
 * queue holds plain pointers.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(UI::CanvasRenderer, "CanvasRenderer", "UI", 222, kClassSealed,
                                 &UI::CanvasRenderer::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Color(1.0F, 1.0F, 1.0F, 1.0F), m_TexelSize(0.0F, 0.0F, 0.0F, 0.0F),
      m_ClipRect(0.0F, 0.0F, 0.0F, 0.0F)
{
}

namespace
{
// A canvas group above changed the alpha the element inherits.
void OnElementCanvasGroupChanged(void* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->MarkInheritedAlphaDirty();
}

// The message carries the change mask as an int, which is why InitializeClass registers this
// callback with the int type record.
void OnElementTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void OnElementCanvasHierarchyChanged(void* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->CanvasHierarchyChanged();
}

// Transform change mask bits the element reads.
constexpr int kMovedMask = 0x01 | 0x02 | 0x08;
constexpr int kFromAncestor = 0x10;
constexpr int kParentChanged = 0x40;
constexpr int kSiblingOrderChanged = 0x100;

// A world canvas, and no canvas at all, count as not pixel perfect.
bool IsPixelPerfect(const Canvas* canvas)
{
    return canvas != nullptr && canvas->GetRenderMode() != Canvas::kWorldSpace && canvas->GetPixelPerfect();
}

// Marks the canvas list dirty from the canvas up, stopping after the first canvas that lists
// anything: that one's rebuild places the rest.
void MarkCanvasChainOrderDirty(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->MarkDirty(kCanvasOrderDirty);
        if (!canvas->GetCanvasData().instructions.empty())
            break;
    }
}
} // namespace

void CanvasRenderer::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register again once they are.
    MessageHandler& handler = MessageHandler::Get();
    // A negative identifier means the message has no number yet, so its callback is skipped in
    // this pass.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<CanvasRenderer>(), MessageIdentifier::kTransformChanged,
                                        &OnElementTransformChanged, GetBuiltinTypeRecord("int"));
    if (MessageIdentifier::kCanvasGroupChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<CanvasRenderer>(), MessageIdentifier::kCanvasGroupChanged,
                                        &OnElementCanvasGroupChanged, nullptr);
    if (MessageIdentifier::kCanvasHierarchyChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<CanvasRenderer>(), MessageIdentifier::kCanvasHierarchyChanged,
                                        &OnElementCanvasHierarchyChanged, nullptr);
}

// Only raises flags; the walk over the groups happens in SyncInstruction, so several group changes
// before the next sync cost one walk.
void CanvasRenderer::MarkInheritedAlphaDirty()
{
    MarkDirty(kSyncInheritedAlpha | kBatchDirty);
}

// Sorts a change into one of three costs: new matrices with the batches kept, new matrices with
// the batches rebuilt, or a rebuild of the canvas's order, which syncs the element anyway and so
// needs no flags here.
void CanvasRenderer::OnTransformChanged(int mask)
{
    Canvas* canvas = GetCanvas() != nullptr ? m_Canvas : FindOwningCanvas();
    if (m_IgnoreNextTransformChanged)
    {
        // The flag excuses one message only and is used up even when the test below fails and the
        // change gets the full treatment.
        m_IgnoreNextTransformChanged = false;
        // The canvas moved itself: the element keeps its place in it, so the batches stay.
        if ((mask & kFromAncestor) != 0 && !IsPixelPerfect(canvas))
        {
            // Leaves out kBatchDirty, which is what lets SyncDirtyElements keep the batches.
            MarkDirty(kSyncWorldRect | kSyncTransform | kSyncClipRect);
            return;
        }
    }
    bool mark = true;
    if (mask & kParentChanged)
    {
        mark = OnParentingChanged();
        // Reparenting may have made the element leave its canvas, so the pixel-perfect test below
        // must look at the new one.
        canvas = GetCanvas() != nullptr ? m_Canvas : FindOwningCanvas();
    }
    if ((mask & kSiblingOrderChanged) != 0 && m_Handle.canvasData != nullptr)
    {
        // Written straight to the canvas's data. With mask 0x100 alone the function ends here
        // without queuing the element, because the order rebuild will sync it.
        m_Handle.canvasData->dirtyFlags |= kCanvasOrderDirty;
        mark = false;
    }
    if ((mask & kMovedMask) != 0 && IsPixelPerfect(canvas) && GetGameObjectPtr() != nullptr)
    {
        // Scripts snap their layout to the pixel grid again.
        MessageData data;
        GetGameObject().SendMessageAny(MessageIdentifier::kOnRectTransformDimensionsChange, data);
    }
    if (mark)
        MarkDirty(kSyncWorldRect | kSyncTransform | kSyncClipRect | kBatchDirty);
}

// Returns true only when no canvas was found above and none holds the element; the caller then
// raises the sync flags itself. In the other cases an order rebuild has been requested and does
// that work.
bool CanvasRenderer::OnParentingChanged()
{
    Canvas* found = FindOwningCanvas();
    // Moved into another canvas: the old one lets go at once (its instruction stays, without mesh
    // data, until its list is rebuilt), so that later changes wait in the new canvas's queue.
    if (Canvas* holding = GetCanvas(); holding != nullptr && found != nullptr && holding != found)
    {
        // The old canvas is marked before the element leaves, as LeaveCanvas detaches the renderer
        // and forgets the canvas.
        holding->MarkDirty(kCanvasOrderDirty);
        LeaveCanvas();
    }
    // LeaveCanvas has already reset this after a move out of a holding canvas. What remains is an
    // element that was only waiting in a queue, or one that now has no canvas above it.
    if (m_QueuedCanvas != nullptr && m_QueuedCanvas != found)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_QueuedCanvas, this);
        m_QueuedCanvas = nullptr;
    }
    if (found != nullptr)
    {
        found->MarkDirty(kCanvasOrderDirty);
        if (m_Handle.canvasData != nullptr && m_Handle.canvasData != &found->m_CanvasData)
            m_Handle.canvasData->dirtyFlags |= kCanvasOrderDirty;
        MarkCanvasChainOrderDirty(found->GetParentCanvas());
        return false;
    }
    // No canvas above any more, but an instruction is still listed somewhere: that canvas has to
    // rebuild its list without the element.
    if (m_Handle.canvasData != nullptr)
    {
        m_Handle.canvasData->dirtyFlags |= kCanvasOrderDirty;
        return false;
    }
    return true;
}

void CanvasRenderer::CanvasHierarchyChanged()
{
    Canvas* parent = GetCanvas();
    if (parent == nullptr)
        return;
    MarkCanvasChainOrderDirty(parent->GetParentCanvas());
    if (CanvasManager* manager = GetCanvasManager(); manager != nullptr && m_QueuedCanvas != nullptr)
        manager->RemoveDirtyRenderer(m_QueuedCanvas, this);
    // Only the queue entry goes. m_DirtyFlags stays, so the next MarkDirty queues the old changes
    // together with the new.
    m_QueuedCanvas = nullptr;
}

int CanvasRenderer::GetSyncFlag() const
{
    return (m_Handle.canvasData != nullptr ? kSyncMain : 0) | (m_PopHandle.canvasData != nullptr ? kSyncPop : 0);
}

CanvasRenderer::~CanvasRenderer()
{
    // Must come first: the manager's queue and the canvas still point at this object until it has
    // left them. The element's reference on its mesh data is given up after that.
    LeaveCanvas();
    SetMeshData(nullptr);
    ThreadedCleanup();
}

// The search starts at the element's own transform, so a canvas on the same game object counts. A
// canvas that is not added to the manager is passed over, and the element then belongs to the next
// one further up.
Canvas* CanvasRenderer::FindOwningCanvas() const
{
    const GameObject* go = GetGameObjectPtr();
    for (Transform* at = go != nullptr ? go->QueryComponentTransform() : nullptr; at != nullptr; at = at->GetParent())
    {
        // A loaded transform may have no game object: it holds no canvas.
        GameObject* owner = at->GetGameObjectPtr();
        Canvas* canvas = owner != nullptr ? owner->QueryComponent<Canvas>() : nullptr;
        if (canvas != nullptr && canvas->IsAddedToManager())
            return canvas;
    }
    return nullptr;
}

void CanvasRenderer::MarkDirty(uint16_t flags)
{
    // The flags are kept even when there is no manager or canvas to queue with, and add up until a
    // sync clears them.
    m_DirtyFlags |= flags;
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    Canvas* canvas = GetCanvas() != nullptr ? m_Canvas : FindOwningCanvas();
    if (canvas == nullptr)
        return;
    // An element waits in one queue at a time. Left in the old queue, it would be asked to sync
    // into a canvas that no longer owns it.
    if (m_QueuedCanvas != nullptr && m_QueuedCanvas != canvas)
        manager->RemoveDirtyRenderer(m_QueuedCanvas, this);
    manager->AddDirtyRenderer(canvas, this);
    m_QueuedCanvas = canvas;
}

void CanvasRenderer::AttachToCanvas(Canvas& canvas, bool pop)
{
    // Held by another canvas before: it lets go first.
    if (Canvas* holding = GetCanvas(); holding != nullptr && holding != &canvas)
        holding->DetachRenderer(this);
    // The argument pop picks which handle is filled, so an element with two draws is attached once
    // for each and m_Canvas serves both.
    m_Canvas = &canvas;
    if (!AddCanvasRendererToCanvas(canvas.m_BatchFence, pop ? m_PopHandle : m_Handle, canvas.m_CanvasData))
    {
        ErrorStringObject("A canvas element could not be added to its canvas: no memory.", GetInstanceID());
        return;
    }
    // The canvas's totals were emptied with its list.
    m_PotentialVertexCount = m_PotentialIndexCount = 0;
    // The new instruction needs the element's fields, so the sync flags go up together.
    // kSyncEvenIfInactive is masked out, so this alone does not make an inactive element sync.
    MarkDirty(uint16_t(0xBFF & ~kSyncEvenIfInactive));
}

// Keeps the canvas's totals without summing over its elements: each element remembers what it last
// added and applies the difference. Going from 100 to 60 vertices takes a total of 500 to 460. A
// culled element, or one without a mesh, counts as 0.
void CanvasRenderer::UpdatePotentialMeshCounts()
{
    CanvasData* data = m_Handle.canvasData;
    if (data == nullptr)
        return;
    uint32_t vertices = 0, indices = 0;
    if (m_MeshData != nullptr && !m_ShouldCull)
        for (size_t m = 0; m < std::min(m_MeshData->m_SubMeshes.size(), size_t(kMaxSubMeshes)); ++m)
        {
            vertices += m_MeshData->m_SubMeshes[m].vertexCount;
            indices += m_MeshData->m_SubMeshes[m].indexCount;
        }
    // The mesh is drawn twice, so a quad of 4 vertices and 6 indices counts as 8 and 12.
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    data->potentialVertexCount += vertices - m_PotentialVertexCount;
    data->potentialIndexCount += indices - m_PotentialIndexCount;
    m_PotentialVertexCount = vertices;
    m_PotentialIndexCount = indices;
}

namespace
{
// The instruction's box in canvas space and the rectangles sorting compares, from its local box.
void DoSyncWorldRect(UIInstruction& instruction)
{
    // Reads localBounds and transform from the instruction, not from the element, so both must be
    // up to date before this runs.
    const MinMaxAABB& local = instruction.localBounds;
    MinMaxAABB box;
    // An empty box (no mesh) stays empty: its infinite corners would turn to NaN in the matrix.
    if (local.m_Min.x <= local.m_Max.x && local.m_Min.y <= local.m_Max.y && local.m_Min.z <= local.m_Max.z)
        TransformAABBSlow(local, instruction.transform, box);
    instruction.canvasBounds = box;
    // With the maxima negated, two boxes overlap when each component of one's worldRect is below
    // that of the other's worldRectNegated. Box (0,0)-(10,5) gives (0, 0, -10, -5); box
    // (8,2)-(20,6) gives the negated form (20, 6, -8, -2). All four are smaller, so they overlap.
    instruction.worldRect = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
    instruction.worldRectNegated = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
    // Flat means lying in the canvas's plane within 0.001 units. An empty box has infinite corners
    // and so is not flat.
    instruction.isFlat = std::fabs(box.m_Min.z) <= 0.001F && std::fabs(box.m_Max.z) <= 0.001F;
}
} // namespace

// Copies only the fields named in flags. The order of the steps matters: transform and bounds are
// written before the world rectangle, which is computed from them. Runs once for each handle, and
// pop selects the second set of materials.
void CanvasRenderer::SyncInstruction(UIInstruction& instruction, const CanvasHandle& handle, bool pop, uint16_t flags)
{
    const size_t subMeshes =
        m_MeshData != nullptr ? std::min(m_MeshData->m_SubMeshes.size(), size_t(kMaxSubMeshes)) : 0;
    const dynamic_array<PPtr<Material>>& materials = pop ? m_PopMaterials : m_Materials;
    // The smallest of three limits: a mesh of 3 submeshes with 2 material slots gives 2, so the
    // third submesh has no material and is not counted.
    const int materialCount = int(std::min(subMeshes, std::min(materials.size(), size_t(kMaxSubMeshes))));
    if (flags & kSyncDepth)
        instruction.depth = handle.instructionIndex;
    if (flags & kSyncTransform)
    {
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
        // Local to world, then world to canvas: the instruction's matrix is relative to the
        // canvas, so an element that moves along with its canvas keeps the same matrix.
        instruction.transform = handle.canvasData->canvasInvMatrix *
                                (transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity);
    }
    if (flags & kSyncCulling)
        instruction.cull = m_ShouldCull;
    if (flags & kSyncVertices)
    {
        // Retained before the old data is released, since both may be the same object and the
        // release could otherwise drop its last reference. The instruction thus owns a reference
        // apart from the element's.
        if (m_MeshData != nullptr)
            m_MeshData->Retain();
        if (instruction.meshData != nullptr)
            instruction.meshData->Release();
        instruction.meshData = m_MeshData;
        // Slots past the mesh's last submesh are reset, so nothing of a larger earlier mesh stays
        // behind.
        for (size_t m = 0; m < size_t(kMaxSubMeshes); ++m)
            instruction.subMeshes[m] = m < subMeshes ? m_MeshData->m_SubMeshes[m] : SubMesh();
        instruction.materialCount = materialCount;
    }
    if (flags & kSyncBounds)
        instruction.localBounds = m_LocalBounds;
    if (flags & kSyncWorldRect)
        DoSyncWorldRect(instruction);
    if (flags & kSyncClipRect)
    {
        instruction.enableClipping = m_EnableClipping;
        instruction.clipRect = m_ClipRect;
    }
    if (flags & kSyncColor)
        instruction.color = m_Color;
    if (flags & kSyncInheritedAlpha)
    {
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
        // The walk stops below the canvas, so a group on the canvas's own object is not counted
        // here. Groups of 0.5 and 0.8 between element and canvas give 0.4.
        const GameObject* canvasObject = m_Canvas != nullptr ? m_Canvas->GetGameObjectPtr() : nullptr;
        instruction.inheritedAlpha =
            transform != nullptr
                ? CalculateNestedAlpha(
                      *transform, canvasObject != nullptr ? canvasObject->QueryComponentTransform() : nullptr, 1.0F)
                : 1.0F;
    }
    if (flags & kSyncMaterial)
    {
        // Materials are stored by identifier, with 0 for an empty or absent slot.
        for (int m = 0; m < kMaxSubMeshes; ++m)
            instruction.materials[m] = size_t(m) < materials.size() ? materials[size_t(m)].GetInstanceID() : 0;
        // Set here as well as with the vertices, because the count depends on both the mesh and
        // the material slots and either can change alone.
        instruction.materialCount = materialCount;
        // Without a texture the element shows its vertex colours alone.
        const Texture2D* white = builtintex::GetWhiteTexture();
        instruction.texture = m_Texture.m_ID != 0 || white == nullptr ? m_Texture : white->GetTextureID();
        instruction.alphaTexture = m_AlphaTexture;
        instruction.texelSize = m_TexelSize;
        instruction.alphaOnlyTexture = m_AlphaOnlyTexture;
    }
}

void CanvasRenderer::SyncDirtyElements(Canvas& canvas)
{
    // The manager empties the queue once its walk is over, so the element must already count as
    // not queued.
    m_QueuedCanvas = nullptr;
    // A renderer the canvas does not hold yet (new, or moved in) takes its place at the next order
    // rebuild, which syncs every field.
    if (m_Handle.canvasData != &canvas.m_CanvasData)
    {
        canvas.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
        // Nothing is lost: AttachToCanvas raises the flags again when the canvas takes the element
        // in.
        m_DirtyFlags = 0;
        return;
    }
    const uint16_t flags = m_DirtyFlags;
    if (flags == 0)
        return;
    const GameObject* go = GetGameObjectPtr();
    // An inactive element leaves the queue but keeps its flags, which go along with its next
    // MarkDirty. Clear adds kSyncEvenIfInactive so that its changes reach the instruction all the
    // same.
    if ((go == nullptr || !go->IsActive()) && (flags & kSyncEvenIfInactive) == 0)
        return;
    // Culling and mesh data are what the totals depend on here, and UpdatePotentialMeshCounts
    // reads them from the element, not the instruction.
    if (flags & (kSyncCulling | kSyncVertices))
        UpdatePotentialMeshCounts();
    CanvasData& data = canvas.m_CanvasData;
    // A handle is used only if it belongs to this canvas and its index lies inside the current
    // list; an element without a pop instruction has just the first one synced.
    for (CanvasHandle* handle : {&m_Handle, &m_PopHandle})
        if (handle->canvasData == &data && handle->instructionIndex >= 0 &&
            size_t(handle->instructionIndex) < data.instructions.size())
            SyncInstruction(data.instructions[size_t(handle->instructionIndex)], *handle, handle == &m_PopHandle,
                            flags);
    // Transform, rectangle and clipping writes alone keep the batches when the change preserved
    // them (the canvas moved itself); every other write rebuilds them.
    constexpr uint16_t kPreservable = kSyncTransform | kSyncWorldRect | kSyncClipRect | kSyncEvenIfInactive;
    // kSyncTransform alone keeps the batches, the same flag with kBatchDirty rebuilds them, and
    // kSyncColor rebuilds them even on its own.
    if ((flags & kBatchDirty) != 0 || (flags & ~kPreservable) != 0)
        canvas.MarkDirty(kCanvasBatchesDirty);
    m_DirtyFlags = 0;
}

void CanvasRenderer::LeaveCanvas()
{
    // Run again by the destructor, which the batch delete runs on a thread of its own once the
    // deactivation has left the canvas: nothing of the main thread's is read then.
    if (m_QueuedCanvas != nullptr)
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_QueuedCanvas, this);
    // Resetting both pointers makes a second call do nothing, which the destructor relies on after
    // Deactivate.
    m_QueuedCanvas = nullptr;
    if (Canvas* holding = GetCanvas())
        holding->DetachRenderer(this);
    m_Canvas = nullptr;
}

void CanvasRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    LeaveCanvas();
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // An element read from a file is taken in when its canvas first lists its elements.
    constexpr AwakeFromLoadMode kLoadedFromFile = 1;
    // An element that already has a main instruction needs no new place. Otherwise the canvas is
    // asked to rebuild its list, and that takes the element in.
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || (mode & kLoadedFromFile) != 0 || m_Handle.canvasData != nullptr)
        return;
    if (Canvas* canvas = FindOwningCanvas())
    {
        canvas->MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
        MarkCanvasChainOrderDirty(canvas->GetParentCanvas());
    }
}

// An order rebuild syncs the whole element, so no single sync flags are raised for values that
// changed without a setter.
void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Handle.canvasData != nullptr)
        m_Handle.canvasData->dirtyFlags |= kCanvasOrderDirty;
}

// Gives up only the queue entry; the instructions are given back by LeaveCanvas.
void CanvasRenderer::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (CanvasManager* manager = GetCanvasManager(); manager != nullptr && m_QueuedCanvas != nullptr)
        manager->RemoveDirtyRenderer(m_QueuedCanvas, this);
    m_QueuedCanvas = nullptr;
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The reference acquired here passes to the element, and SetMeshData releases it when the data
    // is next replaced.
    SetMeshData(mesh != nullptr ? mesh->AcquireSharedMeshData() : nullptr);
    // Without a mesh the box is empty, a state DoSyncWorldRect passes on unchanged.
    m_LocalBounds = mesh != nullptr ? MinMaxAABB(mesh->GetBounds()) : MinMaxAABB();
    if (mesh != nullptr && mesh->GetSubMeshCount() > uint32_t(kMaxSubMeshes))
        WarningStringObject(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                                   mesh->GetName(), kMaxSubMeshes)
                                .c_str(),
                            mesh->GetInstanceID());
    MarkDirty(kSyncWorldRect | kSyncBounds | kSyncVertices | kBatchDirty);
}

// Takes over the caller's reference without adding one. Passing the data already held is therefore
// correct only if the caller acquired it once more.
void CanvasRenderer::SetMeshData(SharedMeshData* data)
{
    // The canvas's geometry job keeps its own reference on what it reads.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = data;
}

// Drops mesh, colour, main materials and textures. The culling state, the clip rectangle and the
// pop flag are left as they are.
void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    // The pop materials stay: the element's second draw is configured on its own.
    if (!m_Materials.empty())
    {
        m_Materials.clear();
        MarkDirty(kSyncMaterial | kBatchDirty);
    }
    const bool hadTexture = m_Texture.m_ID != 0 || m_AlphaOnlyTexture;
    m_Texture = TextureID();
    m_TexelSize = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    m_AlphaOnlyTexture = false;
    if (hadTexture)
        MarkDirty(kSyncMaterial | kBatchDirty);
    if (m_AlphaTexture.m_ID != 0)
    {
        m_AlphaTexture = TextureID();
        MarkDirty(kSyncMaterial | kBatchDirty);
    }
    // Raised even if nothing differed above, so an element that is cleared while inactive still
    // gives up the mesh in its instruction.
    MarkDirty(kSyncWorldRect | kSyncBounds | kSyncMaterial | kSyncVertices | kSyncColor | kSyncEvenIfInactive |
              kBatchDirty);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kSyncColor | kBatchDirty);
}

namespace
{
// A negative count is taken as 0. True when the slots changed.
bool ResizeMaterialSlots(dynamic_array<PPtr<Material>>& slots, int count)
{
    count = std::max(count, 0);
    if (size_t(count) == slots.size())
        return false;
    // Added slots hold no material. If memory runs out the function returns false, so the caller
    // marks nothing dirty.
    if (!slots.resize_initialized(size_t(count), PPtr<Material>()))
    {
        ErrorString("Failed setting the material count: no memory for the slots.");
        return false;
    }
    return true;
}

// True when the slot now refers to another object than before.
bool StoreMaterialSlot(dynamic_array<PPtr<Material>>& slots, Material* material, int index)
{
    // Storing never grows the slots: the count has to be set first, and a bad index is logged and
    // changes nothing.
    if (index < 0 || size_t(index) >= slots.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return false;
    }
    PPtr<Material>& slot = slots[size_t(index)];
    // Read before the slot is overwritten, so that storing the same material again costs no
    // rebuild.
    const Material* before = slot;
    slot = material;
    return before != material;
}

// An index out of range simply gives null here, without the error that storing logs.
Material* MaterialSlot(const dynamic_array<PPtr<Material>>& slots, int index)
{
    return index >= 0 && size_t(index) < slots.size() ? static_cast<Material*>(slots[size_t(index)]) : nullptr;
}
} // namespace

// A count equal to the present one returns early and leaves both the slots and the batches alone.
void CanvasRenderer::SetMaterialCount(int count)
{
    if (ResizeMaterialSlots(m_Materials, count))
        MarkDirty(kSyncMaterial | kBatchDirty);
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    if (StoreMaterialSlot(m_Materials, material, index))
        MarkDirty(kSyncMaterial | kBatchDirty);
}

Material* CanvasRenderer::GetMaterial(int index) const
{
    return MaterialSlot(m_Materials, index);
}

// The pop slots are sized and filled apart from the main ones, though both share kSyncMaterial, so
// a change to either syncs both instructions.
void CanvasRenderer::SetPopMaterialCount(int count)
{
    if (ResizeMaterialSlots(m_PopMaterials, count))
        MarkDirty(kSyncMaterial | kBatchDirty);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    if (StoreMaterialSlot(m_PopMaterials, material, index))
        MarkDirty(kSyncMaterial | kBatchDirty);
}

Material* CanvasRenderer::GetPopMaterial(int index) const
{
    return MaterialSlot(m_PopMaterials, index);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    // If no canvas holds the element, storing the value is enough, as there is no list to rebuild
    // yet.
    m_HasPopInstruction = value;
    // The canvas lists its draws again: the second one comes or goes.
    if (Canvas* holding = GetCanvas())
        holding->MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    // A null texture becomes the default identifier, the same state Clear leaves.
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(kSyncMaterial | kBatchDirty);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    // Only an object whose type is exactly Texture2D is asked for its format; other kinds of
    // texture count as not alpha-only.
    const Texture2D* flat = texture != nullptr && texture->GetType() == TypeOf<Texture2D>()
                                ? static_cast<const Texture2D*>(texture)
                                : nullptr;
    const bool alphaOnly = flat != nullptr && flat->GetTextureFormat() == kTexFormatAlpha8;
    if (texture != nullptr)
        m_TexelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                               float(texture->GetDataHeight()));
    else
        m_TexelSize = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    // The format flag is compared as well, because a texture can keep its identifier and still
    // change to or from alpha-only.
    const bool changed = id != m_Texture || alphaOnly != m_AlphaOnlyTexture;
    m_Texture = id;
    m_AlphaOnlyTexture = alphaOnly;
    if (changed)
        MarkDirty(kSyncMaterial | kBatchDirty);
}

// A culled element keeps its place in the canvas's list; only its cull field changes and its share
// of the mesh totals drops to 0.
void CanvasRenderer::SetShouldCull(bool cull)
{
    if (cull == m_ShouldCull)
        return;
    m_ShouldCull = cull;
    MarkDirty(kSyncCulling | kBatchDirty);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // The rectangle is compared only while clipping is on, so turning clipping on with the stored
    // rectangle still marks the element.
    if (m_EnableClipping && rect == m_ClipRect)
        return;
    m_EnableClipping = true;
    m_ClipRect = rect;
    MarkDirty(kSyncClipRect | kBatchDirty);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_EnableClipping)
        return;
    // The rectangle itself is kept, and the instruction receives it together with the switch.
    m_EnableClipping = false;
    MarkDirty(kSyncClipRect | kBatchDirty);
}
} // namespace UI

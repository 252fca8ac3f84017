#pragma once
// UI::CanvasRenderer: what one user-interface element shows (a mesh, its materials, a texture, a tint,
// a clip rectangle). It never draws: each change is recorded as pending flags, which its canvas takes
// into the element's instructions when it next updates. Nothing but the component is stored. Main
// thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/CanvasData.h"

class Material;
class Mesh;
class SharedMeshData;
class Texture;

namespace UI
{
class Canvas;

class CanvasRenderer : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CanvasRenderer, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // Pending changes.
    enum DirtyFlag : uint16_t
    {
        kSyncWorldRect = 0x001,
        kSyncTransform = 0x002,
        kSyncBounds = 0x004,
        kSyncMaterial = 0x008,
        kSyncClipRect = 0x010,
        kSyncVertices = 0x020,
        kSyncColor = 0x040,
        kSyncInheritedAlpha = 0x080,
        kSyncDepth = 0x100,
        kSyncCulling = 0x200,
        kSyncEvenIfInactive = 0x400,
        kBatchDirty = 0x800
    };
    // At most this many sub-meshes (and so materials) of one element are drawn.
    static constexpr int kMaxSubMeshes = 8;

    // Which of the element's draws a sync writes: the main one, the second (pop) one, or both.
    enum SyncFlag
    {
        kSyncMain = 1,
        kSyncPop = 2
    };

    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    // The transform, canvas-group and canvas-hierarchy message handlers.
    static void InitializeClass();
    void MarkInheritedAlphaDirty();
    // The change mask of the transform message: position 0x01, rotation 0x02, scale 0x08, from an
    // ancestor 0x10, parent 0x40, sibling order 0x100.
    void OnTransformChanged(int mask);
    // The canvas above was moved in or out of another one: the element finds its canvas again when
    // that canvas rebuilds its list.
    void CanvasHierarchyChanged();
    // The canvas is about to move itself: the element's next transform change leaves its place in
    // the canvas as it was, so it need not rebuild the batches.
    void SetNextTransformChangedTriggeredByCanvas() { m_IgnoreNextTransformChanged = true; }
    // Adds pending changes that alter batching, or (preserving) ones that do not: their transform,
    // rectangle and clipping writes then leave the canvas's batches as they are.
    void DirtySyncTypeFlag(uint16_t flags) { MarkDirty(uint16_t(flags | kBatchDirty)); }
    void DirtySyncTypeFlagPreservingBatch(uint16_t flags) { MarkDirty(flags); }
    // kSyncMain and kSyncPop for the attached draws; 0 while detached.
    int GetSyncFlag() const;
    ~CanvasRenderer() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags() { m_DirtyFlags = 0; }
    // The changes reach the canvas: it rebuilds what they touch at its next update.
    void SyncDirtyElements(Canvas& canvas);
    // The canvas whose draws hold this element; null until its canvas first rebuilds its order.
    Canvas* GetCanvas() const { return m_Handle.canvasData != nullptr ? m_Canvas : nullptr; }
    const CanvasHandle& GetHandle() const { return m_Handle; }
    const CanvasHandle& GetPopHandle() const { return m_PopHandle; }
    // This element's share of its canvas's potential vertex and index counts.
    uint32_t GetPotentialVertexCount() const { return m_PotentialVertexCount; }
    uint32_t GetPotentialIndexCount() const { return m_PotentialIndexCount; }
    // The nearest enabled canvas on this object or above it.
    Canvas* FindOwningCanvas() const;

    void Deactivate(DeactivateOperation operation) override;
    // Made or activated (not read from a file): the canvas above lists its elements again.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A held element asks its canvas to list its elements again.
    void CheckConsistency() override;
    // The element's pending changes go with it.
    void WillDestroyComponent() override;

    // The element shows the mesh's current data (sub-mesh i with material i); null shows nothing.
    // Sub-meshes past the eighth are never drawn (a warning names the mesh).
    void SetMesh(Mesh* mesh);
    const SharedMeshData* GetMeshData() const { return m_MeshData; }
    // The mesh's local box; empty (+inf to -inf) without a mesh.
    const MinMaxAABB& GetLocalBounds() const { return m_LocalBounds; }
    // No mesh, white, no materials and no textures; the pop materials stay. The element then syncs
    // even while its game object is inactive.
    void Clear();

    // The colour is stored as given and marks every time, changed or not.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }

    int GetMaterialCount() const { return int(m_Materials.size()); }
    // A negative count is taken as 0.
    void SetMaterialCount(int count);
    // An index outside the slots logs "Failed setting material. Index is out of bounds." and stores
    // nothing; storing the material the slot already refers to marks nothing.
    void SetMaterial(Material* material, int index);
    Material* GetMaterial(int index) const;
    // The slot's material identifier (0 outside the list), loaded or not.
    int GetMaterialID(int index) const
    {
        return index >= 0 && index < int(m_Materials.size()) ? m_Materials[size_t(index)].GetInstanceID() : 0;
    }
    // The same for the materials of the second draw of the mesh, after the element's children.
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Material* material, int index);
    Material* GetPopMaterial(int index) const;
    int GetPopMaterialID(int index) const
    {
        return index >= 0 && index < int(m_PopMaterials.size()) ? m_PopMaterials[size_t(index)].GetInstanceID() : 0;
    }
    // A second draw of the mesh (with the pop materials) after every element below this one.
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }

    // The texture's device identifier, texel size and data size; all zero for null.
    void SetTexture(Texture* texture);
    TextureID GetTexture() const { return m_Texture; }
    const Vector4f& GetTexelSize() const { return m_TexelSize; }
    bool GetAlphaOnlyTexture() const { return m_AlphaOnlyTexture; }
    void SetAlphaTexture(Texture* texture);
    TextureID GetAlphaTexture() const { return m_AlphaTexture; }

    void SetShouldCull(bool cull);
    bool GetShouldCull() const { return m_ShouldCull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetEnableClipping() const { return m_EnableClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }

    // The main draw's place in its canvas's list (nested canvases' places counted), and its number
    // among every draw of the canvas tree that sorts together; -1 while not in a canvas.
    int GetRelativeDepth() const { return m_Handle.instructionIndex; }
    int GetAbsoluteDepth() const { return m_Handle.absoluteDepth; }
    // A change of place, transform or bounds is still to reach the canvas.
    bool HasMoved() const
    {
        return (m_DirtyFlags & (kSyncWorldRect | kSyncTransform | kSyncBounds | kSyncEvenIfInactive)) != 0;
    }

protected:
    void ThreadedCleanup() {}

private:
    friend class Canvas;
    // Records the change and queues this element with its canvas.
    void MarkDirty(uint16_t flags);
    void SetMeshData(SharedMeshData* data);
    void LeaveCanvas();
    // The canvas takes the main or the second draw in as it lists its elements; every field is
    // written at the next sync.
    void AttachToCanvas(Canvas& canvas, bool pop);
    void UpdatePotentialMeshCounts();
    // Writes the pending changes into one instruction.
    void SyncInstruction(UIInstruction& instruction, const CanvasHandle& handle, bool pop, uint16_t flags);
    // The parent changed: true when the element still needs its own transform resync (no canvas
    // list will be rebuilt for it).
    bool OnParentingChanged();

    Canvas* m_Canvas = nullptr;
    Canvas* m_QueuedCanvas = nullptr;
    SharedMeshData* m_MeshData = nullptr;
    ColorRGBAf m_Color;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<PPtr<Material>> m_PopMaterials;
    TextureID m_Texture;
    TextureID m_AlphaTexture;
    Vector4f m_TexelSize;
    bool m_AlphaOnlyTexture = false;
    uint16_t m_DirtyFlags = 0;
    bool m_ShouldCull = false;
    bool m_EnableClipping = false;
    Rectf m_ClipRect;
    bool m_HasPopInstruction = false;
    bool m_IgnoreNextTransformChanged = false;
    MinMaxAABB m_LocalBounds;
    uint32_t m_PotentialVertexCount = 0;
    uint32_t m_PotentialIndexCount = 0;
    CanvasHandle m_Handle;
    CanvasHandle m_PopHandle;
};
} // namespace UI

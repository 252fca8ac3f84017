#pragma once
// The component base of every drawable component (persistent class 25, abstract). It owns the
// material slots and stored fields, decides when the renderer is registered in the renderer scene
// (only inside the update pass, never directly), keeps the scene node current, and sends
// "OnBecameVisible" / "OnBecameInvisible". Derived renderers report their local bounds through
// UpdateLocalAABB, call BoundsChanged when they change, and UpdateManagerState(true) when they need
// an UpdateRenderer call at the next pass. Main thread only.
#include <cstdint>
#include <string>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
class LODGroup;
class Material;
class Renderer;
class RendererScene;
class ShaderPropertySheet;
class Transform;

// Membership of one renderer in an update list; a null previous link means in no list.
struct RendererListNode
{
    RendererListNode* prev = nullptr;
    RendererListNode* next = nullptr;
    Renderer* owner = nullptr;

    bool IsInList() const { return prev != nullptr; }
    void RemoveFromList();
};

// A circular intrusive list with a root element; linking and unlinking never allocate.
class RendererUpdateList
{
public:
    RendererUpdateList() { m_Root.prev = m_Root.next = &m_Root; }
    RendererUpdateList(const RendererUpdateList&) = delete;
    RendererUpdateList& operator=(const RendererUpdateList&) = delete;

    bool empty() const { return m_Root.next == &m_Root; }
    RendererListNode* front() const { return empty() ? nullptr : m_Root.next; }
    void push_front(RendererListNode& node);
    // Moves every element of other to the end of this list.
    void append(RendererUpdateList& other);
    bool contains(const RendererListNode& node) const;

private:
    RendererListNode m_Root;
};

extern RendererUpdateList gRenderersToUpdate;
extern RendererUpdateList gNextFrameUpdateRenderers;

// The hidden transform that statically batched renderers without a batch root use ("Internal
// IdentityTransform"), made when first needed.
Transform* GetIdentityTransform();

class Renderer : public Tavlo::Component, public BaseRenderer
{
    TAVLO_DECLARE_OBJECT(Renderer, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void CleanupClass();

    // ---- component
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // ---- the node side
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    virtual void UpdateLocalAABB() {}
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // The instance identifier in slot i; 0 for a slot that does not exist.
    int GetMaterial(int i) const override;
    int GetSubsetIndex(int i) const override;
    // Registers and refreshes the node when enabled, visible and active; otherwise unregisters.
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();
    void AddToScene(RendererScene& scene);
    void RemoveFromScene(RendererScene& scene);
    void NotifySceneHandleChange(int handle) override { m_SceneHandle = handle; }
    const char* GetRendererName() const override { return GetName(); }
    int GetRendererInstanceID() const override { return GetInstanceID(); }
    int GetProbeAnchorInstanceID() const override { return m_ProbeAnchor.GetInstanceID(); }
    int GetLightProbeVolumeOverrideInstanceID() const override { return m_LightProbeVolumeOverride.GetInstanceID(); }
    GameObject* GetRendererGameObject() const override { return GetGameObjectPtr(); }

    // ---- registration and updates
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible != 0; }
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    void UpdateManagerState(bool needsUpdate);
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }
    const RendererListNode& GetUpdateNode() const { return m_UpdateNode; }
    // One update pass; the next-frame list is merged first only with includeNextFrame.
    static void UpdateAllRenderersInternal(bool includeNextFrame);
    void BoundsChanged();
    void TransformChanged(int changeMask);
    void LayerChanged();
    void UpdateSceneHandle();
    // Writes the LOD fields of the scene node from the group that lists this renderer (none: zero).
    void UpdateLODGroup();
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // ---- transforms
    // The batch root (or the identity transform) when statically batched, else the game object's.
    Transform* GetTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Vector3f GetLightProbeInterpolationPosition();

    // ---- materials
    void SetMaterialCount(int count);
    // Slots outside [0, count) are refused with an error.
    void SetMaterial(PPtr<Material> material, int slot);
    void SetMaterialArray(const dynamic_array<PPtr<Material>>& materials);
    // The renderer's own copy of the slot's material, made (from the default material for an empty
    // or unloadable slot) and stored in the slot when the slot holds a material of someone else.
    // The slots grow to reach slot. Null when no material can be had.
    Material* GetAndAssignInstantiatedMaterial(int slot, bool allowInEditMode);
    const dynamic_array<PPtr<Material>>& GetMaterialArray() const { return m_Materials; }
    void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);
    void ResetStaticBatchInfo();
    void CheckStaticBatchConsistency();
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetLightProbeVolumeOverride(PPtr<GameObject> volume) { m_LightProbeVolumeOverride = volume; }
    PPtr<GameObject> GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }

    // ---- the renderer's own shader property values
    // A sheet that only this renderer holds (made empty when there is none; copied first when render
    // nodes still read it). The caller recomputes its hash after changing it.
    ShaderPropertySheet& GetCustomPropertiesRememberToUpdateHash();
    // Copies source in, unless the current values have the same hash.
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& source);
    void ClearCustomProperties();

    // ---- lightmaps and sorting
    // -1 is none; 0 to 65535 as given (65535 reads back as none); anything else is none, logged.
    void SetLightmapIndexInt(int index, LightmapType type = kStaticLightmap);
    void SetLightmapST(const Vector4f& st, LightmapType type = kStaticLightmap);
    // Unknown identifiers are refused with an error and the layer stays.
    void SetSortingLayerID(int id);
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerName(const std::string& name);
    std::string GetSortingLayerName() const;
    void SetSortingOrder(int order);
    int GetSortingOrder() const { return m_SortingOrder; }
    int GetSortingLayerValue() const { return m_SortingLayerValue; }
    void SetupSortingOverride() { m_SortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() { ClearCustomProperties(); }

private:
    void ClampStaticBatchToMaterials();
    void ResizeMaterials(size_t count);
    // Out of the scene and the update lists, then event 1.
    void RemoveFromSceneAndLists();

    int m_SceneHandle = -1;
    dynamic_array<PPtr<Material>> m_Materials;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    RendererListNode m_UpdateNode;
    LODGroup* m_LODGroup = nullptr;
    uint8_t m_Enabled = 1;
    uint8_t m_Visible = 1;
    // Set by BoundsChanged only: a moved renderer's local box stays what its source last gave.
    uint8_t m_LocalBoundsDirty = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
};

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored as "bool", held as a byte.
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x1));
    if (transfer.IsReading())
        m_Enabled = enabled ? 1 : 0;
    // Each byte reaches the flags word masked to its field's width.
    struct FlagField
    {
        const char* name;
        uint32_t mask;
        uint32_t shift;
        int metaFlags;
    };
    const FlagField fields[] = {{"m_CastShadows", kCastShadowsMask, kCastShadowsShift, 0},
                                {"m_ReceiveShadows", kReceiveShadowsBit, 8, 0x100},
                                {"m_MotionVectors", kMotionVectorsMask, kMotionVectorsShift, 0},
                                {"m_LightProbeUsage", kLightProbeUsageMask, kLightProbeUsageShift, 0},
                                {"m_ReflectionProbeUsage", kReflectionProbeUsageMask, kReflectionProbeUsageShift, 0}};
    for (const FlagField& field : fields)
    {
        uint8_t value = uint8_t((m_RendererFlags & field.mask) >> field.shift);
        transfer.Transfer(value, field.name, TransferMetaFlags(field.metaFlags));
        if (transfer.IsReading())
            SetFlagBits(field.mask, field.shift, value);
    }
    transfer.Align();
    transfer.Transfer(m_LightmapIndex[kStaticLightmap], "m_LightmapIndex", TransferMetaFlags(0x800001));
    transfer.Transfer(m_LightmapIndex[kDynamicLightmap], "m_LightmapIndexDynamic", TransferMetaFlags(0x800001));
    // A four-float vector's node carries 0x200000 besides the field's own flags.
    transfer.Transfer(m_LightmapST[kStaticLightmap], "m_LightmapTilingOffset", TransferMetaFlags(0xA00001));
    transfer.Transfer(m_LightmapST[kDynamicLightmap], "m_LightmapTilingOffsetDynamic", TransferMetaFlags(0xA00001));
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_StaticBatchInfo, "m_StaticBatchInfo", TransferMetaFlags(0x1));
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", TransferMetaFlags(0x1));
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(0x1));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(0x1));
    transfer.Align();
}

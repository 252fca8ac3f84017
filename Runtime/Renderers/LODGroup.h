#pragma once
// The component that groups a game object's renderers into levels of detail (persistent class 205),
// LOD 0 the most detailed. Each LOD has a screen-relative height: while the group covers at least
// that fraction of the screen height, that LOD (or a more detailed one) shows. The group registers a
// compact description with the global LOD group manager, which picks per camera the visible LOD bits
// and the fade, and writes into each listed renderer's scene node the group's index and the mask of
// the LODs that list it. Registration states by manager index: -1 unregistered, 0 registered without
// the manager (disabled: renderers never LOD-culled), >= 1 the description's index.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Renderer;

class LODGroup : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(LODGroup, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum LODFadeMode
    {
        kFadeNone = 0,
        kFadeCrossFade = 1,
        kFadePercentage = 2
    };

    struct LODRenderer
    {
        PPtr<Renderer> renderer;

        static const char* GetTypeString() { return "LODRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(renderer, "renderer");
        }
    };

    struct LOD
    {
        float screenRelativeHeight = 0.0F;
        float fadeTransitionWidth = 0.0F;
        std::vector<LODRenderer> renderers;

        static const char* GetTypeString() { return "LOD"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
        }
    };

    // An LOD as version 1 stored it, with its own fade mode.
    struct LODStruct50
    {
        float screenRelativeHeight = 0.0F;
        int fadeMode = 0;
        float fadeTransitionWidth = 0.0F;
        std::vector<LODRenderer> renderers;

        static const char* GetTypeString() { return "LODStruct50"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeMode, "fadeMode");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
        }
    };

    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A group destroyed without deactivation still leaves the manager and its renderers.
    void MainThreadCleanup() override;
    // Keeps the first eight LODs.
    void CheckConsistency() override;
    void Reset() override;
    // Three LODs at heights 0.6, 0.3 and 0.1.
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // ---- settings
    size_t GetLODCount() const { return m_LODs.size(); }
    const LOD& GetLOD(int index) const { return m_LODs[size_t(index)]; }
    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    void SetLODArray(const std::vector<LOD>& lods);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);
    // The last LOD holds exactly one renderer reference and it is a billboard renderer.
    bool IsLastLODBillboard() const;

    Vector3f GetWorldReferencePoint() const;
    Vector3f GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const;

    // ---- registration
    int GetLODGroupManagerIndex() const { return m_LODGroupManagerIndex; }
    // Bit i set for every LOD i listing the renderer (by instance identifier); the index is the
    // manager index.
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const;
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }
    // Called by a renderer that goes away; the last cached renderer takes its place.
    void RemoveFromCachedRenderers(Renderer* renderer);
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    // The manager moved this group's description.
    void NotifyLODGroupManagerIndexChange(int index);
    void Create();
    void Cleanup();
    void UpdateEnabledState(bool active);
    // Unregisters and registers again when registered; after any change of LODs, size or point.
    void SyncLODGroupManager();
    void OnTransformChanged(int changeMask);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    void UpgradeFrom50Asset(const std::vector<LODStruct50>& old);

    Vector3f m_LocalReferencePoint = Vector3f(0, 0, 0);
    float m_Size = 1.0F;
    int m_FadeMode = kFadeNone;
    bool m_AnimateCrossFading = false;
    std::vector<LOD> m_LODs;
    int m_LODGroupManagerIndex = -1;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_CachedRenderers;
};

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Stored vectors carry the compact-vector flag in their type-tree node.
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint", TransferMetaFlags(0x200000));
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        std::vector<LODStruct50> old;
        transfer.Transfer(old, "m_LODs");
        UpgradeFrom50Asset(old);
    }
    else
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x1));
    transfer.Align();
}

// ---- bounds in the group's local space
void GetLODGroupAABB(MinMaxAABB& out, const LODGroup& group);
// The same for objects not yet awake: a mesh renderer gives the bounds of its mesh filter's shared
// mesh under its cached local-to-world matrix (refreshed first when marked changed); others, and
// boxes that are not finite, give nothing.
void GetLODGroupAABBUnawaken(MinMaxAABB& out, const LODGroup& group);
// Centre (0, 0, 0) and size 1 for an empty box, else the centre and the largest side.
void CalculateLODGroupBoundsCenterAndSize(const MinMaxAABB& box, Vector3f& centre, float& size);
void CalculateLODGroupBoundsCenterAndSize(Vector3f& centre, float& size, const LODGroup& group);
bool NeedUpdateLODGroupBoundingBox(LODGroup& group);
void UpdateLODGroupBoundingBox(LODGroup& group);
// Forces LOD level (or clears a forced one for level < 0); a level past the LODs, or a group not
// registered, is warned about.
void ForceLODLevel(const LODGroup& group, int level);

#pragma once
// UI::Canvas: the component that turns a subtree of rect transforms into one user-interface surface,
// drawn over a display (overlay), in front of one camera, or as a plane in the world. Canvases nest:
// a nested canvas takes its render mode, scale factor and camera from its root, and its sorting from
// the nearest canvas up the chain that overrides sorting. Main thread only.
#include <cstdint>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Transform;

namespace UI
{
class Canvas : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Canvas, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum RenderMode : int32_t
    {
        kScreenSpaceOverlay = 0,
        kScreenSpaceCamera = 1,
        kWorldSpace = 2
    };

    Canvas(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Canvas() override { ThreadedCleanup(); }

    // The parent-changed handler.
    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registered canvases find their enclosing canvas; unregistered ones have none.
    void AddToManager() override;
    void RemoveFromManager() override;
    // A registered canvas looks for its enclosing canvas again (its transform's parent changed).
    void SyncTransformParent();

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    // This canvas, or the nearest one up the chain that overrides sorting, or the root.
    const Canvas& GetOrderOverrideCanvas() const;

    // The root's mode, with camera mode taken as overlay while the root's camera is missing or gone.
    RenderMode GetRenderMode() const;
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    Camera* GetCamera() const;
    int GetCameraInstanceID() const { return m_Camera.GetInstanceID(); }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetPixelPerfect() const;
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int GetSortingLayerID() const { return GetOrderOverrideCanvas().m_SortingLayerID; }
    int GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int GetSortingOrder() const { return GetOrderOverrideCanvas().m_SortingOrder; }
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    // The root's stored bucket size, 0.1 when it is 0.
    float GetSortingBucketNormalizedSize() const;
    float GetStoredSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    // max(size delta) times the bucket size, truncated, at least 1; 120 without a rect transform.
    int CalculateMinBucketSize() const;

    void SetRenderMode(int32_t mode);
    void SetCamera(int cameraInstanceID);
    void SetPlaneDistance(float distance);
    void SetScaleFactor(float factor);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int id);
    void SetSortingOrder(int order);
    void SetTargetDisplay(int index);
    void SetSortingBucketNormalizedSize(float value);

protected:
    void ThreadedCleanup() {}

private:
    // "OnRectTransformDimensionsChange" to this canvas's transform and everything below it.
    void BroadcastDimensionsChange();
    bool SortsWithParent() const { return m_ParentCanvas != nullptr && !m_OverrideSorting; }

    Canvas* m_ParentCanvas = nullptr;
    float m_ScaleFactor = 1.0F;
    float m_ReferencePixelsPerUnit = 100.0F;

    int32_t m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100.0F;
    bool m_PixelPerfect = false;
    // Stored only: nothing in the player reads it.
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0.0F;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    int16_t m_CachedSortingLayerValue = 0;
};
} // namespace UI

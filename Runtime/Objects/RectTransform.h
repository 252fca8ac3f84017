#pragma once
// UI::RectTransform: the transform of user-interface elements. Its local x and y are not set
// directly but follow the pivot point of a layout rectangle placed in the parent's rectangle by two
// anchors, an anchored position, a size delta and a pivot (RectTransformLayout). A parent's change
// relayouts the children; a direct move of the transform is taken into the anchored position.
// Rectangle changes are announced with "OnRectTransformDimensionsChange". Main thread only.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/RectTransformLayout.h"
#include "Runtime/Objects/Transform.h"

// What the module that owns sprite renderers reports about the sprite one shows: its rectangle in
// pixels, its pixels per world unit and its bounds (no extrusion).
struct RectTransformSpriteInfo
{
    Rectf rect;
    float pixelsToUnits = 100.0F;
    AABB bounds;
};
// True when the sprite renderer's sprite reference resolves (object table, then persistent
// manager), with info filled. Installed by that module; without one no sprite ever resolves.
using RectTransformSpriteQuery = bool (*)(Tavlo::Component& spriteRenderer, RectTransformSpriteInfo& info);
void SetRectTransformSpriteQuery(RectTransformSpriteQuery query);

namespace UI
{
class RectTransform : public Transform
{
    TAVLO_DECLARE_OBJECT(RectTransform, Transform)
public:
    // The byte-swapping writer keeps the object base's slot, like Transform's.
    using Super::VirtualRedirectTransfer;
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;

    // Bits of UpdatePosAndRect's result.
    enum : int
    {
        kLocalPositionChanged = kRectLocalPositionChanged,
        kRectChanged = kRectCachedRectChanged
    };
    // Driven-property records are an editor feature; the player keeps none.
    using DrivenProperties = uint32_t;

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RectTransform() override;

    // The "m_Position" rename, the transform-changed handler, the animation binding and the
    // operations the object model calls through RectTransformHooks.
    static void InitializeClass();
    static void CleanupClass();

    // Transform's fields, then the five layout values; every read leaves the layout dirty.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // After Reset when added: sized by the game object's sprite, else to (1, 1).
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;

    // ---- layout values (the caller recomputes: UpdatePosAndRectRecursive)
    const RectTransformLayout& GetLayout() const { return m_Layout; }
    const Vector2f& GetAnchorMin() const { return m_Layout.anchorMin; }
    const Vector2f& GetAnchorMax() const { return m_Layout.anchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_Layout.anchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_Layout.sizeDelta; }
    const Vector2f& GetPivot() const { return m_Layout.pivot; }
    void SetAnchorMin(const Vector2f& value) { m_Layout.anchorMin = value; }
    void SetAnchorMax(const Vector2f& value) { m_Layout.anchorMax = value; }
    void SetSizeDelta(const Vector2f& value) { m_Layout.sizeDelta = value; }
    void SetPivot(const Vector2f& value) { m_Layout.pivot = value; }
    void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_Layout.anchoredPosition = value; }
    bool IsRectDirty() const { return m_RectDirty; }

    // ---- rectangle and pose
    // The cached rectangle in local space (pivot at (0, 0)), recomputed first when dirty.
    const Rectf& GetRect();
    // The parent's cached rectangle (recomputed when dirty) for a rect-transform parent, else (0, 0, 0, 0).
    Rectf GetParentRect();
    Rectf CalculateRectInParentSpace();
    Rectf CalculateRectInLocalSpace();
    Vector2f CalculateLocalPosition2();
    Vector3f CalculateLocalPosition3();
    // Recomputes this rect transform only: its local x and y to the pivot point (result bit
    // kLocalPositionChanged) and the cached rectangle (kRectChanged); clears the dirty flag.
    int UpdatePosAndRect();
    // With rect: stores it unless it equals the cached one (then nothing at all happens). Without:
    // UpdatePosAndRect, stopping when the rectangle did not change. Then the rect-transform children,
    // and "OnRectTransformDimensionsChange" when sendMessages.
    void UpdatePosAndRectRecursive(bool sendMessages, const Rectf* rect = nullptr);
    // The handler of "OnTransformChanged".
    void OnTransformChanged(int mask);

    // World position of the pivot and the rectangle's size.
    void GetWorldSpace(Vector3f& position, Vector2f& size);
    void SetWorldSpace(const Vector3f& position, const Vector2f& size, bool sendMessages);
    // (x, y), (x, y + h), (x + w, y + h), (x + w, y) of the cached rectangle, local or world (the
    // world corners of a transform without a block are its local ones).
    void GetLocalCorners(Vector3f (&corners)[4]);
    void GetWorldCorners(Vector3f (&corners)[4]);

    void SetDrivenByObject(const Object*) {}
    const Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(DrivenProperties) {}
    DrivenProperties GetDrivenProperties() const { return 0; }

    // Calls the managed "SendReapplyDrivenProperties" with this transform's wrapper while the
    // scripting manager (manager slot 5) exists; otherwise nothing.
    void SendReapplyDrivenProperties();

private:
    void RecomputeIfDirty();
    // The local position, from the block when there is one, else the stored pose.
    Vector3f CurrentLocalPosition() const;

    Rectf m_Rect;
    RectTransformLayout m_Layout;
    bool m_RectDirty = true;
};
} // namespace UI

/*
 * Keeps a transform's local x and y and its cached rectangle in step with the layout values it
 * holds. Awaking, SmartReset, the transform-changed handler and SetWorldSpace lead to
 * UpdatePosAndRectRecursive, which recomputes this transform, goes down to the rect-transform
 * children when the rectangle changed, and sends the messages. Reading and Reset only mark the
 * rectangle dirty; GetRect and the corner getters then recompute it on demand. The object model
 * reaches this class through the hooks that InitializeClass installs and CleanupClass replaces.
 */
#include "Runtime/Objects/RectTransform.h"

#include <cmath>

#include "Runtime/Animation/RectTransformAnimationBinding.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TransformUtility.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(UI::RectTransform, "RectTransform", "UI", 224, kClassSealed,
                                 &UI::RectTransform::InitializeClass, nullptr, &UI::RectTransform::CleanupClass);

namespace
{
RectTransformSpriteQuery s_SpriteQuery = nullptr;

// The layout nodes carry the same flag as the transform's pose nodes.
const TransferMetaFlags kLayoutFlags = TransferMetaFlags(0x00200000);

enum : int
{
    kSpriteRendererPersistentTypeID = 212
};

// Awake modes that bring their own notifications: no layout messages for them.
const AwakeFromLoadMode kAwakeModesWithoutLayoutMessages = 0x1 | 0x4 | 0x8;

void OnTransformChangedMessage(void* receiver, int, MessageData& data)
{
    static_cast<UI::RectTransform*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// The hooks cast without a check, so their caller must pass a Transform that is a RectTransform.
// This one stores the value and recomputes nothing; the layout pass is left to the caller.
void HookSetAnchoredPosition(Transform& rect, const Vector2f& position)
{
    static_cast<UI::RectTransform&>(rect).SetAnchoredPositionWithoutNotification(position);
}
void HookGetWorldSpace(Transform& rect, Vector3f& position, Vector2f& size)
{
    static_cast<UI::RectTransform&>(rect).GetWorldSpace(position, size);
}
void HookSetWorldSpace(Transform& rect, const Vector3f& position, const Vector2f& size, bool notify)
{
    static_cast<UI::RectTransform&>(rect).SetWorldSpace(position, size, notify);
}

UI::RectTransform* AsRectTransform(Transform* transform)
{
    return dynamic_pptr_cast<UI::RectTransform>(transform);
}
} // namespace

void SetRectTransformSpriteQuery(RectTransformSpriteQuery query)
{
    s_SpriteQuery = query;
}

namespace UI
{
RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Transform(label, mode), m_Rect(0.0F, 0.0F, 0.0F, 0.0F)
{
}

RectTransform::~RectTransform() = default;

void RectTransform::InitializeClass()
{
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    // Hosts that bring the classes up before the messages are numbered register the handler again
    // once they are (the engine numbers them first).
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<RectTransform>(), MessageIdentifier::kTransformChanged,
                                                      &OnTransformChangedMessage, GetBuiltinTypeRecord("int"));
    InitializeRectTransformAnimationBindingInterface();
    RectTransformHooks hooks;
    hooks.setAnchoredPositionWithoutNotification = &HookSetAnchoredPosition;
    hooks.getWorldSpace = &HookGetWorldSpace;
    hooks.setWorldSpace = &HookSetWorldSpace;
    SetRectTransformHooks(hooks);
}

void RectTransform::CleanupClass()
{
    SetRectTransformHooks(RectTransformHooks());
    CleanupRectTransformAnimationBindingInterface();
}

// ---- stored form

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored order. Writing and reading share this function, so
    // moving a line changes both what is written and what is expected.
    Transform::Transfer(transfer);
    transfer.Transfer(m_Layout.anchorMin, "m_AnchorMin", kLayoutFlags);
    transfer.Transfer(m_Layout.anchorMax, "m_AnchorMax", kLayoutFlags);
    transfer.Transfer(m_Layout.anchoredPosition, "m_AnchoredPosition", kLayoutFlags);
    transfer.Transfer(m_Layout.sizeDelta, "m_SizeDelta", kLayoutFlags);
    transfer.Transfer(m_Layout.pivot, "m_Pivot", kLayoutFlags);
    // The cached rectangle is not stored, so after a read it still belongs to the previous layout
    // values.
    if (transfer.IsReading())
        m_RectDirty = true;
}

void RectTransform::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    ApplyRuntimeToSerializedData();
    Transfer(transfer);
}

void RectTransform::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    Transfer(transfer);
}

void RectTransform::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    Transfer(transfer);
}

void RectTransform::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    // The layout holds no references.
    Transform::VirtualRedirectTransfer(transfer);
}

void RectTransform::VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer)
{
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), this, kNoTransferFlags);
    Transfer(transfer);
    transfer.EndTransfer();
}

void RectTransform::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), nullptr, true);
    Transfer(transfer);
    transfer.EndTransfer();
}

// ---- lifecycle

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeFromLoad(mode);
    // Any of the bits 0x1, 0x4 or 0x8 makes the pass silent: mode 0x2 sends messages, while 0x6
    // does not because it contains 0x4. The layout itself runs in both cases.
    UpdatePosAndRectRecursive((mode & kAwakeModesWithoutLayoutMessages) == 0, nullptr);
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    m_Layout = RectTransformLayout();
    // Nothing is recomputed or announced here; a later layout pass or rectangle query does that.
    m_RectDirty = true;
}

void RectTransform::SmartReset()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // The renderer's type is looked up at run time by its number, so this class needs no link to
    // it. When the type is not found, the path without a sprite is taken.
    const Tavlo::Type* rendererType = Tavlo::Type::FindTypeByPersistentTypeID(kSpriteRendererPersistentTypeID);
    Tavlo::Component* renderer = rendererType != nullptr ? go->QueryComponentByType(rendererType) : nullptr;
    RectTransformSpriteInfo sprite;
    // A sprite that cannot say how large a unit is (zero, negative or not finite, as damaged data
    // could hold) sizes nothing: it is treated like no sprite.
    const bool hasSprite = renderer != nullptr && s_SpriteQuery != nullptr && s_SpriteQuery(*renderer, sprite) &&
                           std::isfinite(sprite.pixelsToUnits) && sprite.pixelsToUnits > 0.0F;
    if (!hasSprite)
    {
        // Straight after Reset the size delta is (100, 100), so it becomes (1, 1) and the layout
        // runs. A size delta already at (1, 1) returns without a layout pass.
        Vector2f size;
        if (SmartResetSizeDeltaWithoutSprite(m_Layout.sizeDelta, size))
        {
            m_Layout.sizeDelta = size;
            UpdatePosAndRectRecursive(true, nullptr);
        }
        return;
    }

    // Pixels become world units: a sprite of 256 by 128 pixels at 100 pixels per unit gives a size
    // of (2.56, 1.28).
    const Vector2f size(sprite.rect.width / sprite.pixelsToUnits, sprite.rect.height / sprite.pixelsToUnits);
    if (DiffersByMoreThan10Ulp(size, m_Layout.sizeDelta))
    {
        m_Layout.sizeDelta = size;
        UpdatePosAndRectRecursive(true, nullptr);
    }
    // The pivot below is a fraction of the size, so a sprite with no width or height keeps the
    // present pivot instead of dividing by zero.
    if (size.x == 0.0F || size.y == 0.0F)
        return;
    const Vector3f lower = sprite.bounds.m_Center - sprite.bounds.m_Extent;
    // The pivot is where the sprite's origin lies between its lower and upper bounds. With a width
    // of 2.56, a centre x of 0.32 and an extent of 1.28, the lower edge is at -0.96 and the pivot
    // x is 0.96 / 2.56 = 0.375.
    const Vector2f pivot(-lower.x / size.x, -lower.y / size.y);
    if (DiffersByMoreThan10Ulp(pivot, m_Layout.pivot))
    {
        m_Layout.pivot = pivot;
        UpdatePosAndRectRecursive(true, nullptr);
    }
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    // The removal message goes out only for this operation; every other kind of deactivation goes
    // straight to the driven-property call.
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        MessageData data;
        BroadcastMessageAny(MessageIdentifier::kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) == nullptr)
        return;
    // The managed rect transform's static method takes the wrapper.
    ScriptingInvocation invocation(GetCoreScriptingClasses().rectTransform_SendReapplyDrivenProperties);
    invocation.AddObject(GetCachedScriptingObject());
    invocation.SetContextInstanceID(GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- layout

Vector3f RectTransform::CurrentLocalPosition() const
{
    return HasHierarchy() ? GetLocalPosition() : m_LocalPosition;
}

void RectTransform::RecomputeIfDirty()
{
    // A query that finds the flag set can move the transform, lay out children and send messages,
    // so handlers may run inside what looks like a plain getter.
    if (m_RectDirty)
        UpdatePosAndRectRecursive(true, nullptr);
}

const Rectf& RectTransform::GetRect()
{
    RecomputeIfDirty();
    return m_Rect;
}

Rectf RectTransform::GetParentRect()
{
    if (RectTransform* parent = AsRectTransform(GetParent()))
        return parent->GetRect();
    // With an empty parent rectangle both anchors fall on the parent's origin, whatever their
    // values, and the size delta alone gives the size.
    return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
}

Rectf RectTransform::CalculateRectInParentSpace()
{
    return m_Layout.CalculateRectInParentSpace(GetParentRect());
}

Rectf RectTransform::CalculateRectInLocalSpace()
{
    return m_Layout.CalculateRectInLocalSpace(GetParentRect());
}

Vector2f RectTransform::CalculateLocalPosition2()
{
    return m_Layout.CalculatePivotPoint(GetParentRect());
}

Vector3f RectTransform::CalculateLocalPosition3()
{
    const Vector2f xy = CalculateLocalPosition2();
    // The layout decides x and y only; depth stays as it was set.
    return Vector3f(xy.x, xy.y, CurrentLocalPosition().z);
}

int RectTransform::UpdatePosAndRect()
{
    // Asking for the parent's rectangle lays out a dirty parent first, and that parent asks its
    // own in turn, so dirty ancestors are settled before this transform is computed.
    const Rectf parent = GetParentRect();
    const Vector3f local = CurrentLocalPosition();
    Vector2f xy(local.x, local.y);
    const int result = ::UpdatePosAndRect(m_Layout, parent, xy, m_Rect);
    if (result & kLocalPositionChanged)
    {
        const Vector3f moved(xy.x, xy.y, local.z);
        // Moves silently. UpdatePosAndRectRecursive reads the result bits and sends the message,
        // so a direct caller of this method gets no notification.
        if (HasHierarchy())
            SetLocalPositionWithoutNotification(moved);
        else
            m_LocalPosition = moved;
    }
    // Cleared before the caller sends messages; a handler that asks for the rectangle then gets
    // the new one instead of starting another recomputation.
    m_RectDirty = false;
    return result;
}

void RectTransform::UpdatePosAndRectRecursive(bool sendMessages, const Rectf* rect)
{
    if (rect != nullptr)
    {
        if (*rect == m_Rect)
            return;
        // A rectangle handed in replaces the cached one only: the layout values, the local
        // position and the dirty flag stay as they are.
        m_Rect = *rect;
    }
    else
    {
        const int result = UpdatePosAndRect();
        // kInternalUpdate marks the move as the layout's own. ClassifyRectTransformChange ignores
        // such a mask; without the bit, OnTransformChanged would treat the move as a direct one
        // and feed it back into the anchored position.
        if ((result & kLocalPositionChanged) && sendMessages)
            SendTransformChanged(kPositionChanged | kInternalUpdate);
        // Children are placed relative to this rectangle in local space, so a move that leaves it
        // unchanged needs no work below this point.
        if ((result & kRectChanged) == 0)
            return;
    }
    // By index: a child's messages may change this list.
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (RectTransform* child = AsRectTransform(&GetChild(i)))
            child->UpdatePosAndRectRecursive(sendMessages, nullptr);
    // Sent after the loop, so children announce their changes before their parent does, and a
    // handler here finds the children already visited.
    if (sendMessages)
    {
        MessageData data;
        SendMessageAny(MessageIdentifier::kOnRectTransformDimensionsChange, data);
    }
}

void RectTransform::OnTransformChanged(int mask)
{
    switch (ClassifyRectTransformChange(uint32_t(mask)))
    {
    case RectTransformChangeAction::kRelayout:
        UpdatePosAndRectRecursive(true, nullptr);
        return;
    case RectTransformChangeAction::kFollowPosition:
    {
        const Vector3f local = CurrentLocalPosition();
        Vector2f anchored;
        // When the move is within tolerance of the stored anchored position, nothing is written
        // and no layout pass runs.
        if (FollowDirectMove(m_Layout, GetParentRect(), Vector2f(local.x, local.y), anchored))
        {
            m_Layout.anchoredPosition = anchored;
            UpdatePosAndRectRecursive(true, nullptr);
        }
        return;
    }
    case RectTransformChangeAction::kIgnore:
        return;
    }
}

// ---- world space

void RectTransform::GetWorldSpace(Vector3f& position, Vector2f& size)
{
    RecomputeIfDirty();
    // The size is that of the local rectangle; the scale of the hierarchy is not applied to it.
    size = Vector2f(m_Rect.width, m_Rect.height);
    position = HasHierarchy() ? GetPosition() : m_LocalPosition;
}

void RectTransform::SetWorldSpace(const Vector3f& position, const Vector2f& size, bool sendMessages)
{
    const Rectf current = CalculateRectInParentSpace();
    // Only the difference is added, so the part of the size that comes from the anchors is kept.
    // Anchors spanning 200 with a size delta of -20 give a width of 180; asking for 150 adds -30,
    // and 200 - 50 = 150.
    m_Layout.sizeDelta.x += size.x - current.width;
    m_Layout.sizeDelta.y += size.y - current.height;
    // Brings the transform to the layout's pivot point, because the offset below is measured from
    // the current position and added to the anchored position. The size delta has no influence on
    // that point.
    UpdatePosAndRect();
    if (HasHierarchy())
    {
        // The offset is a direction, so the matrix's translation column is left out and only its
        // upper 3 by 3 part matters. Under an unrotated parent scaled by 2, a world offset of 10
        // along x adds 5 to the anchored x.
        const Vector3f d = position - GetPosition();
        const Matrix4x4f m = GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
        m_Layout.anchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
        m_Layout.anchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    }
    UpdatePosAndRectRecursive(sendMessages, nullptr);
}

void RectTransform::GetLocalCorners(Vector3f (&corners)[4])
{
    RecomputeIfDirty();
    const Rectf& r = m_Rect;
    corners[0] = Vector3f(r.x, r.y, 0.0F);
    corners[1] = Vector3f(r.x, r.y + r.height, 0.0F);
    corners[2] = Vector3f(r.x + r.width, r.y + r.height, 0.0F);
    corners[3] = Vector3f(r.x + r.width, r.y, 0.0F);
}

void RectTransform::GetWorldCorners(Vector3f (&corners)[4])
{
    // This call settles a dirty layout first, so the transform already stands at its new position
    // when the corners are converted.
    GetLocalCorners(corners);
    if (!HasHierarchy())
        return;
    for (Vector3f& corner : corners)
        corner = TransformPoint(corner);
}
} // namespace UI

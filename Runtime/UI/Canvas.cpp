#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(UI::Canvas, "Canvas", "UI", 223, kClassSealed, &UI::Canvas::InitializeClass, nullptr,
                                 &UI::Canvas::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(UI::Canvas)

namespace UI
{
namespace
{
constexpr float kMinimumScale = 0.0001F;
constexpr float kDefaultBucketSize = 0.1F;
constexpr int kBucketSizeWithoutRectTransform = 120;

TagManager* FindTagManager()
{
    return static_cast<TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

int16_t SortingLayerValue(int id)
{
    const TagManager* tags = FindTagManager();
    return tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(id)) : int16_t(0);
}

void OnParentChanged(void* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->SyncTransformParent();
}

constexpr int kSiblingOrderChangedBit = 0x100;

// The elements below hear the same change right after the canvas: told that it is the canvas's,
// they rewrite their place without asking for new batches. Another canvas's branch is its own. The
// walk keeps its own stack: a loaded branch may be deeper than the thread's.
void TellElementsTheNextMoveIsTheCanvas(const Canvas& canvas, Transform& top)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty())
    {
        Transform& transform = *pending.back();
        pending.pop_back();
        if (GameObject* go = transform.GetGameObjectPtr())
        {
            Canvas* holder = go->QueryComponent<Canvas>();
            if (holder != nullptr && holder != &canvas)
                continue;
            if (CanvasRenderer* renderer = go->QueryComponent<CanvasRenderer>())
                renderer->SetNextTransformChangedTriggeredByCanvas();
        }
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            pending.push_back(&transform.GetChild(i));
    }
}

// The canvas moved: its elements' places in it are the same, but a nested canvas's place in its
// parent and the overlay's projection follow the transform.
void OnCanvasTransformChanged(void* receiver, int, MessageData& data)
{
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    if (!canvas.IsAddedToManager())
        return;
    const int mask = data.GetData<int>();
    Canvas* parent = canvas.GetParentCanvas();
    if (parent != nullptr)
        parent->MarkDirty((mask & kSiblingOrderChangedBit) != 0 ? kCanvasBatchesDirty | kCanvasOrderDirty
                                                                : kCanvasBatchesDirty);
    if (Transform* transform =
            canvas.GetGameObjectPtr() != nullptr ? canvas.GetGameObjectPtr()->QueryComponentTransform() : nullptr)
        TellElementsTheNextMoveIsTheCanvas(canvas, *transform);
    canvas.MarkDirty(kCanvasBatchesDirty);
}

// A canvas group on this object or above changed what the canvas's alpha comes to.
void OnCanvasGroupChanged(void* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->MarkDirty(kCanvasBatchesDirty);
}
} // namespace

void Canvas::CleanupClass()
{
    CleanupCanvasManager();
}

void Canvas::InitializeClass()
{
    InitializeCanvasManager();
    // Hosts that bring the classes up before the messages are numbered register again once they are.
    if (MessageIdentifier::kTransformParentChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Canvas>(), MessageIdentifier::kTransformParentChanged,
                                                      &OnParentChanged, nullptr);
    if (MessageIdentifier::kCanvasGroupChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Canvas>(), MessageIdentifier::kCanvasGroupChanged,
                                                      &OnCanvasGroupChanged, nullptr);
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Canvas>(), MessageIdentifier::kTransformChanged,
                                                      &OnCanvasTransformChanged, GetBuiltinTypeRecord("int"));
}

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(0x1));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(0x1));
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", TransferMetaFlags(0x1));
}

// Top-level canvases (roots, and nested ones sorting on their own) are the manager's; the others
// draw inside their parent and are listed there.
void Canvas::JoinDrawList()
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
    {
        if (std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this) ==
            m_ParentCanvas->m_NestedCanvases.end())
            m_ParentCanvas->m_NestedCanvases.push_back(this);
        m_ParentCanvas->MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    }
    else if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void Canvas::LeaveDrawList()
{
    if (m_ParentCanvas != nullptr)
    {
        dynamic_array<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
        auto at = std::find(nested.begin(), nested.end(), this);
        if (at != nested.end())
            nested.erase(at);
        m_ParentCanvas->MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    }
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->RemoveCanvas(this);
        manager->RemoveAllDirtyRenderers(this);
    }
}

void Canvas::AddToManager()
{
    // Found again (the parent changed): out of whichever list held it before.
    LeaveDrawList();
    m_ParentCanvas = nullptr;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    for (Transform* at = transform != nullptr ? transform->GetParent() : nullptr; at != nullptr && !m_ParentCanvas;
         at = at->GetParent())
    {
        // A loaded transform may have no game object: it holds no canvas.
        GameObject* owner = at->GetGameObjectPtr();
        Canvas* canvas = owner != nullptr ? owner->QueryComponent<Canvas>() : nullptr;
        if (canvas != nullptr && canvas->IsAddedToManager())
            m_ParentCanvas = canvas;
    }
    m_CachedSortingLayerValue = SortingLayerValue(m_SortingLayerID);
    JoinDrawList();
}

void Canvas::SyncTransformParent()
{
    if (IsAddedToManager())
        AddToManager();
}

// Canvases that found this one as their parent become roots until they find another: none may
// keep a pointer to a canvas that goes.
void Canvas::ReleaseChildCanvases()
{
    CanvasManager* manager = GetCanvasManager();
    dynamic_array<Canvas*> children(kMemTempAlloc);
    for (Canvas* nested : m_NestedCanvases)
        children.push_back(nested);
    if (manager != nullptr)
        for (Canvas* listed : manager->GetCanvasList())
            if (listed->m_ParentCanvas == this)
                children.push_back(listed);
    m_NestedCanvases.clear();
    for (Canvas* child : children)
    {
        child->m_ParentCanvas = nullptr;
        if (manager != nullptr)
            manager->AddCanvas(child);
        child->MarkOrderDirtyRecursive();
    }
}

void Canvas::RemoveFromManager()
{
    LeaveDrawList();
    ReleaseChildCanvases();
    ClearRenderers();
    // The device's buffers and the job that fills them go on the thread that owns the device.
    UnloadFromGfxDevice();
    m_ParentCanvas = nullptr;
}

// A canvas of a damaged level may be destroyed without being deactivated first, still listed in
// the manager or its parent: it leaves its lists here, before its memory may be freed on another
// thread, and the canvases that found it as their parent become roots.
void Canvas::MainThreadCleanup()
{
    LeaveDrawList();
    ReleaseChildCanvases();
    m_ParentCanvas = nullptr;
    Super::MainThreadCleanup();
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* at = this;
    while (at->m_ParentCanvas != nullptr)
        at = at->m_ParentCanvas;
    return *at;
}

const Canvas& Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

const Canvas& Canvas::GetOrderOverrideCanvas() const
{
    const Canvas* at = this;
    while (at->SortsWithParent())
        at = at->m_ParentCanvas;
    return *at;
}

Camera* Canvas::GetCamera() const
{
    return GetRootCanvas().m_Camera;
}

Canvas::RenderMode Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    const int32_t mode = root.m_RenderMode;
    if (mode == kScreenSpaceCamera && static_cast<Camera*>(root.m_Camera) == nullptr)
        return kScreenSpaceOverlay;
    // A stored value outside the three modes is drawn in the world, the default mode.
    if (mode != kScreenSpaceOverlay && mode != kScreenSpaceCamera)
        return kWorldSpace;
    return RenderMode(mode);
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* at = this;
    while (at->m_ParentCanvas != nullptr && !at->m_OverridePixelPerfect)
        at = at->m_ParentCanvas;
    return at->m_PixelPerfect;
}

float Canvas::GetSortingBucketNormalizedSize() const
{
    const float size = GetRootCanvas().m_SortingBucketNormalizedSize;
    return size == 0.0F ? kDefaultBucketSize : size;
}

int Canvas::CalculateMinBucketSize() const
{
    const GameObject* go = GetGameObjectPtr();
    const RectTransform* rect = go != nullptr ? go->QueryComponent<RectTransform>() : nullptr;
    if (rect == nullptr)
        return kBucketSizeWithoutRectTransform;
    const Vector2f& size = rect->GetSizeDelta();
    const float scaled = std::max(size.x, size.y) * GetSortingBucketNormalizedSize();
    // Compared before the cast: a NaN or huge size has no integer value.
    if (!(scaled >= 1.0F))
        return 1;
    return scaled < 2147483520.0F ? int(scaled) : 2147483520;
}

Rectf Canvas::GetPixelRect() const
{
    if (GetRenderMode() == kScreenSpaceCamera)
    {
        if (m_ParentCanvas != nullptr)
            return m_ParentCanvas->GetPixelRect();
        if (const Camera* camera = GetCamera())
            return camera->GetCameraRect(true);
    }
    const Vector2f size = CanvasManager::GetDisplaySize(m_TargetDisplay);
    return Rectf(0.0F, 0.0F, size.x, size.y);
}

core::string Canvas::GetSortingLayerName() const
{
    const TagManager* tags = FindTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(m_SortingLayerID) : core::string();
}

void Canvas::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = FindTagManager();
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

void Canvas::SetRenderMode(int32_t mode)
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    if (mode == kScreenSpaceOverlay)
    {
        const TagManager* tags = FindTagManager();
        const int id = tags != nullptr ? tags->GetSortingLayerUniqueIDFromName("Default") : 0;
        root.m_SortingLayerID = tags != nullptr && tags->IsSortingLayerUniqueIDValid(id) ? id : 0;
        root.m_CachedSortingLayerValue = SortingLayerValue(root.m_SortingLayerID);
    }
    root.UpdateCanvasRectTransform(true);
}

void Canvas::SetCamera(int cameraInstanceID)
{
    Canvas& root = GetRootCanvas();
    if (root.m_Camera.GetInstanceID() == cameraInstanceID)
        return;
    root.m_Camera.SetInstanceID(cameraInstanceID);
    if (root.m_RenderMode == kScreenSpaceCamera)
    {
        root.UpdateCanvasRectTransform(true);
        root.BroadcastDimensionsChange();
    }
}

void Canvas::SetPlaneDistance(float distance)
{
    if (distance == m_PlaneDistance)
        return;
    m_PlaneDistance = distance;
    if (m_ParentCanvas != nullptr)
        return;
    // Camera canvases sort by their planes.
    if (CanvasManager* manager = GetCanvasManager())
        manager->SortList();
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void Canvas::SetScaleFactor(float factor)
{
    if (std::isnan(factor))
        return;
    Canvas& root = GetRootCanvas();
    factor = std::max(factor, kMinimumScale);
    if (factor == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = factor;
    root.UpdateCanvasRectTransform(true);
    root.BroadcastDimensionsChange();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    // A NaN fails the comparison and is raised to the minimum like any value below it.
    value = value >= kMinimumScale ? value : kMinimumScale;
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.BroadcastDimensionsChange();
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    BroadcastDimensionsChange();
}

void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    // Out of the list that held it (the parent's or the manager's), into the other.
    if (IsAddedToManager())
        LeaveDrawList();
    m_OverrideSorting = value;
    if (IsAddedToManager())
        JoinDrawList();
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kScreenSpaceOverlay || SortsWithParent())
        return;
    const TagManager* tags = FindTagManager();
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(id))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    m_CachedSortingLayerValue = SortingLayerValue(id);
}

void Canvas::SetSortingOrder(int order)
{
    if (SortsWithParent())
        return;
    if (m_SortingOrder == int16_t(order))
        return;
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortList();
}

void Canvas::SetTargetDisplay(int index)
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kScreenSpaceOverlay)
        return;
    m_TargetDisplay = int8_t(index);
}

void Canvas::SetSortingBucketNormalizedSize(float value)
{
    if (m_ParentCanvas != nullptr)
        return;
    // NaN is kept out: it would never compare equal and would reach the bucket arithmetic.
    value = value > 0.0F ? std::min(value, 1.0F) : 0.0F;
    if (value == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = value;
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void Canvas::BroadcastDimensionsChange()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(MessageIdentifier::kOnRectTransformDimensionsChange, data);
}
namespace
{
// A point through a matrix with the perspective divide; 0 when w vanishes.
Vector3f ProjectCanvasPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector3f p = m.MultiplyPoint3(v);
    const float w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3);
    return std::fabs(w) > 1.0e-7F ? p * (1.0F / w) : Vector3f(0.0F, 0.0F, 0.0F);
}

// The canvas whose grid points snap to: the outermost of the pixel-perfect chain from canvas, or
// null when points are left alone.
const Canvas* PixelPerfectCanvas(const Transform* element, const Canvas* canvas)
{
    if (element == nullptr || canvas == nullptr || canvas->GetRenderMode() == Canvas::kWorldSpace ||
        canvas->GetRootCanvas().GetScaleFactor() == 0.0F || !canvas->GetPixelPerfect())
        return nullptr;
    const Canvas* outer = canvas;
    while (outer->GetParentCanvas() != nullptr && outer->GetParentCanvas()->GetPixelPerfect())
        outer = outer->GetParentCanvas();
    return outer;
}

Vector2f SnapToCanvasGrid(const Vector2f& point, const Transform& element, const Canvas& outer)
{
    RectTransform* rect = dynamic_pptr_cast<RectTransform>(outer.GetGameObject().QueryComponentTransform());
    if (rect == nullptr)
        return point;
    const Matrix4x4f m = rect->GetWorldToLocalMatrix() * element.GetLocalToWorldMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(m.GetPtr(), inverse.GetPtr());
    const Rectf& area = rect->GetRect();
    const float k = outer.GetRootCanvas().GetScaleFactor();
    const Vector3f p = ProjectCanvasPoint(m, Vector3f(point.x, point.y, 0.0F));
    const Vector3f snapped(std::floor((p.x - area.x) * k + 0.5F) / k + area.x,
                           std::floor((p.y - area.y) * k + 0.5F) / k + area.y, p.z);
    const Vector3f back = ProjectCanvasPoint(inverse, snapped);
    return Vector2f(back.x, back.y);
}
} // namespace

Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas)
{
    const Canvas* outer = PixelPerfectCanvas(element, canvas);
    return outer != nullptr ? SnapToCanvasGrid(point, *element, *outer) : point;
}

Rectf PixelAdjustRect(RectTransform* rect, const Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    const Rectf area = rect->GetRect();
    const Canvas* outer = PixelPerfectCanvas(rect, canvas);
    if (outer == nullptr)
        return area;
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    const Vector2f left = SnapToCanvasGrid(Vector2f(x, y + h / 2.0F), *rect, *outer);
    const Vector2f bottom = SnapToCanvasGrid(Vector2f(x + w / 2.0F, y), *rect, *outer);
    const Vector2f right = SnapToCanvasGrid(Vector2f(x + w, y + h / 2.0F), *rect, *outer);
    const Vector2f top = SnapToCanvasGrid(Vector2f(x + w / 2.0F, y + h), *rect, *outer);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace UI

/*
 * Keeps the process-wide list of GUI elements, draws it over a camera's image and finds the
 * element under a point. Class initialisation makes the registry and puts a draw function into the
 * render loop's stage hooks; that function finds the layer beside the camera and calls
 * RenderGUILayer. Elements only append to the pending list, and RenderGUILayer replays it before
 * drawing. Identifiers are turned into pointers at each use, so one that no longer resolves is
 * skipped.
 */
#include "Runtime/Lighting/GUILayer.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/GUIElement.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/ScreenManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(GUILayer, "GUILayer", "", 92, kClassNone, &GUILayer::InitializeClass, nullptr,
                                 &GUILayer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
// The element registry: instance identifiers in ascending order, and the changes queued since the
// last replay, in the order they came.
struct GUIElementRegistry
{
    // One tree node per block of the process-wide "mempoolalloc" pool.
    std::set<int32_t, std::less<int32_t>, memory_pool<int32_t>> elements;
    // True adds the identifier, false removes it.
    std::vector<std::pair<bool, int32_t>> pending;
};
// Made by the class's initialisation and freed by its clean-up; elements that come or go outside
// that span are not listed.
GUIElementRegistry* s_GUIElements = nullptr;

GUIElement* ResolveElement(int32_t instanceID)
{
    // The cast passes null on and gives null for an object of another type; both callers skip
    // null.
    return dynamic_cast<GUIElement*>(Object::IDToPointer(instanceID));
}

float LocalZ(GUIElement& element)
{
    const Transform* transform = element.GetGameObject().QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0F;
}

bool OnLayerIn(GUIElement& element, unsigned mask)
{
    // Masking by 31 keeps the shift within the 32-bit mask; layer 5 tests the bit of value 32.
    return (mask & (1u << (element.GetGameObject().GetLayer() & 31u))) != 0;
}

void RenderCameraGUILayer(Camera& camera, const Rectf& rect, unsigned cullingMask, ShaderPassContext& context)
{
    // A camera without an enabled GUI layer draws no elements, and this path then leaves queued
    // changes waiting.
    GUILayer* layer = camera.GetGameObject().QueryComponent<GUILayer>();
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer(rect, cullingMask, context);
}
} // namespace

void GUILayer::InitializeClass()
{
    if (s_GUIElements == nullptr)
        s_GUIElements = new GUIElementRegistry();
    // The camera draws its GUI layer through its stage table.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    // The hook table is read, changed in one slot and written back, so the other stages keep their
    // hooks.
    hooks.guiLayer = &RenderCameraGUILayer;
    SetRenderLoopStageHooks(hooks);
}

void GUILayer::CleanupClass()
{
    delete s_GUIElements;
    // With the pointer null, later queue calls and draws do nothing, the count is zero and hit
    // tests find nothing.
    s_GUIElements = nullptr;
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    // The slot is cleared only while it still holds this function; a hook set since by other code
    // stays.
    if (hooks.guiLayer == &RenderCameraGUILayer)
    {
        hooks.guiLayer = nullptr;
        SetRenderLoopStageHooks(hooks);
    }
}

void GUILayer::QueueElementChange(bool add, int32_t instanceID)
{
    if (s_GUIElements != nullptr)
        s_GUIElements->pending.emplace_back(add, instanceID);
}

void GUILayer::ApplyQueuedElementChanges()
{
    if (s_GUIElements == nullptr)
        return;
    GUIElementRegistry& registry = *s_GUIElements;
    // Order decides the result: remove 7 then add 7 leaves 7 listed, the reverse leaves it out.
    // Adding a listed identifier or removing an unlisted one changes nothing.
    for (const auto& [add, id] : registry.pending)
    {
        if (add)
            registry.elements.insert(id);
        else
            registry.elements.erase(id);
    }
    registry.pending.clear();
}

size_t GUILayer::GetRegisteredElementCount()
{
    // Changes still queued are not counted.
    return s_GUIElements != nullptr ? s_GUIElements->elements.size() : 0;
}

void GUILayer::RenderGUILayer(const Rectf& cameraRect, unsigned cullingMask, ShaderPassContext& context)
{
    ApplyQueuedElementChanges();
    if (s_GUIElements == nullptr || s_GUIElements->elements.empty())
        return;
    const GUIElementRegistry& registry = *s_GUIElements;
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    elements.reserve(registry.elements.size());
    for (int32_t id : registry.elements)
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    // Greater z is drawn later, over the earlier elements, which agrees with HitTest preferring
    // the greatest z.
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*b) > LocalZ(*a); });
    // GUI colours are written as they are, whatever the target's colour space.
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    const bool sRGBWrite = device != nullptr && device->GetSRGBWrite();
    // The previous state was read just before and is put back after the loop, so a return added in
    // between would leak this setting into later drawing.
    if (device != nullptr)
        device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (OnLayerIn(*element, cullingMask))
            element->RenderGUIElement(cameraRect, context);
    if (device != nullptr)
        device->SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    if (s_GUIElements == nullptr)
        return nullptr;
    Camera* camera = GetGameObject().QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated test so that NaN coordinates are rejected too; a viewport x of exactly
    // 1.0 is outside.
    if (!(viewport.x >= 0.0F && viewport.x < 1.0F && viewport.y >= 0.0F && viewport.y < 1.0F))
        return nullptr;
    const Rectf cameraRect = camera->GetCameraRect(true);
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0F;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0F;
    const Vector2f position(width * viewport.x, height * viewport.y);
    const unsigned mask = camera->GetCullingMask() & ~(1u << 2);

    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : s_GUIElements->elements)
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || !OnLayerIn(*element, mask) || !element->HitTest(position, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // The strict comparison over ascending identifiers is what lets the lowest one win a tie;
        // starting at minus infinity lets negative z win too.
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

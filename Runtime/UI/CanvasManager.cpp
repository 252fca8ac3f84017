/*
 * Keeps the canvases in a list in draw order and runs the user interface's steps of a frame from
 * hooks placed in the player loop. InitializeCanvasManager makes the single instance and fills the
 * slots; the hooks lay canvases out, let scripts change them before batches are updated, emit
 * camera and world canvases, and draw overlays. Renderers with pending changes wait in a set kept
 * for their canvas until UpdateDirtyRenderers has them copy those changes. The list and the sets
 * hold plain pointers and own nothing, so canvases and renderers must be taken out before they are
 * destroyed.
 */
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIScriptingClasses.h"

namespace UI
{
namespace
{
// Set by InitializeCanvasManager and null again after CleanupCanvasManager; the hooks below test
// it before they forward a call.
CanvasManager* gCanvasManager = nullptr;

// The value is global and stays until the next call, so each pass that draws or emits canvases
// sets it first and does not rely on what the last pass left.
void SetGUIZTestMode(float mode)
{
    static const Lumivex::FastPropertyName kGUIZTestMode("tavlo_GUIZTestMode");
    GetDefaultPassContext().properties.SetFloat(kGUIZTestMode, mode);
}

// The player loop's slots hold plain functions, so this hook and those after it reach the manager
// through the global pointer and do nothing when there is none.
void UpdateCanvasRectTransformHook()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->UpdateCanvasRectTransform();
}
void AlignCanvasRectTransformWithCameraHook()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->AlignCanvasRectTransformWithCamera();
}
void WillRenderCanvasesHook()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->WillRenderCanvases();
}
void EmitOffScreenHook()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->EmitWorldScreenspaceCameraGeometry(CanvasManager::kTextureCameras);
}
void EmitOnScreenHook()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->EmitWorldScreenspaceCameraGeometry(CanvasManager::kScreenCameras);
}
void RenderOverlaysHook(int display)
{
    if (gCanvasManager != nullptr)
        gCanvasManager->RenderOverlays(display);
}

// A null canvas, or one without a game object, is not live; otherwise the game object's active
// state decides.
bool IsLiveCanvas(const Canvas* canvas)
{
    const GameObject* go = canvas != nullptr ? canvas->GetGameObjectPtr() : nullptr;
    return go != nullptr && go->IsActive();
}
} // namespace

// The identifier settles ties, so canvases with different identifiers never compare equal and
// std::sort gives one repeatable order. Camera canvases at plane distances 100 and 10 sort as 100,
// 10, which draws the nearer one over the farther.
bool CompareFunc(const Canvas* a, const Canvas* b)
{
    const Canvas::RenderMode modeA = a->GetRenderMode();
    const Canvas::RenderMode modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == Canvas::kScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (modeA == Canvas::kScreenSpaceOverlay && a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    return a->GetInstanceID() < b->GetInstanceID();
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // A canvas is listed at most once; a second entry would have it updated and drawn twice in a
    // frame.
    if (canvas == nullptr || std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
        return;
    if (canvas->GetRenderMode() == Canvas::kScreenSpaceOverlay)
    {
        const int order = canvas->GetSortingOrder();
        // The strict comparison puts a canvas after those of the same order: with overlays of
        // orders 0, 2 and 5 listed, a new 2 lands between the old 2 and the 5. SortList later
        // breaks such ties by identifier, not by arrival.
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                               [order](const Canvas* listed) { return listed->GetSortingOrder() > order; });
        m_Canvases.insert(at, canvas);
        return;
    }
    m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (at == m_Canvases.end())
        return;
    m_Canvases.erase(at);
    // Its waiting renderers go with it, so the map keeps no key to a canvas that may be destroyed
    // next.
    m_DirtyRenderers.erase(canvas);
}

void CanvasManager::SortList()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), &CompareFunc);
}

void CanvasManager::MarkAllCanvasesDirty()
{
    for (Canvas* canvas : m_Canvases)
        canvas->MarkOrderDirtyRecursive();
}

int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return int(at - m_Canvases.begin());
}

Vector2f CanvasManager::GetDisplaySize(int display)
{
    if (display > 0 && display < TavloDisplayManager_DisplayCount())
    {
        int width = 0, height = 0;
        TavloDisplayManager_DisplayRenderingResolution(display, &width, &height);
        return Vector2f(float(width), float(height));
    }
    // Also reached for a negative display or one past the last. Without a screen manager the size
    // is 0 by 0, which RenderOverlays has to allow for.
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0F, 0.0F);
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    // Nothing is queued for a canvas that is not live. The renderer keeps its own dirty flags, so
    // its next MarkDirty on a live canvas brings the earlier changes along.
    if (!IsLiveCanvas(canvas))
        return;
    m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].erase(renderer);
}

void CanvasManager::RemoveAllDirtyRenderers(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtyRenderers.erase(canvas);
}

bool CanvasManager::IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto entry = m_DirtyRenderers.find(canvas);
    return entry != m_DirtyRenderers.end() && entry->second.count(renderer) != 0;
}

void CanvasManager::UpdateDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto entry = m_DirtyRenderers.find(canvas);
    if (entry == m_DirtyRenderers.end())
        return;
    // The set is walked while the renderers run, so SyncDirtyElements must not take entries out of
    // it. Anything queued for this canvas during the walk would be lost from the queue with the
    // clear below. The set is ordered by address, so no renderer may depend on another having
    // synced first.
    for (CanvasRenderer* renderer : entry->second)
        renderer->SyncDirtyElements(*canvas);
    // Matches SyncDirtyElements, which has already reset each renderer's own note of the queue it
    // waits in. The emptied set stays in the map for the next changes.
    entry->second.clear();
}

void CanvasManager::UpdateCanvasRectTransform()
{
    for (Canvas* canvas : m_Canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::AlignCanvasRectTransformWithCamera()
{
    for (Canvas* canvas : m_Canvases)
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
            canvas->AlignCanvasRectTransformWithCamera();
}

namespace
{
// The scripts' last chance to change the UI before it is rebuilt; nothing while no engine
// assembly is loaded (headless tools, tests without scripting).
void SendWillRenderCanvases()
{
    // Without the engine's assembly there is nothing to look up (and nothing to log as missing).
    if (GetEngineImage() == nullptr)
        return;
    // Looked up once per load of the assemblies, not by name every frame.
    const UIScriptingClasses& classes = GetUIScriptingClasses();
    // The engine assembly is loaded but has no such method; the caller goes on to update the
    // canvases.
    if (classes.sendWillRenderCanvases.method == nullptr)
        return;
    // A managed exception is logged by the invocation; the canvases still update.
    ScriptingInvocation invocation(classes.sendWillRenderCanvases);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

void CanvasManager::WillRenderCanvases()
{
    SendWillRenderCanvases();
    // Indexed: a canvas enabled by the work before may join the list.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateBatches(false);
}

void CanvasManager::RenderOverlays(int display)
{
    if (!IsGfxDevice())
        return;
    const Vector2f size = GetDisplaySize(display);
    const RectInt viewport = RectfToRectInt(Rectf(0.0F, 0.0F, size.x, size.y));
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(viewport);
    const float w = float(viewport.width), h = float(viewport.height);
    // A display of size 0 would divide by zero here. For 1920 by 1080 the vector is (1920, 1080,
    // 1.00052, 1.00093): the size, then one plus the size of a pixel as a fraction of the display.
    if (w > 0.0F && h > 0.0F)
    {
        int index = -1;
        if (IsVectorBuiltinParam("_ScreenParams", &index))
            device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index),
                                                          Vector4f(w, h, 1.0F + 1.0F / w, 1.0F + 1.0F / h));
    }
    SetGUIZTestMode(kGUIZTestAlways);
    for (Canvas* canvas : m_Canvases)
        if (canvas->GetTargetDisplay() == display && canvas->GetRenderMode() == Canvas::kScreenSpaceOverlay)
            canvas->RenderOverlays();
}

namespace
{
bool IsCameraOrWorldCanvas(Canvas::RenderMode mode)
{
    return mode == Canvas::kScreenSpaceCamera || mode == Canvas::kWorldSpace;
}

// Emits the canvas for every camera of the list that may draw it: a world canvas for each, a camera
// canvas for its root's camera only.
void EmitForCameras(Canvas& canvas, const RenderManager::CameraContainer& cameras, uint16_t& counter)
{
    for (const PPtr<Camera>& reference : cameras)
    {
        Camera* camera = reference;
        if (camera == nullptr)
            continue;
        if (canvas.GetRenderMode() == Canvas::kScreenSpaceCamera && canvas.GetRootCanvas().GetCamera() != camera)
            continue;
        // False keeps a camera that is switched off from receiving geometry; the paths for a
        // camera rendered by script pass true.
        canvas.EmitWorldGeometry(camera, counter, false);
    }
}

// Off-screen cameras first, then on-screen ones, as asked; only the canvases the filter accepts.
template<class Accept>
void EmitForCameraTypes(const std::vector<Canvas*>& canvases, int cameraTypes, Accept accept)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    // Passed by reference through the canvases and cameras of one call, so it runs on from canvas
    // to canvas in list order and starts at 0 again with the next call.
    uint16_t counter = 0;
    RenderManager& render = GetRenderManager();
    for (Canvas* canvas : canvases)
    {
        if (!accept(canvas->GetRenderMode()))
            continue;
        // The camera types are bits, so 3 asks for both kinds. Each canvas then goes to the
        // off-screen cameras and the on-screen ones before the next canvas has its turn.
        if (cameraTypes & CanvasManager::kTextureCameras)
            EmitForCameras(*canvas, render.GetOffscreenCameras(), counter);
        if (cameraTypes & CanvasManager::kScreenCameras)
            EmitForCameras(*canvas, render.GetOnscreenCameras(), counter);
    }
}
} // namespace

void CanvasManager::EmitWorldScreenspaceCameraGeometry(int cameraTypes)
{
    EmitForCameraTypes(m_Canvases, cameraTypes, &IsCameraOrWorldCanvas);
}

void CanvasManager::EmitWorldGeometry(int cameraTypes)
{
    EmitForCameraTypes(m_Canvases, cameraTypes, [](Canvas::RenderMode mode) { return mode == Canvas::kWorldSpace; });
}

// Takes the camera straight from each canvas's root instead of walking the render manager's camera
// lists as EmitForCameraTypes does.
void CanvasManager::EmitScreenSpaceCamerasGeometry()
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    uint16_t counter = 0;
    for (Canvas* canvas : m_Canvases)
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
            canvas->EmitWorldGeometry(canvas->GetRootCanvas().GetCamera(), counter, false);
}

// The two cameras play different parts: the first only selects canvases, by comparison with their
// root's camera, and the second receives the geometry.
void CanvasManager::EmitScreenSpaceCamerasGeometryForCamera(Camera* canvasCamera, Camera* renderingCamera)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    uint16_t counter = 0;
    for (Canvas* canvas : m_Canvases)
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera &&
            canvas->GetRootCanvas().GetCamera() == canvasCamera)
            canvas->EmitWorldGeometry(renderingCamera, counter, true);
}

void CanvasManager::EmitGeometryForCamera(Camera* camera)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    uint16_t counter = 0;
    for (Canvas* canvas : m_Canvases)
    {
        // A world canvas is accepted whatever the camera, while a camera canvas must belong to it.
        // Overlays match neither test and are left to RenderOverlays.
        const Canvas::RenderMode mode = canvas->GetRenderMode();
        if (mode == Canvas::kWorldSpace ||
            (mode == Canvas::kScreenSpaceCamera && canvas->GetRootCanvas().GetCamera() == camera))
            canvas->EmitWorldGeometry(camera, counter, true);
    }
}

// Static, so that its address can be registered as a plain callback and taken out again by the
// same address.
void CanvasManager::EmitDataForCamera(Camera* camera)
{
    if (gCanvasManager != nullptr)
        gCanvasManager->EmitGeometryForCamera(camera);
}

void InitializeCanvasManager()
{
    // A second call changes nothing, which also keeps the scripted-render callback from being
    // registered twice.
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = new CanvasManager();
    // One hook fills two slots, so layout runs at both points of the loop: changes made between
    // them are laid out before the canvases are rendered.
    gPlayerLoopCallbacks.EarlyUpdateUpdateCanvasRectTransform = &UpdateCanvasRectTransformHook;
    gPlayerLoopCallbacks.PostLateUpdateUpdateCanvasRectTransform = &UpdateCanvasRectTransformHook;
    gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera = &AlignCanvasRectTransformWithCameraHook;
    gPlayerLoopCallbacks.UIEventsWillRenderCanvases = &WillRenderCanvasesHook;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry = &EmitOffScreenHook;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry = &EmitOnScreenHook;
    gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = &RenderOverlaysHook;
    // A camera a script renders gets the canvases it draws right after they were brought up to date.
    GlobalCallbacks::Get().beginCameraStandaloneRender.Register(&CanvasManager::EmitDataForCamera);
}

namespace
{
// Empties the slot when it still holds this module's hook (another may have taken it since).
template<class Hook>
void ClearSlot(Hook& slot, Hook ours)
{
    if (slot == ours)
        slot = nullptr;
}
} // namespace

void CleanupCanvasManager()
{
    // No hook of the manager runs once it is gone: the player loop's slots and the scripted-render
    // callback are emptied with it.
    ClearSlot(gPlayerLoopCallbacks.EarlyUpdateUpdateCanvasRectTransform, &UpdateCanvasRectTransformHook);
    ClearSlot(gPlayerLoopCallbacks.PostLateUpdateUpdateCanvasRectTransform, &UpdateCanvasRectTransformHook);
    ClearSlot(gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera, &AlignCanvasRectTransformWithCameraHook);
    ClearSlot(gPlayerLoopCallbacks.UIEventsWillRenderCanvases, &WillRenderCanvasesHook);
    ClearSlot(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry, &EmitOffScreenHook);
    ClearSlot(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry, &EmitOnScreenHook);
    ClearSlot(gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays, &RenderOverlaysHook);
    GlobalCallbacks::Get().beginCameraStandaloneRender.Unregister(&CanvasManager::EmitDataForCamera);
    delete gCanvasManager;
    // Once this is null, canvas renderers that are destroyed later get no manager from
    // GetCanvasManager and skip their queue calls.
    gCanvasManager = nullptr;
}

CanvasManager* GetCanvasManager()
{
    return gCanvasManager;
}
} // namespace UI

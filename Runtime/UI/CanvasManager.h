#pragma once
// UI::CanvasManager: the one registry of top-level canvases (roots, and nested canvases that sort
// on their own), kept in draw order, and of the canvas renderers whose changes wait to be copied
// into their canvas. It owns the UI's frame: it fills the player loop's canvas slots that lay out
// screen-space roots, rebuild every canvas once its scripts are done with it, hand camera and
// world canvases to the cameras, and draw each display's overlays after its cameras. Main thread.
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    enum CameraType
    {
        kScreenCameras = 1,
        kTextureCameras = 2
    };

    // An overlay goes before the first listed canvas of a higher sorting order; others go last.
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortList();
    void MarkAllCanvasesDirty();
    // The canvas's place in the list; the list's length when it is not listed.
    int GetRenderOrder(const Canvas* canvas) const;
    const std::vector<Canvas*>& GetCanvasList() const { return m_Canvases; }

    // The size canvases targeting the display lay out against: the display's own for a second or
    // later display that exists, the screen's otherwise.
    static Vector2f GetDisplaySize(int display);

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveAllDirtyRenderers(Canvas* canvas);
    // The renderer waits in the canvas's queue.
    bool IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const;
    // The queued renderers of the canvas copy their changes into it, then leave the queue.
    void UpdateDirtyRenderers(Canvas* canvas);

    void UpdateCanvasRectTransform();
    void AlignCanvasRectTransformWithCamera();
    void WillRenderCanvases();
    // The overlay canvases of one display, in list order, over the whole display.
    void RenderOverlays(int display);
    // Every camera and world canvas becomes one-frame renderers of the cameras of the asked kinds
    // that draw it (off-screen cameras first): a world canvas for each camera, a camera canvas for
    // its own camera only. Inactive or disabled cameras are skipped.
    void EmitWorldScreenspaceCameraGeometry(int cameraTypes);
    // The same for the world canvases alone.
    void EmitWorldGeometry(int cameraTypes);
    // Each camera canvas for its own camera (skipped while that camera is off).
    void EmitScreenSpaceCamerasGeometry();
    // The camera canvases of canvasCamera for renderingCamera, whatever its state.
    void EmitScreenSpaceCamerasGeometryForCamera(Camera* canvasCamera, Camera* renderingCamera);
    // A camera rendered by script: the world canvases and its own camera canvases, even while the
    // camera is disabled.
    void EmitGeometryForCamera(Camera* camera);
    // The same on the manager, when there is one: the callback of a camera's scripted render.
    static void EmitDataForCamera(Camera* camera);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// True when a is drawn before b: overlays, then camera canvases (farthest plane first), then world
// canvases; overlays by sorting order; then by instance identifier.
bool CompareFunc(const Canvas* a, const Canvas* b);

// The global shader value UI shaders read as their depth test: always while overlays draw, less or
// equal while cameras draw canvases.
constexpr float kGUIZTestAlways = 8.0F;
constexpr float kGUIZTestLessEqual = 4.0F;

// Makes the manager and fills the player loop's canvas slots and the scripted-render callback;
// cleanup empties them again, so that none runs after the manager is gone.
void InitializeCanvasManager();
void CleanupCanvasManager();
// Null outside the UI module's lifetime.
CanvasManager* GetCanvasManager();
} // namespace UI

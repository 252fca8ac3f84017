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
    // The queued renderers of the canvas copy their changes into it, then leave the queue.
    void UpdateDirtyRenderers(Canvas* canvas);

    void UpdateCanvasRectTransform();
    void AlignCanvasRectTransformWithCamera();
    void WillRenderCanvases();
    void RenderOverlays(int display);
    void EmitWorldScreenspaceCameraGeometry(int cameraTypes);
    void EmitGeometryForCamera(Camera* camera);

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

void InitializeCanvasManager();
void CleanupCanvasManager();
// Null outside the UI module's lifetime.
CanvasManager* GetCanvasManager();
} // namespace UI

#pragma once
// The scene of renderers, as far as the frame needs it: the per-frame notices and the list of
// intermediate renderers, which live for one frame. No renderer registers with it yet, so each call
// finds nothing to do. Main thread.

class RendererScene
{
public:
    // Tells renderers that became invisible since the last frame.
    static void NotifyInvisible();
    // Drops the intermediate renderers of the frame.
    static void ClearIntermediateRenderers();
    // Stores the renderers' matrices of the frame for the next one's motion vectors.
    static void UpdatePreviousFrameMatrices();

    // Around each on-screen camera's render: before it the occlusion data is brought up, after it
    // the removals deferred during the render apply. Counted until renderers register.
    static void BeginCameraRender();
    static void EndCameraRender();
    static int GetCameraRenderCount();
    // Brings the bounds of moved renderers up to date (batch mode, where nothing renders).
    static void RecalculateDirtyBounds();
};

#pragma once
// Grab passes draw nothing: they copy what has been rendered so far into a pooled texture and bind
// it under a property name ("_GrabTexture" when the pass names none) for later passes to sample.
// A render loop prepares one record per grab name before drawing (GrabPasses::Add, main thread),
// so applying a grab pass on a render job costs one device copy and no allocation. The textures of
// the camera being rendered belong to the frame state and go back to the pool when the camera's
// rendering ends (ClearGrabPassFrameState). Default-name grabs copy at every application; a named
// grab is copied once per camera render.
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Camera;
class RenderTexture;
struct ShaderPassContext;

namespace Lumivex
{
class Pass;

extern FastPropertyName kSLPropGrabTexture;

class GrabPasses
{
public:
    struct Entry
    {
        explicit Entry(MemLabelIdentifier label) : m_Properties(label) {}
        ShaderPropertySheet m_Properties;
        RenderSurfaceHandle m_ColorSurface;
        RectInt m_GrabRect;
        bool m_UsesDefaultName = false;
        bool m_Grabbed = false;
    };

    explicit GrabPasses(MemLabelIdentifier label) : m_Label(label) {}
    ~GrabPasses();
    GrabPasses(const GrabPasses&) = delete;
    GrabPasses& operator=(const GrabPasses&) = delete;

    // Prepares the entry of the pass's grab name; false when no grab texture could be had. Main
    // thread.
    bool Add(const Pass& pass, Camera& camera);
    // Copies (unless a named grab already did) and binds the prepared texture; nothing for a name
    // without an entry. Any thread; allocates nothing.
    static void ApplyGrabPass(FastPropertyName name, ShaderPassContext& context, GrabPasses& grabPasses);
    // Without a prepared record: obtains, copies and binds a texture for the current camera. Main
    // thread.
    static void ApplyGrabPassMainThread(FastPropertyName name, ShaderPassContext& context);
    // All temporary render textures were destroyed: forget the grab textures without releasing.
    static void DidClearAllTempRenderTextures();

    const std::map<int, Entry*>& GetEntries() const { return m_Entries; }

private:
    MemLabelIdentifier m_Label;
    std::map<int, Entry*> m_Entries;
};

// The pooled grab texture of a name for the camera render, copied now when grabNow; null when the
// pool has none. reused tells that a named grab's texture came from an earlier request.
RenderTexture* GetSizedTexture(Camera& camera, FastPropertyName name, bool usesDefaultName, bool grabNow, bool& reused);
// The camera's rendering ended: every grab texture goes back to the pool.
void ClearGrabPassFrameState();
} // namespace Lumivex

#pragma once
// The virtual-reality module's interface, as far as the player lifecycle calls it. Set with
// SetIVRDevice by the module while a device is active; main thread.
#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Matrix4x4.h"

class Camera;
struct RenderSurfaceBase;

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // Stops rendering and releases what the device holds; the object is destroyed after.
    virtual void Shutdown() {}
    // The graphics adapter the device is attached to; 0 when it reports none.
    virtual uint64_t GetAdapterId() { return 0; }
    // True when the device draws each eye into the stereoscopic back buffer.
    virtual bool GetStereoscopicBackbuffer() const { return false; }
    // The graphics device is going: rendering to the device stops.
    virtual void CleanupGfxResources() {}
    // The frame's phases, from the player loop's slots: update, fixed update, before the first
    // camera renders, after the last one, after present.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void BeforeRendering() {}
    virtual void AfterRendering() {}
    virtual void PostPresent() {}
    virtual uint64_t GetDroppedFrames() const { return 0; }
    virtual uint64_t GetFramePresents() const { return 0; }
    // True when the device draws its own eye buffers and the back buffer needs no multisampling.
    virtual bool GetDisableBackBufferMSAA() const = 0;
    // Re-applies what a quality change of anti-aliasing or vertical sync means for the device.
    virtual void ApplyExpensiveQualitySettings() = 0;
    // True when the device paces the frames itself, so the player neither waits for vertical sync
    // nor sleeps to a target rate.
    virtual bool GetDisableVSync() const { return false; }
    // True when the device shows a splash screen of its own in place of the player's; that splash
    // screen then starts the first scene itself (PlayerStartFirstScene) once it is done.
    virtual bool GetShowVRSplashScreen() const { return false; }
    virtual void CreateVRSplashScreen() {}
    // True when the device keeps the game running whatever the application's focus.
    virtual bool GetOverrideApplicationPause() const { return false; }
    // False refuses a pause change (PlayerPause value).
    virtual bool CanSetPlayerPauseValue(int) { return true; }
    // Told after the player settled on running (false) or paused (true).
    virtual void SetPause(bool) {}

    // The stereo render of a camera, in the order it calls them: before culling (singleCull: one
    // cull serves both eyes), the view and projection that one cull uses (left as given by default:
    // the camera's own), each eye's target made the camera's (singlePass is always 0 here), the end
    // of each eye, and the end of the camera's stereo render. The view of one eye is asked for
    // whenever the camera's implicit eye views are read.
    virtual Matrix4x4f GetViewMatrix(const Camera*, int) const { return Matrix4x4f::identity; }
    virtual void PreCull(Camera*, bool) {}
    virtual void GetCullingParameters(const Camera*, Matrix4x4f&, Matrix4x4f&, float&) const {}
    virtual void SetStereoRenderTarget(Camera*, int, int) {}
    virtual void EndEye(const Camera*, int) {}
    virtual void PostRender(const Camera*) {}

    // What cameras that render in stereo take from the device: whether it is active, its eye
    // texture size, its field of view and aspect where it overrides the camera's, and the
    // projection of one eye (0 left, 1 right).
    virtual bool GetActive() const { return false; }
    virtual int GetEyeTextureWidth() const { return 0; }
    virtual int GetEyeTextureHeight() const { return 0; }
    virtual bool GetOverrideFieldOfView() const { return false; }
    virtual float GetFieldOfView() const { return 0.0f; }
    virtual bool GetOverrideAspect() const { return false; }
    virtual float GetAspect() const { return 1.0f; }
    virtual Matrix4x4f GetProjectionMatrix(const Camera*, int) const { return Matrix4x4f::identity; }
    // The distance between the eyes: whether the device's replaces the camera's, the device's, and
    // the one a camera renders with.
    virtual bool GetOverrideStereoSeparation() const { return false; }
    virtual float GetStereoSeparation() const { return 0.064f; }
    virtual float GetCameraStereoSeparation(const Camera*) const { return 0.064f; }
    // Tracked cameras go back to their poses from before tracking (a single-mode scene load).
    virtual void InitializePoses() {}
    // False when the eyes' projections are not parallel (the sky is then drawn within the far plane).
    virtual bool GetIsParallelProjection() const { return true; }
    // Masks the parts of the eye texture the lenses never show (before a depth texture is drawn).
    virtual void RenderOcclusionMesh() {}
    // An event of the graphics device for the device's own plug-in, on the thread that renders.
    virtual void SendVRDeviceEvent(uint32_t, uint32_t) {}

    // The graphics backend offers the GPU texture of an eye-texture surface (its native name) when it
    // creates it: true when the device made the storage itself (the backend then allocates none).
    // The flag and native-texture out-pointers may be null. Release hands it back when it goes.
    virtual bool CreateEyeTextureResources(void*, RenderSurfaceBase*, bool*, void**) { return false; }
    virtual bool ReleaseEyeTextureResources(void*, RenderSurfaceBase*) { return false; }

    // The device's key name and its model (empty while disconnected).
    virtual std::string GetDeviceName() const { return std::string(); }
    virtual std::string GetDeviceModel() const { return std::string(); }
};

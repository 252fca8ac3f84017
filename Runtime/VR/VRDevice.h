#pragma once
// The engine's side of the one active VR device: it wraps a registered definition, owns the
// configuration the device fills at initialisation, starts and stops rendering to the device,
// follows its connection, forwards the frame's phases as events (main thread) and render-thread
// events (queued through the graphics device, in command order), and owns the eye textures.
// Main thread, except SendVRDeviceEvent (render thread) and the eye-texture resource calls
// (wherever the backend makes surfaces).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/VR/PluginInterface/TavloVRDevice.h"
#include "Runtime/VR/VRGfxHelpers.h"

class RenderTexture;
class Transform;
class VREyeTextureManager;
class VRInput;
class VRSplashScreen;
class Texture;

class VRDevice : public IVRDevice
{
public:
    explicit VRDevice(const TavloVRDeviceDefinition* definition);
    ~VRDevice() override;
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // False when the device's initialize refuses; nothing else changes then. Installs the
    // player-loop hooks; Shutdown removes them and must run before destruction.
    bool Initialize(bool enabled);
    void Shutdown() override;

    void StartRenderingToDevice();
    void StopRenderingToDevice();
    // Follows the connection every frame: a restart request, an unplug stops rendering.
    void EarlyUpdate();

    void Update() override;
    void FixedUpdate() override;
    void BeforeRendering() override;
    void AfterRendering() override;
    void PostPresent() override;

    bool GetActive() const override { return m_Active; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    void SetShowDeviceView(bool show);
    void SetDeviceViewTexture(RenderTexture* texture) { m_DeviceViewTexture = texture; }
    float GetRenderScale() const { return m_RenderScale; }
    void SetRenderScale(float scale);
    float GetRenderViewportScale() const { return m_RenderViewportScale; }
    void SetRenderViewportScale(float scale);
    bool GetDeviceConnected() const { return m_DeviceConnected; }
    void UpdateDeviceConnectedCached();
    uint64_t GetAdapterId() override;
    void CleanupGfxResources() override;
    void ApplyExpensiveQualitySettings() override { m_RecreateEyeTextures = true; }
    bool GetDisableBackBufferMSAA() const override;
    bool GetDisableVSync() const override { return m_Configuration.disableVSync; }
    bool GetStereoscopicBackbuffer() const override;
    bool GetOverrideFieldOfView() const override { return m_Configuration.overrideFieldOfView; }
    float GetFieldOfView() const override { return m_Configuration.fieldOfView; }
    bool GetOverrideAspect() const override { return m_Configuration.overrideAspect; }
    float GetAspect() const override { return m_Configuration.aspect; }
    bool GetIsParallelProjection() const override { return !m_Configuration.nonParallelProjection; }
    // The end of one eye's rendering reaches the device on the render thread.
    void EndEye(const Camera* camera, int eye) override;

    // Served by the VR module (VRModule.cpp). A reload happens at the module's next early update;
    // false when there is no module to carry it out.
    static bool RequestReloadVRDevice(const std::vector<std::string>& names, bool enable);
    static void GetSupportedDevices(std::vector<std::string>& out);
    static void SetDeviceEnabled(bool enabled);

    // Stereo rendering of the cameras (VRDeviceStereo.cpp). The matrix operations are pure
    // computations and answer whether or not the device is active.
    static const char* VRNodeToTrackedNodeNameDeprecated(int node);
    static int GetSinglePassStereo();
    static constexpr float kDefaultStereoSeparation = 0.064f;
    bool GetOverrideStereoSeparation() const override;
    float GetStereoSeparation() const override;
    float GetCameraStereoSeparation(const Camera* camera) const override;
    void PreCull(Camera* camera, bool singleCull) override;
    void SetStereoRenderTarget(Camera* camera, int eye, int singlePass) override;
    void PostRender(const Camera* camera) override;
    void RenderOcclusionMesh() override;
    bool GetViewportForEye(int eye, Rectf& out) const;
    Matrix4x4f GetViewMatrix(const Camera* camera, int eye) const override;
    Matrix4x4f GetProjectionMatrix(const Camera* camera, int eye) const override;
    void GetProjectionMatrixWithClippingOffsets(const Camera* camera, int eye, float nearOffset, float farOffset,
                                                Matrix4x4f& out) const;
    void GetCullingParameters(const Camera* camera, Matrix4x4f& view, Matrix4x4f& projection,
                              float& separation) const override;
    void GetScaledEyePullback(const Camera* camera, float separation, Vector3f& out) const;
    void UpdateTrackedDevicesAndCameraTransforms();
    void UpdateCameraTransform(Camera* camera);
    int GetCurrentEye() const { return m_CurrentEye; }

    // Tracked nodes (nothing without tracking input).
    Vector3f GetLocalPosition(const std::string& node) const;
    Quaternionf GetLocalRotation(const std::string& node) const;
    void GetTrackedNodeNames(std::vector<std::string>& out) const;
    // Tracked cameras go back to their poses from before tracking (a single-mode scene load).
    void InitializePoses() override;
    VRInput* GetInput() const { return m_Input.get(); }

    // The headset splash before the first scene (VRSplashScreen). Shown when the player's splash
    // is, or the game has a VR splash texture of its own; the device drives it each frame and lets
    // it go once it is done.
    bool GetShowVRSplashScreen() const override;
    void CreateVRSplashScreen() override;
    void UpdateVRSplashScreen();
    bool HasVRSplashScreen() const { return m_SplashScreen != nullptr; }
    VRSplashScreen* GetVRSplashScreen() const { return m_SplashScreen.get(); }
    using SplashScreenCreationCallback = VRSplashScreen* (*)();
    using SplashUpdateLoopCallback = void (*)(const Quaternionf& head, const Vector3f& offset,
                                              const Vector3f& velocity);
    void SetCustomSplashScreenCreationCallback(SplashScreenCreationCallback callback)
    {
        m_CustomSplashScreenCreationCallback = callback;
    }
    void SetCustomSplashUpdateLoopCallback(SplashUpdateLoopCallback callback)
    {
        m_CustomSplashUpdateLoopCallback = callback;
    }
    // The texture as a layer the device composes itself: false when it refuses or is inactive.
    bool SetCompositorLayer(Texture* texture, const Vector3f& position, const Vector3f& scale);
    void ResetCompositorLayer();

    int GetEyeTextureWidth() const override;
    int GetEyeTextureHeight() const override;
    void GetCurrentEyeTextures(RenderTexture** left, RenderTexture** right) const;
    uint64_t GetDroppedFrames() const override { return m_Configuration.droppedFrames; }
    uint64_t GetFramePresents() const override { return m_Configuration.framePresents; }
    float GetDeviceRefreshRate() const { return m_Active ? m_Configuration.refreshRate : 0.0f; }
    float GetGPUTimeLastFrame() const { return m_Active ? m_Configuration.gpuTimeLastFrame : 0.0f; }
    void* GetNativePtr() const { return m_Active ? m_Configuration.nativePointer : nullptr; }
    std::string GetDeviceName() const override;
    std::string GetDeviceModel() const override;
    void Recenter();
    uint32_t GetFrameCount() const { return m_FrameCount; }
    const TavloVRDeviceSpecificConfiguration& GetConfiguration() const { return m_Configuration; }
    const VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextureManager.get(); }

    // Headset focus, quit and audio. ProcessFocus runs at every early update and on every pass
    // of the paused loop.
    bool GetOverrideApplicationPause() const override;
    bool GetApplicationHasLostFocus() const;
    bool GetDidPauseApplication() const { return m_DidPauseApplication; }
    void SetDidPauseApplication(bool paused) { m_DidPauseApplication = paused; }
    void ProcessFocus();
    void FocusLost() const;
    bool CanSetPlayerPauseValue(int pause) override;
    void SetPause(bool paused) override;
    bool ShouldQuit() const;
    bool GetStereoRenderingEnabled() const { return m_StereoRenderingEnabled; }
    // Switches off every camera that renders to the device, remembering it.
    void DisableStereoRendering(bool clear);
    void EnableStereoRendering();
    void OnAudioConfigurationChanged();
    bool HasAudioConfigurationChanged() const;

    bool CreateEyeTextures();
    void ReleaseEyeTextures();
    bool CreateEyeTextureResources(void* nativeHandle, RenderSurfaceBase* surface, bool* outFlag,
                                   void** outNativeTexture) override;
    bool ReleaseEyeTextureResources(void* nativeHandle, RenderSurfaceBase* surface) override;

    void SendEventCallback(uint32_t type, uint32_t data) const;
    // A render-thread event delivered by the graphics device.
    void SendVRDeviceEvent(uint32_t type, uint32_t data) override;

private:
    void QueueGfxThreadEvent(uint32_t type, uint32_t data) const;
    void WaitForRenderThread() const;

    const TavloVRDeviceDefinition* m_Definition;
    TavloVRDeviceSpecificConfiguration m_Configuration;
    std::unique_ptr<VREyeTextureManager> m_EyeTextureManager;
    std::unique_ptr<VRInput> m_Input;
    std::unique_ptr<VRSplashScreen> m_SplashScreen;
    SplashScreenCreationCallback m_CustomSplashScreenCreationCallback = nullptr;
    SplashUpdateLoopCallback m_CustomSplashUpdateLoopCallback = nullptr;
    VRGlobalSettingsState m_GlobalSettingsState;
    RenderTexture* m_DeviceViewTexture = nullptr;
    bool m_Enabled = false;
    bool m_DeviceConnected = false;
    bool m_ReloadOnReconnect = false;
    bool m_Active = false;
    bool m_StereoRenderingEnabled = true;
    bool m_ClearBackBufferPending = false;
    bool m_ShowDeviceView = true;
    bool m_RecreateEyeTextures = false;
    bool m_AdapterIdMissing = false;
    bool m_HooksInstalled = false;
    bool m_DidPauseApplication = false;
    std::vector<PPtr<Camera>> m_DisabledCameras;
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    uint8_t m_RefusedAudioOutputId[16] = {}; // the output driver last refused, said once
    bool m_AudioOutputRefused = false;
    float m_RenderScale = 1.0f;
    float m_RenderViewportScale = 1.0f;
    uint32_t m_FrameCount = 0;
    int m_CurrentEye = -1;
    uint32_t m_PendingGpuFence = 0;
};

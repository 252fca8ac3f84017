#pragma once
// The "Oculus" device: the headset runtime library "OVRPlugin", opened at run time through the
// native plug-in loader, its functions resolved by name into a table, and the device callbacks
// answered by calling them. Without the library the device does not initialise and the player
// goes on to its next candidate. Main thread, but for the render-thread event callback, which only
// reads the table.
#include <cstdint>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"
#include "Runtime/VR/VROculusRecords.h"

// The library's functions, in lookup order; the optional overlay last.
struct OculusPlugin
{
    int32_t (*PreInitialize)();
    int32_t (*GetInitialized)();
    int32_t (*Initialize)(int32_t api, OvrpLogCallback log);
    int32_t (*Shutdown)();
    const char* (*GetVersion)();
    const char* (*GetNativeSDKVersion)();
    void* (*GetNativeSDKPointer)();
    uint64_t (*GetDisplayAdapterId)();
    const uint8_t* (*GetAudioOutId)();
    const uint8_t* (*GetAudioInId)();
    int32_t (*SetupDistortionWindow)();
    int32_t (*DestroyDistortionWindow)();
    int32_t (*SetupEyeTexture)(int32_t eye, int32_t stage, void* native, int32_t height, int32_t width, int32_t samples,
                               int32_t sRGB, void** out);
    int32_t (*DestroyEyeTexture)(int32_t eye, int32_t stage);
    OvrpSizei (*GetEyeTextureSize)(int32_t eye);
    int32_t (*GetEyeTextureStageCount)();
    int32_t (*GetEyeTextureFlippedY)();
    int32_t (*SetEyeTextureFlippedY)(int32_t flipped);
    int32_t (*GetEyeTextureShared)();
    int32_t (*SetEyeTextureShared)(int32_t shared);
    float (*GetEyeTextureScale)();
    int32_t (*SetEyeTextureScale)(float scale);
    float (*GetEyeViewportScale)();
    int32_t (*SetEyeViewportScale)(float scale);
    int32_t (*GetEyeOcclusionMesh)(int32_t eye, float** vertices, int32_t** indices, int32_t* count);
    int32_t (*GetEyeOcclusionMeshEnabled)();
    int32_t (*SetEyeOcclusionMeshEnabled)(int32_t enabled);
    int32_t (*GetEyePreviewRect)(int32_t eye, OvrpRecti* rect);
    int32_t (*Update)(int32_t frame);
    int32_t (*BeginFrame)(int32_t frame);
    int32_t (*EndEye)(int32_t eye);
    int32_t (*EndFrame)(int32_t frame);
    int32_t (*GetTrackingOrientationSupported)();
    int32_t (*GetTrackingOrientationEnabled)();
    int32_t (*SetTrackingOrientationEnabled)(int32_t enabled);
    int32_t (*GetTrackingPositionSupported)();
    int32_t (*GetTrackingPositionEnabled)();
    int32_t (*SetTrackingPositionEnabled)(int32_t enabled);
    int32_t (*GetTrackingCalibratedOrigin)();
    int32_t (*GetTrackingOriginType)();
    int32_t (*SetTrackingOriginType)(int32_t type);
    int32_t (*RecenterTrackingOrigin)(uint32_t flags);
    int32_t (*GetNodePresent)(int32_t node);
    int32_t (*GetNodeOrientationTracked)(int32_t node);
    int32_t (*GetNodePositionTracked)(int32_t node);
    OvrpPosef (*GetNodePose)(int32_t node);
    OvrpControllerState (*GetInputState)(uint32_t mask);
    OvrpPosef (*GetNodeVelocity)(int32_t node);
    OvrpPosef (*GetNodeAcceleration)(int32_t node);
    OvrpFrustumf (*GetNodeFrustum)(int32_t node);
    const char* (*GetSystemProductName)();
    int32_t (*GetAppSRGB)();
    int32_t (*SetAppSRGB)(int32_t sRGB);
    int32_t (*GetAppHasVrFocus)();
    int32_t (*GetAppShouldQuit)();
    int32_t (*GetAppShouldRecenter)();
    int32_t (*GetAppShouldRecreateDistortionWindow)();
    int32_t (*SetupDisplayObjects)(void* a, void* b, void* c);
    int32_t (*SetOverlayQuad3)(uint32_t flags, void* texture, void* a, void* b, int32_t c, OvrpPosef pose,
                               OvrpVector3f scale);
    bool loaded;
};

constexpr int kOculusRequiredFunctionCount = 58;

// Fills the table from the named library; true when every required function was found (each
// missing one is logged). A loaded table is kept; a failed one is looked up again next time.
bool LoadOculusPlugin(OculusPlugin& table, const char* libraryName);

// The "Oculus" definition as it is registered.
TavloVRDeviceDefinition MakeVROculusDefinition();
// Registers the "Oculus" definition through ITavloVR and returns its key name.
const char* RegisterVRDeviceOculus();

// The library's render API number for a renderer; 0 when the library has none for it.
int GetOculusRenderAPI(int renderer);

class VROculus
{
public:
    static VROculus* s_Instance;
    static ITavloInterfaces* s_TavloInterfaces;
    static void Register(ITavloInterfaces* interfaces);

    TavloVRDeviceSpecificConfiguration* m_Configuration = nullptr;
    OculusPlugin m_Plugin = {};
    int m_Renderer = 0;
    float m_TextureScale = 1.0f;
    float m_ViewportScale = 1.0f;
    bool m_IsMobileGL = false;
    bool m_ScalesPending = false;
};

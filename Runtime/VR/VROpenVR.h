#pragma once
// The "OpenVR" device: the room-scale runtime library "openvr_api", opened at run time through the
// native plug-in loader, its entry points resolved by name and its system, chaperone and
// compositor interfaces taken by version name. Poses are read on the render thread after each
// present and eye textures submitted there; the main thread reads poses and controller
// assignments, so everything the two share is copied under m_PoseLock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"
#include "Runtime/VR/VROpenVRRecords.h"

struct OpenVRPlugin
{
    OpenVRInitInternalFunc VR_InitInternal;
    OpenVRShutdownInternalFunc VR_ShutdownInternal;
    OpenVRIsHmdPresentFunc VR_IsHmdPresent;
    OpenVRGetGenericInterfaceFunc VR_GetGenericInterface;
    OpenVRGetInitErrorTextFunc VR_GetVRInitErrorAsSymbol;
    OpenVRGetInitErrorTextFunc VR_GetVRInitErrorAsEnglishDescription;
    OpenVRInterface* system;
    OpenVRInterface* chaperone;
    OpenVRInterface* compositor;
    bool loaded;
};

// -1: none.
struct OpenVRControllerConfig
{
    int32_t deviceIndex = -1;
    int32_t stickAxis = -1;
    int32_t triggerAxis = -1;
    int32_t gripAxis = -1;
};

// The compositor's frame timing, all ones until it answers.
struct OpenVRFrameStatistics
{
    float gpuTimeLastFrame = 0.0f;
    uint64_t droppedFrames = ~uint64_t(0);
    uint64_t framePresents = ~uint64_t(0);
};

// Fills the entry points from the named library; true when all six were found (each missing one
// is logged). A loaded table is kept; a failed one is looked up again next time.
bool LoadOpenVRPlugin(OpenVRPlugin& table, const char* libraryName);

// The "OpenVR" definition as it is registered.
TavloVRDeviceDefinition MakeVROpenVRDefinition();
// Registers the "OpenVR" definition through ITavloVR and returns its key name.
const char* RegisterVRDeviceOpenVR();

class OpenVR
{
public:
    static OpenVR* s_Instance;
    static int s_GraphicsRenderer;
    static ITavloVR* s_VR;

    static bool Initialize(TavloVRDeviceSpecificConfiguration* configuration);
    // s_GraphicsRenderer from the graphics interface, unless that has no device yet (the null
    // renderer): at registration and again as the device starts.
    static void ReadGraphicsRenderer();

    explicit OpenVR(TavloVRDeviceSpecificConfiguration* configuration);

    OpenVRControllerConfig m_LeftController;
    OpenVRControllerConfig m_RightController;
    TavloVRDeviceSpecificConfiguration* m_Configuration;
    OpenVRPlugin m_Plugin = {};
    uint32_t m_SubmitLayout = 0;
    std::string m_TrackingSystemName;
    std::string m_ModelNumber;
    std::string m_RenderModelName;
    std::string m_SerialNumber;
    void* m_EyeTextureHandles[2] = {};
    float m_PendingViewportScale = 1.0f;
    float m_ViewportScale = 1.0f;
    TavloVRTrackedDeviceInfo m_CurrentPoses[kOpenVRMaxDevices];
    TavloVRTrackedDeviceInfo m_RenderPoses[kOpenVRMaxDevices];
    TavloVRTrackedDeviceInfo m_GamePoses[kOpenVRMaxDevices];
    OpenVRFrameStatistics m_Statistics;
    std::mutex m_PoseLock;
};

// The hidden-area mesh kept for an eye: vertices (pairs of floats) and indices 0, 1, 2, ...
struct OpenVRHiddenAreaMeshCopy
{
    std::vector<float> vertices;
    std::vector<int32_t> indices;
};
// The largest hidden-area mesh taken from the runtime, in triangles.
constexpr int32_t kOpenVRMaxHiddenAreaTriangles = 1 << 16;
const OpenVRHiddenAreaMeshCopy& GetOpenVRHiddenAreaMesh(int eye);

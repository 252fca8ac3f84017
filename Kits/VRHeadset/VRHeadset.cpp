#include "Kits/VRHeadset/VRHeadset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
VRHeadsetScript s_Script;
int s_Frame = 0;
VRHeadsetLayer s_Layer;

const float kPi = 3.14159265358979f;

// A ring of eight triangles between the lens edge and the corners, in normalised screen positions.
float s_OcclusionVertices[2][32];
int32_t s_OcclusionIndices[VRHeadset::kOcclusionIndexCount];

void BuildOcclusionMesh()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        const float centre = eye == 0 ? 0.55f : 0.45f;
        for (int i = 0; i < 8; ++i)
        {
            const float angle = float(i) * kPi / 4.0f;
            s_OcclusionVertices[eye][4 * i + 0] = centre + 0.48f * std::cos(angle);
            s_OcclusionVertices[eye][4 * i + 1] = 0.5f + 0.48f * std::sin(angle);
            s_OcclusionVertices[eye][4 * i + 2] = centre + 0.75f * std::cos(angle);
            s_OcclusionVertices[eye][4 * i + 3] = 0.5f + 0.75f * std::sin(angle);
        }
    }
    for (int i = 0; i < 8; ++i)
    {
        s_OcclusionIndices[3 * i + 0] = 2 * i;
        s_OcclusionIndices[3 * i + 1] = 2 * i + 1;
        s_OcclusionIndices[3 * i + 2] = (2 * i + 2) % 16;
    }
}

float YawAt(int frame)
{
    if (s_Script.turnFrames <= 0 || frame >= s_Script.turnFrames)
        return s_Script.endYawDegrees;
    const float t = float(frame < 0 ? 0 : frame) / float(s_Script.turnFrames);
    return s_Script.startYawDegrees + (s_Script.endYawDegrees - s_Script.startYawDegrees) * t;
}

void Node(TavloVRTrackedDeviceInfo* info, const char* name, float side, float forward, float down)
{
    TavloVRVector3f head;
    TavloVRQuaternionf rotation;
    VRHeadset::GetHeadPose(s_Frame, head, rotation);
    const float yaw = YawAt(s_Frame) * kPi / 180.0f;
    // The head's x axis is (cos yaw, 0, -sin yaw), its forward (sin yaw, 0, cos yaw).
    std::memset(info->nodeName, 0, sizeof(info->nodeName));
    std::strncpy(info->nodeName, name, sizeof(info->nodeName) - 1);
    info->position = {head.x + side * std::cos(yaw) + forward * std::sin(yaw), head.y - down,
                      head.z - side * std::sin(yaw) + forward * std::cos(yaw)};
    info->rotation = rotation;
}

bool UpdateTracking(int32_t node, TavloVRTrackedDeviceInfo* info)
{
    const float half = s_Script.separation * 0.5f;
    switch (node)
    {
    case 0:
        Node(info, "HMD1_LeftEye", -half, 0.0f, 0.0f);
        return true;
    case 1:
        Node(info, "HMD1_RightEye", half, 0.0f, 0.0f);
        return true;
    case 2:
        Node(info, "HMD1_LeftHand", -0.2f, 0.3f, 0.5f);
        return true;
    case 3:
        Node(info, "HMD1_Righthand", 0.2f, 0.3f, 0.5f);
        return true;
    default:
        return false;
    }
}

void GetControllerStates(TavloVRControllerState* states, int32_t capacity)
{
    const int count = std::min(std::min(s_Script.controllerCount, VRHeadset::kMaxControllers), int(capacity));
    for (int i = 0; i < count; ++i)
    {
        TavloVRControllerState& state = states[i];
        std::memset(state.controllerName, 0, sizeof(state.controllerName));
        std::snprintf(state.controllerName, sizeof(state.controllerName), "VRHeadset Controller %d", i);
        // Stick x sweeps with the frame; trigger axis and button i follow the frame's parity.
        state.axes[0] = std::sin(float(s_Frame) * 0.1f + float(i));
        state.axes[2] = float(s_Frame % 2);
        state.buttons[i % 20] = uint8_t(s_Frame % 2);
    }
}

void OnEvent(int32_t type, uint32_t data)
{
    if (type == kTavloVREventUpdate)
        s_Frame = int(data);
}

bool UpdateProjection(int32_t eye, float nearPlane, float farPlane, float* matrix)
{
    if (eye != s_Script.projectionEye)
        return false;
    VRHeadset::WriteProjection(nearPlane, farPlane, matrix);
    return true;
}

void GetOcclusionMesh(int32_t eye, float** vertices, int32_t** indices, int32_t* count)
{
    *vertices = s_OcclusionVertices[eye == 0 ? 0 : 1];
    *indices = s_OcclusionIndices;
    *count = VRHeadset::kOcclusionIndexCount;
}

bool SetCompositorLayer(void* texture, TavloVRVector3f* position, TavloVRVector3f* scale)
{
    s_Layer.shown = true;
    s_Layer.texture = texture;
    s_Layer.position = *position;
    s_Layer.scale = *scale;
    return true;
}

void ResetCompositorLayer()
{
    s_Layer = VRHeadsetLayer();
}

bool Initialize(TavloVRDeviceSpecificConfiguration* configuration)
{
    s_Frame = 0;
    s_Layer = VRHeadsetLayer();
    BuildOcclusionMesh();
    std::strncpy(configuration->modelName, "VRHeadset Simulator", sizeof(configuration->modelName) - 1);
    configuration->fieldOfView = 100.0f;
    configuration->aspect = 1.0f;
    configuration->refreshRate = 60.0f;
    configuration->eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutSeparate;
    configuration->eyeTextureConfiguration.textureWidth = s_Script.eyeTextureWidth;
    configuration->eyeTextureConfiguration.textureHeight = s_Script.eyeTextureHeight;
    configuration->eyeTextureConfiguration.stageCount = 1;
    configuration->mirrorBlitMode = kTavloVRBlitModeBothEyes;
    configuration->hasTrackingInput = true;
    configuration->eventCallback = &OnEvent;
    configuration->updateTrackingCallback = &UpdateTracking;
    configuration->updateProjectionMatrix = &UpdateProjection;
    configuration->getOcclusionMesh = &GetOcclusionMesh;
    configuration->setCompositorLayer = &SetCompositorLayer;
    configuration->resetCompositorLayer = &ResetCompositorLayer;
    configuration->getControllerStates = &GetControllerStates;
    return true;
}

bool Connected()
{
    return true;
}
} // namespace

namespace VRHeadset
{
TavloVRDeviceDefinition GetDefinition()
{
    TavloVRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.deviceName, "VRHeadset", sizeof(definition.deviceName) - 1);
    std::strncpy(definition.deviceNameUI, "Simulated Headset", sizeof(definition.deviceNameUI) - 1);
    definition.initialize = &Initialize;
    definition.getDeviceConnected = &Connected;
    return definition;
}

void SetScript(const VRHeadsetScript& script)
{
    s_Script = script;
}

const VRHeadsetScript& GetScript()
{
    return s_Script;
}

void GetHeadPose(int frame, TavloVRVector3f& position, TavloVRQuaternionf& rotation)
{
    const float half = YawAt(frame) * 0.5f * kPi / 180.0f;
    position = {s_Script.headPosition[0], s_Script.headPosition[1], s_Script.headPosition[2]};
    rotation = {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

int GetFrame()
{
    return s_Frame;
}

const VRHeadsetLayer& GetLayer()
{
    return s_Layer;
}

void WriteProjection(float nearPlane, float farPlane, float* matrix)
{
    const float cotangent = 1.0f / std::tan(50.0f * kPi / 180.0f);
    std::memset(matrix, 0, 16 * sizeof(float));
    matrix[0] = cotangent;
    matrix[5] = cotangent;
    matrix[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    matrix[11] = -1.0f;
    matrix[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
}
} // namespace VRHeadset

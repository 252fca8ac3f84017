#pragma once
// The tracked-node and controller side of the active VR device. Each frame it asks the device for
// the poses of its tracked nodes and keeps them by name (the centre eye is derived from the two
// eyes), and turns the device's controller states into virtual joysticks. For each camera that
// tracking moves it keeps the local pose from before tracking began, so poses apply relative to it
// and the camera can be put back. Main thread only.
//
// What the device hands back is checked as it is read: names are at most 64 bytes, unterminated
// or not; a node record holding a value that is not finite, or a position beyond
// kMaxTrackedCoordinate, counts as not reported; at most kMaxTrackedNodes nodes are asked for; rotations are stored
// normalized (a zero one as the identity); only the 12 controller states of the array the device was given are read.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/VR/PluginInterface/TavloVRDevice.h"

class Transform;

class VRInput
{
public:
    static constexpr int kMaxControllers = 12;
    static constexpr int kControllerAxes = 28;
    static constexpr int kControllerButtons = 20;
    // A metre-based tracking space never reaches this far; larger values would overflow the view
    // matrix products.
    static constexpr float kMaxTrackedCoordinate = 1.0e6f;
    // A device that keeps answering is asked no further.
    static constexpr int kMaxTrackedNodes = 256;
    // Controllers are remembered for the life of the input (and as joysticks for the process's):
    // a device naming ever new ones stops adding them here.
    static constexpr size_t kMaxControllerNames = 64;

    static const char* const kLeftEyeName;
    static const char* const kRightEyeName;
    static const char* const kCenterEyeName;

    struct TrackedDeviceInfo
    {
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        bool updated = false;
    };

    struct ReferenceTransform
    {
        Vector3f localPosition = Vector3f(0.0f, 0.0f, 0.0f);
        Quaternionf localRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    };

    // The configuration is the device's and outlives this object.
    explicit VRInput(TavloVRDeviceSpecificConfiguration* configuration);
    VRInput(const VRInput&) = delete;
    VRInput& operator=(const VRInput&) = delete;

    void UpdateTrackedDevices();
    void UpdateControllerInput();

    void InsertReferenceTransformIfNecessary(PPtr<Transform> transform);
    // The identity reference when the transform has none.
    ReferenceTransform GetReferenceTransform(PPtr<Transform> transform) const;
    // Puts every recorded transform that still exists back, then forgets them.
    void ResetAllReferenceTransforms();
    void ClearAllReferenceTransforms();

    // A node's pose, relative to a reference transform when one is given (a null or destroyed one
    // counts as none). A node never reported is at the origin with the identity rotation.
    Vector3f GetLocalPosition(const std::string& name, PPtr<Transform> reference) const;
    Quaternionf GetLocalRotation(const std::string& name, PPtr<Transform> reference) const;
    Matrix4x4f GetWorldToCameraMatrix(const std::string& name, PPtr<Transform> reference) const;
    float GetEyeSeparation() const;
    // Appends the node names, in byte-wise order.
    void GetTrackedNodeNames(std::vector<std::string>& out) const;

    bool HasReferenceTransform(PPtr<Transform> transform) const;

private:
    void StoreNode(const TavloVRTrackedDeviceInfo& info);
    TrackedDeviceInfo& EyeEntry(const char* name);
    const TrackedDeviceInfo* FindNode(const std::string& name) const;

    TavloVRDeviceSpecificConfiguration* m_Configuration;
    std::map<int, ReferenceTransform> m_ReferenceTransforms;
    std::map<std::string, TrackedDeviceInfo> m_TrackedDevices;
    // Entries of m_TrackedDevices, which keeps the eye entries for the life of this object.
    TrackedDeviceInfo* m_LeftEye = nullptr;
    TrackedDeviceInfo* m_RightEye = nullptr;
    std::map<std::string, bool> m_ConnectedControllers;
    bool m_ReportedBadRecord = false;
    bool m_ReportedTooManyNodes = false;
    bool m_ReportedTooManyControllers = false;
};

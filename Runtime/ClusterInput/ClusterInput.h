#pragma once
// One cluster-input entry: a channel of a device on a device server (an analog axis, a button, a
// tracker sensor) or a value that scripts set themselves (custom). On the master the entry copies its
// device's latest values each frame; the values reach the slaves in the cluster state. Main thread.
#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"

template<bool>
class StreamedBinaryWrite;
template<bool>
class StreamedBinaryRead;

enum ClusterInputType : int32_t
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3,
};

// The state of one entry in the cluster message: button (1 byte), axis, position, rotation.
constexpr size_t kClusterInputStateSize = 1 + 4 + 12 + 16;

class ClusterInput
{
public:
    ClusterInput() = default;
    ClusterInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int index,
                 ClusterInputType type)
        : m_Name(name), m_DeviceName(deviceName), m_ServerUrl(serverUrl), m_Type(type), m_Index(index)
    {
    }

    static const char* GetTypeString() { return "ClusterInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_DeviceName, "m_DeviceName");
        transfer.Transfer(m_ServerUrl, "m_ServerUrl");
        transfer.Transfer(m_Index, "m_Index");
        int32_t type = m_Type;
        transfer.Transfer(type, "m_Type");
        m_Type = ClusterInputType(type);
    }
    void TransferState(StreamedBinaryWrite<false>& transfer);
    // False (nothing changed) when the reader has fewer than the state's bytes left.
    bool TransferState(StreamedBinaryRead<false>& transfer);

    // Reads the entry's device (on the master, each frame).
    void Update();
    // "button", "axis", "tracker", "custom"; "" for any other type.
    static const char* GetInputTypeIDString(int type);
    bool ConnectedToServer() const;

    bool GetButton() const { return m_ButtonValue; }
    float GetAxis() const { return m_AxisValue; }
    const Vector3f& GetTrackerPosition() const { return m_Position; }
    const Quaternionf& GetTrackerRotation() const { return m_Rotation; }
    void SetButton(bool value) { m_ButtonValue = value; }
    void SetAxis(float value) { m_AxisValue = value; }
    void SetTrackerPosition(const Vector3f& value) { m_Position = value; }
    void SetTrackerRotation(const Quaternionf& value) { m_Rotation = value; }

    core::string m_Name;
    core::string m_DeviceName;
    core::string m_ServerUrl;
    bool m_ButtonValue = false;
    float m_AxisValue = 0.0F;
    Vector3f m_Position = Vector3f(0.0F, 0.0F, 0.0F);
    Quaternionf m_Rotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
    ClusterInputType m_Type = kClusterInputButton;
    int32_t m_Index = 0;
    std::string m_DeviceKey;
    bool m_KeyPending = true;
};

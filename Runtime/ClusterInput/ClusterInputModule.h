#pragma once
// The devices the cluster-input entries read, one per device key (type name + device name), each
// holding the remote of our device-server layer and the latest values its reports brought: 32
// analog channels, 32 buttons, 32 tracker sensors, all zero until a report comes. Reports are taken
// in by the remotes' pumps at the end of Update, so an entry shows what arrived up to the previous
// frame. Main thread.
#include <map>
#include <string>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class vrpn_BaseClass;

constexpr int kVrpnDeviceValueCount = 32;

struct VrpnDevice
{
    virtual ~VrpnDevice();
    vrpn_BaseClass* remote = nullptr;
};
struct VrpnAnalogDevice : VrpnDevice
{
    float values[kVrpnDeviceValueCount] = {};
};
struct VrpnButtonDevice : VrpnDevice
{
    bool values[kVrpnDeviceValueCount] = {};
};
struct VrpnTrackerDevice : VrpnDevice
{
    Vector3f positions[kVrpnDeviceValueCount];
    Quaternionf rotations[kVrpnDeviceValueCount];
    VrpnTrackerDevice();
};

class ClusterInputModule
{
public:
    ~ClusterInputModule() { Reset(); }

    // The per-frame pump: on the master (or without a cluster) the entries read their devices,
    // then every remote takes in what its server sent.
    void Update();
    float GetAxisValue(const std::string& key, const std::string& device, const std::string& server, int index);
    bool GetButtonValue(const std::string& key, const std::string& device, const std::string& server, int index);
    Vector3f GetTrackerPosition(const std::string& key, const std::string& device, const std::string& server,
                                int index);
    Quaternionf GetTrackerRotation(const std::string& key, const std::string& device, const std::string& server,
                                   int index);
    bool CheckConnection(const std::string& key) const;
    VrpnDevice* GetDevice(const std::string& key) const;
    void Reset();
    size_t GetDeviceCount() const { return m_Devices.size(); }

    template<class Device, class Remote, class Handler>
    Device* ConnectToDevice(const std::string& key, const std::string& device, const std::string& server,
                            Handler handler);

private:
    std::map<std::string, VrpnDevice*> m_Devices;
};

void InitializeClusterInputModule();
void CleanupClusterInputModule();
// Null before InitializeClusterInputModule and after CleanupClusterInputModule.
ClusterInputModule* GetClusterInputModule();

// The ClusterInput module: the ClusterInputManager class, the devices its entries read, the
// SynchronizeInputs slot that pumps them, and the ClusterInput script calls.
#include "Runtime/ClusterInput/ClusterInputModule.h"

#include "Kits/VRPN/VRPN.h"
#include "Runtime/ClusterInput/ClusterInputBindings.h"
#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IClusterRenderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
// The one module instance. Entries reach it through GetClusterInputModule and must cope with null.
ClusterInputModule* s_ClusterInputModule = nullptr;

// Guards the indices that come in with reports as well as those set on entries: 0 to 31 pass, -3
// and 40 do not.
bool InRange(int index)
{
    return index >= 0 && index < kVrpnDeviceValueCount;
}

// userdata is the record given at registration. It comes back as a bare pointer, so the type cast
// to here must be the type that was registered.
void handle_analog(void* userdata, const vrpn_ANALOGCB info)
{
    VrpnAnalogDevice& device = *static_cast<VrpnAnalogDevice*>(userdata);
    // A report of 40 channels fills the 32 slots and the rest are ignored. A shorter report leaves
    // the remaining slots at their earlier values.
    const int count = std::min(info.num_channel, int32_t(kVrpnDeviceValueCount));
    for (int i = 0; i < count; ++i)
        device.values[i] = float(info.channel[i]);
}

// Buttons and sensors outside the record's 32 are dropped.
void handle_button(void* userdata, const vrpn_BUTTONCB info)
{
    if (InRange(info.button))
        static_cast<VrpnButtonDevice*>(userdata)->values[info.button] = info.state != 0;
}

void handle_tracker(void* userdata, const vrpn_TRACKERCB info)
{
    // Must come before the writes, because the sensor number indexes both arrays directly.
    if (!InRange(info.sensor))
        return;
    VrpnTrackerDevice& device = *static_cast<VrpnTrackerDevice*>(userdata);
    device.positions[info.sensor] = Vector3f(float(info.pos[0]), float(info.pos[1]), float(info.pos[2]));
    device.rotations[info.sensor] =
        Quaternionf(float(info.quat[0]), float(info.quat[1]), float(info.quat[2]), float(info.quat[3]));
}

// One overload for each kind of remote. ConnectToDevice calls them by argument type, so a remote
// paired with the wrong record does not compile.
void RegisterHandler(vrpn_Analog_Remote& remote, VrpnAnalogDevice* device)
{
    remote.register_change_handler(device, &handle_analog);
}
void RegisterHandler(vrpn_Button_Remote& remote, VrpnButtonDevice* device)
{
    remote.register_change_handler(device, &handle_button);
}
void RegisterHandler(vrpn_Tracker_Remote& remote, VrpnTrackerDevice* device)
{
    // One registration serves the whole device; handle_tracker sorts the reports into slots by
    // their sensor number.
    remote.register_change_handler(device, &handle_tracker, -1);
}

// The player loop slot takes a plain function, so this forwards to the instance and does nothing
// when there is none.
void SynchronizeClusterInputs()
{
    if (s_ClusterInputModule != nullptr)
        s_ClusterInputModule->Update();
}

void InitClusterInput()
{
    InitializeClusterInputModule();
    gPlayerLoopCallbacks.InitializationSynchronizeInputs = &SynchronizeClusterInputs;
}
} // namespace

// The record owns its remote. The destructor is virtual because Reset deletes records through the
// base type.
VrpnDevice::~VrpnDevice()
{
    delete remote;
}

// Sets all four components to zero, not to identity: until the first report an entry reads w as 0,
// while one that has no device reads w as 1.
VrpnTrackerDevice::VrpnTrackerDevice()
{
    for (Quaternionf& rotation : rotations)
        rotation = Quaternionf(0.0F, 0.0F, 0.0F, 0.0F);
}

// Finds the device filed under the key or makes it on first use. The Handler argument is not used
// in the body; the callback is chosen by RegisterHandler.
template<class Device, class Remote, class Handler>
Device* ClusterInputModule::ConnectToDevice(const std::string& key, const std::string& device,
                                            const std::string& server, Handler)
{
    // Tested before the lookup, so an entry without a server gets no device even if another entry
    // has already made one under its key.
    if (server.empty())
        return nullptr;
    auto found = m_Devices.find(key);
    // Returns the existing device without comparing the server, so the address of the entry that
    // came first stays in force. The cast relies on the key's type prefix to match Device.
    if (found != m_Devices.end() && found->second != nullptr)
        return static_cast<Device*>(found->second);
    // The remote is named device@server, for example "Wand@" followed by the address.
    Remote* remote = new Remote((device + "@" + server).c_str(), nullptr);
    Device* record = TAVLO_NEW(Device, kMemClusterInput);
    record->remote = remote;
    // The record's address is handed out here, so the record must stay in place while the remote
    // lives. It is a separate allocation, and growing the map does not move it.
    RegisterHandler(*remote, record);
    m_Devices[key] = record;
    return record;
}

float ClusterInputModule::GetAxisValue(const std::string& key, const std::string& device, const std::string& server,
                                       int index)
{
    VrpnAnalogDevice* record =
        ConnectToDevice<VrpnAnalogDevice, vrpn_Analog_Remote>(key, device, server, &handle_analog);
    // A missing device and an index outside 0 to 31 both read as 0, so the caller cannot tell them
    // from a real zero.
    return record != nullptr && InRange(index) ? record->values[index] : 0.0F;
}

bool ClusterInputModule::GetButtonValue(const std::string& key, const std::string& device, const std::string& server,
                                        int index)
{
    VrpnButtonDevice* record =
        ConnectToDevice<VrpnButtonDevice, vrpn_Button_Remote>(key, device, server, &handle_button);
    return record != nullptr && InRange(index) && record->values[index];
}

Vector3f ClusterInputModule::GetTrackerPosition(const std::string& key, const std::string& device,
                                                const std::string& server, int index)
{
    VrpnTrackerDevice* record =
        ConnectToDevice<VrpnTrackerDevice, vrpn_Tracker_Remote>(key, device, server, &handle_tracker);
    return record != nullptr && InRange(index) ? record->positions[index] : Vector3f(0.0F, 0.0F, 0.0F);
}

Quaternionf ClusterInputModule::GetTrackerRotation(const std::string& key, const std::string& device,
                                                   const std::string& server, int index)
{
    VrpnTrackerDevice* record =
        ConnectToDevice<VrpnTrackerDevice, vrpn_Tracker_Remote>(key, device, server, &handle_tracker);
    return record != nullptr && InRange(index) ? record->rotations[index] : Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
}

// Only looks the key up; asking about a connection does not create a device.
bool ClusterInputModule::CheckConnection(const std::string& key) const
{
    const VrpnDevice* device = GetDevice(key);
    return device != nullptr && device->remote->connectionPtr() != nullptr &&
           device->remote->connectionPtr()->connected();
}

VrpnDevice* ClusterInputModule::GetDevice(const std::string& key) const
{
    auto found = m_Devices.find(key);
    return found != m_Devices.end() ? found->second : nullptr;
}

// Deleting a record deletes its remote too. Clearing the map afterwards drops the dangling
// pointers, and the next Update on a master connects again.
void ClusterInputModule::Reset()
{
    for (auto& [key, device] : m_Devices)
        TAVLO_DELETE(device, kMemClusterInput);
    m_Devices.clear();
}

void ClusterInputModule::Update()
{
    // Without a cluster renderer the node counts as master. A slave returns here, so it opens no
    // devices and its entries keep what the cluster state gave them.
    if (IClusterRenderer* cluster = GetIClusterRenderer(); cluster != nullptr && !cluster->IsMasterOfCluster())
        return;
    // Runs before the pumps: devices made during this call are already in the map and get their
    // first pump in the same frame.
    if (ClusterInputManager* manager = GetClusterInputManagerPtr())
        manager->Update();
    for (auto& [key, device] : m_Devices)
        device->remote->mainloop();
}

void InitializeClusterInputModule()
{
    // Calling this again keeps the existing module and its devices.
    if (s_ClusterInputModule == nullptr)
        s_ClusterInputModule = TAVLO_NEW(ClusterInputModule, kMemClusterInput);
}

void CleanupClusterInputModule()
{
    if (s_ClusterInputModule != nullptr)
        TAVLO_DELETE(s_ClusterInputModule, kMemClusterInput);
    // Null again, so that late callers see no module and a later InitializeClusterInputModule can
    // make a new one.
    s_ClusterInputModule = nullptr;
}

ClusterInputModule* GetClusterInputModule()
{
    return s_ClusterInputModule;
}

void RegisterModuleICalls_ClusterInput()
{
    ExportClusterInputBindings();
}

// Only registers the callback; the module itself is made when the callback runs. The IsRegistered
// test keeps a repeated call from registering it twice.
void InitializeModule_ClusterInput()
{
    CallbackArray& graphics = GlobalCallbacks::Get().initializedEngineGraphics;
    if (!graphics.IsRegistered(&InitClusterInput))
        graphics.Register(&InitClusterInput);
}

void CleanupModule_ClusterInput()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&InitClusterInput);
    // Cleared only if the slot still holds this module's function, so another function installed
    // there stays. Both hooks are taken out before the module is deleted.
    if (gPlayerLoopCallbacks.InitializationSynchronizeInputs == &SynchronizeClusterInputs)
        gPlayerLoopCallbacks.InitializationSynchronizeInputs = nullptr;
    CleanupClusterInputModule();
}

void RegisterModule_ClusterInput()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_ClusterInput, &InitializeModule_ClusterInput,
                              &CleanupModule_ClusterInput);
}

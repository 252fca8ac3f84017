#pragma once
// DeviceInfoEvent: the description of the device and installation the game runs on, with a 32-bit
// hash of the facts that identify an installation (operating system, application and engine
// versions, rooted and debug flags, VR device). The full constructor gathers only the hashed
// facts; CollectExtraInfo gathers the rest, so an unchanged installation costs little. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

namespace TavloEngine
{
namespace Connect
{
class DeviceInfoEvent : public CloudWebService::CloudServiceEvent
{
public:
    struct DeviceInfo
    {
        core::string os_ver;
        core::string app_ver;
        core::string engine_ver;
        bool rooted_jailbroken = false;
        bool debug_build = false;
        uint32_t device_info_hash = 0;
        core::string vr_device_name;
        core::string vr_device_model;
        std::vector<core::string> vr_devices;
        core::string make;
        core::string model;
        core::string cpu;
        uint32_t cpu_count = 0;
        uint32_t cpu_freq = 0;
        uint32_t ram = 0;
        uint32_t vram = 0;
        core::string screen;
        uint32_t dpi = 0;
        uint32_t platformid = 0;
        core::string lang;
        uint32_t sensors = 0;
        uint32_t flags = 0;
        core::string deviceid;
        core::string app_name;
        core::string app_install_mode;
        core::string app_install_store;
        core::string app_build_ver;
        core::string gfx_name;
        core::string gfx_vendor;
        core::string gfx_ver;
        core::string gfx_driver;
        uint32_t gfx_shader = 0;
        uint32_t gfx_api = 0;
        uint32_t gfx_tex = 0;
        uint32_t gfx_rt = 0;
        uint32_t gfx_flags = 0;
    };

    // Gathers the hashed facts and computes the hash.
    DeviceInfoEvent();
    // An advertising event: the identifier and its tracking flag, nothing else.
    DeviceInfoEvent(const TavloStr& advertisingId, bool trackingEnabled);
    ~DeviceInfoEvent() override = default;

    // Fills the enabled VR devices and every fact from "make" to "gfx_flags".
    void CollectExtraInfo();
    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

    // The hash of the identifying facts: SpookyHash 128 (both seeds 0x12345678) of their text, low
    // 32 bits of the first half.
    static uint32_t ComputeInfoHash(const DeviceInfo& info);

    DeviceInfo m_Info;
    core::string m_AdsId;
    bool m_AdsTracking = false;
};

} // namespace Connect
} // namespace TavloEngine

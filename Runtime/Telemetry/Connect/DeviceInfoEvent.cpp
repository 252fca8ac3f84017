#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"

#include <string>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Connect
{
namespace
{
core::string ToCore(const std::string& text)
{
    return core::string(text.c_str(), text.size());
}

uint32_t NonNegative(int32_t value)
{
    return value > 0 ? uint32_t(value) : 0u;
}
} // namespace

DeviceInfoEvent::DeviceInfoEvent() : CloudServiceEvent("deviceInfo", CloudWebService::kCloudEventFlagCacheImmediately)
{
    m_Info.os_ver = ToCore(PlatformWrapper::GetOperatingSystem());
    m_Info.app_ver = ToCore(PlatformWrapper::GetApplicationVersion());
    m_Info.engine_ver = PlatformWrapper::GameEngineVersion();
    m_Info.rooted_jailbroken = PlatformWrapper::IsRootedOrJailbroken();
    m_Info.debug_build = PlatformWrapper::IsDebugDevice();
    m_Info.vr_device_name = ToCore(PlatformWrapper::GetVRDeviceName());
    m_Info.vr_device_model = ToCore(PlatformWrapper::GetVRDeviceModel());
    m_Info.device_info_hash = ComputeInfoHash(m_Info);
}

DeviceInfoEvent::DeviceInfoEvent(const TavloStr& advertisingId, bool trackingEnabled)
    : CloudServiceEvent("deviceInfo", CloudWebService::kCloudEventFlagCacheImmediately),
      m_AdsId(advertisingId.c_str(), advertisingId.size()), m_AdsTracking(trackingEnabled)
{
}

uint32_t DeviceInfoEvent::ComputeInfoHash(const DeviceInfo& info)
{
    const std::string text = Format("%s%s%s%d%d%s%s", info.os_ver.c_str(), info.app_ver.c_str(),
                                    info.engine_ver.c_str(), info.rooted_jailbroken ? 1 : 0, info.debug_build ? 1 : 0,
                                    info.vr_device_name.c_str(), info.vr_device_model.c_str());
    uint64_t first = 0x12345678;
    uint64_t second = 0x12345678;
    SpookyHash::Hash128(text.data(), text.size(), &first, &second);
    return uint32_t(first);
}

void DeviceInfoEvent::CollectExtraInfo()
{
    m_Info.vr_devices = PlatformWrapper::GetEnabledVRDevices();
    m_Info.make = ToCore(PlatformWrapper::GetRuntimePlatformString());
    m_Info.model = ToCore(PlatformWrapper::GetDeviceModel());
    m_Info.cpu = ToCore(PlatformWrapper::GetProcessorType());
    m_Info.cpu_count = NonNegative(PlatformWrapper::GetProcessorCount());
    m_Info.cpu_freq = NonNegative(PlatformWrapper::GetProcessorFrequencyMHz());
    m_Info.ram = NonNegative(PlatformWrapper::GetPhysicalMemoryMB());
    m_Info.vram = NonNegative(PlatformWrapper::GetVideoMemoryMB());
    m_Info.screen = ToCore(PlatformWrapper::GetScreenResolution());
    m_Info.dpi = NonNegative(PlatformWrapper::GetScreenDPI());
    m_Info.platformid = NonNegative(PlatformWrapper::GetRuntimePlatformId());
    m_Info.lang = ToCore(PlatformWrapper::GetSystemLanguageCulture());
    m_Info.sensors = PlatformWrapper::GetSensorFlags();
    m_Info.flags = PlatformWrapper::GetInfoFlags();
    m_Info.deviceid = ToCore(PlatformWrapper::GetDeviceUniqueIdentifier());
    m_Info.app_name = ToCore(PlatformWrapper::GetBundleIdentifier());
    m_Info.app_install_mode = ToCore(PlatformWrapper::GetApplicationInstallMode());
    m_Info.app_install_store = ToCore(PlatformWrapper::GetApplicationInstallerName());
    m_Info.app_build_ver = ToCore(PlatformWrapper::GetBuildVersion());
    m_Info.gfx_name = ToCore(PlatformWrapper::GetGraphicsRendererString());
    m_Info.gfx_vendor = ToCore(PlatformWrapper::GetGraphicsVendor());
    m_Info.gfx_ver = ToCore(PlatformWrapper::GetCleanGraphicsFixedVersion());
    m_Info.gfx_driver = ToCore(PlatformWrapper::GetGraphicsDriverLibraryString());
    m_Info.gfx_shader = NonNegative(PlatformWrapper::GetShaderCaps());
    m_Info.gfx_api = NonNegative(PlatformWrapper::GetRendererAPI());
    m_Info.gfx_tex = PlatformWrapper::GetTextureFormatSupportFlags();
    m_Info.gfx_rt = PlatformWrapper::GetRenderTextureFormatSupportFlags();
    m_Info.gfx_flags = PlatformWrapper::GetGraphicsCapsSupportFlags();
}

void DeviceInfoEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    if (!m_AdsId.empty())
    {
        writer.Transfer(m_AdsId, "adsid");
        writer.Transfer(m_AdsTracking, "ads_tracking");
        return;
    }
    DeviceInfo& info = m_Info;
    writer.Transfer(info.os_ver, "os_ver");
    writer.Transfer(info.app_ver, "app_ver");
    writer.Transfer(info.engine_ver, "engine_ver");
    writer.Transfer(info.rooted_jailbroken, "rooted_jailbroken");
    writer.Transfer(info.debug_build, "debug_build");
    if (!info.vr_device_name.empty())
        writer.Transfer(info.vr_device_name, "vr_device_name");
    if (!info.vr_device_model.empty())
        writer.Transfer(info.vr_device_model, "vr_device_model");
    if (!info.vr_devices.empty())
        writer.Transfer(info.vr_devices, "vr_devices");
    writer.Transfer(info.device_info_hash, "device_info_hash");
    writer.Transfer(info.make, "make");
    writer.Transfer(info.model, "model");
    writer.Transfer(info.cpu, "cpu");
    writer.Transfer(info.cpu_count, "cpu_count");
    writer.Transfer(info.cpu_freq, "cpu_freq");
    writer.Transfer(info.ram, "ram");
    writer.Transfer(info.vram, "vram");
    writer.Transfer(info.screen, "screen");
    writer.Transfer(info.dpi, "dpi");
    writer.Transfer(info.platformid, "platformid");
    writer.Transfer(info.lang, "lang");
    writer.Transfer(info.sensors, "sensors");
    writer.Transfer(info.flags, "flags");
    writer.Transfer(info.deviceid, "deviceid");
    writer.Transfer(info.app_name, "app_name");
    writer.Transfer(info.app_install_mode, "app_install_mode");
    writer.Transfer(info.app_install_store, "app_install_store");
    writer.Transfer(info.app_build_ver, "app_build_ver");
    writer.Transfer(info.gfx_name, "gfx_name");
    writer.Transfer(info.gfx_vendor, "gfx_vendor");
    writer.Transfer(info.gfx_ver, "gfx_ver");
    writer.Transfer(info.gfx_driver, "gfx_driver");
    writer.Transfer(info.gfx_shader, "gfx_shader");
    writer.Transfer(info.gfx_api, "gfx_api");
    writer.Transfer(info.gfx_tex, "gfx_tex");
    writer.Transfer(info.gfx_rt, "gfx_rt");
    writer.Transfer(info.gfx_flags, "gfx_flags");
}

} // namespace Connect
} // namespace TavloEngine

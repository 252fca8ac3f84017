#include "Runtime/Telemetry/HardwareInfoReporter.h"

#include <openssl/evp.h>

#include <cstring>

#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Web/WWW.h"

namespace PlatformWrapper = TavloEngine::PlatformWrapper;

const char* const HardwareInfoReporter::kHardwareReportDoneKey = "StandaloneStatsDone";
const char* const HardwareInfoReporter::kDefaultHardwareReportURL = "https://stats.tavlo-cloud.example/HWStats.cgi";

namespace
{
#if defined(TAVLO_HARDWARE_REPORT_SIGNATURE)
std::string s_ReportSignature = TAVLO_HARDWARE_REPORT_SIGNATURE;
#else
std::string s_ReportSignature;
#endif
std::string s_ReportUrl = HardwareInfoReporter::kDefaultHardwareReportURL;

RuntimeStatic<HardwareInfoReporter> s_HardwareInfoReporter(kMemCloudService, alignof(HardwareInfoReporter), "Telemetry",
                                                           "HardwareInfoReporter");

std::string Decimal(int64_t value)
{
    return std::to_string(value);
}
} // namespace

HardwareInfoReporter& GetHardwareInfoReporter()
{
    return *s_HardwareInfoReporter.EnsureInitialized();
}

void HardwareInfoReporter::SetReportSignature(const std::string& signature)
{
    s_ReportSignature = signature;
}

void HardwareInfoReporter::SetReportUrl(const std::string& url)
{
    s_ReportUrl = url.empty() ? kDefaultHardwareReportURL : url;
}

HardwareInfoReporter::HardwareInfoReporter()
{
    InitializeClass();
}

HardwareInfoReporter::~HardwareInfoReporter()
{
    CleanupClass();
}

void HardwareInfoReporter::InitializeClass()
{
    if (!m_Registered)
        m_Registered = GlobalCallbacks::Get().initializedEngineGraphics.Register(&ReportHardwareInfoStatic);
}

void HardwareInfoReporter::CleanupClass()
{
    if (m_Registered)
        GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&ReportHardwareInfoStatic);
    m_Registered = false;
    if (m_Request != nullptr)
        m_Request->Release();
    m_Request = nullptr;
}

void HardwareInfoReporter::ReportHardwareInfoStatic()
{
    GetHardwareInfoReporter().ReportHardwareInfo();
}

bool HardwareInfoReporter::IsHwStatsEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return IsHumanControllingUs() && settings != nullptr && settings->GetSubmitAnalytics();
}

std::string HardwareInfoReporter::EscapeFieldString(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    static const char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string escaped;
    escaped.reserve(text.size());
    for (const unsigned char c : text)
    {
        if (c == ' ')
            escaped += '+';
        else if (c < 0x20 || c > 0x7E || std::strchr(kEscaped, c) != nullptr)
        {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
        else
            escaped += char(c);
    }
    return escaped;
}

std::string HardwareInfoReporter::ReportHash(const std::string& signature)
{
    const std::string text = signature + PlatformWrapper::GetOperatingSystem() + PlatformWrapper::GetProcessorType() +
                             PlatformWrapper::GetGraphicsRendererString() + PlatformWrapper::GetGraphicsVendor() +
                             PlatformWrapper::GetGraphicsFixedVersion();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string HardwareInfoReporter::BuildReportBody(const std::string& signature)
{
    auto E = &EscapeFieldString;
    std::string body = "os=" + E(PlatformWrapper::GetOperatingSystem());
    body += "&cpu=" + E(PlatformWrapper::GetProcessorType());
    body += "&gfxname=" + E(PlatformWrapper::GetGraphicsRendererString());
    body += "&gfxvendor=" + E(PlatformWrapper::GetGraphicsVendor());
    body += "&gfxversion=" + E(PlatformWrapper::GetGraphicsFixedVersion());
    body += "&gfxdriver=" + E(PlatformWrapper::GetGraphicsDriverLibraryString());
    body += "&gfxshader=" + Decimal(PlatformWrapper::GetShaderCaps());
    if (IsGfxDevice())
        body += "&gfxapi=" + Decimal(PlatformWrapper::GetRendererAPI());
    body += "&gfxtex=" + Decimal(PlatformWrapper::GetTextureFormatSupportFlags());
    body += "&gfxrt=" + Decimal(PlatformWrapper::GetRenderTextureFormatSupportFlags());
    body += "&gfxflags=" + Decimal(PlatformWrapper::GetGraphicsCapsSupportFlags());
    body += "&cpucount=" + Decimal(PlatformWrapper::GetProcessorCount());
    body += "&cpufreq=" + Decimal(PlatformWrapper::GetProcessorFrequencyMHz());
    body += "&ram=" + Decimal(PlatformWrapper::GetPhysicalMemoryMB());
    body += "&vram=" + Decimal(PlatformWrapper::GetVideoMemoryMB());
    body += "&screen=" + E(PlatformWrapper::GetScreenResolution());
    body += "&dpi=" + Decimal(PlatformWrapper::GetScreenDPI());
    body += "&platform=" + Decimal(PlatformWrapper::GetRuntimePlatformId());
    body += "&lang=" + E(PlatformWrapper::GetSystemLanguageCulture());
    body += "&sensors=" + Decimal(PlatformWrapper::GetSensorFlags());
    body += "&flags=" + Decimal(PlatformWrapper::GetInfoFlags());
    body += "&hash=" + ReportHash(signature);
    body += "&appId=" + E(PlatformWrapper::GetApplicationId());
    body += "&debug=" + Decimal(PlatformWrapper::IsDebugDevice() ? 1 : 0);
    // The remaining texts come from the game's settings and devices: encoded like the others, so
    // none can end its field or add one.
    body += "&tavlo=" + E(PlatformWrapper::GameEngineVersion());
    body += "&build=" + E(PlatformWrapper::GetBuildVersion());
    const std::string projectId = PlatformWrapper::GetCloudProjectId();
    if (!projectId.empty())
        body += "&projectId=" + E(projectId);
    body += "&localProjectId=" + E(PlatformWrapper::GetProductGUID());
    if (GetTavloConnectSettingsPtr() != nullptr)
        body += "&tavloId=" + E(PlatformWrapper::GetCloudUserId());
    body += "&vrDeviceName=" + E(PlatformWrapper::GetVRDeviceName());
    body += "&vrDeviceModel=" + E(PlatformWrapper::GetVRDeviceModel());
    return body;
}

void HardwareInfoReporter::ReportHardwareInfo()
{
    if (s_ReportSignature.empty() || !IsHwStatsEnabled() || GetGlobalBoolPreference(kHardwareReportDoneKey, false))
        return;
    // Counted as sent from here on, even when the request fails.
    SetGlobalBoolPreference(kHardwareReportDoneKey, true);
    const std::string body = BuildReportBody(s_ReportSignature);
    WWW::Headers headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    if (m_Request != nullptr)
        m_Request->Release();
    m_Request = WWW::Create(s_ReportUrl, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), headers,
                            false, Hash128(), 0);
}

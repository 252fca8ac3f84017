#include "Runtime/Telemetry/HardwareInfoReporter.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Web/WWW.h"

namespace PW = TavloEngine::PlatformWrapper;

const char* const HardwareInfoReporter::kHardwareReportDoneKey = "StandaloneStatsDone";

namespace
{
#ifdef TAVLO_HARDWARE_REPORT_URL
const char* const kBuiltHardwareReportURL = TAVLO_HARDWARE_REPORT_URL;
#else
const char* const kBuiltHardwareReportURL = "";
#endif
#ifdef TAVLO_HARDWARE_REPORT_SIGNATURE
const char* const kBuiltReportSignature = TAVLO_HARDWARE_REPORT_SIGNATURE;
#else
const char* const kBuiltReportSignature = "";
#endif

// The deployment's setting: the environment's value where one is given, else the build's.
std::string DeploymentSetting(const char* name, const char* built)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(built);
}

HardwareInfoReporter* s_HardwareInfoReporter = nullptr;

void CreateHardwareInfoReporter(void*)
{
    if (s_HardwareInfoReporter == nullptr)
        s_HardwareInfoReporter = TAVLO_NEW(HardwareInfoReporter, kMemDefault)();
}

void DestroyHardwareInfoReporter(void*)
{
    if (s_HardwareInfoReporter != nullptr)
        TAVLO_DELETE(s_HardwareInfoReporter, kMemDefault);
    s_HardwareInfoReporter = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_HardwareInfoReporterCallbacks(&CreateHardwareInfoReporter,
                                                                    &DestroyHardwareInfoReporter, 0);

void AppendField(std::string& body, const char* key, const std::string& value)
{
    body += key;
    body += value;
}

void AppendNumber(std::string& body, const char* key, long long value)
{
    char text[32];
    snprintf(text, sizeof(text), "%lld", value);
    AppendField(body, key, text);
}

void AppendUnsigned(std::string& body, const char* key, unsigned long long value)
{
    char text[32];
    snprintf(text, sizeof(text), "%llu", value);
    AppendField(body, key, text);
}
} // namespace

std::string EscapeFieldString(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    static const char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            out += '+';
        else if (byte < 0x20 || byte > 0x7E || strchr(kEscaped, c) != nullptr)
        {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
        else
            out += c;
    }
    return out;
}

HardwareInfoReporter::HardwareInfoReporter()
    : m_Url(DeploymentSetting("TAVLO_HARDWARE_REPORT_URL", kBuiltHardwareReportURL)),
      m_Signature(DeploymentSetting("TAVLO_HARDWARE_REPORT_SIGNATURE", kBuiltReportSignature))
{
    InitializeClass();
}

HardwareInfoReporter::~HardwareInfoReporter()
{
    CleanupClass();
}

void HardwareInfoReporter::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&ReportHardwareInfoStatic);
}

void HardwareInfoReporter::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&ReportHardwareInfoStatic);
    if (m_Request != nullptr)
        m_Request->Release();
    m_Request = nullptr;
}

void HardwareInfoReporter::SetReportSettings(const std::string& url, const std::string& signature)
{
    m_Url = url;
    m_Signature = signature;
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

std::string HardwareInfoReporter::ComputeReportHash(const std::string& signature, const std::string& os,
                                                    const std::string& cpu, const std::string& renderer,
                                                    const std::string& vendor, const std::string& version)
{
    const std::string text = signature + os + cpu + renderer + vendor + version;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i)
    {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

std::string HardwareInfoReporter::BuildReportBody(const std::string& signature)
{
    const std::string os = PW::GetOperatingSystem();
    const std::string cpu = PW::GetProcessorType();
    const std::string renderer = PW::GetGraphicsRendererString();
    const std::string vendor = PW::GetGraphicsVendor();
    const std::string version = PW::GetGraphicsFixedVersion();
    std::string body;
    AppendField(body, "os=", EscapeFieldString(os));
    AppendField(body, "&cpu=", EscapeFieldString(cpu));
    AppendField(body, "&gfxname=", EscapeFieldString(renderer));
    AppendField(body, "&gfxvendor=", EscapeFieldString(vendor));
    AppendField(body, "&gfxversion=", EscapeFieldString(version));
    AppendField(body, "&gfxdriver=", EscapeFieldString(PW::GetGraphicsDriverLibraryString()));
    AppendNumber(body, "&gfxshader=", PW::GetShaderCaps());
    if (IsGfxDevice())
        AppendNumber(body, "&gfxapi=", PW::GetRendererAPI());
    AppendUnsigned(body, "&gfxtex=", PW::GetTextureFormatSupportFlags());
    AppendUnsigned(body, "&gfxrt=", PW::GetRenderTextureFormatSupportFlags());
    AppendUnsigned(body, "&gfxflags=", PW::GetGraphicsCapsSupportFlags());
    AppendNumber(body, "&cpucount=", PW::GetProcessorCount());
    AppendNumber(body, "&cpufreq=", PW::GetProcessorFrequencyMHz());
    AppendNumber(body, "&ram=", PW::GetPhysicalMemoryMB());
    AppendNumber(body, "&vram=", PW::GetVideoMemoryMB());
    AppendField(body, "&screen=", EscapeFieldString(PW::GetScreenResolution()));
    AppendNumber(body, "&dpi=", PW::GetScreenDPI());
    AppendNumber(body, "&platform=", PW::GetRuntimePlatformId());
    AppendField(body, "&lang=", EscapeFieldString(PW::GetSystemLanguageCulture()));
    AppendUnsigned(body, "&sensors=", PW::GetSensorFlags());
    AppendUnsigned(body, "&flags=", PW::GetInfoFlags());
    AppendField(body, "&hash=", ComputeReportHash(signature, os, cpu, renderer, vendor, version));
    AppendField(body, "&appId=", EscapeFieldString(PW::GetApplicationId()));
    AppendNumber(body, "&debug=", PW::IsDebugDevice() ? 1 : 0);
    AppendField(body, "&tavlo=", PW::GameEngineVersion());
    AppendField(body, "&build=", PW::GetBuildVersion());
    const std::string projectId = PW::GetCloudProjectId();
    if (!projectId.empty())
        AppendField(body, "&projectId=", projectId);
    AppendField(body, "&localProjectId=", PW::GetProductGUID());
    if (GetManagerPtrFromContext(ManagerContext::kTavloConnectSettings) != nullptr)
        AppendField(body, "&tavloId=", PW::GetCloudUserId());
    AppendField(body, "&vrDeviceName=", PW::GetVRDeviceName());
    AppendField(body, "&vrDeviceModel=", PW::GetVRDeviceModel());
    return body;
}

void HardwareInfoReporter::ReportHardwareInfo()
{
    if (!IsHwStatsEnabled() || GetGlobalBoolPreference(kHardwareReportDoneKey, false))
        return;
    // A build without its deployment's endpoint and signature has nowhere to report.
    if (m_Url.empty() || m_Signature.empty())
        return;
    // Set before sending: from here on the report counts as sent, even if the post fails.
    SetGlobalBoolPreference(kHardwareReportDoneKey, true);
    const std::string body = BuildReportBody(m_Signature);
    WWW::Headers headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    if (m_Request != nullptr)
        m_Request->Release();
    m_Request = WWW::Create(m_Url, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), headers, false,
                            Hash128(), 0);
}

HardwareInfoReporter& GetHardwareInfoReporter()
{
    CreateHardwareInfoReporter(nullptr);
    return *s_HardwareInfoReporter;
}

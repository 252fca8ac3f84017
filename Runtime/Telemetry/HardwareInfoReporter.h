#pragma once
// HardwareInfoReporter: once per machine, posts the player's hardware and graphics facts as a
// URL-encoded form to the hardware-report endpoint, right after the engine's graphics start. A
// machine-wide preference ("StandaloneStatsDone") remembers that it was sent, so a machine reports
// once whatever game later runs on it; it is set before sending, so a failed post is never tried
// again. Only a run under human control whose game allows usage reports reports at all. Nothing
// reads the answer. Main thread.
//
// The endpoint and the report signature are the deployment's settings: the environment's
// TAVLO_HARDWARE_REPORT_URL and TAVLO_HARDWARE_REPORT_SIGNATURE when set, else the values the build
// was given under the same names; a player with neither never reports. The signature is mixed into the report's hash so that the service can tell reports of
// genuine players: obfuscation, not authentication, since every player carries it.
#include <string>

#include "Runtime/Core/Strings/CoreString.h"

class WWW;

class HardwareInfoReporter
{
public:
    static const char* const kHardwareReportDoneKey;

    HardwareInfoReporter();
    ~HardwareInfoReporter();
    HardwareInfoReporter(const HardwareInfoReporter&) = delete;
    HardwareInfoReporter& operator=(const HardwareInfoReporter&) = delete;

    // Adds or removes the report on the list run once the engine's graphics are up.
    void InitializeClass();
    void CleanupClass();
    static void ReportHardwareInfoStatic();
    static bool IsHwStatsEnabled();
    void ReportHardwareInfo();

    // The form body and its hash; the signature is the build's (or a test's).
    static std::string BuildReportBody(const std::string& signature);
    static std::string ComputeReportHash(const std::string& signature, const std::string& os, const std::string& cpu,
                                         const std::string& renderer, const std::string& vendor,
                                         const std::string& version);

    // A test's endpoint and signature in place of the build's (empty: none, so no report).
    void SetReportSettings(const std::string& url, const std::string& signature);
    WWW* GetRequest() const { return m_Request; }

private:
    WWW* m_Request = nullptr;
    std::string m_Url;
    std::string m_Signature;
};

// Each byte: space to "+", controls, bytes above 0x7E and @&;:<>=?"'/\!#%+ to "%xx" (lowercase);
// the rest as it is.
std::string EscapeFieldString(const std::string& text);

HardwareInfoReporter& GetHardwareInfoReporter();

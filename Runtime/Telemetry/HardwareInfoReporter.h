#pragma once
// HardwareInfoReporter: once per machine, right after the engine's graphics start-up, posts the
// machine's hardware and graphics facts as a form to the hardware-report endpoint. A machine-wide
// preference remembers that it was sent; it is set before the request goes out, so a failed report
// is never retried. Only a human-controlled run of a game that allows usage reports sends, and
// only a build that was given the report signature. The answer is never read. Main thread.
#include <string>

class WWW;

class HardwareInfoReporter
{
public:
    HardwareInfoReporter();
    ~HardwareInfoReporter();
    HardwareInfoReporter(const HardwareInfoReporter&) = delete;
    HardwareInfoReporter& operator=(const HardwareInfoReporter&) = delete;

    void InitializeClass();
    void CleanupClass();

    static bool IsHwStatsEnabled();
    void ReportHardwareInfo();
    static void ReportHardwareInfoStatic();

    // The form body and its hash field for a signature.
    static std::string BuildReportBody(const std::string& signature);
    static std::string ReportHash(const std::string& signature);
    // A form value: a space as "+", control bytes, bytes past 0x7E and the form's and URL's own
    // punctuation as "%" and two lowercase hex digits; everything else as it is.
    static std::string EscapeFieldString(const std::string& text);

    // The signature is a deployment setting given at build time (none in the tree); tests give
    // their own. It only lets the service tell our players' reports apart: it is obfuscation, not
    // authentication, since any player binary carries it.
    static void SetReportSignature(const std::string& signature);
    static void SetReportUrl(const std::string& url);
    WWW* GetReportRequest() const { return m_Request; }

    static const char* const kHardwareReportDoneKey;
    static const char* const kDefaultHardwareReportURL;

private:
    WWW* m_Request = nullptr;
    bool m_Registered = false;
};

HardwareInfoReporter& GetHardwareInfoReporter();

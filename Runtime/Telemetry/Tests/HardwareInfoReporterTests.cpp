// The one-time hardware report: its value encoding, its form fields and hash, who may send it,
// and the machine-wide flag that makes it once per machine (set before sending, never retried).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <map>
#include <string>

#include "Runtime/Core/SystemInfo/GlobalPreferences.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/HardwareInfoReporter.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"

namespace PlatformWrapper = TavloEngine::PlatformWrapper;

namespace
{
class MemoryPreferenceStore : public GlobalPreferenceStore
{
public:
    bool Get(const char* key, core::string& value) override
    {
        const auto found = m_Values.find(key);
        if (found == m_Values.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    bool Set(const char* key, const char* value) override
    {
        m_Values[key] = value;
        return true;
    }
    std::map<std::string, std::string> m_Values;
};

const char kTestSignature[] = "signature-of-the-tests-only!";

class HardwareInfoReporterTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        SetGlobalPreferenceStore(&m_Store);
        m_SavedBatchmode = IsBatchmode();
        SetIsBatchmode(false);
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Settings);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        HardwareInfoReporter::SetReportSignature(kTestSignature);
        HardwareInfoReporter::SetReportUrl(m_Server.Url("/HWStats.cgi"));
    }
    void TearDown() override
    {
        HardwareInfoReporter::SetReportSignature("");
        HardwareInfoReporter::SetReportUrl("");
        GetHardwareInfoReporter().CleanupClass();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetIsBatchmode(m_SavedBatchmode);
        SetGlobalPreferenceStore(nullptr);
        RuntimeStartupTest::TearDown();
    }
    bool Done() { return GetGlobalBoolPreference(HardwareInfoReporter::kHardwareReportDoneKey, false); }

    MemoryPreferenceStore m_Store;
    LoopbackHttpServer m_Server;
    PlayerSettings* m_Settings = nullptr;
    bool m_SavedBatchmode = false;
};
} // namespace

TEST(HardwareInfoReporterEscape, FieldValuesEncodeFormAndUrlPunctuation)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a b+c/d", "a+b%2bc%2fd"},
        {"\t", "%09"},
        {"\xe9", "%e9"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {std::string("\x00\x1f\x7f", 3), "%00%1f%7f"},
        {"Az09-_.~*()[]{}|^`$,", "Az09-_.~*()[]{}|^`$,"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, HardwareInfoReporter::EscapeFieldString(c.first)) << c.first;
}

TEST_F(HardwareInfoReporterTest, AHumanRunPostsTheReportOnceAndSetsTheFlag)
{
    HardwareInfoReporter& reporter = GetHardwareInfoReporter();
    reporter.ReportHardwareInfo();
    EXPECT_TRUE(Done());
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    const LoopbackHttpServer::Request request = m_Server.Requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(std::vector<std::string>{"application/x-www-form-urlencoded"},
              LoopbackHttpServer::HeaderValues(request.head, "Content-Type"));
    const std::string& body = request.body;
    EXPECT_EQ(0u,
              body.rfind("os=" + HardwareInfoReporter::EscapeFieldString(PlatformWrapper::GetOperatingSystem()), 0));
    const std::string last =
        "&vrDeviceModel=" + HardwareInfoReporter::EscapeFieldString(PlatformWrapper::GetVRDeviceModel());
    EXPECT_EQ(body.size() - last.size(), body.rfind(last)) << body;
    EXPECT_EQ(std::string::npos, body.find("&gfxapi=")) << "no graphics device";
    EXPECT_EQ(std::string::npos, body.find("&projectId=")) << "no cloud project";

    // The hash: MD5 of the signature and the five texts, run together, in lowercase hex.
    const std::string text = std::string(kTestSignature) + PlatformWrapper::GetOperatingSystem() +
                             PlatformWrapper::GetProcessorType() + PlatformWrapper::GetGraphicsRendererString() +
                             PlatformWrapper::GetGraphicsVendor() + PlatformWrapper::GetGraphicsFixedVersion();
    unsigned char digest[16];
    unsigned int length = 0;
    ASSERT_EQ(1, EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr));
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_NE(std::string::npos, body.find(std::string("&hash=") + hex + "&appId=")) << body;

    reporter.ReportHardwareInfo();
    EXPECT_EQ(1u, m_Server.Requests().size()) << "a second start sends nothing";
}

TEST_F(HardwareInfoReporterTest, NothingIsSentOrMarkedWithoutConsentOrSignature)
{
    struct Case
    {
        const char* name;
        bool batchmode, submitAnalytics, signature;
    };
    const Case cases[] = {
        {"batch-mode run", true, true, true},
        {"usage reports off", false, false, true},
        {"no signature in this build", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetIsBatchmode(c.batchmode);
        m_Settings->SetSubmitAnalytics(c.submitAnalytics);
        HardwareInfoReporter::SetReportSignature(c.signature ? kTestSignature : "");
        GetHardwareInfoReporter().ReportHardwareInfo();
        EXPECT_FALSE(Done());
        EXPECT_EQ(nullptr, GetHardwareInfoReporter().GetReportRequest());
    }
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(HardwareInfoReporterTest, AFailedReportIsNeverRetried)
{
    // Nothing listens on the discard port: the request fails.
    HardwareInfoReporter::SetReportUrl("http://127.0.0.1:9/HWStats.cgi");
    GetHardwareInfoReporter().ReportHardwareInfo();
    EXPECT_TRUE(Done()) << "the flag is set before the request goes out";
    HardwareInfoReporter::SetReportUrl(m_Server.Url("/HWStats.cgi"));
    GetHardwareInfoReporter().ReportHardwareInfo();
    EXPECT_TRUE(m_Server.Requests().empty());
}

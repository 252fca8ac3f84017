// The one-time hardware report: the form's encoding and hash, one post per machine to a loopback
// collector under a human-controlled run that allows usage reports, and the machine-wide done
// flag (in an in-memory preference store) that a failed post leaves set.
#include <gtest/gtest.h>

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
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A test's own 28 characters, not the deployment's.
const char kTestSignature[] = "0123456789012345678901234567";

// Escaping works on single bytes. A space becomes a plus, so a literal plus has to become %2b to
// stay distinct, and "a b+c/d" gives "a+b%2bc%2fd". The hex digits are lowercase. Hyphen, dot,
// underscore and parentheses pass unchanged, and 0xE9 becomes %e9 with no UTF-8 conversion first.
TEST(HardwareReportForm, FieldsAreEscapedByteByByte)
{
    const struct
    {
        std::string text;
        const char* escaped;
    } cases[] = {
        {"a b+c/d", "a+b%2bc%2fd"},
        {"\t", "%09"},
        {"\xE9", "%e9"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"Mesa-23.2 (x86_64)", "Mesa-23.2+(x86_64)"},
        {std::string("\x7F\x1F", 2), "%7f%1f"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.escaped, EscapeFieldString(c.text)) << c.text;
}

TEST(HardwareReportForm, TheHashIsTheLowercaseMD5OfTheSignatureAndTheRawGraphicsFacts)
{
    // A fixed digest pins the order and joining of the inputs. Any change to either, or to the
    // letter case of the hex, fails here.
    EXPECT_EQ("57c51402ee783e6906ecb7401d221a62",
              HardwareInfoReporter::ComputeReportHash(kTestSignature, "Linux", "CPU", "GPU", "Vendor", "4.5"));
}

// Stands in for the machine-wide store, so a test neither reads nor changes the preferences of the
// machine it runs on.
class MemoryPreferenceStore : public GlobalPreferenceStore
{
public:
    // A missing key returns false and leaves value untouched, which is different from a key stored
    // with empty text.
    bool Get(const char* key, core::string& value) override
    {
        const auto found = m_Values.find(key);
        if (found == m_Values.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    // Overwrites an earlier value. The value must not be null, because it is assigned to a
    // std::string.
    bool Set(const char* key, const char* value) override
    {
        m_Values[key] = value;
        return true;
    }
    std::map<std::string, std::string> m_Values;
};

// The test framework builds a new fixture for each test, so the store starts empty and the done
// flag starts unset.
class HardwareReportTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The store is registered by address, so TearDown has to unregister it before this fixture
        // is destroyed.
        SetGlobalPreferenceStore(&m_Store);
        m_Settings = GetPlayerSettingsPtr();
        // Settings are produced only when the context has none. m_MadeSettings records that this
        // fixture owns them, so TearDown never destroys an object that was already there.
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<PlayerSettings*>(
                Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
            m_MadeSettings = true;
        }
        m_Settings->SetSubmitAnalytics(true);
        m_WasBatchmode = IsBatchmode();
        // Batch mode suppresses the report, so it is switched off whatever the test process was
        // started with. The earlier value is kept for TearDown.
        SetIsBatchmode(false);
        m_Server.SetResponse(LoopbackHttpServer::Response());
        m_Reporter.SetReportSettings(m_Server.Url("/HWStats.cgi"), kTestSignature);
    }
    void TearDown() override
    {
        // The reporter is cleaned up first, while the store, settings and server it works with
        // still exist.
        m_Reporter.CleanupClass();
        SetIsBatchmode(m_WasBatchmode);
        SetGlobalPreferenceStore(nullptr);
        if (m_MadeSettings)
        {
            // The context pointer is cleared before the object is destroyed, so the context never
            // holds a dangling pointer.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        RuntimeStartupTest::TearDown();
    }
    // Reads through the global preference call, as other code would, and an absent key counts as
    // not done.
    bool Done() { return GetGlobalBoolPreference(HardwareInfoReporter::kHardwareReportDoneKey, false); }

    MemoryPreferenceStore m_Store;
    PlayerSettings* m_Settings = nullptr;
    bool m_MadeSettings = false;
    bool m_WasBatchmode = false;
    LoopbackHttpServer m_Server;
    // Declared after the server, so it is destroyed before it.
    HardwareInfoReporter m_Reporter;
};

TEST_F(HardwareReportTest, AHumanRunThatAllowsUsageReportsPostsTheFormOnceAndSetsTheFlag)
{
    ASSERT_TRUE(HardwareInfoReporter::IsHwStatsEnabled());
    m_Reporter.ReportHardwareInfo();
    EXPECT_TRUE(Done());
    // The request is waited for, and the assertion also protects the index into Requests() below.
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    const LoopbackHttpServer::Request request = m_Server.Requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/HWStats.cgi", request.target);
    EXPECT_EQ(std::vector<std::string>{"application/x-www-form-urlencoded"},
              LoopbackHttpServer::HeaderValues(request.head, "Content-Type"));
    const std::string& body = request.body;
    // Position 0 means the body begins with os, followed directly by cpu. The value is escaped
    // here, while the hash further down takes the unescaped one.
    EXPECT_EQ(0u, body.find("os=" + EscapeFieldString(TavloEngine::PlatformWrapper::GetOperatingSystem()) + "&cpu="))
        << body;
    const std::string tail = "&vrDeviceModel=" + TavloEngine::PlatformWrapper::GetVRDeviceModel();
    // Both sizes are unsigned. Without this check a body shorter than the tail would wrap the
    // subtraction, and substr would throw instead of failing cleanly.
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(tail, body.substr(body.size() - tail.size())) << body;
    EXPECT_EQ(std::string::npos, body.find("&gfxapi=")) << "no graphics device in this run";
    const std::string hash = HardwareInfoReporter::ComputeReportHash(
        kTestSignature, TavloEngine::PlatformWrapper::GetOperatingSystem(),
        TavloEngine::PlatformWrapper::GetProcessorType(), TavloEngine::PlatformWrapper::GetGraphicsRendererString(),
        TavloEngine::PlatformWrapper::GetGraphicsVendor(), TavloEngine::PlatformWrapper::GetGraphicsFixedVersion());
    EXPECT_NE(std::string::npos, body.find("&hash=" + hash + "&appId=")) << body;

    // A second start on the same machine.
    HardwareInfoReporter second;
    // This reporter has the same working address and signature, so only the stored flag can hold
    // it back.
    second.SetReportSettings(m_Server.Url("/HWStats.cgi"), kTestSignature);
    second.ReportHardwareInfo();
    // A null request shows that it stopped before creating a post, so the count below needs no
    // wait.
    EXPECT_EQ(nullptr, second.GetRequest());
    second.CleanupClass();
    EXPECT_EQ(1u, m_Server.Requests().size());
}

TEST_F(HardwareReportTest, BatchModeAndAGameWithoutUsageReportsSendNothingAndLeaveTheFlagUnset)
{
    SetIsBatchmode(true);
    m_Reporter.ReportHardwareInfo();
    // The flag has to stay unset, or a batch run would use up the report of a later run that
    // allows it.
    EXPECT_FALSE(Done());
    // Batch mode is lifted before usage reports are refused, so each condition is tested alone.
    SetIsBatchmode(false);
    m_Settings->SetSubmitAnalytics(false);
    m_Reporter.ReportHardwareInfo();
    EXPECT_FALSE(Done());
    EXPECT_EQ(nullptr, m_Reporter.GetRequest());
    // A build without its deployment's signature does not report either.
    m_Settings->SetSubmitAnalytics(true);
    m_Reporter.SetReportSettings(m_Server.Url("/HWStats.cgi"), "");
    m_Reporter.ReportHardwareInfo();
    EXPECT_FALSE(Done());
    EXPECT_EQ(0u, m_Server.Requests().size());
}

TEST_F(HardwareReportTest, AFailedPostIsNeverTriedAgain)
{
    // A report whose post failed would be sent again at every start if the flag waited for success.
    m_Reporter.SetReportSettings("http://127.0.0.1:9/HWStats.cgi", kTestSignature);
    m_Reporter.ReportHardwareInfo();
    EXPECT_TRUE(Done()) << "set before the post";
    HardwareInfoReporter next;
    // The next start gets the working server. Zero requests there come from the flag and not from
    // an unreachable address.
    next.SetReportSettings(m_Server.Url("/HWStats.cgi"), kTestSignature);
    next.ReportHardwareInfo();
    next.CleanupClass();
    EXPECT_EQ(0u, m_Server.Requests().size());
}
} // namespace

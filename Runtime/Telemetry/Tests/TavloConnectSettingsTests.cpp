// The connect settings' stored form: the switches, test URLs and the four sub-settings records in
// their order, byte for byte, and a stored copy read back whole; every switch off by default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The stored form's pieces: one-byte booleans, padding to four, and strings as a 32-bit length,
// the bytes and padding.
struct StoredForm
{
    std::vector<uint8_t> bytes;
    void Bool(bool value) { bytes.push_back(value ? 1 : 0); }
    // Pads with zeros up to the next multiple of four, counted from the start of this vector. It
    // adds nothing when the size already is one, so an Align right after a String has no effect.
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void UInt32(uint32_t value)
    {
        // Lowest byte first: 0x102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    // The length counts the text alone, not the padding. "crash" takes 4 + 5 + 3 = 12 bytes, and
    // an empty string takes just its four length bytes.
    void String(const std::string& text)
    {
        UInt32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        Align();
    }
};

class TavloConnectSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    // The caller owns the object and destroys it. It is not put in the manager slot.
    TavloConnectSettings* Make()
    {
        return static_cast<TavloConnectSettings*>(
            Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};
} // namespace

TEST_F(TavloConnectSettingsTest, StoredFormKeepsTheRecordsInOrderAndReadsBack)
{
    TavloConnectSettings* settings = Make();
    ASSERT_NE(nullptr, settings);
    // Checked before the setters run, as these are the values of a new object. The ads platform
    // mask starts with all its bits set.
    EXPECT_FALSE(settings->m_Enabled);
    EXPECT_FALSE(settings->m_TavloAnalyticsSettings.m_Enabled);
    EXPECT_FALSE(settings->m_CrashReportingSettings.m_Enabled);
    EXPECT_EQ(0xFFFFFFFFu, settings->m_TavloAdsSettings.m_EnabledPlatforms);

    settings->SetEnabled(true);
    settings->SetTestEventUrl("http://e/");
    settings->SetTestConfigUrl("http://config");
    // Each record gets at least one value of its own, so two records written in the wrong order
    // would change the bytes.
    settings->m_CrashReportingSettings.m_EventUrl = "crash";
    settings->m_TavloPurchasingSettings.m_TestMode = true;
    settings->m_TavloAnalyticsSettings.m_Enabled = true;
    settings->m_TavloAnalyticsSettings.m_TestConfigUrl = "ac";
    settings->m_TavloAdsSettings.m_EnabledPlatforms = 0x102;
    settings->m_TavloAdsSettings.m_AndroidGameId = "droid";

    StoredForm expected;
    expected.Bool(true); // connect
    expected.Bool(false);
    expected.Align();
    expected.String("http://e/");
    expected.String("http://config");
    expected.Align();
    expected.String("crash"); // crash reporting
    expected.Bool(false);
    expected.Align();
    expected.Bool(false); // purchasing
    expected.Bool(true);
    expected.Align();
    expected.Bool(true); // analytics
    // This boolean is not set above, so it is stored as true by default. The second boolean of the
    // ads record below is the same.
    expected.Bool(true);
    expected.Bool(false);
    expected.Align();
    // Analytics has two strings in a row. The empty one stands first, and "ac", its test config
    // URL, second.
    expected.String("");
    expected.String("ac");
    expected.Align();
    expected.Bool(false); // ads
    expected.Bool(true);
    expected.Bool(false);
    expected.Align();
    // The mask is a full 32-bit value after the padded booleans, and the two game ids follow it,
    // the Android one last.
    expected.UInt32(0x102);
    expected.String("");
    expected.String("droid");

    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(*settings, bytes, kNoTransferInstructionFlags);
    // Sizes are unsigned, so a shorter result would make the subtraction below wrap round to a
    // huge offset. The assert ends the test before that.
    ASSERT_GE(bytes.size(), expected.bytes.size());
    // The global manager's own part comes first.
    const size_t base = bytes.size() - expected.bytes.size();
    // Compares from base to the very end, so extra bytes after the ads record would fail as well
    // as a change inside the records.
    EXPECT_EQ(expected.bytes, std::vector<uint8_t>(bytes.begin() + base, bytes.end()));

    // A second new object still has its defaults, so the changed values checked below can only
    // have come from the bytes.
    TavloConnectSettings* copy = Make();
    ASSERT_NE(nullptr, copy);
    ReadObjectFromVector(*copy, bytes, kNoTransferInstructionFlags);
    EXPECT_TRUE(copy->m_Enabled);
    EXPECT_STREQ("http://config", copy->m_TestConfigUrl.c_str());
    EXPECT_TRUE(copy->m_TavloAnalyticsSettings.m_Enabled);
    EXPECT_STREQ("ac", copy->m_TavloAnalyticsSettings.m_TestConfigUrl.c_str());
    EXPECT_EQ(0x102u, copy->m_TavloAdsSettings.m_EnabledPlatforms);
    EXPECT_STREQ("droid", copy->m_TavloAdsSettings.m_AndroidGameId.c_str());
    DestroySingleObject(copy);
    DestroySingleObject(settings);
}

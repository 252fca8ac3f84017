/*
 * Tests the process-wide registries that turn shader keywords and shader tags into numbers, and
 * the conversion between keyword text and ShaderKeywordSet. The keyword tests change shared state,
 * so their fixture rebuilds the registry around each test and clears the memory of messages
 * already logged. The tag test has no fixture and works on whatever the tag registry already
 * holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ShaderKeywords : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // Must be read before Cleanup, which empties the registry. An initialized registry is
        // never at zero, because the built-in keywords are counted.
        m_HadRegistry = keywords::GetTotalKeywordCount() != 0;
        keywords::Cleanup();
        keywords::Initialize();
        // The overflow message is said once per process until cleared: a repeated run said nothing.
        ClearRepeatingLogMessageState();
    }
    // The tests fill the registry to its limit; the next test gets a fresh one, or none as before.
    void TearDown() override
    {
        keywords::Cleanup();
        if (m_HadRegistry)
            keywords::Initialize();
    }
    bool m_HadRegistry = false;
};

TEST_F(ShaderKeywords, BuiltinNumbersAreFixed)
{
    const std::pair<const char*, int> cases[] = {{"SPOT", 0},
                                                 {"POINT", 3},
                                                 {"SHADOWS_DEPTH", 5},
                                                 {"SHADOWS_SINGLE_CASCADE", 10},
                                                 {"TAVLO_HDR_ON", 21},
                                                 {"LOD_FADE_PERCENTAGE", 22},
                                                 {"LOD_FADE_CROSSFADE", 23},
                                                 {"STEREO_INSTANCING_ON", 27}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.second, keywords::Create(c.first)) << c.first;
        EXPECT_STREQ(c.first, keywords::GetKeywordName(c.second));
    }
    EXPECT_EQ(28, keywords::GetTotalKeywordCount());
    // The built-ins take 0 to 27, so the lower-case spelling is registered as a new keyword under
    // the next number, 28.
    EXPECT_EQ(28, keywords::Create("spot")) << "keywords are case-sensitive";
    EXPECT_STREQ("", keywords::GetKeywordName(200));
}

TEST_F(ShaderKeywords, TextAndSetsConvertBothWays)
{
    ShaderKeywordSet set;
    // Enabled first to show that parsing replaces the set's contents: the count below is 2, not 3.
    // The extra spaces in the text make no keywords either.
    set.Enable(100);
    keywords::StringToKeywordSet(" SPOT  POINT ", set);
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_TRUE(set.IsEnabled(3));
    EXPECT_EQ(2, set.Count());
    TavloStr text;
    keywords::KeywordSetToString(set, text);
    // Sorted by name, not by number: POINT is 3 and SPOT is 0.
    EXPECT_EQ("POINT SPOT", text);

    keywords::StringToKeywordSet("", set);
    EXPECT_TRUE(set.IsEmpty());

    keywords::KeywordNamesToString(std::vector<std::string>{"b", "B", "a"}, text);
    // The sort goes by character code, so capitals come before '_' and '_' before small letters.
    EXPECT_EQ("B a b", text);
    keywords::KeywordNamesToString(std::vector<TavloStr>{"_Z", "A"}, text);
    EXPECT_EQ("A _Z", text);
    // A separator is added only once the text is non-empty: the leading empty name leaves nothing,
    // while the one in the middle leaves two spaces between b and a.
    KeywordSetToStringDontSort({"", "b", "", "a"}, text);
    EXPECT_EQ("b  a", text);
}

// A keyword past the 256th came back as 255 and turned on the 256th real keyword's bit.
TEST_F(ShaderKeywords, KeywordPastTheLimitSetsNoBitAndLogsOnce)
{
    int last = -1;
    // Fills numbers 28 to 255. The number in each name keeps the names distinct, since a repeated
    // name would return its old number and fill no slot.
    for (int i = keywords::GetTotalKeywordCount(); i < kMaxShaderKeywords; ++i)
        last = keywords::Create(("KW_FILL_" + std::to_string(i)).c_str());
    ASSERT_EQ(255, last);
    EXPECT_EQ(0u, m_Log.Count());

    EXPECT_EQ(keywords::kInvalidKeyword, keywords::Create("KW_TOO_MANY"));
    EXPECT_EQ(keywords::kInvalidKeyword, keywords::Create("KW_TOO_MANY"));
    ASSERT_EQ(1u, m_Log.Count());
    const std::string text = m_Log.Lines()[0].text;
    EXPECT_EQ(0u, text.find("Maximum number (256) of shader keywords exceeded, keyword KW_TOO_MANY will be ignored.\n"
                            "You will have to delete some shaders or make them use less keywords.\n"
                            "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE "))
        << text;
    EXPECT_EQ(kMaxShaderKeywords, keywords::GetTotalKeywordCount());

    ShaderKeywordSet set;
    keywords::StringToKeywordSet("KW_TOO_MANY SPOT", set);
    EXPECT_FALSE(set.IsEnabled(255));
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_EQ(1, set.Count());
    // Looking up a name that is already registered still works when the registry is full.
    EXPECT_EQ(255, keywords::Create(keywords::GetKeywordName(255))) << "the last real keyword keeps its number";
}

TEST(ShaderTags, OneCaseInsensitiveRegistry)
{
    EXPECT_EQ(0, shadertag::GetShaderTagID("LightMode"));
    EXPECT_EQ("LIGHTMODE", shadertag::GetShaderTagName(0));
    EXPECT_EQ(3, shadertag::GetShaderTagID("VERTEX"));
    EXPECT_EQ(12, shadertag::GetShaderTagID("passflags"));
    const int mixed = shadertag::GetShaderTagID("ForwardBase_Mixed");
    // The built-in tags reach at least 12, so a new one starts at 13 or later. The exact number
    // depends on what was registered earlier in the process.
    EXPECT_LE(13, mixed);
    EXPECT_EQ(mixed, shadertag::GetShaderTagID("FORWARDBASE_MIXED"));
    // A new tag keeps the spelling it was first registered with, even after a lookup in another
    // case.
    EXPECT_EQ("ForwardBase_Mixed", shadertag::GetShaderTagName(mixed));
    EXPECT_EQ("<unknown tag>", shadertag::GetShaderTagName(-1));
    EXPECT_EQ("<unknown tag>", shadertag::GetShaderTagName(1 << 30));
}
} // namespace

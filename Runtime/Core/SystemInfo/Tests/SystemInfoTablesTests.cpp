/*
 * Checks the lookups from integers to platform names, language names and culture codes, and from
 * language codes back to integers. Expected values are written as plain numbers, so renumbering an
 * entry makes a test fail. The loops and lists also step outside the named values, which pins down
 * the answer for gaps and for both ends of the range.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/SystemInfo/RuntimePlatform.h"
#include "Runtime/Core/SystemInfo/SystemLanguage.h"

namespace
{
TEST(RuntimePlatform, NamesAndKinds)
{
    EXPECT_STREQ("Unknown", systeminfo::GetRuntimePlatformString(6));
    EXPECT_STREQ("Lumbrel", systeminfo::GetRuntimePlatformString(13));
    EXPECT_STREQ("Marrowyn", systeminfo::GetRuntimePlatformString(1));
    EXPECT_STREQ("Unknown", systeminfo::GetRuntimePlatformString(-1));
    EXPECT_STREQ("Unknown", systeminfo::GetRuntimePlatformString(32));
    // Every valued row has a name of its own; every other value is unknown.
    const int named[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 13, 14, 16, 17, 18, 19, 20, 23, 28, 30, 31};
    // The range takes in negative values, gaps such as 6 and 9, and values past 31, the last named
    // one.
    for (int platform = -2; platform < 40; ++platform)
    {
        bool isNamed = false;
        for (int value : named)
            isNamed = isNamed || value == platform;
        // One side is made a std::string so that the texts are compared; two char pointers would
        // compare addresses.
        EXPECT_EQ(isNamed, std::string(systeminfo::GetRuntimePlatformString(platform)) != "Unknown") << platform;
        EXPECT_EQ(platform == 1 || platform == 2 || platform == 13, systeminfo::IsPlatformStandalone(platform))
            << platform;
        EXPECT_EQ(platform >= 3 && platform <= 5, systeminfo::IsPlatformWebPlayer(platform)) << platform;
        for (int other : named)
        {
            // A platform is not compared with itself, and unnamed values are left out because they
            // share the text "Unknown".
            if (isNamed && other != platform)
            {
                EXPECT_STRNE(systeminfo::GetRuntimePlatformString(other),
                             systeminfo::GetRuntimePlatformString(platform));
            }
        }
    }
}

// Matching is case-sensitive: "zh-hans" is 40, but "zh-Hans" falls back to its primary subtag "zh"
// and gives 6. A hyphen, an underscore or a dot ends that subtag, so "en_US.UTF-8" is read as "en"
// and gives 10. Nothing is cut without a separator: "eng" gives 42, the answer for an unknown,
// empty or null code.
TEST(SystemLanguage, LanguageCodes)
{
    struct Row
    {
        const char* code;
        int language;
    } rows[] = {
        {"zh-hans", 40},
        {"zh-hant", 41},
        {"zh", 6},
        {"zh-Hans", 6},
        {"zh_TW", 6},
        {"pt-BR", 28},
        // Only the primary subtag names the language: the region "ar" is not Arabic.
        {"es-ar", 34},
        {"es-AR", 34},
        {"xx", 42},
        {"", 42},
        {"en_US.UTF-8", 10},
        {"de.UTF-8", 15},
        {"af", 0},
        {"vi", 39},
        {"sr", 31},
        {"hr", 42},
        {"eng", 42},
        {"EN", 42},
        {"ar", 1},
        {"ca-ES", 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.language, int(systeminfo::ISOToSystemLanguage(row.code))) << row.code;
    EXPECT_EQ(42, int(systeminfo::ISOToSystemLanguage(nullptr)));
}

TEST(SystemLanguage, EveryNamedLanguageRoundTripsThroughItsCulture)
{
    // Stops before 40 and 41: these have language codes of their own but neither a culture nor a
    // name, as the last loop checks.
    for (int language = 0; language < 40; ++language)
    {
        const std::string culture = systeminfo::GetSystemLanguageCulture(language);
        // Ends the test at once for a culture of the wrong length.
        ASSERT_EQ(2u, culture.size()) << language;
        EXPECT_NE("", std::string(systeminfo::GetSystemLanguageString(language)));
        // Serbo-Croatian's culture "hr" is the one code the language-code table does not know.
        EXPECT_EQ(language == 31 ? 42 : language, int(systeminfo::ISOToSystemLanguage(culture.c_str()))) << culture;
    }
    EXPECT_STREQ("SerboCroatian", systeminfo::GetSystemLanguageString(31));
    EXPECT_STREQ("Spanish", systeminfo::GetSystemLanguageString(34));
    for (int language : {-1, 40, 41, 42, 100})
    {
        // Values outside the table give an empty string, not null, so callers can use the result
        // as text.
        EXPECT_STREQ("", systeminfo::GetSystemLanguageCulture(language)) << language;
        EXPECT_STREQ("", systeminfo::GetSystemLanguageString(language)) << language;
    }
}
} // namespace

/*
 * Converts between language codes and the engine's language values through two tables. One is
 * indexed by value and yields the culture code and English name; the other is searched by code and
 * yields the value. They are not exact inverses: value 31 has the culture "hr", but only "sr"
 * leads back to 31, and "hr" gives 42. Both tables are constant, so the lookups share no changing
 * state.
 */
#include "Runtime/Core/SystemInfo/SystemLanguage.h"

#include <cstring>

namespace
{
struct Language
{
    const char* culture;
    const char* name;
};

// Indexed by the language value.
const Language kLanguages[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},        {"eu", "Basque"},   {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"ca", "Catalan"},    {"zh", "Chinese"},       {"cs", "Czech"},    {"da", "Danish"},     {"nl", "Dutch"},
    {"en", "English"},    {"et", "Estonian"},      {"fo", "Faroese"},  {"fi", "Finnish"},    {"fr", "French"},
    {"de", "German"},     {"el", "Greek"},         {"he", "Hebrew"},   {"hu", "Hungarian"},  {"is", "Icelandic"},
    {"id", "Indonesian"}, {"it", "Italian"},       {"ja", "Japanese"}, {"ko", "Korean"},     {"lv", "Latvian"},
    {"lt", "Lithuanian"}, {"no", "Norwegian"},     {"pl", "Polish"},   {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},    {"hr", "SerboCroatian"}, {"sk", "Slovak"},   {"sl", "Slovenian"},  {"es", "Spanish"},
    {"sv", "Swedish"},    {"th", "Thai"},          {"tr", "Turkish"},  {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
};
const int kNamedLanguages = int(sizeof(kLanguages) / sizeof(kLanguages[0]));
// This catches a missing or an extra row but not two swapped ones; the rows must follow the order
// of the SystemLanguage enum by hand.
static_assert(kNamedLanguages == 40, "languages 0-39 are named");

struct CodeToLanguage
{
    const char* code;
    SystemLanguage language;
};

// The codes that ISOToSystemLanguage knows, in their search order. Serbo-Croatian is known by
// "sr" only.
const CodeToLanguage kCodes[] = {
    {"af", kSystemLanguageAfrikaans},  {"ar", kSystemLanguageArabic},        {"eu", kSystemLanguageBasque},
    {"be", kSystemLanguageBelarusian}, {"bg", kSystemLanguageBulgarian},     {"ca", kSystemLanguageCatalan},
    {"zh", kSystemLanguageChinese},    {"cs", kSystemLanguageCzech},         {"da", kSystemLanguageDanish},
    {"nl", kSystemLanguageDutch},      {"en", kSystemLanguageEnglish},       {"et", kSystemLanguageEstonian},
    {"fo", kSystemLanguageFaroese},    {"fi", kSystemLanguageFinnish},       {"fr", kSystemLanguageFrench},
    {"de", kSystemLanguageGerman},     {"el", kSystemLanguageGreek},         {"he", kSystemLanguageHebrew},
    {"hu", kSystemLanguageHungarian},  {"is", kSystemLanguageIcelandic},     {"id", kSystemLanguageIndonesian},
    {"it", kSystemLanguageItalian},    {"ja", kSystemLanguageJapanese},      {"ko", kSystemLanguageKorean},
    {"lv", kSystemLanguageLatvian},    {"lt", kSystemLanguageLithuanian},    {"no", kSystemLanguageNorwegian},
    {"pl", kSystemLanguagePolish},     {"pt", kSystemLanguagePortuguese},    {"ro", kSystemLanguageRomanian},
    {"ru", kSystemLanguageRussian},    {"sr", kSystemLanguageSerboCroatian}, {"sk", kSystemLanguageSlovak},
    {"sl", kSystemLanguageSlovenian},  {"es", kSystemLanguageSpanish},       {"sv", kSystemLanguageSwedish},
    {"th", kSystemLanguageThai},       {"tr", kSystemLanguageTurkish},       {"uk", kSystemLanguageUkrainian},
    {"vi", kSystemLanguageVietnamese},
};
} // namespace

namespace systeminfo
{
SystemLanguage ISOToSystemLanguage(const char* code)
{
    if (code == nullptr)
        return kSystemLanguageUnknown;
    // Only the primary subtag names the language: a region such as "ar" in "es-ar" does not.
    const size_t primaryLength = strcspn(code, "-_.");
    // strcspn also stops at the end of the string, so a bare "en" passes, as does "en_US.UTF-8".
    // An empty string (0), "C" (1) and "english" (7) are turned away here.
    if (primaryLength != 2)
        return kSystemLanguageUnknown;
    for (const CodeToLanguage& entry : kCodes)
    {
        // Comparing two characters is enough, because the primary subtag is known to be exactly
        // two long. "es-ar" therefore matches "es" and gives 34, not Arabic.
        if (strncmp(code, entry.code, 2) != 0)
            continue;
        // Chinese alone is refined by what follows the primary subtag. The whole code is searched
        // for the lower-case script name, with "hans" tested first: "zh-hans" gives 40, "zh-hant"
        // gives 41, and "zh_CN.UTF-8" holds neither and stays 6.
        if (entry.language == kSystemLanguageChinese)
        {
            if (strstr(code, "hans") != nullptr)
                return kSystemLanguageChineseSimplified;
            if (strstr(code, "hant") != nullptr)
                return kSystemLanguageChineseTraditional;
        }
        return entry.language;
    }
    return kSystemLanguageUnknown;
}

const char* GetSystemLanguageCulture(int language)
{
    // The range check comes before the index, so negative values and 40 to 42, which have no row,
    // give an empty string instead of reading past the table. The result is never null.
    return language >= 0 && language < kNamedLanguages ? kLanguages[language].culture : "";
}

const char* GetSystemLanguageString(int language)
{
    // Same bounds as the culture lookup: 6 gives "Chinese", while 40 and 41 give an empty string.
    return language >= 0 && language < kNamedLanguages ? kLanguages[language].name : "";
}
} // namespace systeminfo

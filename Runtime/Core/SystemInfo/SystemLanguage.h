#pragma once
// The engine's system-language values (0-39 named languages, 40 and 41 simplified and traditional
// Chinese, 42 none recognised) and their culture codes and English names.
enum SystemLanguage
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic,
    kSystemLanguageBasque,
    kSystemLanguageBelarusian,
    kSystemLanguageBulgarian,
    kSystemLanguageCatalan,
    kSystemLanguageChinese,
    kSystemLanguageCzech,
    kSystemLanguageDanish,
    kSystemLanguageDutch,
    kSystemLanguageEnglish,
    kSystemLanguageEstonian,
    kSystemLanguageFaroese,
    kSystemLanguageFinnish,
    kSystemLanguageFrench,
    kSystemLanguageGerman,
    kSystemLanguageGreek,
    kSystemLanguageHebrew,
    kSystemLanguageHungarian,
    kSystemLanguageIcelandic,
    kSystemLanguageIndonesian,
    kSystemLanguageItalian,
    kSystemLanguageJapanese,
    kSystemLanguageKorean,
    kSystemLanguageLatvian,
    kSystemLanguageLithuanian,
    kSystemLanguageNorwegian,
    kSystemLanguagePolish,
    kSystemLanguagePortuguese,
    kSystemLanguageRomanian,
    kSystemLanguageRussian,
    kSystemLanguageSerboCroatian,
    kSystemLanguageSlovak,
    kSystemLanguageSlovenian,
    kSystemLanguageSpanish,
    kSystemLanguageSwedish,
    kSystemLanguageThai,
    kSystemLanguageTurkish,
    kSystemLanguageUkrainian,
    kSystemLanguageVietnamese,
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUnknown = 42
};

namespace systeminfo
{
// The language of a language code: its primary subtag (the text before the first '-', '_' or
// '.') must be one of the two-letter codes, case-sensitive; "zh" then gives 40 when the code holds
// "hans", 41 when it holds "hant", else 6. Anything else gives 42.
SystemLanguage ISOToSystemLanguage(const char* code);
// The culture code and English name of a language; empty outside 0-39.
const char* GetSystemLanguageCulture(int language);
const char* GetSystemLanguageString(int language);
} // namespace systeminfo

#pragma once
// Shader keywords as numbers 0 to 255, and sets of them as 256-bit values. The first 28 numbers
// are fixed: lighting, shadow and LOD code sets them by bit position. Keyword names are
// case-sensitive and sort by bytes. Thread-safe once Initialize has run.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"

enum
{
    kMaxShaderKeywords = 256
};

class ShaderKeywordSet
{
public:
    // Numbers outside 0-255 (the "none" keyword of a full registry) are ignored.
    void Enable(int keyword)
    {
        if (IsValidKeyword(keyword))
            m_Bits[keyword >> 6] |= uint64_t(1) << (keyword & 63);
    }
    void Disable(int keyword)
    {
        if (IsValidKeyword(keyword))
            m_Bits[keyword >> 6] &= ~(uint64_t(1) << (keyword & 63));
    }
    bool IsEnabled(int keyword) const
    {
        return IsValidKeyword(keyword) && (m_Bits[keyword >> 6] >> (keyword & 63)) & 1;
    }
    void Reset()
    {
        for (uint64_t& word : m_Bits)
            word = 0;
    }
    bool IsEmpty() const { return (m_Bits[0] | m_Bits[1] | m_Bits[2] | m_Bits[3]) == 0; }
    int Count() const
    {
        int count = 0;
        for (uint64_t word : m_Bits)
            count += __builtin_popcountll(word);
        return count;
    }
    uint64_t GetWord(int i) const { return m_Bits[i]; }

    bool operator==(const ShaderKeywordSet& other) const
    {
        return m_Bits[0] == other.m_Bits[0] && m_Bits[1] == other.m_Bits[1] && m_Bits[2] == other.m_Bits[2] &&
               m_Bits[3] == other.m_Bits[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

    static bool IsValidKeyword(int keyword) { return keyword >= 0 && keyword < kMaxShaderKeywords; }

private:
    uint64_t m_Bits[4] = {0, 0, 0, 0};
};

namespace keywords
{
// Returned by Create when all 256 numbers are taken: it sets no bit.
constexpr int kInvalidKeyword = -1;

void Initialize();
void Cleanup();
int GetTotalKeywordCount();
// The number of a keyword, registering it when new; kInvalidKeyword (with an error logged once per
// text) when the registry is full.
int Create(const char* name);
// The number of a registered keyword, or kInvalidKeyword; never registers (a query must not use up
// one of the 256 numbers).
int Find(const char* name);
// "" for a number no keyword has.
const char* GetKeywordName(int keyword);

// Replaces the set by the keywords of the space-separated text.
void StringToKeywordSet(const TavloStr& text, ShaderKeywordSet& set);
void KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<std::string>& names);
void KeywordSetToString(const ShaderKeywordSet& set, TavloStr& text);
void KeywordNamesToString(const std::vector<TavloStr>& names, TavloStr& text);
void KeywordNamesToString(const std::vector<std::string>& names, TavloStr& text);
} // namespace keywords

// The names joined by single spaces in the given order.
void KeywordSetToStringDontSort(const std::vector<std::string>& names, TavloStr& text);

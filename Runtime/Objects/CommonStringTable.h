#pragma once
// The common strings: one read-only buffer of names that serialized type descriptions repeat
// ("m_Name", "int", "PPtr<Transform>"), at fixed byte offsets, with a hash table to find them. The
// table is built once during start-up and read-only afterwards, from any thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/CommonStrings.inc"

namespace Tavlo
{
namespace CommonString
{
enum : uint32_t
{
    kBufferSize = 1052,
    kEmptyStringOffset = 1051
};
extern const char gStringBuffer[kBufferSize];
extern const char* const BufferBegin;
extern const char* const BufferEnd;
extern const char* const gLiteralEmpty;
#define TAVLO_COMMON_STRING_DECLARE(name, text) extern const char* const gLiteral_##name;
TAVLO_COMMON_STRINGS(TAVLO_COMMON_STRING_DECLARE)
#undef TAVLO_COMMON_STRING_DECLARE

inline bool IsInBuffer(const char* text)
{
    return text >= BufferBegin && text < BufferEnd;
}
} // namespace CommonString
} // namespace Tavlo

class CommonStringTable
{
public:
    enum
    {
        kBucketCount = 20
    };

    CommonStringTable();

    // Null for null; the text itself when it points into the buffer; else the buffer's equal string
    // or null.
    const char* FindCommonString(const char* text) const;

    // ELF symbol hash over the bytes taken as signed characters.
    static uint32_t Hash(const char* text);

    static void StaticInitialize();
    static void StaticCleanup();

private:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Built on first use if the ordered initialisers have not run yet.
CommonStringTable& GetCommonStringTable();

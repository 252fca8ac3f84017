/*
 * Lays the common strings end to end in one constant buffer and finds, for a given text, the equal
 * string inside it. One macro list is expanded to number the strings, to compute their offsets and
 * to fill the buffer, so the three cannot drift apart. The table stores hashes and pointers into
 * that buffer, not copies of the text. The first caller builds it under a mutex, and later callers
 * reach it through an atomic pointer without locking.
 */
#include "Runtime/Objects/CommonStringTable.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

namespace Tavlo
{
namespace CommonString
{
namespace
{
#define TAVLO_COMMON_STRING_INDEX(name, text) kIndex_##name,
enum CommonStringIndex
{
    TAVLO_COMMON_STRINGS(TAVLO_COMMON_STRING_INDEX) kCommonStringCount
};
#undef TAVLO_COMMON_STRING_INDEX

#define TAVLO_COMMON_STRING_TEXT(name, text) text,
constexpr const char* kTexts[] = {TAVLO_COMMON_STRINGS(TAVLO_COMMON_STRING_TEXT)};
#undef TAVLO_COMMON_STRING_TEXT

constexpr size_t Length(const char* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Adds up the strings before index with one terminator each: after texts of 3 and 5 characters the
// third string starts at 4 + 6 = 10.
constexpr size_t OffsetOf(int index)
{
    size_t offset = 0;
    for (int i = 0; i < index; ++i)
        offset += Length(kTexts[i]) + 1;
    return offset;
}
static_assert(OffsetOf(kCommonStringCount) == kEmptyStringOffset, "the common strings fill the buffer up to 1051");
} // namespace

// Every string with its terminator; the literal's own terminator is the empty string at 1051.
#define TAVLO_COMMON_STRING_BYTES(name, text) text "\0"
const char gStringBuffer[kBufferSize] = TAVLO_COMMON_STRINGS(TAVLO_COMMON_STRING_BYTES);
#undef TAVLO_COMMON_STRING_BYTES

const char* const BufferBegin = gStringBuffer;
const char* const BufferEnd = gStringBuffer + kBufferSize;
const char* const gLiteralEmpty = gStringBuffer + kEmptyStringOffset;

#define TAVLO_COMMON_STRING_DEFINE(name, text)                                                                         \
    const char* const gLiteral_##name = gStringBuffer + OffsetOf(kIndex_##name);
TAVLO_COMMON_STRINGS(TAVLO_COMMON_STRING_DEFINE)
#undef TAVLO_COMMON_STRING_DEFINE
} // namespace CommonString
} // namespace Tavlo

namespace
{
// Made on first use, which may come from any thread (the first ConstantString assignment).
std::atomic<CommonStringTable*> s_CommonStringTable{nullptr};
std::mutex s_CreationMutex;

// Built on first use and destroyed by the ordered clean-up.
RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(
    nullptr, [](void*) { CommonStringTable::StaticCleanup(); }, 0);
} // namespace

uint32_t CommonStringTable::Hash(const char* text)
{
    // For "int" h goes 0x69, 0x6FE, 0x7054, which is 28756 and so falls in bucket 16 of 20.
    uint32_t h = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        // Bytes of 128 and above count as negative, as the stored tables were built that way.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift by
        // four pushes nothing out of the word.
        const uint32_t g = h & 0xF0000000u;
        h ^= g ^ (g >> 24);
    }
    return h;
}

CommonStringTable::CommonStringTable()
{
    for (auto& bucket : m_Buckets)
        bucket.set_memory_label(kMemString);
    using namespace Tavlo::CommonString;
    // Counted first so that every bucket is sized exactly.
    size_t counts[kBucketCount] = {};
    // The last step lands on the lone terminator at 1051, so the empty string gets an entry too.
    for (const char* p = BufferBegin; p < BufferEnd; p += strlen(p) + 1)
        ++counts[Hash(p) % kBucketCount];
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].reserve(counts[i]);
    for (const char* p = BufferBegin; p < BufferEnd; p += strlen(p) + 1)
    {
        const uint32_t h = Hash(p);
        m_Buckets[h % kBucketCount].push_back({h, p});
    }
}

const char* CommonStringTable::FindCommonString(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (Tavlo::CommonString::IsInBuffer(text))
        return text;
    const uint32_t h = Hash(text);
    for (const Entry& entry : m_Buckets[h % kBucketCount])
    {
        // Different hashes share a bucket; comparing them first spares most of the strcmp calls.
        if (entry.hash == h && strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}

void CommonStringTable::StaticInitialize()
{
    std::lock_guard<std::mutex> lock(s_CreationMutex);
    // Tested again under the lock, because two threads may both have read null before either got
    // here. The release store pairs with the acquire load in GetCommonStringTable, so whoever sees
    // the pointer also sees filled buckets.
    if (s_CommonStringTable.load(std::memory_order_relaxed) == nullptr)
        s_CommonStringTable.store(TAVLO_NEW(CommonStringTable, kMemString)(), std::memory_order_release);
}

void CommonStringTable::StaticCleanup()
{
    std::lock_guard<std::mutex> lock(s_CreationMutex);
    CommonStringTable* table = s_CommonStringTable.exchange(nullptr, std::memory_order_acq_rel);
    TAVLO_DELETE(table, kMemString);
}

CommonStringTable& GetCommonStringTable()
{
    CommonStringTable* table = s_CommonStringTable.load(std::memory_order_acquire);
    if (table == nullptr)
    {
        CommonStringTable::StaticInitialize();
        table = s_CommonStringTable.load(std::memory_order_acquire);
    }
    return *table;
}

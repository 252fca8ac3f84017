#pragma once
// Hash128: the engine's 16-byte content hash, and its text form. A hash accumulates by chaining
// SpookyHash over each input with the hash's two words as seeds, so the order of inputs matters.
// Everything here is pure and thread-safe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct Hash128
{
    // The same 16 bytes seen as bytes, two 64-bit or four 32-bit little-endian words.
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() { Reset(); }
    // Copies the first min(n, 16) bytes; the rest are 0.
    Hash128(const char* bytes, size_t n)
    {
        Reset();
        Set(reinterpret_cast<const unsigned char*>(bytes), n);
    }
    Hash128(uint64_t u64_0, uint64_t u64_1)
    {
        hashData.u64[0] = u64_0;
        hashData.u64[1] = u64_1;
    }

    // Copies the first min(n, 16) bytes over the value; the rest stay as they were.
    void Set(const unsigned char* bytes, size_t n) { memcpy(hashData.bytes, bytes, n < 16 ? n : 16); }
    void Reset() { hashData.u64[0] = hashData.u64[1] = 0; }
    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }
    uint32_t PackToUInt32() const { return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3]; }

    // Chains data into the hash.
    void Append(const void* data, size_t size);
    template<typename T>
    void AppendValue(const T& value)
    {
        Append(&value, sizeof(T));
    }
    void Append(const Hash128& other) { Append(other.hashData.bytes, 16); }

    bool operator==(const Hash128& o) const
    {
        return hashData.u64[0] == o.hashData.u64[0] && hashData.u64[1] == o.hashData.u64[1];
    }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const
    {
        return hashData.u64[0] != o.hashData.u64[0] ? hashData.u64[0] < o.hashData.u64[0]
                                                    : hashData.u64[1] < o.hashData.u64[1];
    }
};

// The hash of one buffer, chained from the zero hash.
Hash128 ComputeHash128(const void* data, size_t size);

// 32 lower-case hex digits, bytes 0-15 in order, high nibble first.
std::string Hash128ToString(const Hash128& hash);
// The text of the hash whose four 32-bit words are a, b, c, d.
std::string Hash128ToString(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Lenient: reads min(length / 2, 16) bytes; a non-hex digit counts as 0; shorter than 2 gives zero.
Hash128 StringToHash128(const char* text, size_t length);
Hash128 StringToHash128(const std::string& text);

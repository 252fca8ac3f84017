#pragma once
// SpookyHash V2: a 128-bit non-cryptographic hash of 64-bit words over 96-byte blocks. The content
// hash behind Hash128. Input may have any alignment; words are read little-endian. The static
// functions are pure and thread-safe; an instance (the incremental form) is used by one thread.
#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    // One-shot hash. On entry *hash1 and *hash2 are the seeds; on exit they hold the result.
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
    // The path for messages shorter than kBufferSize; same seed/result convention.
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    // Incremental form: Init, any number of Update, Final gives Hash128 of the concatenated input.
    void Init(uint64_t seed1, uint64_t seed2);
    void Update(const void* message, size_t length);
    void Final(uint64_t* hash1, uint64_t* hash2) const;

    // Final mixing of the last (zero-padded, length-tagged) block into the state.
    static void End(const uint64_t* data, uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4,
                    uint64_t& h5, uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10, uint64_t& h11);

    static constexpr size_t kNumVars = 12;
    static constexpr size_t kBlockSize = kNumVars * 8;
    static constexpr size_t kBufferSize = 2 * kBlockSize;
    static constexpr uint64_t kConst = 0xDEADBEEFDEADBEEFull;

private:
    uint64_t m_Data[2 * kNumVars]; // unhashed tail of the input
    uint64_t m_State[kNumVars];
    size_t m_Length = 0;     // total bytes seen
    uint8_t m_Remainder = 0; // valid bytes in m_Data
};

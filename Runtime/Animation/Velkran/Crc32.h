#pragma once

#include <cstdint>

namespace velkran
{
// The running register of a CRC-32 (reflected, polynomial 0x04C11DB7). The default register stands
// for the empty text; the checksum is its complement, so the empty path hashes to 0.
struct crc32
{
    static constexpr uint32_t kDefaultState = 0xFFFFFFFFu;

    crc32() = default;
    explicit crc32(uint32_t registerValue) : state(registerValue) {}

    uint32_t checksum() const { return ~state; }
    bool operator==(const crc32&) const = default;

    uint32_t state = kDefaultState;
};

// The evaluation core's shared per-byte lookup table of a reflected CRC-32 (79764919 is 0x04C11DB7).
// Whoever needs it first builds it, once, under a one-time guard, so a reader on any thread never
// sees a half-filled table.
template<uint32_t Polynomial>
struct crc32_table_t
{
    static uint32_t table[256];
    static bool isInitialized;

    // Builds the table on the first call from any thread; later calls only return it.
    static const uint32_t* Get()
    {
        static const bool s_Built = Build();
        (void)s_Built;
        return table;
    }

private:
    static constexpr uint32_t Reflected()
    {
        uint32_t r = 0;
        for (int i = 0; i < 32; ++i)
            if (Polynomial & (1u << i))
                r |= 1u << (31 - i);
        return r;
    }

    static bool Build()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (Reflected() ^ (c >> 1)) : (c >> 1);
            table[i] = c;
        }
        isInitialized = true;
        return true;
    }
};

template<uint32_t Polynomial>
uint32_t crc32_table_t<Polynomial>::table[256] = {};
template<uint32_t Polynomial>
bool crc32_table_t<Polynomial>::isInitialized = false;

using crc32_table = crc32_table_t<79764919u>;
} // namespace velkran

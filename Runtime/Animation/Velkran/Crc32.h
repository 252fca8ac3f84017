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
} // namespace velkran

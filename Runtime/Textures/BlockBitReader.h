#pragma once
// What the BC6H and BC7 decoders share: the reader of a 128-bit block's fields and the
// interpolation weights of 2-, 3- and 4-bit indices.
#include <cstdint>

namespace blockbits
{
inline constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
inline constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Reads fields least significant bit first; reading past the block's 128 bits marks it broken.
class BitReader
{
public:
    explicit BitReader(const uint8_t* block) : m_Block(block) {}
    unsigned GetBit() { return GetBits(1); }
    unsigned GetBits(unsigned count)
    {
        if (m_Position + count > 128)
        {
            m_Overrun = true;
            m_Position = 128;
            return 0;
        }
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i, ++m_Position)
            value |= unsigned((m_Block[m_Position >> 3] >> (m_Position & 7)) & 1) << i;
        return value;
    }
    bool Overrun() const { return m_Overrun; }

private:
    const uint8_t* m_Block;
    unsigned m_Position = 0;
    bool m_Overrun = false;
};
} // namespace blockbits

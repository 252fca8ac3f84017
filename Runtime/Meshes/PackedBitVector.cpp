#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const int kMaxBitSize = 32;
// The widest float codes decoded through a table of every code's value.
const int kMostTableBits = 10;

// Appends values of a given width to a zeroed byte stream, least significant bit first.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}

    void Write(uint32_t value, int bits)
    {
        while (bits > 0)
        {
            const int take = std::min(bits, 8 - m_Bit);
            const uint32_t part = value & ((1U << take) - 1U);
            m_Data[m_Byte] = static_cast<uint8_t>(m_Data[m_Byte] | (part << m_Bit));
            value >>= take;
            bits -= take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                m_Bit = 0;
                ++m_Byte;
            }
        }
    }

private:
    uint8_t* m_Data;
    size_t m_Byte = 0;
    int m_Bit = 0;
};

// Takes the value of the given width (up to 32 bits) that starts at a bit, byte by byte: never
// reads past the bytes the value covers.
uint32_t ReadBitsByBytes(const uint8_t* data, uint64_t startBit, int bits)
{
    size_t byte = size_t(startBit >> 3);
    int bit = int(startBit & 7);
    uint32_t value = 0;
    int done = 0;
    while (done < bits)
    {
        const int take = std::min(bits - done, 8 - bit);
        const uint32_t part = (uint32_t(data[byte]) >> bit) & ((1U << take) - 1U);
        value |= part << done;
        done += take;
        bit += take;
        if (bit == 8)
        {
            bit = 0;
            ++byte;
        }
    }
    return value;
}

// Hands emit, in order, the count values of the given width (1 to 32 bits) that follow startBit
// in a stream of size bytes, least significant bit first. While eight bytes remain from a value's
// first byte it is cut out of one little-endian word; the last few go byte by byte. The caller has
// checked that the values lie inside the bytes.
template<class Emit>
void ReadBits(const uint8_t* data, size_t size, uint64_t startBit, uint64_t count, int bits, Emit emit)
{
    uint64_t bit = startBit;
    uint64_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (size >= 8)
    {
        // The last bit a value may start at and still have its whole word inside the bytes.
        const uint64_t lastWordBit = (uint64_t(size) - 8) * 8 + 7;
        const uint64_t words = bit > lastWordBit ? 0 : std::min(count, (lastWordBit - bit) / uint64_t(bits) + 1);
        const uint64_t mask = (uint64_t(1) << bits) - 1U;
        for (; k < words; ++k, bit += uint64_t(bits))
        {
            uint64_t word;
            std::memcpy(&word, data + (bit >> 3), sizeof(word));
            emit(uint32_t((word >> (bit & 7)) & mask));
        }
    }
#else
    (void)size;
#endif
    for (; k < count; ++k, bit += uint64_t(bits))
        emit(ReadBitsByBytes(data, bit, bits));
}

// Reads values one at a time (for streams that mix widths), byte by byte.
class BitReader
{
public:
    BitReader(const uint8_t* data, uint64_t startBit) : m_Data(data), m_Bit(startBit) {}

    uint32_t Read(int bits)
    {
        const uint32_t value = ReadBitsByBytes(m_Data, m_Bit, bits);
        m_Bit += uint64_t(bits);
        return value;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Bit;
};

uint64_t StreamBytes(uint64_t count, int bitSize)
{
    return (count * uint64_t(bitSize) + 7) / 8;
}

uint32_t LowMask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFU : (1U << bits) - 1U;
}

// A width the vector claims and the bytes it holds for its stored count.
bool StreamIsConsistent(int bitSize, uint64_t count, size_t bytes)
{
    return bitSize <= kMaxBitSize && StreamBytes(count, bitSize) <= bytes;
}

template<class T>
void PackIntsImpl(PackedIntVector& v, const T* data, int count)
{
    const int n = std::max(count, 0);
    uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, uint32_t(data[i]));
    int bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    v.m_NumItems = uint32_t(n);
    v.m_BitSize = uint8_t(bits);
    v.m_Data.assign(StreamBytes(uint64_t(n), bits), 0);
    if (bits == 0)
        return;
    BitWriter writer(v.m_Data.data());
    for (int i = 0; i < n; ++i)
        writer.Write(uint32_t(data[i]), bits);
}

template<class T>
bool UnpackIntsImpl(const PackedIntVector& v, T* data)
{
    if (!StreamIsConsistent(v.m_BitSize, v.m_NumItems, v.m_Data.size()))
        return false;
    if (v.m_BitSize == 0)
    {
        std::fill(data, data + v.m_NumItems, T(0));
        return true;
    }
    T* out = data;
    ReadBits(v.m_Data.data(), v.m_Data.size(), 0, v.m_NumItems, v.m_BitSize, [&](uint32_t code) { *out++ = T(code); });
    return true;
}

int QuatComponentBits(int component, int dropped)
{
    return component == (dropped + 1) % 4 ? 9 : 10;
}
} // namespace

void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize,
                                   bool adjustBitCount)
{
    const int items = std::max(itemCountInChunk, 0);
    const int chunks = std::max(numChunks, 0);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunks; ++c)
    {
        const float* chunk =
            reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < items; ++i)
        {
            minimum = std::min(minimum, chunk[i]);
            maximum = std::max(maximum, chunk[i]);
        }
    }
    m_Range = maximum - minimum;
    m_Start = minimum;
    m_NumItems = uint32_t(items) * uint32_t(chunks);

    int bits = bitSize;
    if (adjustBitCount && m_Range > 0.0F)
        bits += int(std::ceil(std::log2(m_Range)));
    bits = std::clamp(bits, 0, kMaxBitSize);
    m_BitSize = minimum == maximum ? 0 : uint8_t(bits);

    m_Data.assign(StreamBytes(m_NumItems, m_BitSize), 0);
    if (m_BitSize == 0)
        return;

    const float inverse = m_Range > 0.0F ? 1.0F / m_Range : 0.0F;
    const uint32_t top = LowMask(m_BitSize);
    const float topF = float(top);
    BitWriter writer(m_Data.data());
    for (int c = 0; c < chunks; ++c)
    {
        const float* chunk =
            reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < items; ++i)
        {
            const float t = std::clamp((chunk[i] - m_Start) * inverse, 0.0F, 1.0F);
            const float rounded = std::floor(topF * t + 0.5F);
            // A float top of 2^32 - 1 rounds up to 2^32, which no 32-bit code holds.
            const uint32_t code = rounded >= topF ? top : uint32_t(rounded);
            writer.Write(code, m_BitSize);
        }
    }
}

bool PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int numChunks) const
{
    if (!StreamIsConsistent(m_BitSize, m_NumItems, m_Data.size()) || start < 0)
        return false;
    if (itemCountInChunk <= 0)
        return true;
    const uint64_t chunks =
        numChunks == -1 ? m_NumItems / uint32_t(itemCountInChunk) : uint64_t(std::max(numChunks, 0));
    if (chunks * uint64_t(std::max(chunkStride, 0)) == 0)
        return true;
    // The values asked for must lie inside the bytes held, whatever the caller's offsets.
    const uint64_t lastBit = (uint64_t(start) + chunks * uint64_t(itemCountInChunk)) * m_BitSize;
    if (lastBit > uint64_t(m_Data.size()) * 8)
        return false;

    // Members copied to locals: the output could alias them as far as the compiler knows, which
    // would reload them for every value.
    const int bits = m_BitSize;
    const double first = double(m_Start);
    const double scale = bits == 0 ? double(m_Range) : double(m_Range) / double(LowMask(bits));
    uint8_t* out = reinterpret_cast<uint8_t*>(data);
    const size_t stride = size_t(chunkStride);
    if (bits == 0)
    {
        // Every code is 0 (a range that is not finite still makes the value NaN).
        const float value = float(first + 0.0 * scale);
        for (uint64_t c = 0; c < chunks; ++c)
            std::fill_n(reinterpret_cast<float*>(out + c * stride), itemCountInChunk, value);
        return true;
    }
    const uint64_t count = chunks * uint64_t(itemCountInChunk);
    float* chunk = reinterpret_cast<float*>(out);
    int item = 0;
    auto store = [&](float value)
    {
        chunk[item] = value;
        if (++item == itemCountInChunk)
        {
            item = 0;
            out += stride;
            chunk = reinterpret_cast<float*>(out);
        }
    };
    // Narrow codes that repeat are each converted once; the table holds the same conversion.
    if (bits <= kMostTableBits && (uint64_t(2) << bits) <= count)
    {
        float table[uint32_t(1) << kMostTableBits];
        for (uint32_t code = 0; code < (uint32_t(1) << bits); ++code)
            table[code] = float(first + double(code) * scale);
        ReadBits(m_Data.data(), m_Data.size(), uint64_t(start) * uint64_t(bits), count, bits,
                 [&](uint32_t code) { store(table[code]); });
    }
    else
    {
        ReadBits(m_Data.data(), m_Data.size(), uint64_t(start) * uint64_t(bits), count, bits,
                 [&](uint32_t code) { store(float(first + double(code) * scale)); });
    }
    return true;
}

void PackedIntVector::PackInts(const uint32_t* data, int count)
{
    PackIntsImpl(*this, data, count);
}

void PackedIntVector::PackInts(const uint16_t* data, int count)
{
    PackIntsImpl(*this, data, count);
}

bool PackedIntVector::UnpackInts(uint32_t* data) const
{
    return UnpackIntsImpl(*this, data);
}

bool PackedIntVector::UnpackInts(uint16_t* data) const
{
    return UnpackIntsImpl(*this, data);
}

void PackedQuatVector::PackQuats(const Quaternionf* data, int count)
{
    const int n = std::max(count, 0);
    m_NumItems = uint32_t(n);
    m_Data.assign(size_t(n) * 4, 0);
    BitWriter writer(m_Data.data());
    for (int q = 0; q < n; ++q)
    {
        const Quaternionf& quat = data[q];
        int dropped = 0;
        for (int c = 1; c < 4; ++c)
        {
            if (std::fabs(quat[c]) > std::fabs(quat[dropped]))
                dropped = c;
        }
        writer.Write(uint32_t(dropped) + (quat[dropped] < 0.0F ? 4U : 0U), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const int bits = QuatComponentBits(c, dropped);
            const float u = std::clamp((quat[c] + 1.0F) * 0.5F, 0.0F, 1.0F);
            writer.Write(uint32_t(u * float(LowMask(bits))), bits);
        }
    }
}

bool PackedQuatVector::UnpackQuats(Quaternionf* data) const
{
    if (uint64_t(m_NumItems) * 4 > m_Data.size())
        return false;
    BitReader reader(m_Data.data(), 0);
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t header = reader.Read(3);
        const int dropped = int(header & 3U);
        Quaternionf quat;
        float sum = 0.0F;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const int bits = QuatComponentBits(c, dropped);
            const float value = float(double(reader.Read(bits)) / (double(LowMask(bits)) * 0.5) - 1.0);
            quat[c] = value;
            sum += value * value;
        }
        // Truncated components can sum to a little more than 1 for a unit quaternion.
        const float dropValue = std::sqrt(std::max(1.0F - sum, 0.0F));
        quat[dropped] = (header & 4U) != 0 ? -dropValue : dropValue;
        data[q] = quat;
    }
    return true;
}

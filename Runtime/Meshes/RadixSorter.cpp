/*
 * Orders 32-bit keys by rearranging a list of their positions. Both Sort overloads pass the raw
 * bits and a key kind to SortKeys, which settles the starting order, then in one read fills four
 * byte tables and tests whether the keys already ascend. If they do not, up to four passes move
 * the positions from m_Indices to m_Scratch and swap the two. Of these passes, only the one over
 * the top byte depends on the key kind, because the sign bit sits there.
 */
#include "Runtime/Meshes/RadixSorter.h"

#include <cstring>

namespace
{
// The values 1 and 2 are kSignedKeys and kFloatKeys; that enum is private to the class, so these
// numbers must follow its order.
bool InOrder(uint32_t previous, uint32_t key, int kind)
{
    switch (kind)
    {
    case 1:
        return int32_t(previous) <= int32_t(key);
    case 2:
    {
        float a, b;
        std::memcpy(&a, &previous, sizeof(a));
        std::memcpy(&b, &key, sizeof(b));
        return a <= b;
    }
    default:
        return previous <= key;
    }
}
} // namespace

RadixSorter::RadixSorter()
{
    m_Histogram.resize_initialized(256 * 4, 0, kExactResize);
    m_Offsets.resize_initialized(256, 0, kExactResize);
}

void RadixSorter::ResetIndices()
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
        m_Indices[i] = i;
}

RadixSorter& RadixSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    SortKeys(keys, count, signedKeys ? kSignedKeys : kUnsignedKeys);
    return *this;
}

RadixSorter& RadixSorter::Sort(const float* keys, uint32_t count)
{
    static_assert(sizeof(float) == sizeof(uint32_t));
    SortKeys(reinterpret_cast<const uint32_t*>(keys), count, kFloatKeys);
    return *this;
}

void RadixSorter::SortKeys(const uint32_t* keys, uint32_t n, KeyKind kind)
{
    if (n > m_Capacity)
    {
        m_Indices.resize_uninitialized(n, kExactResize);
        m_Scratch.resize_uninitialized(n, kExactResize);
        m_Capacity = n;
        ResetIndices();
    }
    else if (n != m_LastCount)
    {
        // After a change of count the first n entries may name positions at or beyond n, so the
        // order starts again from the identity.
        for (uint32_t i = 0; i < n; ++i)
            m_Indices[i] = i;
    }
    m_LastCount = n;
    if (n == 0)
        return;

    uint32_t* histogram = m_Histogram.data();
    std::memset(histogram, 0, 256 * 4 * sizeof(uint32_t));
    bool sorted = true;
    uint32_t previous = keys[m_Indices[0]];
    for (uint32_t k = 0; k < n; ++k)
    {
        // The test follows the current order, while the byte counts do not depend on it and so
        // serve all four passes.
        const uint32_t key = keys[m_Indices[k]];
        sorted = sorted && InOrder(previous, key, kind);
        previous = key;
        histogram[key & 0xFF]++;
        histogram[256 + ((key >> 8) & 0xFF)]++;
        histogram[512 + ((key >> 16) & 0xFF)]++;
        histogram[768 + (key >> 24)]++;
    }
    if (sorted)
        return;

    uint32_t negatives = 0;
    if (kind != kUnsignedKeys)
    {
        // Top bytes from 128 up have the sign bit set, so their count is the slot where
        // non-negative keys begin.
        for (int v = 128; v < 256; ++v)
            negatives += histogram[768 + v];
    }

    uint32_t* offsets = m_Offsets.data();
    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* table = histogram + 256 * pass;
        const int shift = pass * 8;
        const uint32_t firstByte = keys[m_Indices[0]] >> shift & 0xFF;
        if (table[firstByte] == n)
        {
            // Every key shares this byte; an all-negative float set still needs its order turned.
            if (pass == 3 && kind == kFloatKeys && firstByte >= 128)
            {
                // -1.0 (0xBF800000) and -1.5 (0xBFC00000) share the top byte 0xBF; the lower bytes
                // left -1.0 first, and the reversal puts -1.5 first.
                for (uint32_t k = 0; k < n; ++k)
                    m_Scratch[k] = m_Indices[n - 1 - k];
                m_Indices.swap(m_Scratch);
            }
            continue;
        }

        uint32_t* indices = m_Indices.data();
        uint32_t* scratch = m_Scratch.data();
        if (pass == 3 && kind == kFloatKeys)
        {
            // Non-negative keys after all negative ones; negative buckets from 255 down, each filled
            // from its end, since a larger magnitude is a smaller value.
            offsets[0] = negatives;
            for (int v = 1; v < 128; ++v)
                offsets[v] = offsets[v - 1] + table[v - 1];
            // For -2.0, -1.0 and 1.0 the top bytes are 192, 191 and 63: offsets[192] is 1,
            // offsets[191] and offsets[63] are 2, so they land in slots 0, 1 and 2.
            offsets[255] = table[255];
            for (int v = 254; v >= 128; --v)
                offsets[v] = offsets[v + 1] + table[v];
            for (uint32_t k = 0; k < n; ++k)
            {
                const uint32_t id = indices[k];
                const uint32_t byte = keys[id] >> 24;
                if (byte >= 128)
                    scratch[--offsets[byte]] = id;
                else
                    scratch[offsets[byte]++] = id;
            }
        }
        else
        {
            if (pass == 3 && kind == kSignedKeys)
            {
                // Two's complement negatives already ascend by byte, so their buckets simply come
                // first: for keys 1 and -1, offsets[255] is 0 and offsets[0] is 1.
                offsets[128] = 0;
                for (int v = 129; v < 256; ++v)
                    offsets[v] = offsets[v - 1] + table[v - 1];
                offsets[0] = negatives;
                for (int v = 1; v < 128; ++v)
                    offsets[v] = offsets[v - 1] + table[v - 1];
            }
            else
            {
                offsets[0] = 0;
                for (int v = 1; v < 256; ++v)
                    offsets[v] = offsets[v - 1] + table[v - 1];
            }
            for (uint32_t k = 0; k < n; ++k)
            {
                const uint32_t id = indices[k];
                // Taking positions in their current order keeps the pass stable, which preserves
                // the order made by the lower bytes.
                scratch[offsets[keys[id] >> shift & 0xFF]++] = id;
            }
        }
        m_Indices.swap(m_Scratch);
    }
}

#pragma once
// Sorts 32-bit keys (unsigned, signed or float) by computing their permutation with four
// least-significant-byte-first passes; the keys are never moved. The index list is kept between
// calls of the same count, so sorting by key B and then by key A gives the order by A with ties
// broken by B, and keys already in order along the current list return after one read. Passes
// whose byte is the same in every key are skipped. Float keys must not be NaN; negative float keys
// that are equal come out in the reverse of their previous order. Not thread-safe.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class RadixSorter
{
public:
    RadixSorter();

    RadixSorter& Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    RadixSorter& Sort(const float* keys, uint32_t count);

    // Entry k is the input position of the k-th smallest key of the last sort.
    const uint32_t* GetIndices() const { return m_Indices.data(); }
    // The identity over the whole capacity.
    void ResetIndices();

private:
    enum KeyKind
    {
        kUnsignedKeys,
        kSignedKeys,
        kFloatKeys
    };
    void SortKeys(const uint32_t* keys, uint32_t count, KeyKind kind);

    dynamic_array<uint32_t> m_Histogram; // four tables of 256 byte counts, least significant first
    dynamic_array<uint32_t> m_Offsets;
    dynamic_array<uint32_t> m_Indices;
    dynamic_array<uint32_t> m_Scratch;
    uint32_t m_Capacity = 0;
    uint32_t m_LastCount = 0;
};

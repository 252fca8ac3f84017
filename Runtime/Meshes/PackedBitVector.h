#pragma once
// Long runs of numbers in a compact bit stream, as stored inside compressed meshes and compressed
// rotation curves: floats quantised between a stored start and range, unsigned integers at the
// smallest width that holds the largest one, and unit quaternions in 32 bits each. The stream is
// least significant bit first: stream bit k is bit k mod 8 of byte k / 8, values follow one another
// with no padding. The stored widths and counts come from files, so every unpacker checks them
// against the bytes really held and writes nothing when they disagree (returning false; the record
// that holds the vector reports the failure). Plain values, copies are deep; not thread-safe.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"

class PackedFloatVector
{
public:
    // Chunk k starts k * chunkStride bytes after data and holds itemCountInChunk consecutive floats;
    // values are stored chunk by chunk. With adjustBitCount the width grows by ceil(log2(range)).
    void PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize,
                    bool adjustBitCount);
    // Decodes from value index start; numChunks -1 means every stored value. False (and nothing
    // written) when the width is above 32 or the bytes are too few for the stored count or for the
    // values asked for.
    bool UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start = 0, int numChunks = -1) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data"); // the array transfer aligns after the bytes
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    float m_Range = 0.0F;
    float m_Start = 0.0F;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;
};

class PackedIntVector
{
public:
    void PackInts(const uint32_t* data, int count);
    void PackInts(const uint16_t* data, int count);
    // Writes m_NumItems values, each masked to m_BitSize bits. False (and nothing written) when the
    // width is above 32 or the bytes are too few for the stored count.
    bool UnpackInts(uint32_t* data) const;
    bool UnpackInts(uint16_t* data) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;
};

class PackedQuatVector
{
public:
    // Each quaternion: a 3-bit header (index of the largest component, +4 when it is negative),
    // then the other three in order, the one after the dropped index with 9 bits, the others with 10.
    void PackQuats(const Quaternionf* data, int count);
    // False (and nothing written) when the bytes are fewer than 4 per stored quaternion. The dropped
    // component is rebuilt as sqrt(1 - sum of the others' squares), the argument clamped at 0.
    bool UnpackQuats(Quaternionf* data) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
    }

    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
};

#pragma once
// Reading a stored shader record back in each transfer kind, for the shader tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

template<bool kSwap, class T>
void ReadStreamedInto(T& value, const std::vector<uint8_t>& bytes)
{
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    value.Transfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}

// Reads bytes stored as `stored` (another record's layout) into value with the safe reader.
template<class Stored, class T>
void SafeReadAs(Stored& stored, T& value)
{
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    SafeReadInto(value, bytes, tree, kNoTransferInstructionFlags, reader);
}

inline void AppendWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &word, 4);
}

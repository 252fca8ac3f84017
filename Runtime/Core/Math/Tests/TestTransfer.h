#pragma once
// The math types' stored forms through the engine's streamed writer and reader (little-endian),
// over small memory blocks so that values cross block ends.
#include <cstring>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

template<bool kSwap = false, class T>
std::vector<uint8_t> WriteStreamed(T& value)
{
    MemoryBlockWriter cacher(16);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    value.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// False when the data ran out or a stored count was refused; consumed receives the bytes read.
template<bool kSwap = false, class T>
bool ReadStreamed(T& value, const std::vector<uint8_t>& bytes, size_t* consumed = nullptr)
{
    MemoryBlockSource source(bytes);
    MemoryCacherReadBlocks& cacher = source.Cacher();
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    value.Transfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    const size_t end = reader.GetCachedReader().End();
    if (consumed)
        *consumed = end;
    return ok;
}

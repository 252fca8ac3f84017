#pragma once
// One object's stored form as the streamed writer lays it out, and its streamed read from memory
// blocks, shared by the load benchmarks.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

inline std::vector<uint8_t> WriteStoredObject(Object& object, size_t blockSize)
{
    MemoryBlockWriter cacher(blockSize);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// False when the read ran past the bytes.
inline bool ReadStoredObject(Object& object, size_t size, BlockedBytes& blocks)
{
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, size);
    object.VirtualRedirectTransfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

#pragma once
// Reading an engine object's stored record the ways the loader reads it: streamed in either byte
// order when the stored layout matches, or through the safe reader, with the class's own layout or
// with a stored layout (a type tree in the blob form) that the input carries. The input is one
// form byte (its bit 2 asks for the loader's consistency pass before the awake), then the layout
// for the stored-layout form, then the record's bytes.
#include "Runtime/Objects/Component.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
enum RecordForm : uint8_t
{
    kRecordStreamed = 0,
    kRecordStreamedSwapped = 1,
    kRecordSafeOwnLayout = 2,
    kRecordSafeStoredLayout = 3,
    kRecordFormCount = 4
};

// The stored form of a type tree as serialized files of the current version hold it.
inline Bytes StoredLayout(const TypeTree& tree)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    tree.BlobWrite(bytes, false);
    return Bytes(bytes.begin(), bytes.end());
}

template<bool kSwap, class T>
Bytes WriteRecord(T& object)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// Accepts every record; a harness passes its own where the class ends the process by design on
// some stored values, to leave those inputs out before the object reads them.
struct AcceptEveryRecord
{
    bool operator()(uint8_t, const TypeTree&, BlockedBytes&) const { return true; }
};

// False when the input carries a layout that does not read, or accept refuses the record.
template<class T, class Accept = AcceptEveryRecord>
bool ReadRecord(T& object, Input& input, Accept accept = Accept())
{
    const uint8_t selector = input.Byte();
    const uint8_t form = selector % kRecordFormCount;
    TypeTree tree;
    if (form == kRecordSafeOwnLayout)
        GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    if (form == kRecordSafeStoredLayout)
    {
        const uint8_t* cursor = input.Cursor();
        if (!ReadTypeTree(tree, cursor, input.End(), int(kSerializedFileCurrentVersion), false))
            return false;
        input.SetCursor(cursor);
    }
    BlockedBytes blocks(input.Rest());
    if (!accept(form, tree, blocks))
        return false;
    if (form == kRecordStreamed || form == kRecordStreamedSwapped)
    {
        if (form == kRecordStreamed)
        {
            StreamedBinaryRead<false> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            object.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().End();
        }
        else
        {
            StreamedBinaryRead<true> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            object.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().End();
        }
    }
    else
    {
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    if ((selector & 4) != 0)
        object.CheckConsistency();
    object.AwakeFromLoad(kDidLoadFromDisk);
    return true;
}

// One seed per form from the record as object holds it; selectorBits (above the form's and the
// consistency pass's) are the harness's own.
template<class T>
void WriteRecordSeeds(const std::string& folder, const std::string& name, T& object, uint8_t selectorBits = 0)
{
    for (uint8_t form = 0; form < kRecordFormCount; ++form)
    {
        Bytes seed{uint8_t(form | selectorBits)};
        if (form == kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
            Append(seed, StoredLayout(tree));
        }
        Append(seed, form == kRecordStreamedSwapped ? WriteRecord<true>(object) : WriteRecord<false>(object));
        WriteSeed(folder, name + "-form" + std::to_string(form), seed);
    }
}
} // namespace fuzz

#pragma once
// Streamed round trips of values and objects over small memory blocks (values cross block ends),
// and a persistent-manager hook that maps identifiers to (file index, local identifier) pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

namespace TransferTest
{
// Calls value.Transfer(writer) or, for objects, the writer's slot.
template<class Writer, class T>
void Run(T& value, Writer& writer)
{
    if constexpr (std::is_base_of_v<Object, T>)
        static_cast<Object&>(value).VirtualRedirectTransfer(writer);
    else
        value.Transfer(writer);
}

template<bool kSwap = false, class T>
std::vector<uint8_t> Write(T& value, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    MemoryBlockWriter cacher(16);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(flags).InitWrite(cacher);
    Run(value, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return cacher.Bytes();
}

// False when the reader ran past the data; consumed receives the bytes read.
// Reads through the given reader kind (its flags already set), calling value.Transfer directly.
template<class Reader, class T>
bool ReadWith(Reader& reader, T& value, const std::vector<uint8_t>& bytes, size_t* consumed = nullptr)
{
    MemoryBlockSource source(bytes);
    MemoryCacherReadBlocks& cacher = source.Cacher();
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    value.Transfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    const size_t end = reader.GetCachedReader().End();
    if (consumed)
        *consumed = end;
    return ok;
}

// Reads bytes laid out as tree says into object through its safe-reader slot; false on corruption.
inline bool SafeReadObject(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes,
                           TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    MemoryBlockSource source(bytes);
    MemoryCacherReadBlocks& cacher = source.Cacher();
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.size()), flags).InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// Type, name, byte size and meta flags of each node, depth-first, one line each, indented by depth.
inline std::string DescribeTree(const TypeTree& tree)
{
    std::string text;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& node = *it.GetNode();
        char line[256];
        snprintf(line, sizeof(line), "%*s%s %s %d 0x%x\n", int(node.m_Depth), "", it.Type(), it.Name(),
                 int(node.m_ByteSize), unsigned(node.m_MetaFlag));
        text += line;
    }
    return text;
}

template<bool kSwap = false, class T>
bool Read(T& value, const std::vector<uint8_t>& bytes, TransferInstructionFlags flags = kNoTransferInstructionFlags,
          size_t* consumed = nullptr)
{
    MemoryBlockSource source(bytes);
    MemoryCacherReadBlocks& cacher = source.Cacher();
    StreamedBinaryRead<kSwap> reader(flags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    Run(value, reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    const size_t end = reader.GetCachedReader().End();
    if (consumed)
        *consumed = end;
    return ok;
}

inline void AppendInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}
inline void AppendInt64(std::vector<uint8_t>& bytes, int64_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 8);
}

// Identifier i of the "file" is (1, 100 + i) on disk; records every call. Installed while it lives.
class FileIdentifierHook : public PersistentManagerHook
{
public:
    FileIdentifierHook() { GetPersistentManager().SetHook(this); }
    ~FileIdentifierHook() override { GetPersistentManager().SetHook(nullptr); }

    bool InstanceIDToLocalSerializedObjectIdentifier(int id, LocalSerializedObjectIdentifier& local) override
    {
        calls.push_back("ToLocal " + std::to_string(id));
        local.localSerializedFileIndex = id == 0 ? 0 : 1;
        local.localIdentifierInFile = id == 0 ? 0 : 100 + id;
        return true;
    }
    bool LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local, int& id) override
    {
        calls.push_back("ToInstance " + std::to_string(local.localSerializedFileIndex) + " "
                        + std::to_string(local.localIdentifierInFile));
        id = local.localSerializedFileIndex == 0 ? 0 : int(local.localIdentifierInFile - 100);
        return true;
    }
    Object* ReadObject(int id, AwakeFromLoadMode) override
    {
        calls.push_back("ReadObject " + std::to_string(id));
        auto found = served.find(id);
        return found != served.end() ? found->second : nullptr;
    }
    Object* PreallocateObjectThreaded(int id) override
    {
        calls.push_back("PreallocateObjectThreaded " + std::to_string(id));
        auto found = served.find(id);
        return found != served.end() ? found->second : nullptr;
    }

    std::vector<std::string> calls;
    std::map<int, Object*> served;
};
} // namespace TransferTest

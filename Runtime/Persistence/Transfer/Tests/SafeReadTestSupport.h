#pragma once
// Writing a value in the streamed form and reading it back through a stored layout with the safe
// reader, for tests and benchmarks.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

// The bits of a float, as a stored word.
inline uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// The byte offset of the first word-aligned run of these words in stored bytes; npos when none.
inline size_t FindWordsAt(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words)
{
    const size_t length = words.size() * 4;
    for (size_t at = 0; at + length <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, words.data(), length) == 0)
            return at;
    return std::string::npos;
}

template<class T>
TypeTree StoredLayoutOf(T& value)
{
    TypeTree tree;
    GenerateTypeTree(value, tree, kNoTransferInstructionFlags);
    return tree;
}

template<bool kSwap, class T>
std::vector<uint8_t> WriteStreamed(T& value)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    value.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// Bytes held in equal blocks, as the memory cacher wants them.
class BlockedBytes
{
public:
    explicit BlockedBytes(const std::vector<uint8_t>& bytes, size_t blockSize = 64)
        : m_BlockSize(blockSize), m_Length(bytes.size())
    {
        for (size_t at = 0; at < bytes.size() || m_Storage.empty(); at += blockSize)
        {
            m_Storage.emplace_back(blockSize, 0);
            if (at < bytes.size())
                memcpy(m_Storage.back().data(), bytes.data() + at, std::min(blockSize, bytes.size() - at));
        }
        for (auto& block : m_Storage)
            m_Blocks.push_back(block.data());
        m_Cacher = std::make_unique<MemoryCacherReadBlocks>(m_Blocks.data(), int32_t(m_Length), m_BlockSize);
    }
    CacheReaderBase& Cacher() { return *m_Cacher; }
    size_t Length() const { return m_Length; }

private:
    size_t m_BlockSize;
    size_t m_Length;
    std::vector<std::vector<uint8_t>> m_Storage;
    std::vector<uint8_t*> m_Blocks;
    std::unique_ptr<MemoryCacherReadBlocks> m_Cacher;
};

// Reads object through its own transfer, as loading does, from bytes laid out as tree.
template<class O>
void SafeReadObject(O& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    BlockedBytes blocks(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
        .InitRead(blocks.Cacher(), 0, blocks.Length());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Reads value from the stored bytes laid out as tree; returns the bytes consumed.
template<class T>
size_t SafeReadInto(T& value, BlockedBytes& bytes, const TypeTree& tree, TransferInstructionFlags flags,
                    SafeBinaryRead& reader, AllowNameConversions* renames = nullptr)
{
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), flags).InitRead(bytes.Cacher(), 0, bytes.Length());
    reader.SetNameConversions(renames);
    reader.TransferRoot(value);
    return reader.GetCachedReader().End();
}

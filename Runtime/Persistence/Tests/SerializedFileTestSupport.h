/*
 * Opens a serialized file from a byte vector, with no disk or read thread involved. OpenedFile
 * gives a MemoryFileCacher to a new SerializedFile, runs FinalizeInit and keeps its result, which
 * tests check before they use the file. MessagesOf turns captured log lines into text that can be
 * compared exactly.
 */
#pragma once
// Opening serialized files held in memory, for the reader's tests.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/CacheReaderBase.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Tests/Support/SerializedFileWriter.h"

// Bytes in memory under a path name, served in blocks; counts the bytes handed out.
class MemoryFileCacher : public CacheReaderBase
{
public:
    MemoryFileCacher(std::vector<uint8_t> bytes, std::string path, size_t blockSize = 256)
        : m_Bytes(std::move(bytes)), m_Path(std::move(path)), m_BlockSize(blockSize)
    {
    }
    bool DirectRead(void* destination, size_t position, size_t size) override
    {
        // Testing position first keeps the subtraction from wrapping, as position + size could.
        // With 10 bytes, 3 bytes at position 8 fail, while 0 bytes at position 10 succeed.
        if (position > m_Bytes.size() || size > m_Bytes.size() - position)
            return false;
        // An empty vector may give a null pointer, which memcpy must not get even for size 0.
        if (size != 0)
            memcpy(destination, m_Bytes.data() + position, size);
        return true;
    }
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override
    {
        // Widened before multiplying, then clamped. With 600 bytes in blocks of 256, block 2
        // covers 512 to 600 and block 3 is empty.
        const size_t start = std::min(size_t(block) * m_BlockSize, m_Bytes.size());
        *begin = m_Bytes.data() + start;
        *end = m_Bytes.data() + std::min(start + m_BlockSize, m_Bytes.size());
        return true;
    }
    void UnlockCacheBlock(uint32_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_Bytes.size(); }
    void* GetAddressOfMemory() override { return m_Bytes.data(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::string m_Path;
    size_t m_BlockSize;
};

// A serialized file opened from bytes; released when it goes.
class OpenedFile
{
public:
    OpenedFile(std::vector<uint8_t> bytes, uint32_t flags = 0, uint32_t readOffset = 0, uint32_t readEnd = 0xFFFFFFFFu,
               const std::string& path = "test.assets")
        : m_File(TAVLO_NEW(SerializedFile, kMemSerialization)())
    {
        // The source must be set before FinalizeInit, which reads from it.
        m_File->SetReadFile(TAVLO_NEW(MemoryFileCacher, kMemFile)(std::move(bytes), path), readOffset, readEnd);
        m_Result = m_File->FinalizeInit(flags);
    }
    ~OpenedFile() { m_File->Release(); }
    // A copy would release the same file twice.
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int Result() const { return m_Result; }
    SerializedFile& File() { return *m_File; }
    SerializedFile* operator->() { return m_File; }

private:
    SerializedFile* m_File;
    int m_Result;
};

#include "Tests/Support/LogCapture.h"

// The logged messages without the origin the log appends, one per line captured.
inline std::string MessagesOf(const LogCapture& log)
{
    std::string text;
    for (const LogCapture::Line& line : log.Lines())
    {
        // Searches from the end, so only the last such marker is cut off; a line without one is
        // kept whole.
        const size_t origin = line.text.rfind("\n \n(Filename:");
        text += origin == std::string::npos ? line.text : line.text.substr(0, origin);
    }
    return text;
}

/*
 * Checks that an IFile object can be opened and used through FileAccessor as if it were a file on
 * disk. VectorFile keeps its bytes in memory and reports its destruction, which lets the tests
 * follow ownership: an owning adapter closes and destroys the file when the accessor closes, a
 * non-owning one leaves it untouched.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/IFile.h"
#include "Runtime/Persistence/FileSystem/IFileAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A growable file in memory that reports its own destruction.
class VectorFile : public IFile
{
public:
    // The flag behind destroyed must outlive this object, since the destructor writes to it.
    explicit VectorFile(bool* destroyed = nullptr, bool closeResult = true)
        : m_Destroyed(destroyed), m_CloseResult(closeResult) {}
    ~VectorFile() override
    {
        if (m_Destroyed)
            *m_Destroyed = true;
    }

    bool IsOpen() const override { return !closed; }
    bool Close() override
    {
        closed = true;
        return m_CloseResult;
    }
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        // Testing the position first keeps the subtraction from wrapping. With 5 bytes, a read of
        // 4 at position 3 gives 2, and a read at 5 or beyond gives 0 and still returns true.
        const uint64_t n = position < bytes.size() ? std::min<uint64_t>(size, bytes.size() - position) : 0;
        if (n)
            memcpy(buffer, bytes.data() + position, n);
        if (read)
            *read = n;
        return true;
    }
    bool Read(uint64_t size, void* buffer, uint64_t* read) override
    {
        uint64_t n = 0;
        Read(position, size, buffer, &n);
        // Advances by what was delivered, not by what was asked for, so the position stops at the
        // end of the data.
        position += n;
        if (read)
            *read = n;
        return true;
    }
    bool Write(uint64_t at, uint64_t size, const void* data, uint64_t* written) override
    {
        // A write past the end grows the string, and resize fills any gap with zero bytes.
        if (bytes.size() < at + size)
            bytes.resize(at + size);
        memcpy(bytes.data() + at, data, size);
        if (written)
            *written = size;
        return true;
    }
    bool Write(uint64_t size, const void* data, uint64_t* written) override
    {
        Write(position, size, data, written);
        position += size;
        return true;
    }
    // From the end a positive offset counts backwards, as the engine's own files do.
    bool Seek(int64_t offset, FileOrigin origin) override
    {
        // A negative offset wraps as an unsigned number, and the addition wraps it back: 11 + (-5)
        // gives 6. If the result would be below zero, as for 11 + (-12), it becomes huge and the
        // size check refuses it with the position unchanged.
        const uint64_t target = origin == kFileOriginEnd       ? bytes.size() - uint64_t(offset)
                                : origin == kFileOriginCurrent ? position + uint64_t(offset)
                                                               : uint64_t(offset);
        if (target > bytes.size())
            return false;
        position = target;
        return true;
    }
    uint64_t Position() const override { return position; }
    bool SetLength(uint64_t length) override
    {
        bytes.resize(length);
        return true;
    }
    uint64_t Size() const override { return bytes.size(); }
    bool Flush() override { return true; }

    std::string bytes;
    uint64_t position = 0;
    bool closed = false;

private:
    bool* m_Destroyed;
    bool m_CloseResult;
};
} // namespace

TEST(IFileAdapter, OwningAdapterServesOneOpenAndDestroysTheFileOnClose)
{
    // Both close results are tried because the file must be destroyed even when its close fails.
    for (const bool closeResult : {true, false})
    {
        bool destroyed = false;
        // Allocated under the same memory label that is passed to CreateEntry, since the adapter
        // is the one to free it.
        VectorFile* file = TAVLO_NEW(VectorFile, kMemFile)(&destroyed, closeResult);
        file->bytes = "hello";
        const FileSystemEntry entry = IFileAdapter::CreateEntry(file, kMemFile, true, "mem:\\x");
        EXPECT_EQ(nullptr, entry.Handler());
        EXPECT_STREQ("mem:/x", entry.Path());
        EXPECT_FALSE(entry.Exists()); // no handler answers path queries

        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kReadWritePermission, kNormalBehavior));
        EXPECT_EQ(5u, accessor.Size());
        uint64_t done = 0;
        // Offset 0 from the end puts the position at 5, so the write appends and leaves it at 11.
        ASSERT_TRUE(accessor.Seek(0, kFileOriginEnd));
        EXPECT_TRUE(accessor.Write(6, " world", &done));
        EXPECT_EQ(6u, done);
        EXPECT_FALSE(accessor.Seek(-12, kFileOriginCurrent));
        ASSERT_TRUE(accessor.Seek(-5, kFileOriginCurrent));
        char text[8] = {};
        EXPECT_TRUE(accessor.Read(sizeof(text), text, &done));
        EXPECT_EQ("world", std::string(text, done));
        // The raw pointer may be used up to the Close below, which destroys the file.
        EXPECT_EQ("hello world", file->bytes);
        ASSERT_TRUE(accessor.Seek(5, kFileOriginEnd)); // the file's own rule
        EXPECT_EQ(6u, accessor.Position());
        EXPECT_TRUE(accessor.SetLength(4));
        EXPECT_EQ(4u, accessor.Size());

        EXPECT_FALSE(destroyed);
        EXPECT_EQ(closeResult, accessor.Close());
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(accessor.IsOpen());
        EXPECT_TRUE(accessor.Close()); // nothing open any more
    }
}

TEST(IFileAdapter, NonOwningAdapterLeavesTheFileOpenAndAlive)
{
    VectorFile file;
    file.bytes = "abc";
    // The file lives on the stack, so the adapter must not own it.
    FileSystemEntry entry = IFileAdapter::CreateEntry(&file, kMemTempAlloc, false);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kReadPermission, kNormalBehavior));
        char c = 0;
        uint64_t done = 0;
        // One byte at position 1 of "abc" is 'b'.
        EXPECT_TRUE(accessor.Read(1, 1, &c, &done));
        EXPECT_EQ('b', c);
        // The destructor closes: the adapter goes, the file stays.
    }
    // VectorFile::Close was not called: the accessor's close stopped at the adapter.
    EXPECT_FALSE(file.closed);
    EXPECT_EQ("abc", file.bytes);
}

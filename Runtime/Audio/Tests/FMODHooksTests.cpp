// The engine's hooks into the audio kit: the memory label of each kind of kit memory, and files
// read through the engine's file system with the kit's results for every way a file can fail.
#include <gtest/gtest.h>

#include "Runtime/Audio/FMODHooks.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
TEST(FMODHooks, EachKindOfKitMemoryHasItsLabel)
{
    const struct
    {
        FMOD_MEMORY_TYPE type;
        MemLabelIdentifier label;
    } cases[] = {
        {FMOD_MEMORY_STREAM_FILE, kMemFMODStream},
        {FMOD_MEMORY_STREAM_DECODE, kMemFMODStream},
        {FMOD_MEMORY_SAMPLEDATA, kMemFMODSample},
        {FMOD_MEMORY_DSP_OUTPUTBUFFER, kMemFMODExtraDSP},
        {FMOD_MEMORY_NORMAL, kMemFMOD},
        {3, kMemFMOD}, // stream file and decode together
        {16, kMemFMOD},
        {0x10004, kMemFMODSample}, // the high bits do not count
        {FMOD_MEMORY_ALL, kMemFMOD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.label, FMODMemoryLabel(c.type)) << c.type;
    void* block = FMODMemoryAlloc(100, FMOD_MEMORY_SAMPLEDATA, "test");
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    block = FMODMemoryRealloc(block, 4000, FMOD_MEMORY_SAMPLEDATA, "test");
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    FMODMemoryFree(block, FMOD_MEMORY_SAMPLEDATA, "test");
}

TEST(FMODHooks, FilesAreReadThroughTheEnginesFileSystemWithTheKitsResults)
{
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("clip.resource", "0123456789");
    void* handle = reinterpret_cast<void*>(1);
    uint32_t size = 7;
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, FMOD_FILE_Open(folder.PathOf("missing.resource").c_str(), &size, &handle));
    EXPECT_EQ(reinterpret_cast<void*>(1), handle) << "nothing handed out";
    EXPECT_EQ(7u, size);

    ASSERT_EQ(FMOD_OK, FMOD_FILE_Open(path.c_str(), &size, &handle));
    EXPECT_EQ(10u, size);
    char bytes[16] = {};
    uint32_t read = 0;
    ASSERT_EQ(FMOD_OK, FMOD_FILE_Seek(handle, 6));
    EXPECT_EQ(FMOD_OK, FMOD_FILE_Read(handle, bytes, 2, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ("67", std::string(bytes, 2));
    // A read past the end gives the bytes there are, and says it was short.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, FMOD_FILE_Read(handle, bytes, 8, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ("89", std::string(bytes, 2));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, FMOD_FILE_Read(handle, bytes, 8, &read));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(FMOD_OK, FMOD_FILE_Close(handle));

    // No handle.
    EXPECT_EQ(FMOD_ERR_INTERNAL, FMOD_FILE_Read(nullptr, bytes, 1, &read));
    EXPECT_EQ(FMOD_ERR_INTERNAL, FMOD_FILE_Seek(nullptr, 0));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FMOD_FILE_Close(nullptr));
}
} // namespace

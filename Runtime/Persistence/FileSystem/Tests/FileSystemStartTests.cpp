/*
 * Drives the global file system through start, use and shutdown with a local handler whose
 * construction and destruction are counted. A replaceable factory supplies the handler, so the
 * counters show that a repeated start makes no second one and that shutdown destroys the first.
 */
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemPosix.h"

#include <gtest/gtest.h>

namespace
{
int s_Made = 0;
int s_Destroyed = 0;

class PlatformLocal : public LocalFileSystemPosix
{
public:
    ~PlatformLocal() override { ++s_Destroyed; }
};

LocalFileSystemPosix* MakePlatformLocal()
{
    ++s_Made;
    return TAVLO_NEW(PlatformLocal, kMemFile)();
}
} // namespace

TEST(FileSystemStart, StartUsesThePlatformFactoryAndShutdownDestroysItsHandler)
{
    // An already started file system would make the starts below do nothing, so the factory would
    // go uncounted.
    FileSystem::Shutdown();
    EXPECT_FALSE(FileSystemIsMounted());
    s_Made = s_Destroyed = 0; // counted afresh when the test runs again
    const LocalFileSystemFactory previous = GetLocalFileSystemFactory();
    SetLocalFileSystemFactory(MakePlatformLocal);

    FileSystem::Start();
    FileSystem::Start(); // once
    ASSERT_TRUE(FileSystemIsMounted());
    EXPECT_EQ(1, s_Made);
    FileSystemHandler* local = &GetFileSystem().LocalFileSystem();
    EXPECT_NE(nullptr, dynamic_cast<PlatformLocal*>(local));
    EXPECT_EQ(local, FileSystemEntry("/tmp").Handler()); // nothing mounted: the local disk

    FileSystem::Shutdown();
    EXPECT_FALSE(FileSystemIsMounted());
    EXPECT_EQ(1, s_Destroyed);

    // Used before any start, the file system starts itself.
    SetLocalFileSystemFactory(previous);
    // The earlier factory is back in place, so this start leaves s_Made at 1.
    EXPECT_NE(nullptr, FileSystemEntry("/tmp").Handler());
    EXPECT_TRUE(FileSystemIsMounted());
    EXPECT_EQ(1, s_Made);
}

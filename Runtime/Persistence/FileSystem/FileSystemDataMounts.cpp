// The global file system's data-archive chain and its reference-counted "mem:" mount.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/HandlerChain.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"

// Called from the default initializer of m_MemoryHandler, while the FileSystem is still being
// constructed.
MemoryFileSystem* FileSystem::MakeMemoryHandler()
{
    return TAVLO_NEW(MemoryFileSystem, kMemFile)(kMemoryFileSystemMountPoint);
}

void FileSystem::DestroyMounts()
{
    {
        AutoLock lock(m_MemoryMountLock);
        // Unmounted before it is deleted below, so the mount list never keeps a pointer to a
        // destroyed handler.
        if (m_MemoryMountCount > 0)
            UnmountHandler(m_MemoryHandler);
        m_MemoryMountCount = 0;
    }
    // Unclaimed paths fall back to m_Local before the chain goes, and the chain goes before the
    // archive it links to.
    m_Root.store(nullptr, std::memory_order_release);
    if (m_RootChain != nullptr)
        TAVLO_DELETE(m_RootChain, kMemFile);
    if (m_DataArchive != nullptr)
        TAVLO_DELETE(m_DataArchive, kMemFile);
    if (m_MemoryHandler != nullptr)
        TAVLO_DELETE(m_MemoryHandler, kMemFile);
}

void FileSystem::MountDataFolderFileSystem(const std::string& dataFolder, const std::string& archivePath)
{
    const FileSystemEntry entry(archivePath.c_str());
    // An absent archive is a normal case and returns without a message; paths then stay with the
    // local disk.
    if (entry.Handler() == nullptr || !entry.Exists())
        return;
    if (m_DataArchive != nullptr)
    {
        printf_console("Player data archive is already mounted!\n");
        return;
    }
    ArchiveFileSystem* archive = TAVLO_NEW(ArchiveFileSystem, kMemFile)(dataFolder.c_str());
    if (!archive->MountArchive(archivePath.c_str(), nullptr))
    {
        printf_console("Failed to install Player data archive: %s!\n", archivePath.c_str());
        // m_DataArchive is still null at this point, so a later call may try again.
        TAVLO_DELETE(archive, kMemFile);
        return;
    }
    // Links are tried from the last appended: the archive answers before the disk.
    HandlerChain* chain = TAVLO_NEW(HandlerChain, kMemFile)();
    chain->First(m_Local)->Then(archive);
    m_DataArchive = archive;
    m_RootChain = chain;
    // Published last: a thread that loads this pointer with acquire sees a chain whose links are
    // complete.
    m_Root.store(chain, std::memory_order_release);
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    AutoLock lock(m_MemoryMountLock);
    // Only the first user mounts: the count going from 0 to 1 mounts the handler, from 1 to 2 just
    // counts. The lock keeps the count and the mount in step.
    if (m_MemoryMountCount++ <= 0)
        MountHandler(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::UnmountMemoryFileSystem()
{
    AutoLock lock(m_MemoryMountLock);
    // Going from 2 to 1 leaves it mounted for the remaining user; going from 1 to 0 unmounts it.
    // The handler itself lives on until DestroyMounts, ready to be mounted again.
    if (m_MemoryMountCount-- == 1)
        UnmountHandler(m_MemoryHandler);
}

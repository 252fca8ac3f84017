/*
 * Routes paths under one root to whichever handler really serves them, and manages the
 * process-wide instance that does so. AddPath and AddArchive mount the handler before they
 * register anything, while the removals withdraw their entry first and then apply a shared unmount
 * rule. OpenFile and the path queries all go through Resolve, which follows redirects and yields
 * both a handler and the path to hand it. Routing state sits behind a per-instance mutex, and a
 * separate file-level mutex serializes creation and destruction of the instance.
 */
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/AssetBundle.h"

namespace
{
std::atomic<AssetBundleFileSystem*> s_ArchiveRedirectFileSystemInstance{nullptr};
// Taken only to create or destroy the instance; callers that find it already published never lock.
std::mutex s_ArchiveRedirectFileSystemMutex;

void ArchiveRedirectFileSystemStaticDestroy(void*)
{
    std::lock_guard lock(s_ArchiveRedirectFileSystemMutex);
    // Clearing the pointer before the delete keeps GetAssetBundleFileSystem from handing out an
    // object that is being destroyed.
    AssetBundleFileSystem* instance = s_ArchiveRedirectFileSystemInstance.exchange(nullptr, std::memory_order_acq_rel);
    if (instance == nullptr)
        return;
    // The file system outlives this clean-up; a handler left mounted would dangle there.
    if (instance->IsMounted() && FileSystemIsMounted())
        GetFileSystem().UnmountHandler(instance);
    TAVLO_DELETE(instance, kMemFile);
}

// No initialize callback is given, because the instance is made by the first request for it.
RegisterRuntimeInitializeAndCleanup s_ArchiveRedirectFileSystemCallbacks(nullptr, ArchiveRedirectFileSystemStaticDestroy, 0);
} // namespace

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    // This acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the constructed object.
    AssetBundleFileSystem* instance = s_ArchiveRedirectFileSystemInstance.load(std::memory_order_acquire);
    if (instance != nullptr)
        return instance;
    std::lock_guard lock(s_ArchiveRedirectFileSystemMutex);
    // Checked again under the mutex: another thread may have created the instance between the
    // first load and the lock, and a second one would leak.
    instance = s_ArchiveRedirectFileSystemInstance.load(std::memory_order_acquire);
    if (instance == nullptr)
    {
        instance = TAVLO_NEW(AssetBundleFileSystem, kMemFile)(AssetBundle::kAssetBundleRootPath);
        s_ArchiveRedirectFileSystemInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* root) : m_Root(root ? root : "") {}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    if (m_ArchiveFileSystem != nullptr)
        TAVLO_DELETE(m_ArchiveFileSystem, kMemFile);
}

const char* AssetBundleFileSystem::GetRelativeFileSystemPath(const char* path) const
{
    return SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), true);
}

bool AssetBundleFileSystem::IsMounted() const
{
    std::lock_guard lock(m_Lock);
    return m_Mounted;
}

void AssetBundleFileSystem::MountLocked()
{
    // The flag makes repeated calls harmless, so every add can call this without mounting the
    // handler twice.
    if (!m_Mounted)
    {
        GetFileSystem().MountHandler(this);
        m_Mounted = true;
    }
}

void AssetBundleFileSystem::ApplyUnmountRuleLocked()
{
    // All conditions must hold together. With no archive file system made yet, the handler stays
    // mounted even when the last redirect goes. HasMountedArchives cannot see an archive still
    // being mounted, which is why pending adds are counted separately.
    if (m_Mounted && m_Redirects.empty() && m_PendingAdds == 0 && m_ArchiveFileSystem != nullptr &&
        !m_ArchiveFileSystem->HasMountedArchives())
    {
        GetFileSystem().UnmountHandler(this);
        m_Mounted = false;
    }
}

// Callers keep using the returned pointer after releasing m_Lock. That works because only the
// destructor deletes the object.
ArchiveFileSystem* AssetBundleFileSystem::ArchiveFileSystemFor(bool create)
{
    if (m_ArchiveFileSystem == nullptr && create)
        m_ArchiveFileSystem = TAVLO_NEW(ArchiveFileSystem, kMemFile)(m_Root.c_str());
    return m_ArchiveFileSystem;
}

void AssetBundleFileSystem::MountToGlobalFileSystem()
{
    std::lock_guard lock(m_Lock);
    MountLocked();
}

void AssetBundleFileSystem::TryUnmountFromGlobalFileSystem()
{
    std::lock_guard lock(m_Lock);
    ApplyUnmountRuleLocked();
}

void AssetBundleFileSystem::AddPath(const std::string& path, const std::string& target)
{
    std::lock_guard lock(m_Lock);
    MountLocked();
    // The key is the part after the root, stripped the same way in RemovePath and Resolve, so all
    // three must keep using the same helper to find the same entry.
    m_Redirects[GetRelativeFileSystemPath(path.c_str())] = target;
}

void AssetBundleFileSystem::RemovePath(const std::string& path)
{
    std::lock_guard lock(m_Lock);
    const auto found = m_Redirects.find(GetRelativeFileSystemPath(path.c_str()));
    if (found != m_Redirects.end())
        m_Redirects.erase(found);
    ApplyUnmountRuleLocked();
}

bool AssetBundleFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    ArchiveFileSystem* archives = nullptr;
    {
        std::lock_guard lock(m_Lock);
        MountLocked();
        archives = ArchiveFileSystemFor(true);
        // Counted in the same locked section as the mount, so a removal on another thread cannot
        // unmount the handler in between. With two adds running, the count is 2; if the first
        // fails it drops to 1 and the handler stays mounted for the second.
        ++m_PendingAdds;
    }
    // Mounted without the lock: routing goes on while a bundle's archive is registered.
    const bool mounted = archives->MountArchive(reader);
    std::lock_guard lock(m_Lock);
    --m_PendingAdds;
    // After a failed mount this may undo the mount made above, if nothing else needs the handler.
    ApplyUnmountRuleLocked();
    return mounted;
}

bool AssetBundleFileSystem::AddArchive(const char* archivePath)
{
    ArchiveFileSystem* archives = nullptr;
    {
        std::lock_guard lock(m_Lock);
        MountLocked();
        archives = ArchiveFileSystemFor(true);
        ++m_PendingAdds;
    }
    const bool mounted = archives->MountArchive(archivePath, nullptr);
    std::lock_guard lock(m_Lock);
    --m_PendingAdds;
    ApplyUnmountRuleLocked();
    return mounted;
}

void AssetBundleFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    ArchiveFileSystem* archives = nullptr;
    {
        std::lock_guard lock(m_Lock);
        archives = ArchiveFileSystemFor(false);
    }
    if (archives == nullptr)
        return;
    // The archive has to be gone before the rule runs, or HasMountedArchives would still count it
    // and keep the handler mounted.
    archives->UnmountArchive(reader);
    std::lock_guard lock(m_Lock);
    ApplyUnmountRuleLocked();
}

void AssetBundleFileSystem::RemoveArchive(const char* archivePath)
{
    ArchiveFileSystem* archives = nullptr;
    {
        std::lock_guard lock(m_Lock);
        archives = ArchiveFileSystemFor(false);
    }
    if (archives == nullptr)
        return;
    archives->UnmountArchive(archivePath);
    std::lock_guard lock(m_Lock);
    ApplyUnmountRuleLocked();
}

FileSystemHandler* AssetBundleFileSystem::Resolve(const char* path, std::string& target)
{
    target = path ? path : "";
    AssetBundleFileSystem* current = this;
    // A redirect may lead to another redirect, or back to a redirect handler: follow a bounded chain.
    for (int hop = 0; hop <= kMaxRedirectHops; ++hop)
    {
        ArchiveFileSystem* archives = nullptr;
        {
            std::lock_guard lock(current->m_Lock);
            const auto found = current->m_Redirects.find(current->GetRelativeFileSystemPath(target.c_str()));
            if (found == current->m_Redirects.end())
                archives = current->m_ArchiveFileSystem;
            else
                target = found->second;
            if (found == current->m_Redirects.end())
            {
                if (archives != nullptr)
                    return archives;
                return &GetFileSystem().LocalFileSystem();
            }
        }
        if (target.size() > kMaxFileSystemPathLength)
            target.resize(kMaxFileSystemPathLength);
        // Runs after the lock is released; the next hop may lock this same instance again, and
        // std::mutex is not recursive.
        FileSystemHandler* handler = GetFileSystem().GetHandlerForPath(target.c_str());
        AssetBundleFileSystem* next = dynamic_cast<AssetBundleFileSystem*>(handler);
        // Any other kind of handler ends the chain, and so does a null one, which is returned
        // without an error message.
        if (next == nullptr)
            return handler;
        current = next;
    }
    ErrorString(Format("Archive path '%s' leads through more than %d redirects and is not opened.", path ? path : "",
                       kMaxRedirectHops)
                    .c_str());
    return nullptr;
}

FileIOHandler* AssetBundleFileSystem::OpenFile(const char* path, FilePermission permission, intptr_t& handle)
{
    // Set first so that the caller sees an invalid handle when no handler is found.
    handle = -1;
    std::string target;
    FileSystemHandler* handler = Resolve(path, target);
    return handler ? handler->OpenFile(target.c_str(), permission, handle) : nullptr;
}

bool AssetBundleFileSystem::CanHandle(const char* path) const
{
    // Needs no lock, as m_Root is set only in the constructor. The comparison is case-sensitive.
    return path != nullptr && strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool AssetBundleFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return CanHandle(path);
}

std::string AssetBundleFileSystem::ToAbsolute(const char* path) const
{
    if (path == nullptr)
        return m_Root;
    return IsAbsoluteFilePath(path) ? std::string(path) : AppendPathName(m_Root, path);
}

// Expands to a whole function body: it expects a parameter named path and declares target and
// handler itself. The call argument is evaluated on the resolved handler, so it must use target,
// not path.
#define TAVLO_FORWARD_QUERY(call, failure)                                                                             \
    std::string target;                                                                                                \
    FileSystemHandler* handler = Resolve(path, target);                                                                \
    return handler ? handler->call : failure

bool AssetBundleFileSystem::Exists(const char* path)
{
    TAVLO_FORWARD_QUERY(Exists(target.c_str()), false);
}

bool AssetBundleFileSystem::IsDir(const char* path)
{
    TAVLO_FORWARD_QUERY(IsDir(target.c_str()), false);
}

bool AssetBundleFileSystem::IsHidden(const char* path)
{
    TAVLO_FORWARD_QUERY(IsHidden(target.c_str()), false);
}

bool AssetBundleFileSystem::IsSymLink(const char* path)
{
    TAVLO_FORWARD_QUERY(IsSymLink(target.c_str()), false);
}

bool AssetBundleFileSystem::IsLocked(const char* path)
{
    TAVLO_FORWARD_QUERY(IsLocked(target.c_str()), false);
}

uint64_t AssetBundleFileSystem::Size(const char* path)
{
    TAVLO_FORWARD_QUERY(Size(target.c_str()), 0);
}

DateTime AssetBundleFileSystem::LastModified(const char* path)
{
    TAVLO_FORWARD_QUERY(LastModified(target.c_str()), DateTime());
}

bool AssetBundleFileSystem::Target(const char* path, std::string& linkTarget)
{
    // The output parameter is named linkTarget here because the macro already declares a local
    // called target.
    TAVLO_FORWARD_QUERY(Target(target.c_str(), linkTarget), false);
}
#undef TAVLO_FORWARD_QUERY

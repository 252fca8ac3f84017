/*
 * Takes a loaded asset bundle apart in a fixed order: registry entry, objects and serialized
 * files, the bundle object, file streams, the archive and last its folder. Whatever later steps
 * need is copied out of the bundle and the archive first, because both are gone before the end.
 */
#include "Runtime/Player/UnloadAssetBundle.h"

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/CachingManager.h"

namespace
{
const uint32_t kSerializedFileNodeFlag = 4;
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects)
{
    GetAssetBundleManager().UnloadAssetBundle(&bundle);
    ArchiveStorageReader* archive = bundle.m_ArchiveStorage;
    if (archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    // Cleared at once, so that a second call takes the error branch above instead of releasing the
    // archive twice.
    bundle.m_ArchiveStorage = nullptr;
    // Copies, since the bundle is destroyed before the folder is given up.
    const std::string folder = bundle.m_ArchiveFolder;
    const bool folderIsCached = bundle.m_ArchiveFolderIsCached;

    // A reference into the archive, valid only until its release; the paths built from it are
    // separate strings.
    const std::vector<ArchiveStorageHeader::Node>& nodes = archive->GetDirectoryInfo().nodes;
    const std::string prefix = nodes.empty() ? std::string() : GetAbsoluteAssetBundlePrefix(nodes.front().path);
    std::vector<std::string> files;
    for (const ArchiveStorageHeader::Node& node : nodes)
        if ((node.flags & kSerializedFileNodeFlag) != 0)
            files.push_back(AppendPathName(prefix, node.path)); // as the load named them

    PersistentManager& manager = GetPersistentManager();
    for (const std::string& path : files)
    {
        if (unloadAllLoadedObjects)
        {
            std::set<int> loaded;
            manager.GetLoadedInstanceIDsAtPath(path, &loaded);
            LockObjectCreation();
            // The bundle object itself goes last, below: the rest of this function still reads it.
            for (const int id : loaded)
                if (id != bundle.GetInstanceID())
                    delete_object_internal(Object::IDToPointer(id));
            UnlockObjectCreation();
        }
        // Runs with or without deletion, and after it, because the loaded identifiers are looked
        // up by this path.
        manager.RemoveObjectsFromPath(path);
    }

    DestroyWithoutLoadingButDontDestroyFromFile(bundle.GetInstanceID());
    UnloadAssetBundleFileStreams(files);

    // Unmounted while this function's reference still keeps the archive alive; the release has to
    // come second.
    GetAssetBundleFileSystem()->RemoveArchive(archive);
    archive->Release();

    ReleaseAssetBundleArchiveFolder(folder, folderIsCached);
}

void ReleaseAssetBundleArchiveFolder(const std::string& folder, bool folderIsCached)
{
    if (folder.empty())
        return;
    if (folderIsCached)
        GetCachingManager().DidUnloadAssetBundle(folder);
    else
    {
        DeleteFileOrDirectory(folder);
        GetFileSystem().UnmountMemoryFileSystem();
    }
}

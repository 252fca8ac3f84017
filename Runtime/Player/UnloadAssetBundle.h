#pragma once
// Unloading one asset bundle: it leaves the bundle registry, its serialized files are unloaded
// and its archive unmounted and released; a converted archive's folder is deleted (or, for a
// download-cache folder, handed back to the caching manager). With unloadAllLoadedObjects the
// objects read from the bundle are deleted under the object-creation lock; without it they stay
// alive, detached from their files. Unloading a bundle twice logs "Resource file has already been
// unloaded." and does nothing more. Main thread.
#include <string>

class AssetBundle;

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects);
// Gives up the folder of a converted or cached archive: a download-cache folder goes back to the
// caching manager; a "mem:/" folder is deleted and the memory file system's mount released.
// Nothing for an empty folder.
void ReleaseAssetBundleArchiveFolder(const std::string& folder, bool folderIsCached);

#pragma once
// Unloading one asset bundle: it leaves the bundle registry, its serialized files are unloaded
// and its archive unmounted and released; a converted archive's folder is deleted (or, for a
// download-cache folder, handed back to the caching manager). With unloadAllLoadedObjects the
// objects read from the bundle are deleted under the object-creation lock; without it they stay
// alive, detached from their files. Unloading a bundle twice logs "Resource file has already been
// unloaded." and does nothing more. Main thread.
class AssetBundle;

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects);

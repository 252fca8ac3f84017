#pragma once
// Free functions around loaded asset bundles: the compatibility tests a freshly opened bundle must
// pass, the mount prefix of a bundle's archive entries, the bundle of a finished download, and the
// loaders behind the script API (an asset by name, with its sub-assets, the main asset, the asset
// names and scene paths). They keep no state. The loaders and the extraction run on the main
// thread; the tests and prefixes also in the final step of a bundle load. None of them logs.
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Player/AssetBundle.h"

class Object;
class WWW;

// False, with the text naming the bundle, for a bundle built for an older runtime.
bool TestAssetBundleCompatibility(const AssetBundle& bundle, const std::string& bundleName, std::string& error);
// A loaded serialized file of a bundle: files with type trees pass; otherwise every stored type
// hash must match the build's hash of that class or script. A path the persistent manager has not
// loaded has no types to test and passes. The error text is only written on failure.
bool TestAssetBundleCompatibility(const std::string& path, const std::string& bundleName, std::string& error);

// The folder ("name/") under which an archive entry's files are mounted; empty for names that
// are no bundle entries. Case-sensitive.
std::string GetAssetBundlePrefix(const std::string& entryName);
// "archive:/" followed by the prefix.
std::string GetAbsoluteAssetBundlePrefix(const std::string& entryName);
bool IsAssetBundleFilename(const std::string& fileName);

void UnloadAssetBundleFileStreams(const std::vector<std::string>& paths);
// The bundle of a finished download; null when it cannot wait, carries no bundle, or names an
// object that is no bundle.
AssetBundle* ExtractAssetBundle(WWW& download);

// Loads what the entry needs, through the bundle's dependencies; with onlyScripts only scripts.
void ForcePreload(const AssetBundle& bundle, const AssetBundle::AssetInfo& info, bool onlyScripts);
// The entries' objects whose wrapper class is the managed type's class, derives from it or
// implements it, each with everything it needs loaded; the scripts of every entry are loaded.
void ProcessAssetBundleEntries(const AssetBundle& bundle, AssetBundle::range entries, MonoObject* type,
                               dynamic_array<Object*>& out, bool stopAtFirst);
Object* LoadNamedObjectFromAssetBundle(const AssetBundle& bundle, const std::string& name, MonoObject* type);
// Every match of the name (all entries for an empty name).
void LoadAssetWithSubAssetFromAssetBundle(const AssetBundle& bundle, const std::string& name, MonoObject* type,
                                          dynamic_array<Object*>& out);
void LoadAssetsFromAssetBundle(const AssetBundle& bundle, AssetBundle::range entries, MonoObject* type,
                               bool stopAtFirst, dynamic_array<Object*>& out);
Object* LoadMainObjectFromAssetBundle(const AssetBundle& bundle);
// Appended to out: each distinct asset path once (none for a scene bundle).
void GetAllAssetNamesFromAssetBundle(const AssetBundle& bundle, std::vector<TavloStr>& out);
// Appended to out: every scene path, repeats kept (none for an asset bundle).
void GetAllScenePathsFromAssetBundle(const AssetBundle& bundle, std::vector<TavloStr>& out);

// The object of an instance identifier: from memory, else read from its file; null for 0.
Object* ResolveAssetBundleObject(int instanceID);

/*
 * Checks bundles for compatibility, derives the mount paths of their entries and loads objects out
 * of them. The loaders share one path: an entry's preload range is expanded by the bundle manager
 * into a sorted list of identifiers, and those not yet in memory are read in that order. The
 * loaders that filter by type go through ProcessAssetBundleEntries, which loads scripts, tests the
 * class of the object's wrapper and only then loads the rest. The main asset takes its own route,
 * with a list prepared by the load-asset operation.
 */
#include "Runtime/Player/AssetBundleUtility.h"

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleScripting.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Runtime/Web/WWW.h"

namespace
{
const int kMonoBehaviourClassID = 114;

// Reads in list order, so the order the caller's list was sorted in is the load order. Memory is
// checked again for each identifier, because an earlier read may have brought in a later one.
void ReadEveryMissingObject(const dynamic_array<int>& ids)
{
    for (const int id : ids)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            ReadObjectFromPersistentManager(id);
}
} // namespace

Object* ResolveAssetBundleObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}

bool TestAssetBundleCompatibility(const AssetBundle& bundle, const std::string& bundleName, std::string& error)
{
    error.clear();
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    error = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
                   "of the Tavlo runtime. Rebuild the AssetBundle to fix this error.",
                   bundleName.c_str());
    return false;
}

bool TestAssetBundleCompatibility(const std::string& path, const std::string& bundleName, std::string& error)
{
    const SerializedFile* file = GetPersistentManager().GetSerializedFileInternal(path);
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    for (const SerializedFile::Type& type : file->GetTypes())
    {
        const bool isScript = type.m_PersistentTypeID == kMonoBehaviourClassID;
        // Without build settings this stays the default hash, so a stored type passes only if its
        // own hash equals the default too.
        Hash128 expected;
        if (settings != nullptr)
            expected = isScript ? settings->GetHashOfScript(type.m_ScriptID) : settings->GetHashOfType(type.m_Type);
        if (expected == type.m_OldTypeHash)
            continue;
        error = Format(isScript ? "The AssetBundle '%s' could not be loaded because it references scripts that are "
                                  "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix "
                                  "this error."
                                : "The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                                  "incompatible version. Rebuild the AssetBundle to fix this error.",
                       bundleName.c_str());
        return false;
    }
    return true;
}

std::string GetAssetBundlePrefix(const std::string& entryName)
{
    // These names are kept whole, extension included, whereas a player build entry loses its
    // folders and extension: "BuildPlayer-Level.sharedAssets" gives "BuildPlayer-Level/", the same
    // folder as "BuildPlayer-Level".
    if (BeginsWith(entryName.c_str(), "CustomAssetBundle") || BeginsWith(entryName.c_str(), "CAB"))
        return entryName + "/";
    if (BeginsWith(entryName.c_str(), "BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(entryName)) + "/";
    return std::string();
}

std::string GetAbsoluteAssetBundlePrefix(const std::string& entryName)
{
    return AssetBundle::kAssetBundleRootPath + GetAssetBundlePrefix(entryName);
}

bool IsAssetBundleFilename(const std::string& fileName)
{
    const char* name = fileName.c_str();
    // The dash is part of the test here, while GetAssetBundlePrefix accepts "BuildPlayer" without
    // it.
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
}

void UnloadAssetBundleFileStreams(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        GetPersistentManager().UnloadStream(path, true);
}

AssetBundle* ExtractAssetBundle(WWW& download)
{
    // This has to come before the blocking call below, which is reached only if the download is
    // complete or waiting is allowed.
    if (!download.HasDownloadedOrMayBlock())
        return nullptr;
    download.BlockUntilDone();
    // A cached download hands over its bundle directly, so it is handled before a web stream is
    // asked for. The type value is what makes the static cast valid.
    if (download.GetType() == WWW::kWWWTypeCached)
        return static_cast<WWWCached&>(download).GetAssetBundle();
    const TavloWebStream* stream = download.GetTavloWebStream();
    if (stream == nullptr)
        return nullptr;
    // The stream knows its bundle only by instance identifier, so the object may be read from its
    // file here; the checked cast turns any other kind of object into null.
    return dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(stream->GetAssetBundleInstanceId()));
}

void ForcePreload(const AssetBundle& bundle, const AssetBundle::AssetInfo& info, bool onlyScripts)
{
    dynamic_array<int> ids(kMemTempAlloc);
    // The entry's own range supplies the roots. The collection then replaces them in the same
    // array with the full sorted list, so the read must come last.
    bundle.AppendPreloadRange(info, ids);
    GetAssetBundleManager().CollectPreloadDataDependencies(&bundle, bundle.m_Dependencies, onlyScripts, ids);
    ReadEveryMissingObject(ids);
}

void ProcessAssetBundleEntries(const AssetBundle& bundle, AssetBundle::range entries, MonoObject* type,
                               dynamic_array<Object*>& out, bool stopAtFirst)
{
    AssetBundleScripting& scripting = GetAssetBundleScripting();
    MonoClass* requested = scripting.ClassFromSystemType(type);
    for (auto it = entries.first; it != entries.second; ++it)
    {
        const AssetBundle::AssetInfo& info = it->second;
        // Scripts are loaded before the object is read and its wrapper's class is tested. An entry
        // that fails the test therefore never has its full preload list loaded, though its scripts
        // and the object itself stay in memory.
        ForcePreload(bundle, info, true);
        Object* object = ResolveAssetBundleObject(info.asset.GetInstanceID());
        if (object == nullptr)
            continue;
        MonoObject* wrapper = scripting.WrapperFor(object);
        if (wrapper == nullptr || !scripting.IsSubclassOf(scripting.ClassOf(wrapper), requested, true))
            continue;
        // The second pass brings in everything else the accepted object needs, before the object
        // is handed out. Scripts loaded above are skipped, being in memory already.
        ForcePreload(bundle, info, false);
        out.push_back(object);
        if (stopAtFirst)
            return;
    }
}

Object* LoadNamedObjectFromAssetBundle(const AssetBundle& bundle, const std::string& name, MonoObject* type)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    // Stopping at the first match keeps later entries of the same name from being loaded; an entry
    // of the wrong type is passed over, not taken as a failure.
    ProcessAssetBundleEntries(bundle, bundle.GetPathRange(name), type, found, true);
    return found.empty() ? nullptr : found[0];
}

void LoadAssetWithSubAssetFromAssetBundle(const AssetBundle& bundle, const std::string& name, MonoObject* type,
                                          dynamic_array<Object*>& out)
{
    const AssetBundle::range entries = name.empty() ? bundle.GetAll() : bundle.GetPathRange(name);
    ProcessAssetBundleEntries(bundle, entries, type, out, false);
}

void LoadAssetsFromAssetBundle(const AssetBundle& bundle, AssetBundle::range entries, MonoObject* type,
                               bool stopAtFirst, dynamic_array<Object*>& out)
{
    ProcessAssetBundleEntries(bundle, entries, type, out, stopAtFirst);
}

Object* LoadMainObjectFromAssetBundle(const AssetBundle& bundle)
{
    // A main asset already in memory is returned at once, without preloading anything it refers
    // to.
    if (Object* loaded = Object::IDToPointer(bundle.m_MainAsset.asset.GetInstanceID()))
        return loaded;
    ForcePreload(bundle, bundle.m_MainAsset, true);
    dynamic_array<int> ids(kMemTempAlloc);
    // Fills the list and returns the main asset's identifier; on 0 the function gives up, with the
    // scripts from the step above already loaded.
    const int mainAsset = AssetBundleLoadAssetOperation::PrepareMainAssetPreloadList(bundle, ids);
    if (mainAsset == 0)
        return nullptr;
    ReadEveryMissingObject(ids);
    // Finds the object in memory if the list contained it, and otherwise reads it now, after what
    // it needs.
    return ResolveAssetBundleObject(mainAsset);
}

void GetAllAssetNamesFromAssetBundle(const AssetBundle& bundle, std::vector<TavloStr>& out)
{
    if (bundle.m_IsStreamedSceneAssetBundle)
        return;
    // Only the last name is compared, so repeats collapse when they are adjacent: a, a, b gives a,
    // b. The empty test must come first, as back() needs an element.
    for (const auto& entry : bundle.m_Container)
        if (out.empty() || out.back() != entry.first)
            out.push_back(entry.first);
}

void GetAllScenePathsFromAssetBundle(const AssetBundle& bundle, std::vector<TavloStr>& out)
{
    // The opposite test to the one for asset names, so for a given bundle at most one of the two
    // functions appends anything.
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : bundle.m_Container)
        out.push_back(entry.first);
}

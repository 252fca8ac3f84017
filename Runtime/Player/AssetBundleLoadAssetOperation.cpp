/*
 * Picks the entries of a bundle that fit a request, gathers the identifiers to read for them and
 * hands out the resulting objects. The constructor does the picking, then queues the operation or
 * marks it as having no work. Perform widens the identifier lists with dependencies before the
 * base class loads, and GetLoadedAssets resolves the picked entries and filters them again by
 * managed class. The picked entries stay fixed after construction, while the identifier lists can
 * still grow.
 */
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleScripting.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/PreloadManager.h"

namespace
{
const int kMonoBehaviourClassID = 114;

const char* TextOf(const ConstantString& text)
{
    return text.c_str() != nullptr ? text.c_str() : "";
}
} // namespace

AssetBundleLoadAssetOperation* AssetBundleLoadAssetOperation::LoadAsset(AssetBundle& bundle, const std::string& name,
                                                                        MonoObject* type, bool withSubAssets)
{
    return new AssetBundleLoadAssetOperation(bundle, name, type, withSubAssets);
}

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(AssetBundle& bundle, const std::string& name,
                                                             MonoObject* type, bool withSubAssets)
    : m_AssetBundle(&bundle), m_AssetBundleName(bundle.m_AssetBundleName), m_AssetName(name),
      m_Type(scripting_gchandle_new(type)), m_PreloadIDs(kMemThread), m_LoadedPreloadIDs(kMemDynamicArray)
{
    GetAssetBundleManager().AddAssetBundleLoadAssetOperation(this);
    PreparePreloadAssets(withSubAssets);
    // Empty when the bundle is gone, when no entry fits or when the chosen assets are already in
    // memory. There is nothing to read then, so the operation is not queued.
    if (!m_PreloadIDs.empty())
        GetPreloadManager().AddToQueue(this);
    else
        SetNoWorkToDo();
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    // First of all: from here on the collection must not read the lists.
    GetAssetBundleManager().RemoveAssetBundleLoadAssetOperation(this);
    scripting_gchandle_free(m_Type);
}

MonoObject* AssetBundleLoadAssetOperation::GetType() const
{
    return scripting_gchandle_get_target(m_Type);
}

void AssetBundleLoadAssetOperation::PreparePreloadAssets(bool withSubAssets)
{
    // The bundle is looked up again by identifier; the lock keeps object creation out during the
    // lookup and the cast.
    LockObjectCreation();
    AssetBundle* bundle = dynamic_pptr_cast<AssetBundle>(Object::IDToPointer(m_AssetBundle.GetInstanceID()));
    UnlockObjectCreation();
    if (bundle == nullptr)
    {
        const std::string text =
            Format("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.", TextOf(m_AssetBundleName));
        WarningString(text.c_str());
        // Both lists stay empty, so the constructor goes on to SetNoWorkToDo.
        return;
    }
    const AssetBundle::range entries = m_AssetName.empty() ? bundle->GetAll() : bundle->GetPathRange(m_AssetName);
    AssetBundleScripting& scripting = GetAssetBundleScripting();
    MonoClass* requested = scripting.ClassFromSystemType(GetType());
    PersistentManager& manager = GetPersistentManager();
    for (auto it = entries.first; it != entries.second; ++it)
    {
        const AssetBundle::AssetInfo& info = it->second;
        const Tavlo::Type* stored = manager.GetSerializedType(info.asset.GetInstanceID());
        if (stored == nullptr)
            continue;
        const bool matches = scripting.IsSubclassOf(scripting.ClassForType(stored), requested, false);
        // The stored type of a MonoBehaviour does not tell its script class, so the entry is kept
        // without a match. For a requested script class matches stays false, so the loop also runs
        // on to the later entries.
        if (!matches && stored->GetPersistentTypeID() != kMonoBehaviourClassID)
            continue;
        m_AssetsToReturn.emplace(it->first, info);
        const bool inMemory = Object::IDToPointer(info.asset.GetInstanceID()) != nullptr;
        // The asset's own presence decides for its whole range: ForceLoadAssets and Perform load
        // from m_PreloadIDs only.
        bundle->AppendPreloadRange(info, inMemory ? m_LoadedPreloadIDs : m_PreloadIDs);
        if (!withSubAssets && matches)
            break;
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes
    // 3, 7, 7 and then 3, 7.
    std::sort(m_PreloadIDs.begin(), m_PreloadIDs.end());
    m_PreloadIDs.erase(std::unique(m_PreloadIDs.begin(), m_PreloadIDs.end()), m_PreloadIDs.end());
}

void AssetBundleLoadAssetOperation::CopyLists(dynamic_array<int>& preload, dynamic_array<int>& loaded)
{
    m_ListsLock.Lock();
    preload.assign(m_PreloadIDs.begin(), m_PreloadIDs.end());
    loaded.assign(m_LoadedPreloadIDs.begin(), m_LoadedPreloadIDs.end());
    m_ListsLock.Unlock();
}

void AssetBundleLoadAssetOperation::CollectFullPreloadDataDependencies(dynamic_array<int>& out)
{
    // Expanded outside the lock, on copies: the registry's lock is taken inside, and the main
    // thread may copy the lists meanwhile.
    dynamic_array<int> preload(kMemTempAlloc);
    dynamic_array<int> loaded(kMemTempAlloc);
    CopyLists(preload, loaded);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.CollectPreloadDataDependencies(m_AssetBundle, false, preload);
    manager.CollectPreloadDataDependencies(m_AssetBundle, false, loaded);
    // Both lists are replaced under one lock, so a concurrent CopyLists gets either both short
    // lists or both expanded ones.
    m_ListsLock.Lock();
    m_PreloadIDs.assign(preload.begin(), preload.end());
    m_LoadedPreloadIDs.assign(loaded.begin(), loaded.end());
    m_ListsLock.Unlock();
    // A caller may pass m_PreloadIDs itself, which already holds the result.
    if (&out != &m_PreloadIDs)
        out.assign(preload.begin(), preload.end());
}

void AssetBundleLoadAssetOperation::Perform()
{
    CollectFullPreloadDataDependencies(m_InstanceIDsToLoad);
    LoadOperation::Perform();
}

void AssetBundleLoadAssetOperation::ForceLoadAssets()
{
    // Expanded into copies: the loading thread may be expanding the lists themselves.
    dynamic_array<int> preload(kMemTempAlloc);
    dynamic_array<int> loaded(kMemTempAlloc);
    CopyLists(preload, loaded);
    GetAssetBundleManager().CollectPreloadDataDependencies(m_AssetBundle, false, preload);
    // Skips the null identifier and objects already in memory, including those an earlier read in
    // this loop brought in, so a repeated call reads only what is still absent.
    for (const int id : preload)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            ReadObjectFromPersistentManager(id);
}

void AssetBundleLoadAssetOperation::GetLoadedAssets(dynamic_array<Object*>& out, bool firstOnly)
{
    out.clear();
    if (!IsDone())
        ForceLoadAssets();
    AssetBundleScripting& scripting = GetAssetBundleScripting();
    MonoClass* requested = scripting.ClassFromSystemType(GetType());
    for (const auto& entry : m_AssetsToReturn)
    {
        Object* object = ResolveAssetBundleObject(entry.second.asset.GetInstanceID());
        if (object == nullptr)
            continue;
        // The wrapper's class is the real script class, so this test drops the MonoBehaviour
        // entries that were kept without a match.
        MonoObject* wrapper = scripting.WrapperFor(object);
        if (wrapper == nullptr || !scripting.IsSubclassOf(scripting.ClassOf(wrapper), requested, false))
            continue;
        out.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleLoadAssetOperation::GetLoadedAsset()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    GetLoadedAssets(found, true);
    return found.empty() ? nullptr : found[0];
}

int AssetBundleLoadAssetOperation::PrepareMainAssetPreloadList(const AssetBundle& bundle, dynamic_array<int>& out)
{
    const AssetBundle::AssetInfo& main = bundle.m_MainAsset;
    const int id = main.asset.GetInstanceID();
    // A result of 0 does not mean that nothing was appended: with preloadSize 3 and identifier 0
    // the range still goes into out and 0 is returned.
    if (main.preloadSize == 0 && id == 0)
        return 0;
    if (main.preloadSize > 0)
        bundle.AppendPreloadRange(main, out);
    return id;
}

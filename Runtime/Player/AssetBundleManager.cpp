/*
 * Keeps the registry of loaded bundles by name, scene path and scene name, along with the listed
 * asset load operations, and answers lookups from it. Registering a bundle fills the maps and
 * unloading takes out the entries it still owns. Preload collection walks from the requested
 * objects through bundles and their named dependencies, then sorts what it found into loading
 * order. m_RegistryLock guards these tables: changes hold it exclusively, readers share it. The
 * private walk, the methods ending in Locked and GetAssetBundleAndScenePathBySceneName take no
 * lock and rely on their caller for it.
 */
#include "Runtime/Player/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/BuildSettings.h"

namespace
{
const size_t kInitialBuckets = 32;
// The visited set's reserved keys: 0 is no object, and no object ever gets the odd identifier -1.
const int kNoObjectDeletedKey = -1;
// No path holds these characters, so no scene path can be the deleted key.
const char kSceneDeletedKey[] = "/\\?%*:|\"<>";

// Made on first use rather than at start-up, so that a program that loads no bundle holds none of
// its tables; destroyed by the ordered clean-up. Any thread may be first, hence the lock.
RuntimeStatic<AssetBundleManager> gSingletonABManager(kMemManager, 16, "AssetBundle", "AssetBundleManager",
                                                      kRuntimeStaticCreateOnFirstUse, 1);
Mutex gSingletonABManagerCreation;

const char* TextOf(const ConstantString& text)
{
    // A null text becomes an empty one, since strcmp must not be given null.
    return text.c_str() != nullptr ? text.c_str() : "";
}

std::string_view FileNameWithoutExtension(std::string_view path)
{
    // "Assets/Levels/Cave.tavlo" gives "Cave", and so does "a.b/Cave", because the dot is searched
    // for after the last slash only. The view points into the caller's text and must not outlive
    // it.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The container keys of a scene bundle, in map order; none for any other bundle.
std::vector<TavloStr> ScenePathsOf(const AssetBundle& bundle)
{
    std::vector<TavloStr> paths;
    GetAllScenePathsFromAssetBundle(bundle, paths);
    return paths;
}

void InitializeSceneMap(AssetBundleManager::SceneMap& map)
{
    // The dense hash map needs its empty key before it is sized or used and its deleted key before
    // the first erase. Both values are reserved and can never be stored as entries.
    map.set_empty_key(AssetBundleManager::ScenePath());
    map.set_deleted_key(AssetBundleManager::ScenePath(kSceneDeletedKey));
    map.resize(kInitialBuckets);
}

// Out of line: inlined into a fresh local set, the compiler takes the set's unassigned deleted
// key for a read of uninitialised memory.
__attribute__((noinline)) void PrepareVisitedSet(AssetBundleManager::VisitedSet& visited)
{
    visited.set_empty_key(0);
    visited.set_deleted_key(kNoObjectDeletedKey);
    visited.resize(kInitialBuckets);
}

void CollectRootsOfFinishedOperations(dynamic_array<int>& instanceIDs)
{
    GetAssetBundleManager().CollectPreloadObjectsFromAssetBundleLoadAssetOperations(instanceIDs);
}

bool IsInMemory(int instanceID)
{
    // The lookup needs the object creation lock. Only a yes or no leaves it, so no object pointer
    // is used after the unlock.
    LockObjectCreation();
    const bool inMemory = Object::IDToPointer(instanceID) != nullptr;
    UnlockObjectCreation();
    return inMemory;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    // Taken on each call and not just the first, since any call may be the one that creates the
    // manager. It protects the creation, not the later use of the returned manager.
    gSingletonABManagerCreation.Lock();
    AssetBundleManager* manager = gSingletonABManager.EnsureInitialized();
    gSingletonABManagerCreation.Unlock();
    return *manager;
}

bool AssetBundleManager::SortPreloadDataByIdentifier(const PreloadData& a, const PreloadData& b)
{
    // Scripts carry rank -1 and so come before everything else, whatever their file. After that,
    // objects of one file stand together in the order of their local identifiers: file 1 id 7
    // comes before file 2 id 3.
    if (a.scriptRank != b.scriptRank)
        return a.scriptRank < b.scriptRank;
    if (a.identifier.serializedFileIndex != b.identifier.serializedFileIndex)
        return a.identifier.serializedFileIndex < b.identifier.serializedFileIndex;
    return a.identifier.localIdentifierInFile < b.identifier.localIdentifierInFile;
}

bool AssetBundleManager::ConstantStringLess::operator()(const ConstantString& a, const ConstantString& b) const
{
    // Compares the text and not the pointers, so equal names stored in different bundles are one
    // key. Null and empty text count as the same name.
    return strcmp(TextOf(a), TextOf(b)) < 0;
}

size_t AssetBundleManager::SceneHash::operator()(std::string_view text) const
{
    // Empty text hashes to 5381, and "a" to (5381 * 33) ^ 97 = 177604. Widening through signed
    // char gives bytes from 0x80 up the same hash on platforms where plain char is unsigned.
    uint64_t hash = 5381;
    for (const char c : text)
        hash = (hash * 33) ^ uint64_t(int64_t(static_cast<signed char>(c)));
    return size_t(hash);
}

AssetBundleManager::AssetBundleManager()
{
    // Null and the all-ones address are the reserved keys. No operation lives at either, and the
    // add and remove methods turn null away before it reaches the table.
    m_LoadAssetOperations.set_empty_key(nullptr);
    m_LoadAssetOperations.set_deleted_key(reinterpret_cast<AssetBundleLoadAssetOperation*>(~uintptr_t(0)));
    m_LoadAssetOperations.resize(kInitialBuckets);
    InitializeSceneMap(m_ScenePathToAssetBundle);
    InitializeSceneMap(m_SceneNameToAssetBundle);
    // Installed last, when the tables that the hook reads are ready; the destructor takes it out
    // before they go.
    SetCollectPreloadObjectsFunction(&CollectRootsOfFinishedOperations);
}

AssetBundleManager::~AssetBundleManager()
{
    SetCollectPreloadObjectsFunction(nullptr);
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    // Gathered before the lock is taken, so that copying the paths does not make other threads
    // wait.
    const std::vector<TavloStr> scenePaths = ScenePathsOf(*bundle);
    ReadWriteLockExclusiveScope hold(m_RegistryLock);
    // A later bundle of the same name replaces the earlier one here, unlike scene paths, where the
    // first stays. Scene bundles are not entered, so a dependency name cannot lead to one.
    if (!bundle->m_IsStreamedSceneAssetBundle)
        m_AssetBundlesByName.find_or_insert(bundle->m_AssetBundleName) = bundle;
    for (const TavloStr& path : scenePaths)
    {
        const ScenePath key(path.data(), path.size());
        // The insert leaves an existing entry alone: the first bundle keeps the path and the
        // newcomer only causes a warning.
        const auto inserted = m_ScenePathToAssetBundle.insert(std::make_pair(key, bundle));
        if (inserted.second)
        {
            const std::string_view name = FileNameWithoutExtension(key);
            // The short name also stays with its first owner, but without a warning:
            // "Assets/A/Cave.tavlo" and "Assets/B/Cave.tavlo" share the name "Cave".
            m_SceneNameToAssetBundle.insert(std::make_pair(ScenePath(name.data(), name.size()), bundle));
            continue;
        }
        const std::string text = Format("Scene '%s' from AssetBundle '%s' is already registered with another "
                                        "AssetBundle '%s'.",
                                        key.c_str(), bundle->GetName(), inserted.first->second->GetName());
        WarningString(text.c_str());
    }
}

void AssetBundleManager::UnloadAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    // The paths are read from the bundle again, so its container must still be intact when it is
    // unregistered.
    const std::vector<TavloStr> scenePaths = ScenePathsOf(*bundle);
    ReadWriteLockExclusiveScope hold(m_RegistryLock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        // Only this bundle's own entry: a namesake that failed to load must not unregister the
        // bundle that holds the name.
        const auto found = m_AssetBundlesByName.find(bundle->m_AssetBundleName);
        if (found != m_AssetBundlesByName.end() && found->second == bundle)
            m_AssetBundlesByName.erase(found);
    }
    for (const TavloStr& path : scenePaths)
    {
        const ScenePath key(path.data(), path.size());
        const auto byPath = m_ScenePathToAssetBundle.find(key);
        // Path and name are each checked for their owner, because another bundle may have
        // registered either of them first.
        if (byPath != m_ScenePathToAssetBundle.end() && byPath->second == bundle)
            m_ScenePathToAssetBundle.erase(byPath);
        const std::string_view name = FileNameWithoutExtension(key);
        const auto byName = m_SceneNameToAssetBundle.find(ScenePath(name.data(), name.size()));
        if (byName != m_SceneNameToAssetBundle.end() && byName->second == bundle)
            m_SceneNameToAssetBundle.erase(byName);
    }
}

void AssetBundleManager::AddAssetBundleLoadAssetOperation(AssetBundleLoadAssetOperation* operation)
{
    if (operation == nullptr)
        return;
    ReadWriteLockExclusiveScope hold(m_RegistryLock);
    // The count moves only when the table does, so adding an operation twice raises it once.
    if (m_LoadAssetOperations.insert(std::make_pair(operation, true)).second)
        m_LoadAssetOperationCount.fetch_add(1, std::memory_order_relaxed);
}

void AssetBundleManager::RemoveAssetBundleLoadAssetOperation(AssetBundleLoadAssetOperation* operation)
{
    if (operation == nullptr)
        return;
    ReadWriteLockExclusiveScope hold(m_RegistryLock);
    // An operation that is not listed erases nothing and leaves the count as it is.
    if (m_LoadAssetOperations.erase(operation) != 0)
        m_LoadAssetOperationCount.fetch_sub(1, std::memory_order_relaxed);
}

void AssetBundleManager::CollectPreloadObjectsFromAssetBundleLoadAssetOperations(dynamic_array<int>& instanceIDs)
{
    // Read without the lock, so that an empty table is passed over without waiting for a writer.
    if (m_LoadAssetOperationCount.load(std::memory_order_relaxed) == 0)
        return;
    // The set drops identifiers that several operations share: lists 5, 3 and 3, 8 are appended as
    // 3, 5, 8. Identifiers already in the caller's array are kept and not compared.
    std::set<int, std::less<int>, stl_allocator<int, kMemTempAlloc, 16>> roots;
    ReadWriteLockSharedScope hold(m_RegistryLock);
    for (const auto& entry : m_LoadAssetOperations)
    {
        AssetBundleLoadAssetOperation& operation = *entry.first;
        // An operation that is still loading is skipped and its lists are not read.
        if (!operation.IsDone())
            continue;
        roots.insert(operation.GetPreloadIDs().begin(), operation.GetPreloadIDs().end());
        roots.insert(operation.GetLoadedPreloadIDs().begin(), operation.GetLoadedPreloadIDs().end());
    }
    instanceIDs.reserve(instanceIDs.size() + roots.size());
    for (const int id : roots)
        instanceIDs.push_back(id);
}

void AssetBundleManager::CollectPreloadDataDependencies(const AssetBundle* bundle,
                                                        const std::vector<ConstantString>& dependencies,
                                                        bool onlyScripts, dynamic_array<int>& ids)
{
    if (ids.empty())
        return;
    ReadWriteLockSharedScope hold(m_RegistryLock);
    CollectPreloadDataDependenciesLocked(bundle, dependencies, onlyScripts, ids);
}

void AssetBundleManager::CollectPreloadDataDependencies(PPtr<AssetBundle> bundle, bool onlyScripts,
                                                        dynamic_array<int>& ids)
{
    // Taken before the bundle is looked up and held through the whole walk. UnloadAssetBundle
    // needs it exclusively, so no bundle can leave the tables in the meantime.
    ReadWriteLockSharedScope hold(m_RegistryLock);
    const int id = bundle.GetInstanceID();
    Object* object = nullptr;
    if (id != 0)
    {
        LockObjectCreation();
        object = Object::IDToPointer(id);
        UnlockObjectCreation();
    }
    // An identifier of another class cannot name a bundle: treated as gone.
    const AssetBundle* resolved = dynamic_pptr_cast<AssetBundle>(object);
    // Tested before the empty list below, so a bundle that is gone is reported even when no
    // identifiers were passed.
    if (resolved == nullptr)
    {
        WarningString("Asset bundle was already unloaded.");
        return;
    }
    if (ids.empty())
        return;
    CollectPreloadDataDependenciesLocked(resolved, resolved->m_Dependencies, onlyScripts, ids);
}

void AssetBundleManager::CollectPreloadDataDependenciesLocked(const AssetBundle* bundle,
                                                              const std::vector<ConstantString>& dependencies,
                                                              bool onlyScripts, dynamic_array<int>& ids)
{
    dynamic_array<PreloadData> records(kMemTempAlloc);
    // Without dependencies the identifiers are taken just as given, repeats included, and no
    // bundle's preload data is consulted.
    if (dependencies.empty())
    {
        records.reserve(ids.size());
        for (const int id : ids)
            AddPreloadData(id, records, onlyScripts);
    }
    else
    {
        VisitedSet visited;
        PrepareVisitedSet(visited);
        CollectPreloadDataRecursively(bundle, dependencies, ids, visited);
        records.reserve(visited.size());
        for (const int id : visited)
            AddPreloadData(id, records, onlyScripts);
    }
    // The visited set yields its identifiers in hash order; the sort puts them into loading order,
    // scripts first.
    std::sort(records.begin(), records.end(), &SortPreloadDataByIdentifier);
    // ids is both input and output. Its old content has been read by now, so it can be
    // overwritten; it grows by the objects found and shrinks when onlyScripts drops the others.
    ids.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].instanceID;
}

void AssetBundleManager::CollectPreloadDataRecursively(const AssetBundle* bundle,
                                                       const std::vector<ConstantString>& dependencies,
                                                       const dynamic_array<int>& ids, VisitedSet& visited)
{
    // Depth first with an explicit stack: a chain of ranges comes from downloaded data and may be
    // far deeper than the loading thread's stack allows.
    struct Frame
    {
        const AssetBundle* bundle;
        const std::vector<ConstantString>* dependencies;
        dynamic_array<int> ids;
        size_t next;
    };
    std::vector<Frame, stl_allocator<Frame, kMemTempAlloc, 16>> stack;
    // The first frame's own list stays empty: its identifiers are read from the caller's array
    // through rootIDs, which saves a copy.
    stack.push_back(Frame{bundle, &dependencies, dynamic_array<int>(kMemTempAlloc), 0});
    const dynamic_array<int>* rootIDs = &ids;
    while (!stack.empty())
    {
        // frame and list refer into the stack, and the push_back below may move it, so neither may
        // be used after that call. The position is advanced before it, so the walk later resumes
        // at the next identifier.
        Frame& frame = stack.back();
        const dynamic_array<int>& list = stack.size() == 1 ? *rootIDs : frame.ids;
        if (frame.next == list.size())
        {
            stack.pop_back();
            continue;
        }
        const int id = list[frame.next++];
        // 0 and -1 are the set's reserved keys and must be turned away before the insert. An
        // identifier seen before is not followed again, which ends cycles: if A needs B and B
        // needs A, the second A stops here.
        if (id == 0 || id == kNoObjectDeletedKey || !visited.insert(id).second)
            continue;
        // The object is already in visited and so stays in the result, but what it needs in turn
        // is not followed.
        if (IsInMemory(id))
            continue;
        dynamic_array<int> needed(kMemTempAlloc);
        const AssetBundle* owner = CollectPreloadData(id, frame.bundle, *frame.dependencies, needed);
        // The walk goes on from the bundle that had the data. If an object of X was found in Y,
        // its needs are looked up in Y and then in the dependencies of Y, not in those of X.
        if (owner != nullptr && !needed.empty())
            stack.push_back(Frame{owner, &owner->m_Dependencies, std::move(needed), 0});
    }
}

const AssetBundle* AssetBundleManager::CollectPreloadData(int instanceID, const AssetBundle* bundle,
                                                          const std::vector<ConstantString>& dependencies,
                                                          dynamic_array<int>& out)
{
    // The bundle itself is asked first, then its dependencies in their listed order, and the first
    // one with data for the object wins. The bundle may be null; a dependency name that is not
    // registered is passed over.
    if (bundle != nullptr && bundle->GetPreloadData(instanceID, out))
        return bundle;
    for (const ConstantString& name : dependencies)
    {
        const AssetBundle* dependency = FindAssetBundleByNameLocked(name);
        if (dependency != nullptr && dependency->GetPreloadData(instanceID, out))
            return dependency;
    }
    return nullptr;
}

void AssetBundleManager::AddPreloadData(int instanceID, dynamic_array<PreloadData>& records, bool onlyScripts)
{
    PersistentManager& manager = GetPersistentManager();
    const Tavlo::Type* type = manager.GetSerializedType(instanceID);
    // An object of unknown type counts as no script, so it is dropped when only scripts are
    // wanted.
    const bool isScript = type != nullptr && type->IsDerivedFrom(TypeOf<MonoScript>());
    if (onlyScripts && !isScript)
        return;
    PreloadData record;
    record.instanceID = instanceID;
    // An object without a place in a file is kept and sorts as file 0, identifier 0.
    if (!manager.InstanceIDToSerializedObjectIdentifier(instanceID, record.identifier))
        record.identifier = SerializedObjectIdentifier(0, 0);
    record.scriptRank = isScript ? -1 : 0;
    records.push_back(record);
}

const AssetBundle* AssetBundleManager::FindAssetBundleByNameLocked(const ConstantString& name) const
{
    const auto found = m_AssetBundlesByName.find(name);
    return found != m_AssetBundlesByName.end() ? found->second : nullptr;
}

void AssetBundleManager::GetAssetBundleAndScenePathBySceneName(const TavloStr& sceneName, AssetBundle*& bundle,
                                                               TavloStr& scenePath) const
{
    // A slash marks a path, anything else is a plain scene name. When nothing is found neither
    // output is written, so the caller must set bundle to null first, as GetAssetBundleScenePaths
    // does.
    if (sceneName.find('/') != TavloStr::npos)
    {
        ScenePath key;
        // "Assets/Levels/Cave.tavlo" is looked up as it stands, while "Levels/Cave" is first
        // converted to a scene path.
        if (sceneName.size() > 6 && BeginsWithCaseInsensitive(sceneName.c_str(), "Assets/") &&
            EndsWithCaseInsensitive(sceneName.c_str(), sceneName.size(), ".tavlo", 6))
            key.assign(sceneName.data(), sceneName.size());
        else
        {
            const core::string converted =
                BuildSettings::ConvertDisplayScenePathToScenePath(core::string(sceneName.c_str()));
            key.assign(converted.c_str(), converted.size());
        }
        const auto found = m_ScenePathToAssetBundle.find(key);
        if (found == m_ScenePathToAssetBundle.end())
            return;
        // Hands back the path as it was registered, not the caller's text.
        scenePath.assign(found->first.data(), found->first.size());
        bundle = found->second;
        return;
    }
    const auto found = m_SceneNameToAssetBundle.find(ScenePath(sceneName.data(), sceneName.size()));
    if (found == m_SceneNameToAssetBundle.end())
        return;
    AssetBundle* owner = found->second;
    // The name map holds no path, so the owner's container is searched for the first key whose
    // file name matches, ignoring case. Without a match scenePath keeps its value, yet the bundle
    // is still returned.
    for (const auto& entry : owner->m_Container)
    {
        const std::string name(FileNameWithoutExtension(std::string_view(entry.first.data(), entry.first.size())));
        if (StrICmp(name.c_str(), sceneName.c_str()) == 0)
        {
            scenePath = entry.first;
            break;
        }
    }
    bundle = owner;
}

bool AssetBundleManager::GetAssetBundleScenePaths(const TavloStr& sceneName, TavloStr& scenePath,
                                                  TavloStr& levelPath) const
{
    std::string firstNodePath;
    {
        // Held while the bundle pointer is in use. The node path is copied out, so the string work
        // below runs without the lock.
        ReadWriteLockSharedScope hold(m_RegistryLock);
        AssetBundle* bundle = nullptr;
        GetAssetBundleAndScenePathBySceneName(sceneName, bundle, scenePath);
        // A bundle without storage or with an incomplete directory gives false as well; scenePath
        // may have been filled by then.
        if (bundle == nullptr || bundle->m_ArchiveStorage == nullptr || !bundle->m_ArchiveStorage->IsDirectoryComplete())
            return false;
        const auto& nodes = bundle->m_ArchiveStorage->GetDirectoryInfo().nodes;
        if (nodes.empty())
            return false;
        firstNodePath = nodes.front().path;
    }
    // "Assets/Levels/Cave.tavlo" and "Cave" both give "BuildPlayer-Cave", which is then appended
    // to the prefix made from the archive's first node.
    const std::string level = "BuildPlayer-" + DeletePathNameExtension(GetLastPathNameComponent(
                                                   std::string_view(sceneName.data(), sceneName.size())));
    const std::string joined = AppendPathName(GetAbsoluteAssetBundlePrefix(firstNodePath), level);
    levelPath.assign(joined.data(), joined.size());
    return true;
}

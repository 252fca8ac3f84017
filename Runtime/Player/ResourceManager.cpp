#include "Runtime/Player/ResourceManager.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/SerializeMultimap.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"

TAVLO_IMPLEMENT_CLASS(ResourceManager, "ResourceManager", "", 147, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

namespace
{
TavloStr LowerAscii(const TavloStr& path)
{
    TavloStr lowered(path);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lowered;
}

// Live or not, without reading it: the object's own type, else the one its file records.
const Tavlo::Type* TypeWithoutLoading(int instanceID)
{
    if (const Object* object = Object::IDToPointer(instanceID))
        return object->GetType();
    return GetPersistentManager().GetSerializedType(instanceID);
}

void EnsureLoaded(int instanceID)
{
    if (Object::IDToPointer(instanceID) == nullptr)
        ReadObjectFromPersistentManager(instanceID);
}
} // namespace

ResourceManager::VisitedSet::VisitedSet()
{
    m_Set.set_empty_key(0);
}

bool ResourceManager::VisitedSet::Insert(int instanceID)
{
    if (instanceID == 0)
    {
        const bool inserted = !m_HasZero;
        m_HasZero = true;
        return inserted;
    }
    return m_Set.insert(instanceID).second;
}

bool ResourceManager::VisitedSet::Contains(int instanceID) const
{
    return instanceID == 0 ? m_HasZero : m_Set.find(instanceID) != m_Set.end();
}

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

ResourceManager::~ResourceManager()
{
    ThreadedCleanup();
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Lookups bisect: every read leaves the records in object order (the remapper changes
    // identifiers in place and sorts nothing).
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                  std::is_same_v<TransferFunction, SafeBinaryRead>)
        SortDependencies();
}

// Tests write the record directly.
template void ResourceManager::Transfer(StreamedBinaryWrite<false>&);

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), Dependency::Sorter());
}

ResourceManager::range ResourceManager::GetPathRange(const TavloStr& path) const
{
    // Paths are stored lowered; the query is lowered on the stack when it fits, as nearly all do.
    char lowered[256];
    if (path.size() > sizeof(lowered))
        return m_Container.equal_range(LowerAscii(path));
    for (size_t i = 0; i < path.size(); ++i)
    {
        const char c = path[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return m_Container.equal_range(std::string_view(lowered, path.size()));
}

const ResourceManager::Dependency* ResourceManager::FindDependencyRecord(int instanceID) const
{
    Dependency key;
    key.m_Object = PPtr<Object>(instanceID);
    const auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, Dependency::Sorter());
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*found;
}

void ResourceManager::FindDependencies(int instanceID, dynamic_array<int>& list) const
{
    VisitedSet visited;
    for (int listed : list)
        visited.Insert(listed);
    FindDependencies(instanceID, list, visited);
}

void ResourceManager::FindDependencies(int instanceID, dynamic_array<int>& list, VisitedSet& visited) const
{
    // Depth first with an explicit stack (a stored chain may be deeper than any thread's stack):
    // children pushed last first and tested when taken give the order of the recursive walk.
    dynamic_array<int> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    while (!pending.empty())
    {
        const int id = pending.back();
        pending.pop_back();
        if (!visited.Insert(id))
            continue;
        list.push_back(id);
        const Dependency* record = FindDependencyRecord(id);
        if (record == nullptr)
            continue;
        for (auto dependency = record->m_Dependencies.rbegin(); dependency != record->m_Dependencies.rend();
             ++dependency)
            if (!visited.Contains(dependency->GetInstanceID()))
                pending.push_back(dependency->GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(int instanceID) const
{
    PreloadPass(instanceID, true);
    PreloadPass(instanceID, false);
}

void ResourceManager::PreloadPass(int instanceID, bool scriptsOnly) const
{
    // The same walk as FindDependencies, over objects that have a record: each is entered once, and
    // each of its dependencies is loaded (scripts only in the first pass) before it is walked.
    const Tavlo::Type* scriptType = TypeOf<MonoScript>();
    std::set<int> visited;
    struct Frame
    {
        const Dependency* record;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    const auto enter = [&](int id)
    {
        if (visited.count(id) != 0)
            return;
        const Dependency* record = FindDependencyRecord(id);
        if (record == nullptr)
            return;
        visited.insert(id);
        stack.push_back(Frame{record, 0});
    };
    enter(instanceID);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int dependency = frame.record->m_Dependencies[frame.next++].GetInstanceID();
        if (!scriptsOnly || TypeWithoutLoading(dependency) == scriptType)
            EnsureLoaded(dependency);
        enter(dependency);
    }
}

void ResourceManager::ClearDependencyInfo()
{
    DependencyList().swap(m_DependentAssets);
}

ResourceManager& GetResourceManager()
{
    return static_cast<ResourceManager&>(GetManagerFromContext(ManagerContext::kResourceManager));
}

ResourceManager* GetResourceManagerPtr()
{
    return dynamic_pptr_cast<ResourceManager>(GetManagerPtrFromContext(ManagerContext::kResourceManager));
}

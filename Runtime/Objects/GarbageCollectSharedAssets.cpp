#include "Runtime/Objects/GarbageCollectSharedAssets.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"

namespace
{
enum : int
{
    kGameObjectClassID = 1,
    kTransformClassID = 4,
    kMonoBehaviourClassID = 114,
    kAssetBundleClassID = 142
};
const int kHideFlagDontUnloadUnusedAsset = 32;
const uint32_t kClassIDMask = (1u << 29) - 1;
const uint32_t kMarkedBit = 1u << 29;
const uint32_t kPersistentBit = 1u << 30;
const uint32_t kKeepBit = 1u << 31;
const TransferInstructionFlags kGarbageCollectorTransferFlags = TransferInstructionFlags(0x2002000);

GarbageCollectorScripting* s_Scripting = nullptr;
CollectPreloadObjectsFunction s_CollectPreloadObjects = nullptr;

// Classes whose references are never followed: marked, never traversed.
bool IsLeafClass(uint32_t classID)
{
    switch (classID)
    {
    case 78:  // TagManager
    case 158: // WebCamTexture
    case 84:  // RenderTexture
    case 142: // AssetBundle
    case 43:  // Mesh
    case 187: // Texture2DArray
    case 188: // CubemapArray
    case 89:  // Cubemap
    case 171: // SparseTexture
    case 27:  // Texture
    case 28:  // Texture2D
    case 117: // Texture3D
    case 147: // ResourceManager
    case 150: // PreloadData
    case 115: // MonoScript
    case 149: // NetworkManager
        return true;
    default:
        return false;
    }
}

// Classes whose references are followed by rule rather than through every reference they store:
// only the listed stored fields, and the game object of a stored component. What a renderer keeps
// in "m_StaticBatchRoot" and "m_LightProbeVolumeOverride" is not kept alive by it. The rules go by
// the stored field names, so these classes keep them in their stored forms.
struct ClassRule
{
    uint32_t classID;
    bool marksGameObjectWhenPersistent;
    const char* fields[3]; // null-terminated when shorter
};
const ClassRule kClassRules[] = {
    {21, false, {"m_Shader", "m_SavedProperties", nullptr}},                   // Material: shader, textures
    {23, true, {"m_Materials", "m_ProbeAnchor", "m_AdditionalVertexStreams"}}, // MeshRenderer
    {33, true, {"m_Mesh", nullptr, nullptr}},                                  // MeshFilter
    {64, true, {"m_Material", "m_Mesh", nullptr}},                             // MeshCollider
    {65, true, {"m_Material", nullptr, nullptr}},                              // BoxCollider
};

const ClassRule* FindClassRule(uint32_t classID)
{
    for (const ClassRule& rule : kClassRules)
        if (rule.classID == classID)
            return &rule;
    return nullptr;
}

bool IsRuleField(const ClassRule& rule, const char* field)
{
    if (field == nullptr)
        return false;
    for (const char* name : rule.fields)
        if (name != nullptr && strcmp(name, field) == 0)
            return true;
    return false;
}
} // namespace

struct GarbageCollectorEntry
{
    Object* object;
    uint32_t bits;
    int instanceID; // kept here so that mapping and sweeping do not visit the object again

    uint32_t GetClassID() const { return bits & kClassIDMask; }
    bool IsMarked() const { return (bits & kMarkedBit) != 0; }
    bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
    bool IsKept() const { return (bits & kKeepBit) != 0; }
};

namespace
{
// Instance identifier -> slot of a candidate entry: its index, whether its class is a leaf, and
// whether marking has reached it (kept here, so that a reference to an entry already reached
// costs one read). Identifiers are handed out densely, so while their range stays within a few
// times the number of entries a flat table over that range is used; otherwise a hash map.
const uint32_t kSlotMarked = 1u << 31;
const uint32_t kSlotLeaf = 1u << 30;
const uint32_t kSlotIndexMask = kSlotLeaf - 1;

class CandidateIndex
{
public:
    void Build(const dynamic_array<GarbageCollectorEntry>& objects)
    {
        int64_t low = 0, high = -1;
        size_t candidates = 0;
        for (const GarbageCollectorEntry& entry : objects)
        {
            if (entry.IsMarked())
                continue;
            if (candidates++ == 0)
                low = high = entry.instanceID;
            low = entry.instanceID < low ? entry.instanceID : low;
            high = entry.instanceID > high ? entry.instanceID : high;
        }
        const int64_t span = high - low + 1;
        m_Flat = candidates > 0 && span <= int64_t(candidates) * 4 + 1024;
        if (m_Flat)
        {
            m_Low = low;
            m_Span = uint64_t(span);
            m_Table.resize_initialized(size_t(span), kSlotMarked, kExactResize);
            for (size_t i = 0; i < objects.size(); ++i)
                if (!objects[i].IsMarked())
                    m_Table[size_t(objects[i].instanceID - low)] = SlotOf(objects[i], i);
            return;
        }
        m_Map.set_empty_key(-1);
        m_Map.set_deleted_key(-2);
        m_Map.resize(candidates * 2);
        for (size_t i = 0; i < objects.size(); ++i)
            if (!objects[i].IsMarked())
                m_Map[objects[i].instanceID] = SlotOf(objects[i], i);
    }
    // The slot of a candidate, or null when the identifier names none.
    uint32_t* Find(int instanceID)
    {
        if (m_Flat)
        {
            const uint64_t offset = uint64_t(int64_t(instanceID) - m_Low);
            return offset < m_Span ? &m_Table[size_t(offset)] : nullptr;
        }
        if (instanceID == -1 || instanceID == -2)
            return nullptr;
        const auto found = m_Map.find(instanceID);
        return found == m_Map.end() ? nullptr : &found->second;
    }

private:
    static uint32_t SlotOf(const GarbageCollectorEntry& entry, size_t index)
    {
        return uint32_t(index) | (IsLeafClass(entry.GetClassID()) ? kSlotLeaf : 0);
    }

    bool m_Flat = false;
    int64_t m_Low = 0;
    uint64_t m_Span = 0;
    dynamic_array<uint32_t> m_Table = dynamic_array<uint32_t>(kMemTempAlloc);
    labelled_dense_hash_map<int, uint32_t, InstanceIDHashFunctor, std::equal_to<int>, kMemTempAlloc> m_Map;
};
} // namespace

struct GarbageCollectorState
{
    // Braces would take the label for a one-element list.
    dynamic_array<GarbageCollectorEntry> objects = dynamic_array<GarbageCollectorEntry>(kMemTempAlloc);
    dynamic_array<uint32_t> roots = dynamic_array<uint32_t>(kMemDynamicArray);
    std::atomic<int> remainingRoots{0};
    CandidateIndex candidates;
    bool includeScriptReferences = false;
};

// The reference functor of the marking transfer: every reference it visits is marked.
class GenericSlowGarbageCollector : public ReferenceFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorThreadState& state) : m_State(state) {}
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override;
    void ProcessReference(int instanceID) { MarkInstanceIDAsRoot(instanceID, m_State); }
    // While set, only references inside the rule's fields are marked.
    void SetRule(const ClassRule* rule) { m_Rule = rule; }

private:
    GarbageCollectorThreadState& m_State;
    const ClassRule* m_Rule = nullptr;
};

struct GarbageCollectorThreadState
{
    explicit GarbageCollectorThreadState(GarbageCollectorState& collector)
        : state(collector), transfer(kGarbageCollectorTransferFlags, false), functor(*this)
    {
        transfer.SetGenerateIDFunctor(&functor);
    }

    void* liveness = nullptr;
    GarbageCollectorState& state;
    // Entries to traverse, first in first out from pendingHead.
    dynamic_array<uint32_t> pending = dynamic_array<uint32_t>(kMemDynamicArray);
    size_t pendingHead = 0;
    uint32_t rootsProcessed = 0;
    float markTime = 0.0F;
    RemapPPtrTransfer transfer;
    GenericSlowGarbageCollector functor;
};

int GenericSlowGarbageCollector::GenerateInstanceID(int instanceID, TransferMetaFlags)
{
    if (m_Rule == nullptr || IsRuleField(*m_Rule, m_State.transfer.GetTopLevelFieldName()))
        ProcessReference(instanceID);
    return instanceID;
}

namespace
{
// Marks the entry of a candidate identifier; its index when it still has to be traversed, else -1.
int MarkEntry(int instanceID, GarbageCollectorState& state)
{
    if (instanceID == 0)
        return -1;
    uint32_t* slot = state.candidates.Find(instanceID);
    if (slot == nullptr || (*slot & kSlotMarked) != 0)
        return -1;
    *slot |= kSlotMarked;
    const uint32_t index = *slot & kSlotIndexMask;
    if ((*slot & kSlotLeaf) != 0)
    {
        state.objects[index].bits |= kMarkedBit;
        return -1;
    }
    // The entry itself is marked when it is traversed; fetch it meanwhile.
    __builtin_prefetch(&state.objects[index], 1);
    return int(index);
}

void MarkComponents(const GameObject& gameObject, GarbageCollectorThreadState& state)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        MarkObjectAsRoot(gameObject.GetComponentPtrAtIndex(i), state);
}

void MarkOwner(const Tavlo::Component& component, GarbageCollectorThreadState& state)
{
    MarkObjectAsRoot(component.GetGameObjectPtr(), state);
}

void MarkScriptComponent(GarbageCollectorEntry& entry, GarbageCollectorThreadState& state)
{
    Tavlo::Component& behaviour = *static_cast<Tavlo::Component*>(entry.object);
    if (entry.IsPersistent())
        MarkOwner(behaviour, state);
    MarkInstanceIDAsRoot(s_Scripting->GetScriptInstanceID(behaviour), state);
    if (state.liveness == nullptr)
        return;
    if (MonoObject* wrapper = behaviour.GetCachedScriptingObject())
        s_Scripting->LivenessFromRoot(state.liveness, wrapper);
    dynamic_array<MonoObject*> coroutines(kMemTempAlloc);
    s_Scripting->GetCoroutineObjects(behaviour, coroutines);
    for (MonoObject* coroutine : coroutines)
        if (coroutine != nullptr)
            s_Scripting->LivenessFromRoot(state.liveness, coroutine);
}

// Entries in table order; classification removes an entry by moving the last one into its place.
void FindLiveObjects(GarbageCollectorState& state)
{
    dynamic_array<Object*> live(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Object>(), live, false);
    state.objects.reserve(live.size());
    // The class identifier of each cached type index, looked up once per class.
    const uint32_t kUnknown = ~0u;
    uint32_t classIDs[Object::kCachedTypeIndexMask / (1u << Object::kCachedTypeIndexShift) + 1];
    for (uint32_t& classID : classIDs)
        classID = kUnknown;
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (i + 8 < live.size())
            __builtin_prefetch(live[i + 8]);
        Object* object = live[i];
        uint32_t& classID = classIDs[object->GetCachedTypeIndex()];
        if (classID == kUnknown)
        {
            const Tavlo::Type* type = object->GetType();
            classID = type != nullptr ? uint32_t(type->GetPersistentTypeID()) & kClassIDMask : 0;
        }
        uint32_t bits = classID;
        if (object->IsPersistent())
            bits |= kPersistentBit;
        if ((object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0)
            bits |= kKeepBit;
        state.objects.push_back({object, bits, object->GetInstanceID()});
    }
}

enum Classification
{
    kRemove,
    kRoot,
    kCandidate
};

Classification Classify(const GarbageCollectorEntry& entry)
{
    const uint32_t classID = entry.GetClassID();
    if (entry.IsPersistent())
    {
        if (classID == kAssetBundleClassID)
            return kRemove;
        return entry.IsKept() ? kRoot : kCandidate;
    }
    if (classID == kGameObjectClassID || classID == kTransformClassID)
        return kRemove;
    if (classID == kMonoBehaviourClassID)
    {
        const bool hasGameObject = static_cast<Tavlo::Component*>(entry.object)->GetGameObjectPtr() != nullptr;
        return hasGameObject || entry.IsKept() ? kRoot : kCandidate;
    }
    if (entry.object->Is<Tavlo::Component>())
        return kRoot;
    if (classID == kAssetBundleClassID)
        return kRemove;
    return entry.IsKept() ? kRoot : kCandidate;
}

void ClassifyEntries(GarbageCollectorState& state)
{
    size_t i = 0;
    while (i < state.objects.size())
    {
        GarbageCollectorEntry& entry = state.objects[i];
        const Classification classification = Classify(entry);
        if (classification == kRemove)
        {
            entry = state.objects.back();
            state.objects.pop_back();
            continue; // the moved entry is classified next
        }
        if (classification == kRoot)
        {
            entry.bits |= kMarkedBit;
            if (!IsLeafClass(entry.GetClassID()))
                state.roots.push_back(uint32_t(i));
        }
        ++i;
    }
}

void CreateObjectMapping(GarbageCollectorState& state)
{
    state.candidates.Build(state.objects);
}

// In the order they were reached, fetching the object of an entry a few places ahead (its entry
// was fetched when it was reached), so that traversal seldom waits for memory.
void DrainPending(GarbageCollectorThreadState& thread)
{
    const size_t kLookAhead = 8;
    const GarbageCollectorEntry* objects = thread.state.objects.data();
    while (thread.pendingHead < thread.pending.size())
    {
        const size_t ahead = thread.pendingHead + kLookAhead;
        if (ahead < thread.pending.size())
        {
            const char* object = reinterpret_cast<const char*>(objects[thread.pending[ahead]].object);
            __builtin_prefetch(object);
            __builtin_prefetch(object + 64);
        }
        const uint32_t next = thread.pending[thread.pendingHead++];
        MarkDependencies(thread, next);
    }
    thread.pending.clear();
    thread.pendingHead = 0;
}

void MarkObjects(GarbageCollectorThreadState& thread)
{
    GarbageCollectorState& state = thread.state;
    // What the marking callbacks and the statics pushed is followed first: with no root left to
    // claim it would otherwise be marked but never traversed, and what it reaches unloaded.
    DrainPending(thread);
    state.remainingRoots.store(int(state.roots.size()), std::memory_order_relaxed);
    while (true)
    {
        const int claimed = state.remainingRoots.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (claimed < 0)
            break;
        MarkDependencies(thread, state.roots[size_t(claimed)]);
        ++thread.rootsProcessed;
        DrainPending(thread);
    }
    thread.pending.clear();
}

void Sweep(GarbageCollectorState& state)
{
    dynamic_array<int> unloaded(kMemTempAlloc);
    dynamic_array<int> scriptObjects(kMemTempAlloc);
    for (const GarbageCollectorEntry& entry : state.objects)
    {
        if (entry.IsMarked())
            continue;
        const int id = entry.instanceID;
        unloaded.push_back(id);
        if (entry.GetClassID() == kMonoBehaviourClassID)
            scriptObjects.push_back(id);
    }
    if (s_Scripting != nullptr)
        for (int id : scriptObjects)
            if (Object* object = Object::IDToPointer(id))
                s_Scripting->WillUnloadScriptableObject(*static_cast<Tavlo::Component*>(object));
    BatchDeleteObjectInternal(unloaded.data(), unloaded.size());
}

double Milliseconds(double from, double to)
{
    return (to - from) * 1000.0;
}
} // namespace

void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorState& state)
{
    const int index = MarkEntry(instanceID, state);
    if (index >= 0)
        state.roots.push_back(uint32_t(index));
}

void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state)
{
    const int index = MarkEntry(instanceID, state.state);
    if (index >= 0)
        state.pending.push_back(uint32_t(index));
}

void MarkObjectAsRoot(const Object& object, GarbageCollectorThreadState& state)
{
    MarkInstanceIDAsRoot(object.GetInstanceID(), state);
}

void MarkObjectAsRoot(const Object* object, GarbageCollectorThreadState& state)
{
    if (object != nullptr)
        MarkInstanceIDAsRoot(object->GetInstanceID(), state);
}

void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex)
{
    GarbageCollectorEntry& entry = state.state.objects[entryIndex];
    entry.bits |= kMarkedBit;
    Object& object = *entry.object;
    switch (entry.GetClassID())
    {
    case kGameObjectClassID:
        if (entry.IsPersistent())
            MarkComponents(static_cast<GameObject&>(object), state);
        return;
    case kTransformClassID:
    {
        Transform& transform = static_cast<Transform&>(object);
        if (entry.IsPersistent())
            MarkOwner(transform, state);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkObjectAsRoot(transform.GetChild(i), state);
        MarkObjectAsRoot(transform.GetParent(), state);
        return;
    }
    case kMonoBehaviourClassID:
        if (state.state.includeScriptReferences && s_Scripting != nullptr)
        {
            MarkScriptComponent(entry, state);
            return;
        }
        break;
    default:
        if (const ClassRule* rule = FindClassRule(entry.GetClassID()))
        {
            if (rule->marksGameObjectWhenPersistent && entry.IsPersistent() && object.Is<Tavlo::Component>())
                MarkOwner(static_cast<Tavlo::Component&>(object), state);
            state.functor.SetRule(rule);
            object.VirtualRedirectTransfer(state.transfer);
            state.functor.SetRule(nullptr);
            return;
        }
        break;
    }
    object.VirtualRedirectTransfer(state.transfer);
}

void RegisterFilteredObjectCallback(MonoObject** objects, int count, void* userData)
{
    GarbageCollectorThreadState& state = *static_cast<GarbageCollectorThreadState*>(userData);
    if (s_Scripting == nullptr || objects == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            MarkInstanceIDAsRoot(s_Scripting->GetInstanceIDFor(objects[i]), state);
}

void OnWorldStarted()
{
    MemoryManager::ReallowAllocationsOnThisThread();
}

void OnWorldStopped()
{
    MemoryManager::DisallowAllocationsOnThisThread();
}

void SetGarbageCollectorScripting(GarbageCollectorScripting* scripting)
{
    s_Scripting = scripting;
}

void SetCollectPreloadObjectsFunction(CollectPreloadObjectsFunction function)
{
    s_CollectPreloadObjects = function;
}

void GarbageCollectSharedAssets(bool includeScriptReferences)
{
    const double start = GetTimeSinceStartup();
    const size_t liveBefore = Object::GetLoadedObjectCount();

    GarbageCollectorState state;
    state.includeScriptReferences = includeScriptReferences;
    FindLiveObjects(state);
    ClassifyEntries(state);
    const double foundLive = GetTimeSinceStartup();
    CreateObjectMapping(state);
    const double mapped = GetTimeSinceStartup();

    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            MarkInstanceIDAsRoot(manager->GetInstanceID(), state);
    if (s_CollectPreloadObjects != nullptr)
    {
        dynamic_array<int> preload(kMemTempAlloc);
        s_CollectPreloadObjects(preload);
        for (int id : preload)
            MarkInstanceIDAsRoot(id, state);
    }

    GarbageCollectorThreadState thread(state);
    // Every entry is pushed at most once, so marking never grows the stack (allocations may be
    // forbidden while it runs).
    thread.pending.reserve(state.objects.size());
    const bool withScripts = includeScriptReferences && s_Scripting != nullptr;
    if (withScripts)
    {
        thread.liveness = s_Scripting->BeginLiveness(int(state.objects.size()), &RegisterFilteredObjectCallback,
                                                     &thread, &OnWorldStarted, &OnWorldStopped);
    }
    if (includeScriptReferences)
        MemoryManager::DisallowAllocationsOnThisThread();
    GlobalCallbacks::Get().collectSharedAssetDependencies.Invoke(thread);
    if (withScripts && thread.liveness != nullptr)
        s_Scripting->LivenessFromStatics(thread.liveness);
    MarkObjects(thread);
    if (includeScriptReferences)
        MemoryManager::ReallowAllocationsOnThisThread();
    if (withScripts && thread.liveness != nullptr)
    {
        s_Scripting->EndLiveness(thread.liveness);
        // What the calculation reported as it ended is followed too, without it.
        thread.liveness = nullptr;
        DrainPending(thread);
    }
    const double marked = GetTimeSinceStartup();
    thread.markTime = float(marked - mapped);

    if (Object::GetLoadedObjectCount() != liveBefore)
        ErrorString(
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    Sweep(state);
    const double swept = GetTimeSinceStartup();
    const size_t liveNow = Object::GetLoadedObjectCount();
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   int(liveBefore) - int(liveNow), int(liveNow));
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                   "%f ms)\n\n",
                   Milliseconds(start, swept), Milliseconds(start, foundLive), Milliseconds(foundLive, mapped),
                   Milliseconds(mapped, marked), Milliseconds(marked, swept));
}

void CalculateAllObjectReferences(dynamic_array<Object*>&, dynamic_array<int>&, dynamic_array<int>&, bool)
{
    ErrorString("Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable "
                "memory profiler for the build");
}

#include "Runtime/Objects/GarbageCollectSharedAssets.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/LoadedObjects.h"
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

// Per entry, one byte beside its object and identifier: whether marking has reached it, whether
// its class is a leaf (marked, never traversed), whether its references are followed through the
// object while marking (game objects, transforms, script components with script references)
// rather than from the references gathered as the objects were found, whether it is persistent,
// and whether it is a script component, a game object or a transform.
const uint8_t kEntryMarked = 1;
const uint8_t kEntryLeaf = 2;
const uint8_t kEntryThroughObject = 4;
const uint8_t kEntryPersistent = 8;
const uint8_t kEntryScript = 16;
const uint8_t kEntryGameObject = 32;
const uint8_t kEntryTransform = 64;
const uint32_t kNoEntry = ~0u;

// Instance identifier -> entry index. Identifiers are handed out densely (run-time ones two
// apart), so while their range, divided by the step all of them share, stays within a few times
// the number of entries a flat table over that range is used; otherwise a hash map.
class EntryIndex
{
public:
    void Build(const dynamic_array<int>& instanceIDs)
    {
        if (instanceIDs.empty())
        {
            m_Flat = true;
            m_Span = 0;
            return;
        }
        int64_t low = instanceIDs[0], high = low;
        uint32_t differingBits = 0;
        for (const int id : instanceIDs)
        {
            low = id < low ? id : low;
            high = id > high ? id : high;
            differingBits |= uint32_t(id) ^ uint32_t(instanceIDs[0]);
        }
        // Identifiers that agree in their low bits differ by a multiple of that step.
        m_Shift = differingBits == 0 ? 0 : uint32_t(__builtin_ctz(differingBits));
        m_Shift = m_Shift > 4 ? 4 : m_Shift;
        const uint64_t span = (uint64_t(high - low) >> m_Shift) + 1;
        m_Flat = span <= uint64_t(instanceIDs.size()) * 8 + 1024;
        if (m_Flat)
        {
            m_Low = low;
            m_Span = span;
            m_StepMask = (uint64_t(1) << m_Shift) - 1;
            m_Table.resize_initialized(size_t(span), kNoEntry, kExactResize);
            for (size_t i = 0; i < instanceIDs.size(); ++i)
                m_Table[size_t(uint64_t(int64_t(instanceIDs[i]) - low) >> m_Shift)] = uint32_t(i);
            return;
        }
        m_Map.set_empty_key(-1);
        m_Map.set_deleted_key(-2);
        m_Map.resize(instanceIDs.size() * 2);
        for (size_t i = 0; i < instanceIDs.size(); ++i)
            m_Map[instanceIDs[i]] = uint32_t(i);
    }
    // The entry of an identifier, or kNoEntry when it names none.
    uint32_t Find(int instanceID) const
    {
        if (m_Flat)
        {
            const uint64_t offset = uint64_t(int64_t(instanceID) - m_Low);
            if ((offset & m_StepMask) != 0)
                return kNoEntry;
            const uint64_t slot = offset >> m_Shift;
            return slot < m_Span ? m_Table[size_t(slot)] : kNoEntry;
        }
        if (instanceID == -1 || instanceID == -2)
            return kNoEntry;
        const auto found = m_Map.find(instanceID);
        return found == m_Map.end() ? kNoEntry : found->second;
    }
    void Prefetch(int instanceID) const
    {
        if (!m_Flat)
            return;
        const uint64_t slot = uint64_t(int64_t(instanceID) - m_Low) >> m_Shift;
        if (slot < m_Span)
            __builtin_prefetch(&m_Table[size_t(slot)]);
    }

private:
    bool m_Flat = false;
    int64_t m_Low = 0;
    uint64_t m_Span = 0;
    uint32_t m_Shift = 0;
    uint64_t m_StepMask = 0;
    dynamic_array<uint32_t> m_Table = dynamic_array<uint32_t>(kMemTempAlloc);
    labelled_dense_hash_map<int, uint32_t, InstanceIDHashFunctor, std::equal_to<int>, kMemTempAlloc> m_Map;
};
} // namespace

struct GarbageCollectorState
{
    // The entries: each one's object, identifier (so that mapping and sweeping do not visit the
    // object again) and flags. Braces would take the label for a one-element list.
    dynamic_array<Object*> objects = dynamic_array<Object*>(kMemTempAlloc);
    dynamic_array<int> instanceIDs = dynamic_array<int>(kMemTempAlloc);
    dynamic_array<uint8_t> entryFlags = dynamic_array<uint8_t>(kMemTempAlloc);
    // What each entry refers to, gathered as the objects are found: the entry's references run from
    // referenceStart[i] to referenceStart[i + 1]; identifiers at first, entry indices once mapped
    // (references to no entry are dropped then).
    dynamic_array<uint32_t> referenceStart = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> references = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> roots = dynamic_array<uint32_t>(kMemDynamicArray);
    std::atomic<int> remainingRoots{0};
    EntryIndex entries;
    bool includeScriptReferences = false;
};

struct GarbageCollectorThreadState
{
    explicit GarbageCollectorThreadState(GarbageCollectorState& collector) : state(collector) {}

    void* liveness = nullptr;
    GarbageCollectorState& state;
    // Entries to traverse, first in first out from pendingHead.
    dynamic_array<uint32_t> pending = dynamic_array<uint32_t>(kMemDynamicArray);
    size_t pendingHead = 0;
    uint32_t rootsProcessed = 0;
    float markTime = 0.0F;
};

namespace
{
// Marks an entry; true when it still has to be traversed.
bool MarkIndex(uint32_t index, GarbageCollectorState& state)
{
    uint8_t& flags = state.entryFlags[index];
    if ((flags & kEntryMarked) != 0)
        return false;
    flags |= kEntryMarked;
    return (flags & kEntryLeaf) == 0;
}

// Marks the entry of an identifier; its index when it still has to be traversed, else -1.
int MarkEntry(int instanceID, GarbageCollectorState& state)
{
    if (instanceID == 0)
        return -1;
    const uint32_t index = state.entries.Find(instanceID);
    if (index == kNoEntry || !MarkIndex(index, state))
        return -1;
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

void MarkScriptComponent(Tavlo::Component& behaviour, bool persistent, GarbageCollectorThreadState& state)
{
    if (persistent)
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

// The reference functor of the gathering transfer: every reference it visits is appended to the
// references of the entry being gathered (with a class rule, only those inside the rule's fields).
class ReferenceGatherer : public ReferenceFunctor
{
public:
    ReferenceGatherer(dynamic_array<uint32_t>& references, const RemapPPtrTransfer& transfer)
        : m_References(references), m_Transfer(transfer)
    {
    }
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        if (instanceID != 0 && (m_Rule == nullptr || IsRuleField(*m_Rule, m_Transfer.GetTopLevelFieldName())))
            m_References.push_back(uint32_t(instanceID));
        return instanceID;
    }
    void SetRule(const ClassRule* rule) { m_Rule = rule; }

private:
    dynamic_array<uint32_t>& m_References;
    const RemapPPtrTransfer& m_Transfer;
    const ClassRule* m_Rule = nullptr;
};

// What the collection needs of a class, worked out once per cached type index.
struct ClassTraits
{
    uint32_t classID;
    bool known;
    bool leaf;
    bool component;
    const ClassRule* rule;
};

struct ObjectFinder
{
    explicit ObjectFinder(GarbageCollectorState& collector)
        : state(collector), transfer(kGarbageCollectorTransferFlags, false), gatherer(collector.references, transfer)
    {
        transfer.SetGenerateIDFunctor(&gatherer);
        for (ClassTraits& traits : classes)
            traits.known = false;
    }

    const ClassTraits& TraitsOf(Object& object, uint32_t typeIndex)
    {
        ClassTraits& traits = classes[typeIndex];
        if (!traits.known)
        {
            const Tavlo::Type* type = object.GetType();
            traits.classID = type != nullptr ? uint32_t(type->GetPersistentTypeID()) & kClassIDMask : 0;
            traits.leaf = IsLeafClass(traits.classID);
            traits.component = object.Is<Tavlo::Component>();
            traits.rule = FindClassRule(traits.classID);
            traits.known = true;
        }
        return traits;
    }

    // Sorts one object: left out (never unloaded here; false), a root (marked at once) or a
    // candidate; entries that are traversed have their references gathered now, while the object
    // is at hand. The caller stores the object of an entry.
    bool Visit(Object* object, int instanceID, uint32_t flagWord)
    {
        const ClassTraits& traits =
            TraitsOf(*object, (flagWord & Object::kCachedTypeIndexMask) >> Object::kCachedTypeIndexShift);
        const uint32_t classID = traits.classID;
        const bool persistent = (flagWord & Object::kIsPersistentBit) != 0;
        const uint32_t hideFlags = (flagWord & Object::kHideFlagsMask) >> Object::kHideFlagsShift;
        const bool kept = (hideFlags & uint32_t(kHideFlagDontUnloadUnusedAsset)) != 0;
        bool root;
        if (persistent)
        {
            if (classID == kAssetBundleClassID)
                return false;
            root = kept;
        }
        else
        {
            if (classID == kGameObjectClassID || classID == kTransformClassID || classID == kAssetBundleClassID)
                return false;
            if (classID == kMonoBehaviourClassID)
                root = kept || static_cast<Tavlo::Component*>(object)->GetGameObjectPtr() != nullptr;
            else
                root = kept || traits.component;
        }

        const uint32_t index = uint32_t(state.instanceIDs.size());
        state.instanceIDs.push_back(instanceID);
        state.referenceStart.push_back(uint32_t(state.references.size()));
        uint8_t flags = uint8_t((root ? kEntryMarked : 0) | (persistent ? kEntryPersistent : 0) |
                                (classID == kMonoBehaviourClassID ? kEntryScript : 0) |
                                (classID == kGameObjectClassID ? kEntryGameObject : 0) |
                                (classID == kTransformClassID ? kEntryTransform : 0));
        if (traits.leaf)
        {
            state.entryFlags.push_back(flags | kEntryLeaf);
            return true;
        }
        if (root)
            state.roots.push_back(index);
        const bool throughObject =
            classID == kGameObjectClassID || classID == kTransformClassID ||
            (classID == kMonoBehaviourClassID && state.includeScriptReferences && s_Scripting != nullptr);
        state.entryFlags.push_back(throughObject ? flags | kEntryThroughObject : flags);
        if (throughObject)
            return true;
        if (const ClassRule* rule = traits.rule)
        {
            if (rule->marksGameObjectWhenPersistent && persistent && traits.component)
                if (const GameObject* owner = static_cast<Tavlo::Component*>(object)->GetGameObjectPtr())
                    state.references.push_back(uint32_t(owner->GetInstanceID()));
            gatherer.SetRule(rule);
            object->VirtualRedirectTransfer(transfer);
            gatherer.SetRule(nullptr);
            return true;
        }
        object->VirtualRedirectTransfer(transfer);
        return true;
    }

    GarbageCollectorState& state;
    RemapPPtrTransfer transfer;
    ReferenceGatherer gatherer;
    ClassTraits classes[(Object::kCachedTypeIndexMask >> Object::kCachedTypeIndexShift) + 1];
};

// Puts the objects in address order, to within a cache line where their addresses span less than
// 2^39 bytes (else to within 1/2^33 of that span): read in the table's order each object would be
// a wait for memory; in address order they are read as they lie. A radix sort of up to three
// passes of 11 bits.
void SortByAddress(dynamic_array<Object*>& objects)
{
    if (objects.size() < 2)
        return;
    uintptr_t low = uintptr_t(objects[0]), high = low;
    for (const Object* object : objects)
    {
        const uintptr_t address = uintptr_t(object);
        low = address < low ? address : low;
        high = address > high ? address : high;
    }
    const int kDigitBits = 11, kMaxPasses = 3, kLineBits = 6;
    const size_t kDigits = size_t(1) << kDigitBits;
    const uintptr_t range = high - low;
    const int rangeBits = range == 0 ? 0 : 64 - __builtin_clzll(uint64_t(range));
    int shift = rangeBits - kDigitBits * kMaxPasses;
    shift = shift < kLineBits ? kLineBits : shift;
    const int keyBits = rangeBits > shift ? rangeBits - shift : 0;
    const int passes = (keyBits + kDigitBits - 1) / kDigitBits;
    if (passes == 0)
        return;
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(kDigits * size_t(passes), 0, kExactResize);
    for (const Object* object : objects)
    {
        const uintptr_t key = (uintptr_t(object) - low) >> shift;
        for (int pass = 0; pass < passes; ++pass)
            ++counts[size_t(pass) * kDigits + ((key >> (pass * kDigitBits)) & (kDigits - 1))];
    }
    for (int pass = 0; pass < passes; ++pass)
    {
        uint32_t sum = 0;
        for (size_t digit = 0; digit < kDigits; ++digit)
        {
            const uint32_t count = counts[size_t(pass) * kDigits + digit];
            counts[size_t(pass) * kDigits + digit] = sum;
            sum += count;
        }
    }
    dynamic_array<Object*> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(objects.size(), kExactResize);
    dynamic_array<Object*>* from = &objects;
    dynamic_array<Object*>* to = &scratch;
    for (int pass = 0; pass < passes; ++pass)
    {
        uint32_t* offsets = counts.data() + size_t(pass) * kDigits;
        const int digitShift = shift + pass * kDigitBits;
        for (Object* object : *from)
            (*to)[offsets[((uintptr_t(object) - low) >> digitShift) & (kDigits - 1)]++] = object;
        std::swap(from, to);
    }
    if (from != &objects)
        objects.swap(scratch);
}

// One pass over every object, in address order, sorts it and gathers its references; the list
// of objects becomes the entries' objects.
void FindLiveObjects(GarbageCollectorState& state)
{
    dynamic_array<Object*>& loaded = state.objects;
    GetLoadedObjects(loaded);
    SortByAddress(loaded);
    const size_t count = loaded.size();
    state.instanceIDs.reserve(count);
    state.entryFlags.reserve(count);
    state.referenceStart.reserve(count + 1);
    state.references.reserve(count * 2);
    ObjectFinder finder(state);
    const size_t kLookAhead = 24;
    size_t entries = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kLookAhead < count)
        {
            const char* next = reinterpret_cast<const char*>(loaded[i + kLookAhead]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        Object* object = loaded[i];
        if (finder.Visit(object, object->GetInstanceID(), object->GetFlagWord()))
            loaded[entries++] = object; // never ahead of the object read
    }
    loaded.resize_uninitialized(entries);
    state.referenceStart.push_back(uint32_t(state.references.size()));
}

// Maps the gathered identifiers to entry indices, dropping those that name no entry.
void CreateObjectMapping(GarbageCollectorState& state)
{
    state.entries.Build(state.instanceIDs);
    const size_t kLookAhead = 16;
    uint32_t* references = state.references.data();
    const size_t referenceCount = state.references.size();
    uint32_t* start = state.referenceStart.data();
    const size_t entryCount = state.objects.size();
    uint32_t write = 0;
    uint32_t begin = start[0];
    for (size_t i = 0; i < entryCount; ++i)
    {
        const uint32_t end = start[i + 1];
        start[i] = write;
        for (uint32_t k = begin; k < end; ++k)
        {
            if (k + kLookAhead < referenceCount)
                state.entries.Prefetch(int(references[k + kLookAhead]));
            const uint32_t index = state.entries.Find(int(references[k]));
            if (index != kNoEntry)
                references[write++] = index;
        }
        begin = end;
    }
    start[entryCount] = write;
    state.references.resize_uninitialized(write);
}

// In the order they were reached, fetching the references of an entry a few places ahead and
// their range a few places before that, so that traversal seldom waits for memory.
void DrainPending(GarbageCollectorThreadState& thread)
{
    const GarbageCollectorState& state = thread.state;
    const uint32_t* start = state.referenceStart.data();
    const uint32_t* references = state.references.data();
    while (thread.pendingHead < thread.pending.size())
    {
        const uint32_t* pending = thread.pending.data();
        const size_t size = thread.pending.size();
        const size_t head = thread.pendingHead;
        if (head + 16 < size)
            __builtin_prefetch(&start[pending[head + 16]]);
        if (head + 8 < size)
            __builtin_prefetch(&references[start[pending[head + 8]]]);
        thread.pendingHead = head + 1;
        MarkDependencies(thread, pending[head]);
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
    for (size_t i = 0; i < state.objects.size(); ++i)
    {
        if ((state.entryFlags[i] & kEntryMarked) != 0)
            continue;
        const int id = state.instanceIDs[i];
        // The objects to unload are read again as each one is taken out; together they are small
        // enough to be on their way to the caches meanwhile.
        __builtin_prefetch(state.objects[i], 1);
        unloaded.push_back(id);
        if ((state.entryFlags[i] & kEntryScript) != 0)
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
    GarbageCollectorState& collector = state.state;
    uint8_t* flags = collector.entryFlags.data();
    flags[entryIndex] |= kEntryMarked;
    if ((flags[entryIndex] & kEntryThroughObject) == 0)
    {
        const uint32_t* references = collector.references.data();
        const uint32_t end = collector.referenceStart[entryIndex + 1];
        for (uint32_t k = collector.referenceStart[entryIndex]; k < end; ++k)
        {
            const uint32_t index = references[k];
            if ((flags[index] & kEntryMarked) != 0)
                continue;
            flags[index] |= kEntryMarked;
            if ((flags[index] & kEntryLeaf) == 0)
                state.pending.push_back(index);
        }
        return;
    }
    Object& object = *collector.objects[entryIndex];
    const uint8_t entry = flags[entryIndex];
    const bool persistent = (entry & kEntryPersistent) != 0;
    if ((entry & kEntryGameObject) != 0)
    {
        if (persistent)
            MarkComponents(static_cast<GameObject&>(object), state);
        return;
    }
    if ((entry & kEntryTransform) != 0)
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent)
            MarkOwner(transform, state);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkObjectAsRoot(transform.GetChild(i), state);
        MarkObjectAsRoot(transform.GetParent(), state);
        return;
    }
    // A script component, followed with the script references.
    MarkScriptComponent(static_cast<Tavlo::Component&>(object), persistent, state);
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

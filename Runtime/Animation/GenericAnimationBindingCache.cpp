/*
 * Turns an animated property, named by path, class and attribute, into an address or handler
 * through which curve values are read and written. CreateGenericBinding hashes the names into a
 * GenericBinding; BindGeneric and BindPPtrGeneric route that to a custom handler, a script
 * instance or an engine component and fill a BoundCurve, which the Get and Set functions near the
 * end work on. Field lookups use blocks built from a type tree on the first bind of a class and
 * kept in one process-wide cache. Script blocks are dropped at a domain reload, component blocks
 * only by Clear.
 */
#include "Runtime/Animation/GenericAnimationBindingCache.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

namespace TavloEngine
{
namespace Animation
{
namespace
{
constexpr int kGameObjectClassID = 1;
constexpr int kTransformClassID = 4;
constexpr int kAnimatorClassID = 95;
constexpr int kMonoBehaviourClassID = 114;
constexpr int kRectTransformClassID = 224;
// Set in a type tree byte offset that counts from the managed instance instead of the native
// object: 0x80000010 means byte 0x10 of the script instance.
constexpr uint32_t kScriptOffsetBit = 0x80000000u;
constexpr uint32_t kNotAnimatableFlag = 0x800000u;
constexpr uint32_t kShownAsBoolFlag = 0x100u;
constexpr int kManagedClassTypeCode = 0x12;

// Values within 0.001 of zero count as false, so 0.0005 is false while -0.5 is true. NaN fails
// both comparisons and is false as well.
bool ToBool(float value)
{
    return value > 0.001f || value < -0.001f;
}

// The object of an instance identifier: the loaded one, else loaded now; none for 0.
Object* ResolveObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// The MonoScript a binding names; none for any other class.
MonoScript* ResolveScript(int instanceID)
{
    return dynamic_pptr_cast<MonoScript>(ResolveObject(instanceID));
}

// Walks one type tree node and its children and adds an entry for each field a curve can drive.
// With an instance, only fields inside the managed object are listed; without one, only those of
// the native object, so the offsets in one list all share the same base. parentHash is the
// unfinished CRC of the path so far.
void GenerateBindingRecurse(const TypeTreeIterator& node, MonoObject* instance, MonoClass* klass, bool topLevel,
                            uint32_t parentHash, std::vector<CachedBinding>& list)
{
    const char* name = node.Name();
    const uint32_t hash = AppendNameHash(parentHash, '.', name != nullptr ? name : "");
    const uint32_t offset = node.ByteOffset();
    const bool hasOffset = offset != TypeTree::kNoByteOffset;
    // The sentinel for a missing offset is ruled out first, so that its bits are never read as a
    // script mark.
    const bool marked = hasOffset && (offset & kScriptOffsetBit) != 0;
    const uint32_t kind = GetTypeTreeBindType(node);
    if (instance != nullptr)
    {
        if (hasOffset && marked && kind != 0)
            list.push_back({~hash, offset & ~kScriptOffsetBit, kind, -1});
        else if (topLevel && klass != nullptr && name != nullptr)
        {
            // An engine-object reference held by a top-level field of a class type.
            MonoClassField* field = scripting_class_get_field_from_name(klass, name);
            MonoType* type = field != nullptr ? scripting_field_get_type(field) : nullptr;
            if (type != nullptr && scripting_type_get_type(type) == kManagedClassTypeCode)
            {
                MonoClass* fieldClass = scripting_class_from_type(type);
                const Tavlo::Type* engineType =
                    fieldClass != nullptr ? Scripting::GetTypeFromScriptingClass(fieldClass) : nullptr;
                const int persistent = engineType != nullptr ? engineType->persistentTypeID : -1;
                const int32_t fieldOffset = scripting_field_get_offset(field);
                // References to script classes and to types without a usable class id are left
                // out. The offset comes from the scripting runtime, not from the type tree, so it
                // carries no mark bit to strip.
                if (persistent != -1 && persistent != 0 && persistent != kMonoBehaviourClassID && fieldOffset != -1)
                    list.push_back({~hash, uint32_t(fieldOffset), kBindObjectReferenceFieldKind, persistent});
            }
        }
    }
    else if (hasOffset && !marked && kind != 0)
        list.push_back({~hash, offset, kind, -1});
    // Children are visited even when this node gave no entry: a struct has no bindable kind
    // itself, but its floats do. They are passed topLevel as false, so object references nested in
    // structs are not listed.
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        GenerateBindingRecurse(child, instance, klass, false, hash, list);
}

} // namespace

// A lower bound without branches on the comparisons: the hashes are random, so each step would
// mispredict.
const CachedBinding* FindSortedBinding(const CachedComponentBindings& block, uint32_t attribute)
{
    size_t n = block.count;
    if (n == 0)
        return nullptr;
    const CachedBinding* base = block.bindings;
    // For hashes 10, 20, 30, 40, 50 and attribute 40: half is 2 and 20 < 40 moves base to 30 with
    // n = 3; half is 1 and 30 < 40 moves base to 40 with n = 2; 40 < 40 is false, so base stays
    // and n reaches 1. Of equal hashes the first is found.
    while (n > 1)
    {
        const size_t half = n / 2;
        base += size_t(base[half - 1].attributeHash < attribute) * half;
        n -= half;
    }
    // The search ends on some entry even when the attribute is absent, so equality has to be
    // tested here.
    return base->attributeHash == attribute ? base : nullptr;
}

namespace
{

// Steps 3-4 of both component and script resolution.
int FillFromBlock(const CachedComponentBindings& block, const GenericBinding& binding, Object& target, char* base,
                  BoundCurve& bound)
{
    // The entry's contents are copied into bound, which keeps no pointer into the block; freeing
    // the block later leaves the curve's own fields as they were.
    const CachedBinding* entry = FindBinding(block, binding.attribute);
    if (entry == nullptr)
    {
        bound.kind = 0;
        return -1;
    }
    bound.targetObject = &target;
    bound.valueAddress = base + entry->offset;
    bound.kind = entry->kind;
    // A reference slot keeps the engine class its field holds.
    bound.customValueIndex = entry->kind == kBindObjectReferenceFieldKind ? uint32_t(entry->referencedClassID) : 0;
    // The curve type must fit the field: a float curve takes bool and float fields, a reference
    // curve takes reference fields. The return value tells the caller which value type was bound,
    // for a reference the class id of the field.
    if (binding.isPPtrCurve == 0)
    {
        if (entry->kind == kBindBoolFieldKind)
            return kBoundBoolValue;
        if (entry->kind == kBindFloatFieldKind)
            return kBoundFloatValue;
    }
    else if (entry->kind == kBindObjectReferenceFieldKind)
        return entry->referencedClassID;
    // The field exists but has the wrong type for this curve, so everything filled in above is
    // taken back. Otherwise a reference slot could later be written as a float.
    bound.targetObject = nullptr;
    bound.valueAddress = nullptr;
    bound.kind = 0;
    bound.customValueIndex = 0;
    return -1;
}

MonoBehaviour* BehaviourWithScript(GameObject& gameObject, int script)
{
    MonoScript* resolved = ResolveScript(script);
    return static_cast<MonoBehaviour*>(GetComponentWithScript(gameObject, kMonoBehaviourClassID, resolved));
}

void DidReloadDomainCallback()
{
    GenericAnimationBindingCache::Get().DidReloadDomain();
}

void InitializeGenericAnimationBindingCache(void*)
{
    GenericAnimationBindingCache::Get();
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&DidReloadDomainCallback);
}

void CleanupGenericAnimationBindingCache(void*)
{
    // Unregistering comes first, so that no reload callback can reach the cache after it has been
    // cleared.
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&DidReloadDomainCallback);
    GenericAnimationBindingCache::Get().Clear();
}

RegisterRuntimeInitializeAndCleanup s_BindingCacheCallbacks(InitializeGenericAnimationBindingCache,
                                                            CleanupGenericAnimationBindingCache, 0);
} // namespace

// Adds one path element to an unfinished CRC. The separator is skipped at the start, so feeding
// "a" and then "b" gives the same CRC as the text "a.b" with no leading dot.
uint32_t AppendNameHash(uint32_t running, char separator, const char* element)
{
    if (running != CRCBegin())
        running = CRCFeed(running, &separator, 1);
    return CRCFeed(running, element, std::strlen(element));
}

uint32_t HashPath(const std::string& path)
{
    return CRCDone(CRCFeed(CRCBegin(), path.data(), path.size()));
}

// Returns 0 for whatever a float curve can't drive, and the callers take 0 as "no entry".
// MakeBlock relies on this too, since kind 0 marks an empty index slot.
uint32_t GetTypeTreeBindType(const TypeTreeIterator& node)
{
    const TypeTreeNode* n = node.GetNode();
    const char* type = node.Type();
    if (n == nullptr || type == nullptr || (n->m_MetaFlag & kNotAnimatableFlag) != 0)
        return 0;
    if (std::strcmp(type, "float") == 0)
        return kBindFloatFieldKind;
    if (std::strcmp(type, "bool") == 0)
        return kBindBoolFieldKind;
    // A UInt8 is accepted only when its meta flag says it is shown as a bool; a plain byte value
    // is not animatable.
    if (std::strcmp(type, "UInt8") == 0 && (n->m_MetaFlag & kShownAsBoolFlag) != 0)
        return kBindBoolFieldKind;
    return 0;
}

std::vector<CachedBinding> CollectAnimatableFields(const TypeTree& tree, MonoObject* instance, MonoClass* klass)
{
    std::vector<CachedBinding> list;
    if (tree.GetNodeCount() == 0)
        return list;
    // Starts at the root's children, so the root's own name is not part of the path: a field r
    // inside m_Color is hashed as "m_Color.r".
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        GenerateBindingRecurse(child, instance, klass, true, CRCBegin(), list);
    // The sort must be stable: fields whose hashes collide keep their tree order, and both lookups
    // then settle on the same first one.
    std::stable_sort(list.begin(), list.end(),
                     [](const CachedBinding& a, const CachedBinding& b) { return a.attributeHash < b.attributeHash; });
    return list;
}

GenericAnimationBindingCache& GenericAnimationBindingCache::Get()
{
    static GenericAnimationBindingCache cache;
    return cache;
}

GenericAnimationBindingCache::GenericAnimationBindingCache()
{
    // The array's size counts the terminating zero, which must stay out of the hash for it to
    // match HashPath of the same name.
    static const char kIsActive[] = "m_IsActive";
    m_IsActiveAttributeHash = CRC32(kIsActive, sizeof(kIsActive) - 1);
}

// Clear may already have run in the cleanup callback; it leaves an empty list and null slots, so
// running it again frees nothing twice.
GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    Clear();
}

// Packs the header, the sorted entries and an open-addressing index into one allocation, so a
// single free releases the whole block. The list must already be sorted by hash, because the
// entries are copied in the order given.
CachedComponentBindings* GenericAnimationBindingCache::MakeBlock(int classID, MonoClass* klass,
                                                                 const std::vector<CachedBinding>& list)
{
    const uint64_t capacity = BindingIndexCapacity(list.size());
    void* memory = TAVLO_MALLOC(kMemAnimation, sizeof(CachedComponentBindings) + list.size() * sizeof(CachedBinding) +
                                                   BindingIndexBytes(list.size()));
    auto* block = static_cast<CachedComponentBindings*>(memory);
    block->scriptClass = klass;
    block->classID = classID;
    block->count = list.size();
    block->bindings = reinterpret_cast<CachedBinding*>(block + 1);
    // Masking with capacity - 1 stands in for a modulo and holds only for a power of two: a
    // capacity of 16 gives mask 15, and slot 15 is followed by slot 0.
    block->indexMask = capacity == 0 ? 0 : uint32_t(capacity - 1);
    if (!list.empty())
        std::memcpy(block->bindings, list.data(), list.size() * sizeof(CachedBinding));
    if (capacity != 0)
    {
        const uint32_t mask = block->indexMask;
        CachedBinding* slots = block->bindings + list.size();
        // The allocation is raw memory, so each slot needs kind 0 before the first probe reads it.
        std::fill(slots, slots + capacity, CachedBinding{0, 0, 0, 0});
        // In list order, so of equal hashes the first one is met first, as the sorted search finds it.
        for (const CachedBinding& binding : list)
        {
            uint32_t slot = BindingIndexHome(binding.attributeHash) & mask;
            // Linear probing ends at the first slot of kind 0, so the capacity has to leave a free
            // slot for each entry inserted.
            while (slots[slot].kind != 0)
                slot = (slot + 1) & mask;
            slots[slot] = binding;
        }
    }
    return block;
}

void GenericAnimationBindingCache::FreeBlock(CachedComponentBindings* block)
{
    if (block != nullptr)
        TAVLO_FREE(kMemAnimation, block);
}

// Script blocks are keyed by MonoClass pointer and hold offsets into managed instances, neither of
// which carries over to a new domain. Component blocks describe native objects and are kept.
void GenericAnimationBindingCache::DidReloadDomain()
{
    for (CachedComponentBindings* block : m_ScriptBindings)
        FreeBlock(block);
    m_ScriptBindings.clear();
}

void GenericAnimationBindingCache::Clear()
{
    DidReloadDomain();
    for (CachedComponentBindings*& block : m_ComponentBindingsByClass)
    {
        FreeBlock(block);
        // The slot is set to null so that the next bind of this class builds a new block instead
        // of using the freed one.
        block = nullptr;
    }
}

// Makes a handler available for a class and those derived from it. Both numbers are checked before
// anything is stored because customType indexes a fixed array. The cache stores the bare pointer
// and never deletes it, so the handler must stay alive while it is registered.
bool GenericAnimationBindingCache::RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingCount || classID < 0 || classID >= kClassSlotCount)
    {
        ErrorString(Format("Can't register the animation binding of class %d with custom type %d: classes run to %d, "
                           "custom types to %d.",
                           classID, customType, kClassSlotCount - 1, kCustomBindingCount - 1)
                        .c_str());
        return false;
    }
    // Registration order matters: CreateGenericBinding asks the handlers in this order and stops
    // at the first that accepts.
    m_CustomRegistrations.emplace_back(classID, customType);
    // Handlers are held per custom type, not per class, so registering a type again replaces the
    // handler for its earlier classes too.
    m_CustomBindings[customType] = binding;
    return true;
}

IAnimationBinding* GenericAnimationBindingCache::GetCustomBinding(int customType) const
{
    return customType >= 0 && customType < kCustomBindingCount ? m_CustomBindings[customType] : nullptr;
}

// Describes a property without touching a scene object. The plain hashes are filled in first, so
// when neither the muscle table nor a handler claims the attribute, out is still a complete
// binding for a reflected field.
void GenericAnimationBindingCache::CreateGenericBinding(const std::string& path, int classID, int script,
                                                        const std::string& attribute, bool isPPtrCurve,
                                                        GenericBinding& out) const
{
    out = GenericBinding();
    out.path = HashPath(path);
    out.attribute = HashPath(attribute);
    out.classID = uint16_t(classID);
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    out.script = script;
    if (classID == kAnimatorClassID && !isPPtrCurve)
    {
        // The attribute becomes the muscle clip's curve slot (0-154).
        const int muscle = velkran::animation::FindMuscleIndex(out.attribute);
        if (muscle >= 0)
        {
            // From here on attribute is a slot number and no longer a hash; customType is what
            // tells the two apart.
            out.attribute = uint32_t(muscle);
            out.customType = uint8_t(kBindMuscle);
            return;
        }
    }
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(classID);
    if (type == nullptr || classID < 0 || classID >= kClassSlotCount)
        return;
    for (const std::pair<int, int>& registration : m_CustomRegistrations)
    {
        IAnimationBinding* handler = m_CustomBindings[registration.second];
        const Tavlo::Type* base = Tavlo::Type::FindTypeByPersistentTypeID(registration.first);
        // IsDerivedFrom lets a handler registered for a base class serve its subclasses.
        // Registrations whose class is unknown or whose handler is null are passed over.
        if (handler == nullptr || base == nullptr || !type->IsDerivedFrom(base))
            continue;
        // The handler gets out with path, class and attribute already set and may rewrite it.
        // customType is written only after it accepts.
        if (handler->GenerateBinding(attribute, isPPtrCurve, out))
        {
            out.customType = uint8_t(registration.second);
            return;
        }
    }
}

// Binds a field of a native component on the transform's object. The type tree is generated on the
// first bind of a class; later binds cost only the lookup in the block. Returns -1 when the class
// is out of range or the object has no such component.
int GenericAnimationBindingCache::BindGenericComponent(const GenericBinding& binding, Transform& transform,
                                                       BoundCurve& bound)
{
    if (binding.classID >= kClassSlotCount)
        return -1;
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(binding.classID);
    Tavlo::Component* component = type != nullptr ? transform.GetGameObject().QueryComponentByType(type) : nullptr;
    if (component == nullptr)
        return -1;
    // Taken by reference, so that the block made below lands in the cache slot itself.
    CachedComponentBindings*& block = m_ComponentBindingsByClass[binding.classID];
    if (block == nullptr)
    {
        TypeTree tree(kMemTypeTree);
        // The object's own class, not the static type's: offsets are from the object's start.
        Object& object = *component;
        GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
        block = MakeBlock(binding.classID, nullptr, CollectAnimatableFields(tree, nullptr, nullptr));
    }
    return FillFromBlock(*block, binding, *component, reinterpret_cast<char*>(static_cast<Object*>(component)), bound);
}

// Binds a field of a script instance. The block is found by managed class, not by class id, since
// all scripts share the MonoBehaviour id. A behaviour without a managed instance can't be bound,
// as there is no object to take an address in.
int GenericAnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    MonoBehaviour* behaviour = BehaviourWithScript(transform.GetGameObject(), binding.script);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    MonoClass* klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
    if (instance == nullptr || klass == nullptr)
    {
        bound.kind = 0;
        return -1;
    }
    CachedComponentBindings* block = nullptr;
    // A class is added only when this search misses, so at most one block matches.
    for (CachedComponentBindings* candidate : m_ScriptBindings)
        if (candidate->scriptClass == klass)
            block = candidate;
    if (block == nullptr)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, behaviour, int(sizeof(MonoBehaviour)));
        // Giving the transfer the managed object and its size lets it tell script fields from
        // native ones; CollectAnimatableFields, called with an instance, keeps only the marked
        // ones.
        transfer.SetScriptingObject(instance, int(scripting_object_get_size(instance)));
        behaviour->VirtualRedirectTransfer(transfer);
        block = MakeBlock(binding.classID, klass, CollectAnimatableFields(tree, instance, klass));
        m_ScriptBindings.push_back(block);
    }
    // The base is the managed instance because a script's offsets count from there, while the
    // bound target is still the native behaviour.
    return FillFromBlock(*block, binding, *behaviour, reinterpret_cast<char*>(instance), bound);
}

// Finds the target object and leaves the rest to the handler registered for the binding's custom
// type. For a MonoBehaviour the script has to be matched as well, because the class id alone would
// fit any script on the object.
int GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform,
                                             BoundCurve& bound) const
{
    IAnimationBinding* handler = GetCustomBinding(binding.customType);
    if (handler == nullptr || binding.classID >= kClassSlotCount)
        return -1;
    GameObject& gameObject = transform.GetGameObject();
    Object* target = nullptr;
    if (binding.classID == kMonoBehaviourClassID)
        target = BehaviourWithScript(gameObject, binding.script);
    else if (const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(binding.classID))
        target = gameObject.QueryComponentByType(type);
    if (target == nullptr)
        return -1;
    // The handler works on a local copy, so a refused bind leaves the caller's curve untouched.
    BoundCurve prepared;
    prepared.kind = binding.customType;
    prepared.customBinding = handler;
    prepared.targetObject = target;
    const int result = handler->BindValue(*target, binding, prepared);
    if (result == -1)
        return -1;
    bound = prepared;
    return result;
}

// Routes a binding by its custom type first and its class second. The order matters: a binding
// claimed by a handler may no longer hold a field hash in attribute, so it must not reach the
// field lookups.
int BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    GenericAnimationBindingCache& cache = GenericAnimationBindingCache::Get();
    if (binding.customType != 0)
        return cache.BindCustom(binding, transform, bound);
    if (binding.classID == kMonoBehaviourClassID)
        return cache.BindScript(binding, transform, bound);
    if (binding.classID == kAnimatorClassID)
        return kBoundFloatValue; // parameters and muscles live in the Animator's value array
    if (binding.classID != kGameObjectClassID)
        return cache.BindGenericComponent(binding, transform, bound);
    // The only GameObject property bound without a handler is its active state, and a binding
    // whose path is 0 is refused.
    if (binding.attribute == cache.GetIsActiveAttributeHash() && binding.path != 0)
    {
        bound = BoundCurve();
        bound.kind = kBindActiveStateKind;
        bound.targetObject = &transform.GetGameObject();
        return kBoundBoolValue;
    }
    return -1;
}

// Engine components have no branch here because their blocks, collected without an instance, hold
// only float and bool fields. A reference on one can be animated only through a custom handler.
int BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound)
{
    GenericAnimationBindingCache& cache = GenericAnimationBindingCache::Get();
    if (binding.customType != 0)
        return cache.BindCustom(binding, transform, bound);
    if (binding.classID == kMonoBehaviourClassID)
        return cache.BindScript(binding, transform, bound);
    return -1;
}

// Reads the current value as a float, with bools as 1 or 0. The default case covers handler-bound
// curves and also unbound ones, which read as 0.
float GetBoundCurveFloatValue(const BoundCurve& curve)
{
    switch (curve.kind)
    {
    case kBindActiveStateKind:
        return static_cast<GameObject*>(curve.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    case kBindBoolFieldKind:
        return *static_cast<const uint8_t*>(curve.valueAddress) != 0 ? 1.0f : 0.0f;
    case kBindFloatFieldKind:
        return *static_cast<const float*>(curve.valueAddress);
    default:
        return curve.customBinding != nullptr ? curve.customBinding->GetFloatValue(curve) : 0.0f;
    }
}

// Returns true only when a stored field really changed. Active state and handler-bound values go
// through setters and give false either way, so false doesn't prove that the value stayed the
// same.
bool SetBoundCurveOtherFloatValue(const BoundCurve& curve, float value)
{
    switch (curve.kind)
    {
    case kBindActiveStateKind:
        static_cast<GameObject*>(curve.targetObject)->SetSelfActive(ToBool(value));
        return false;
    case kBindBoolFieldKind:
    {
        uint8_t& stored = *static_cast<uint8_t*>(curve.valueAddress);
        const uint8_t next = ToBool(value) ? 1 : 0;
        // The comparison is on the normalized byte: a field holding 1 that receives 0.7 is written
        // again as 1 and reports no change.
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    case kBindFloatFieldKind:
        return SetBoundCurveFloatValue(curve, value);
    default:
        if (curve.customBinding != nullptr)
            curve.customBinding->SetFloatValue(curve, value);
        return false;
    }
}

// Gives 0 for an empty slot, the same id that ResolveObject turns back into null, so a value read
// here can be written back.
int GetBoundCurveInstanceIDValue(const BoundCurve& curve)
{
    if (curve.kind == kBindObjectReferenceFieldKind)
    {
        MonoObject* wrapper = *static_cast<MonoObject* const*>(curve.valueAddress);
        return wrapper != nullptr ? Scripting::GetInstanceIDFor(wrapper) : 0;
    }
    return curve.customBinding != nullptr ? curve.customBinding->GetPPtrValue(curve) : 0;
}

bool SetBoundCurveInstanceIDValue(const BoundCurve& curve, int instanceID)
{
    if (curve.kind != kBindObjectReferenceFieldKind)
    {
        if (curve.customBinding != nullptr)
            curve.customBinding->SetPPtrValue(curve, instanceID);
        return false;
    }
    // The slot holds a typed managed reference: an object of another class is stored as none.
    Object* object = ResolveObject(instanceID);
    MonoObject* wrapper = nullptr;
    // customValueIndex holds the class id that FillFromBlock took from the field. A Transform
    // field given the id of a GameObject therefore ends up null, because the types don't match.
    if (object != nullptr && curve.customValueIndex != 0)
    {
        const Tavlo::Type* wanted = Tavlo::Type::FindTypeByPersistentTypeID(int(curve.customValueIndex));
        if (wanted != nullptr && object->GetType()->IsDerivedFrom(wanted))
            wrapper = Scripting::ScriptingWrapperFor(object);
    }
    MonoObject** slot = static_cast<MonoObject**>(curve.valueAddress);
    const bool changed = *slot != wrapper;
    // The slot lies inside a managed object, so the store goes through the write barrier; a plain
    // assignment could hide the new reference from the garbage collector. The change is worked out
    // before this, while the old value is still there.
    scripting_gc_wbarrier_generic_store(slot, wrapper);
    return changed;
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.classID == kAnimatorClassID && binding.customType == 8 && binding.isPPtrCurve == 0;
}

bool IsTransformType(int classID)
{
    return classID == kTransformClassID || classID == kRectTransformClassID;
}

bool IsPPtrAnimation(const GenericBinding& binding)
{
    return binding.isPPtrCurve != 0;
}
} // namespace Animation
} // namespace TavloEngine

#pragma once
// Resolving clip bindings on a hierarchy: component, script and custom-handler targets.
//
// The cache keeps, per native class and per script class, the fields a curve can animate (floats,
// booleans and a script's engine-object references) sorted by the hash of their dotted path, so a
// class's type tree is walked once. Properties plain memory cannot reach go through the handlers
// other modules register (codes 0-30). Class identifiers of 364 or more and codes of 31 or more
// have no slot: their registrations are refused (logged) and their bindings answer -1. Main thread.
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BaseObject.h"

class Transform;
class TypeTree;
class TypeTreeIterator;
class MonoScript;

namespace TavloEngine
{
namespace Animation
{
// Value type identifiers a bound curve answers with.
enum : int
{
    kBoundBoolValue = 100001,
    kBoundFloatValue = 100002
};

// Appends one element of a composite name to a running (uncomplemented) CRC register: the separator
// first unless the register is still at its start. Finish with ~register (0 for no element).
uint32_t AppendNameHash(uint32_t running, char separator, const char* element);
// The hash of a transform path: elements joined by "/", the root's "" is 0.
uint32_t HashPath(const std::string& path);

struct CachedBinding
{
    uint32_t attributeHash;
    uint32_t offset;
    uint32_t kind; // kBindFloatField, kBindBoolField or kBindObjectReferenceField
    int32_t referencedClassID;
};

// One allocation: the header with the sorted array behind it, then an open-addressed index by hash
// (kIndexedBindingsLimit entries at most; a longer list is searched by halves). The index's slots
// hold copies of the entries, so a probe finds the key and the answer in one place; a free slot has
// kind 0, which no entry has. The index's mask is in the header, so a probe's place follows from the
// header alone.
struct CachedComponentBindings
{
    MonoClass* scriptClass;
    int32_t classID;
    uint64_t count;
    CachedBinding* bindings;
    uint32_t indexMask = 0; // slots - 1; 0 without an index
};

constexpr uint64_t kIndexedBindingsLimit = uint64_t(1) << 20;

// The index behind a list of count entries: a power of two of slots, at most a quarter full; none
// for an empty or too long list.
inline uint64_t BindingIndexCapacity(uint64_t count)
{
    return count == 0 || count > kIndexedBindingsLimit ? 0 : std::bit_ceil(count * 4);
}
inline uint64_t BindingIndexBytes(uint64_t count)
{
    return sizeof(CachedBinding) * BindingIndexCapacity(count);
}
inline uint32_t BindingIndexHome(uint32_t attribute)
{
    const uint32_t h = attribute * 0x9E3779B1u;
    return h ^ (h >> 16);
}
const CachedBinding* FindSortedBinding(const CachedComponentBindings& block, uint32_t attribute);
// The entry with that hash (the first of equal ones), null when none.
inline const CachedBinding* FindBinding(const CachedComponentBindings& block, uint32_t attribute)
{
    // One compare for both lists without an index: the empty one and the too long one.
    if (block.count - 1 >= kIndexedBindingsLimit)
        return FindSortedBinding(block, attribute);
    const uint32_t mask = block.indexMask;
    const CachedBinding* slots = block.bindings + block.count;
    for (uint32_t slot = BindingIndexHome(attribute) & mask;; slot = (slot + 1) & mask)
    {
        const CachedBinding& found = slots[slot];
        if (found.kind == 0)
            return nullptr;
        if (found.attributeHash == attribute)
            return &found;
    }
}

// Bind kinds beyond the transform ones.
enum : uint32_t
{
    kBindFloatFieldKind = 5,
    kBindBoolFieldKind = 6,
    kBindActiveStateKind = 7,
    kBindObjectReferenceFieldKind = 9
};

// A float curve's target on the transform found at the binding's path: the bound value's type
// identifier, or -1 when it cannot be bound.
int BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
// The same for an object-reference curve.
int BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);

// Reading and writing through a bound curve; the setters answer whether the stored value changed
// (never for handlers and active flags).
float GetBoundCurveFloatValue(const BoundCurve& curve);
// Every kind but a plain float field.
bool SetBoundCurveOtherFloatValue(const BoundCurve& curve, float value);
// Plain float fields, by far the most written, in place.
inline bool SetBoundCurveFloatValue(const BoundCurve& curve, float value)
{
    if (curve.kind != kBindFloatFieldKind)
        return SetBoundCurveOtherFloatValue(curve, value);
    float& stored = *static_cast<float*>(curve.valueAddress);
    // A not-a-number never equals, so it always counts as a change.
    const bool changed = !(stored == value);
    stored = value;
    return changed;
}
int GetBoundCurveInstanceIDValue(const BoundCurve& curve);
bool SetBoundCurveInstanceIDValue(const BoundCurve& curve, int instanceID);
// Tells an object that animation changed its serialized values (inline: once per changed object).
inline void BoundCurveValueAwakeGeneric(Object& object)
{
    object.AwakeFromLoad(AwakeFromLoadMode(16));
}

// Wakes each object once per run of consecutive changed slots it owns; the last at Flush (or when
// the run goes out of scope).
class BoundObjectAwakeRun
{
public:
    BoundObjectAwakeRun() = default;
    BoundObjectAwakeRun(const BoundObjectAwakeRun&) = delete;
    BoundObjectAwakeRun& operator=(const BoundObjectAwakeRun&) = delete;
    ~BoundObjectAwakeRun() { Flush(); }
    void Changed(Object* target)
    {
        if (target == m_Current)
            return;
        Flush();
        m_Current = target;
    }
    void Flush()
    {
        if (m_Current != nullptr)
            BoundCurveValueAwakeGeneric(*m_Current);
        m_Current = nullptr;
    }

private:
    Object* m_Current = nullptr;
};

bool IsMuscleBinding(const GenericBinding& binding);
bool IsTransformType(int classID);
bool IsPPtrAnimation(const GenericBinding& binding);

// The bind kind of a type-tree node: 0, kBindFloatFieldKind or kBindBoolFieldKind.
uint32_t GetTypeTreeBindType(const TypeTreeIterator& node);
// The animatable fields below the tree's root, sorted by hash: for a script instance only nodes with
// marked offsets (and its top-level engine-object references, found in klass), else unmarked ones.
std::vector<CachedBinding> CollectAnimatableFields(const TypeTree& tree, MonoObject* instance, MonoClass* klass);

class GenericAnimationBindingCache
{
public:
    static constexpr int kCustomBindingCount = 31;
    static constexpr int kClassSlotCount = 364;
    static GenericAnimationBindingCache& Get();

    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();
    GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
    GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

    // Remembers (class, code) and puts the handler in the code's slot; false (logged) for a class
    // or code without a slot.
    bool RegisterIAnimationBinding(int classID, int customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int customType) const;
    const std::vector<std::pair<int, int>>& GetCustomRegistrations() const { return m_CustomRegistrations; }

    // A binding from names: an Animator float curve named like a muscle becomes that muscle's
    // binding; otherwise the first registered handler of the class (or a base) that recognises the name takes it.
    void CreateGenericBinding(const std::string& path, int classID, int script, const std::string& attribute,
                              bool isPPtrCurve, GenericBinding& out) const;

    int BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    int BindGenericComponent(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    int BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& bound) const;
    // The animatable field of a native class with that attribute hash, once the class's list is
    // built (by its first binding); null otherwise.
    const CachedBinding* FindCachedBinding(int classID, uint32_t attribute) const
    {
        if (classID < 0 || classID >= kClassSlotCount || m_ComponentBindingsByClass[classID] == nullptr)
            return nullptr;
        return FindBinding(*m_ComponentBindingsByClass[classID], attribute);
    }
    uint32_t GetIsActiveAttributeHash() const { return m_IsActiveAttributeHash; }

    // Script classes and offsets change with the domain: every script entry is dropped.
    void DidReloadDomain();
    // Frees every per-class and per-script entry (handlers stay).
    void Clear();
    size_t GetScriptBindingCount() const { return m_ScriptBindings.size(); }

private:
    static CachedComponentBindings* MakeBlock(int classID, MonoClass* klass, const std::vector<CachedBinding>& list);
    static void FreeBlock(CachedComponentBindings* block);

    IAnimationBinding* m_CustomBindings[kCustomBindingCount] = {};
    std::vector<std::pair<int, int>> m_CustomRegistrations;
    CachedComponentBindings* m_ComponentBindingsByClass[kClassSlotCount] = {};
    std::vector<CachedComponentBindings*> m_ScriptBindings;
    uint32_t m_IsActiveAttributeHash = 0;
};

} // namespace Animation
} // namespace TavloEngine

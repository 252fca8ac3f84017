#pragma once
// The class of a System.Type by the runtime type it holds, with the engine type it wraps and that
// type's range: the runtime's own look-up enters and leaves a GC-unsafe region on every call, and
// scripts ask for the same few types again and again. Direct-mapped, main thread; emptied whenever
// the script assemblies' classes are filled or cleared, since a runtime type of an unloaded class
// may be freed and its address reused. Filled and emptied by the component queries only; here so
// that the common query can be answered inline in its callers.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/Type.h"

namespace ScriptingTypeClassCache
{
struct SystemTypeClass
{
    MonoClass* klass = nullptr;
    const Tavlo::Type* native = nullptr; // the engine type the class wraps, null for script classes
    RTTI::DerivedFromInfo range{};       // the native type's, when there is one
};

// Found by the System.Type object's address, so that its slot is fetched while its runtime type is
// read; a hit needs both to match: an object moved by the collector, or another one at its address,
// holds a runtime type of its own. A slot takes one cache line: a query touches one line, and the
// slot's address is the object's address shifted and masked.
struct alignas(64) Entry
{
    const MonoObject* object;
    // The object again when the class wraps an engine type, else null: the component query tells
    // a remembered engine type with this one compare.
    const MonoObject* engineTypeObject;
    const MonoType* type;
    SystemTypeClass found;
};
static_assert(sizeof(Entry) == 64, "a slot is one cache line");
constexpr size_t kSlots = 64;
extern Entry g_Slots[kSlots];

inline Entry& SlotOf(const MonoObject* systemType)
{
    return g_Slots[(reinterpret_cast<uintptr_t>(systemType) >> 4) % kSlots];
}

inline Entry MakeEntry(const MonoObject* systemType, const MonoType* type, const SystemTypeClass& found)
{
    return Entry{systemType, found.native != nullptr ? systemType : nullptr, type, found};
}

// A System.Type keeps its runtime type right after the object header.
inline const MonoType* RuntimeTypeOf(MonoObject* systemType)
{
    return *reinterpret_cast<const MonoType* const*>(reinterpret_cast<const char*>(systemType) +
                                                     kScriptingObjectHeaderSize);
}

// The cached entry of a System.Type, or null. Slots are filled only while caching, so before the
// cache is set up (or when it cannot be) every type misses.
inline const Entry* Find(MonoObject* systemType)
{
    const Entry& entry = SlotOf(systemType);
    const MonoType* type = RuntimeTypeOf(systemType);
    return entry.object == systemType && entry.type == type && type != nullptr ? &entry : nullptr;
}

// The range of the engine type a non-null System.Type stands for when the cache holds it, else
// null (a script class or interface too). A slot's type is never null once it is filled and an
// empty slot's objects are null, so matching both fields is a hit.
inline const RTTI::DerivedFromInfo* FindEngineRange(MonoObject* systemType)
{
    const Entry& entry = SlotOf(systemType);
    return entry.engineTypeObject == systemType && entry.type == RuntimeTypeOf(systemType) ? &entry.found.range
                                                                                           : nullptr;
}
} // namespace ScriptingTypeClassCache

#pragma once
// The type record of a registered class or built-in non-class type. One static record per class
// (TypeInfoContainer<T>::rtti) is filled in place by its registration. After TypeManager numbers the
// types, "derives from" is one range compare on type indices: classes are numbered depth-first with
// siblings in name order, so a class's subtree occupies [typeIndex, typeIndex + descendantCount).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/ObjectDefines.h"

struct RTTI
{
    enum : uint32_t
    {
        DefaultTypeIndex = 0x80000000u, // not numbered
        MaxRuntimeTypeId = 1024         // size of ms_runtimeTypes
    };

    struct DerivedFromInfo
    {
        uint32_t typeIndex;
        uint32_t descendantCount;
    };

    using FactoryFunction = Object* (*)(MemLabelIdentifier label, ObjectCreationMode mode);

    // A count of numbered types and the records by type index.
    struct RuntimeTypeArray
    {
        uint32_t Count;
        RTTI* Types[MaxRuntimeTypeId];
    };
    static RuntimeTypeArray ms_runtimeTypes;

    const RTTI* base;
    FactoryFunction factory;
    const char* className;
    const char* classNamespace;
    int32_t persistentTypeID;
    int32_t size;
    DerivedFromInfo derivedFromInfo;
    bool isAbstract;
    bool isSealed;
    bool isDeprecated;
    bool isStripped;

    // The derivation test: unsigned wrap makes one compare cover both ends of the range.
    static bool IsDerivedFrom(uint32_t typeIndex, const DerivedFromInfo& base)
    {
        return typeIndex - base.typeIndex < base.descendantCount;
    }
    bool IsDerivedFrom(const RTTI* other) const
    {
        return IsDerivedFrom(derivedFromInfo.typeIndex, other->derivedFromInfo);
    }
};

namespace Tavlo
{
// The public face of RTTI: the same record with its queries. Every record is made as a Type.
class Type : public RTTI
{
public:
    enum CaseSensitivityOptions
    {
        kCaseSensitive = 0,
        kCaseInsensitive = 1
    };
    enum TypeFilterOptions
    {
        kAllTypes = 0,
        kOnlyNonAbstract = 1
    };

    static const Type* FindTypeByName(const char* name, CaseSensitivityOptions options = kCaseSensitive);
    static const Type* FindTypeByPersistentTypeID(int persistentTypeID);
    // The record of a known ID, else its "[UNREGISTERED]" stub; null for -1. Thread-safe.
    static const Type* GetDeserializationStubForPersistentTypeID(int persistentTypeID);
    // Appends this type and every type derived from it, in type-index order.
    void FindAllDerivedClasses(dynamic_array<const Type*>& result, TypeFilterOptions options = kAllTypes) const;

    const Type* GetBaseClass() const { return static_cast<const Type*>(base); }
    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    int GetPersistentTypeID() const { return persistentTypeID; }
    int GetSize() const { return size; }
    uint32_t GetRuntimeTypeIndex() const { return derivedFromInfo.typeIndex; }
    uint32_t GetDescendantCount() const { return derivedFromInfo.descendantCount; }
    bool IsAbstract() const { return isAbstract; }
    bool IsSealed() const { return isSealed; }
    bool IsDeprecated() const { return isDeprecated; }
    bool IsStripped() const { return isStripped; }
    bool IsDerivedFrom(const Type* other) const { return other != nullptr && RTTI::IsDerivedFrom(other); }
    template<typename T>
    bool IsDerivedFrom() const;
    // Null when the class cannot be produced (abstract, stripped, stub).
    FactoryFunction GetFactory() const { return factory; }

    static const Type* FromRTTI(const RTTI* rtti) { return static_cast<const Type*>(rtti); }
};
} // namespace Tavlo

// Holds the static record of class T; registration fills it.
template<typename T>
struct TypeInfoContainer
{
    static Tavlo::Type rtti;
};
template<typename T>
Tavlo::Type TypeInfoContainer<T>::rtti = {};

template<typename T>
inline const Tavlo::Type* TypeOf()
{
    return &TypeInfoContainer<T>::rtti;
}

template<typename T>
bool Tavlo::Type::IsDerivedFrom() const
{
    return RTTI::IsDerivedFrom(&TypeInfoContainer<T>::rtti);
}

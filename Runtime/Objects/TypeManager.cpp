#include "Runtime/Objects/TypeManager.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DenseHashMap.h"

RTTI::RuntimeTypeArray RTTI::ms_runtimeTypes;
TypeManager* TypeManager::ms_Instance = nullptr;

namespace
{
const uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
const uint64_t kFnvPrime = 0x100000001b3ull;
const char kUnregisteredClassName[] = "[UNREGISTERED]";
const uint32_t kConflictLogMode = 0x8011;
} // namespace

// 64-bit FNV-1a over the name's bytes.
struct ConstCharPtrHashFunctor
{
    size_t operator()(const char* text) const
    {
        uint64_t h = kFnvOffsetBasis;
        if (text != nullptr)
        {
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
                h = (h ^ *p) * kFnvPrime;
        }
        return size_t(h);
    }
};

struct ConstCharPtrEqualTo
{
    bool operator()(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        return strcmp(a, b) == 0;
    }
};

// The same FNV-1a over the ID's four bytes, most significant first.
struct HashFunctorPersistentTypeID
{
    size_t operator()(int id) const
    {
        const uint32_t value = uint32_t(id);
        uint64_t h = kFnvOffsetBasis;
        for (int shift = 24; shift >= 0; shift -= 8)
            h = (h ^ ((value >> shift) & 0xff)) * kFnvPrime;
        return size_t(h);
    }
};

struct TypeManager::Maps
{
    using NameMap =
        labelled_dense_hash_map<const char*, RTTI*, ConstCharPtrHashFunctor, ConstCharPtrEqualTo, kMemPermanent>;
    using TypeMap = labelled_dense_hash_map<int, RTTI*, HashFunctorPersistentTypeID, std::equal_to<int>, kMemPermanent>;
    using ReservedMap =
        labelled_dense_hash_map<int, const char*, HashFunctorPersistentTypeID, std::equal_to<int>, kMemPermanent>;

    NameMap names;
    TypeMap types;
    ReservedMap reserved;
    TypeMap stubs;

    Maps()
    {
        // Keys no registration can use: a null name, and the two lowest IDs.
        names.set_empty_key(nullptr);
        types.set_empty_key(INT_MIN);
        reserved.set_empty_key(INT_MIN);
        stubs.set_empty_key(INT_MIN);
    }
};

// ---------------------------------------------------------------------------------------------------
// Registry life

TypeManager::TypeManager(RTTI::RuntimeTypeArray& runtimeTypes)
    : m_RuntimeTypes(runtimeTypes), m_Callbacks(kMemPermanent), m_Maps(TAVLO_NEW(Maps, kMemPermanent))
{
    for (auto& entry : m_LowDerivedFrom)
        entry = {RTTI::DefaultTypeIndex, 0};
    for (auto& entry : m_HighDerivedFrom)
        entry = {RTTI::DefaultTypeIndex, 0};
}

TypeManager::~TypeManager()
{
    for (auto& entry : m_Maps->stubs)
        TAVLO_DELETE(static_cast<Tavlo::Type*>(entry.second), kMemBaseObject);
    TAVLO_DELETE(m_Maps, kMemPermanent);
}

TypeManager& TypeManager::Get()
{
    if (ms_Instance == nullptr)
        BaseObjectManager::StaticInitialize();
    return *ms_Instance;
}

void TypeManager::InitializeGlobalInstance()
{
    if (ms_Instance != nullptr)
        return;
    RTTI::ms_runtimeTypes.Count = 0;
    ms_Instance = TAVLO_NEW(TypeManager, kMemBaseObject)(RTTI::ms_runtimeTypes);
}

void TypeManager::CleanupGlobalInstance()
{
    TAVLO_DELETE(ms_Instance, kMemBaseObject);
    ms_Instance = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Registration

void TypeManager::FatalErrorOnClassIDConflict(int persistentTypeID, const char* name)
{
    char message[512];
    Maps::TypeMap::const_iterator found = m_Maps->types.find(persistentTypeID);
    if (found != m_Maps->types.end())
    {
        snprintf(message, sizeof(message),
                 "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                 persistentTypeID, name, found->second->className);
        DebugStringToFile(message, 0, "", __LINE__, kConflictLogMode);
    }
    Maps::ReservedMap::const_iterator reserved = m_Maps->reserved.find(persistentTypeID);
    if (reserved != m_Maps->reserved.end())
    {
        snprintf(message, sizeof(message),
                 "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                 persistentTypeID, name, reserved->second);
        DebugStringToFile(message, 0, "", __LINE__, kConflictLogMode);
    }
}

void TypeManager::RegisterType(const TypeRegistrationDesc& desc)
{
    if (desc.type == nullptr || desc.init.className == nullptr || desc.init.persistentTypeID == INT_MIN)
    {
        ErrorString("RegisterType: a registration without record, name or valid ID is ignored.");
        return;
    }
    const int id = desc.init.persistentTypeID;
    FatalErrorOnClassIDConflict(id, desc.init.className);

    RTTI& type = *desc.type;
    type = desc.init;
    // A record filled after numbering has no index: the registry needs numbering again.
    m_TypesNumbered = false;
    type.derivedFromInfo = {RTTI::DefaultTypeIndex, 0};

    m_Maps->types[id] = &type;
    if (id >= 0 && id < kLowClassIDCount)
        m_LowTypes[id] = &type;
    if (id > m_LargestRegisteredClassID)
        m_LargestRegisteredClassID = id;

    if (desc.initCallback != nullptr || desc.postInitCallback != nullptr || desc.cleanupCallback != nullptr)
    {
        if (id < 0)
            ErrorString("RegisterType: class hooks need a non-negative persistent type ID; they are ignored.");
        else
        {
            const TypeCallbackStruct none = {nullptr, nullptr, nullptr};
            if (m_Callbacks.size() < size_t(id) + 1)
                m_Callbacks.resize_initialized(size_t(id) + 1, none);
            m_Callbacks[id] = {desc.initCallback, desc.postInitCallback, desc.cleanupCallback};
        }
    }

    if (!type.isStripped)
        m_Maps->names[type.className] = &type;
}

void TypeManager::RegisterNonClassType(int persistentTypeID, RTTI* destination, const char* name,
                                       const char* classNamespace)
{
    TypeRegistrationDesc desc = {};
    desc.init.className = name;
    desc.init.classNamespace = classNamespace != nullptr ? classNamespace : "";
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = 0;
    desc.type = destination;
    RegisterType(desc);
}

void TypeManager::RegisterStrippedTypeInfo(int persistentTypeID, RTTI* destination, const char* name,
                                           const char* classNamespace)
{
    TypeRegistrationDesc desc = {};
    desc.init.className = name;
    desc.init.classNamespace = classNamespace != nullptr ? classNamespace : "";
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = -1;
    desc.init.isStripped = true;
    desc.type = destination;
    RegisterType(desc);
}

void TypeManager::RegisterReservedPersistentTypeID(int persistentTypeID, const char* name)
{
    if (persistentTypeID == INT_MIN || name == nullptr)
    {
        ErrorString("RegisterReservedPersistentTypeID: a reservation without name or valid ID is ignored.");
        return;
    }
    FatalErrorOnClassIDConflict(persistentTypeID, name);
    m_Maps->reserved[persistentTypeID] = name;
}

void TypeManager::MarkDeprecated(int persistentTypeID)
{
    Maps::TypeMap::iterator found = m_Maps->types.find(persistentTypeID);
    if (found != m_Maps->types.end())
        found->second->isDeprecated = true;
}

// ---------------------------------------------------------------------------------------------------
// Numbering

class TypeManager::Builder
{
public:
    struct Node
    {
        RTTI* type;
        int firstChild;
        int nextSibling;
    };

    Builder() : m_Nodes(kMemTempAlloc) {}

    bool HasNode(const RTTI* type) const { return type->derivedFromInfo.typeIndex != RTTI::DefaultTypeIndex; }

    int Add(RTTI* type)
    {
        if (HasNode(type))
            return int(type->derivedFromInfo.typeIndex);
        int baseIndex = -1;
        if (type->base != nullptr)
            baseIndex = Add(const_cast<RTTI*>(type->base));
        const int index = int(m_Nodes.size());
        m_Nodes.push_back({type, -1, -1});
        type->derivedFromInfo.typeIndex = uint32_t(index);
        if (baseIndex >= 0)
            LinkSorted(baseIndex, index);
        return index;
    }

    // Gives every record back its "not numbered" index before the numbering pass.
    void ClearProvisionalIndices()
    {
        for (Node& node : m_Nodes)
            node.type->derivedFromInfo = {RTTI::DefaultTypeIndex, 0};
    }

    uint32_t NumberAll()
    {
        uint32_t total = 0;
        for (Node& node : m_Nodes)
        {
            if (!node.type->isStripped && node.type->derivedFromInfo.typeIndex == RTTI::DefaultTypeIndex)
                total += Number(int(&node - m_Nodes.data()), total);
        }
        return total;
    }

    const dynamic_array<Node>& GetNodes() const { return m_Nodes; }

private:
    void LinkSorted(int parent, int child)
    {
        const char* name = m_Nodes[child].type->className;
        int* link = &m_Nodes[parent].firstChild;
        while (*link != -1 && strcmp(m_Nodes[*link].type->className, name) < 0)
            link = &m_Nodes[*link].nextSibling;
        m_Nodes[child].nextSibling = *link;
        *link = child;
    }

    // Numbers the subtree from n: children first from n + 1, then the node; returns the subtree size.
    uint32_t Number(int index, uint32_t n)
    {
        uint32_t size = 1;
        for (int child = m_Nodes[index].firstChild; child != -1; child = m_Nodes[child].nextSibling)
            size += Number(child, n + size);
        m_Nodes[index].type->derivedFromInfo = {n, size};
        return size;
    }

    dynamic_array<Node> m_Nodes;
};

bool TypeManager::InitializeAllTypes()
{
    // Objects cache their type index: numbering again under live objects would change what their
    // derivation tests answer, so a second call leaves the numbering as it is.
    if (m_TypesNumbered)
    {
        ErrorString("InitializeAllTypes: the types are already numbered; the numbering is kept.");
        return false;
    }
    m_TypesNumbered = InitializeDerivedFromInfo();
    return m_TypesNumbered;
}

bool TypeManager::InitializeDerivedFromInfo()
{
    // The builder takes a record's index for its node once it is added: every record starts
    // unnumbered, whatever a previous numbering left in it.
    for (auto& entry : m_Maps->types)
        entry.second->derivedFromInfo = {RTTI::DefaultTypeIndex, 0};
    Builder builder;
    const RTTI* objectType = ClassIDToTypeInfo(0);
    if (objectType != nullptr && !objectType->isStripped)
        builder.Add(const_cast<RTTI*>(objectType));
    for (auto& entry : m_Maps->types)
    {
        if (!entry.second->isStripped)
            builder.Add(entry.second);
    }
    builder.ClearProvisionalIndices();
    for (auto& entry : m_Maps->types)
        entry.second->derivedFromInfo = {RTTI::DefaultTypeIndex, 0};

    const uint32_t total = builder.NumberAll();
    for (auto& entry : m_LowDerivedFrom)
        entry = {RTTI::DefaultTypeIndex, 0};
    for (auto& entry : m_HighDerivedFrom)
        entry = {RTTI::DefaultTypeIndex, 0};

    if (total > RTTI::MaxRuntimeTypeId)
    {
        // Numbering more types than the runtime type array holds would write past it: refuse to
        // number anything, so every derivation test answers false instead of reading garbage.
        char message[160];
        snprintf(message, sizeof(message), "Too many types to number: %u (at most %u).", total,
                 unsigned(RTTI::MaxRuntimeTypeId));
        ErrorString(message);
        builder.ClearProvisionalIndices();
        m_RuntimeTypes.Count = 0;
        return false;
    }

    m_RuntimeTypes.Count = total;
    for (auto& entry : m_Maps->types)
    {
        RTTI* type = entry.second;
        if (type->isStripped)
            continue;
        const int id = type->persistentTypeID;
        if (id >= 0 && id < kLowClassIDCount)
            m_LowDerivedFrom[id] = type->derivedFromInfo;
        else if (id >= kHighClassIDBase && id < kHighClassIDBase + kHighClassIDCount)
            m_HighDerivedFrom[id - kHighClassIDBase] = type->derivedFromInfo;
        if (type->derivedFromInfo.typeIndex < total)
            m_RuntimeTypes.Types[type->derivedFromInfo.typeIndex] = type;
    }
    return true;
}

RTTI::DerivedFromInfo TypeManager::GetDerivedFromInfo(int persistentTypeID) const
{
    if (persistentTypeID >= 0 && persistentTypeID < kLowClassIDCount)
        return m_LowDerivedFrom[persistentTypeID];
    if (persistentTypeID >= kHighClassIDBase && persistentTypeID < kHighClassIDBase + kHighClassIDCount)
        return m_HighDerivedFrom[persistentTypeID - kHighClassIDBase];
    // IDs come from files and scripts: anything outside the tables derives from nothing.
    return {RTTI::DefaultTypeIndex, 0};
}

// ---------------------------------------------------------------------------------------------------
// Hooks

void TypeManager::CallHooks(void (*TypeCallbackStruct::*which)())
{
    // Re-read the table after every call: a hook may register further hooks.
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        void (*hook)() = m_Callbacks[i].*which;
        if (hook != nullptr)
            hook();
    }
}

void TypeManager::CallInitializeTypes()
{
    CallHooks(&TypeCallbackStruct::initType);
}

void TypeManager::CallPostInitializeTypes()
{
    CallHooks(&TypeCallbackStruct::postInitType);
}

void TypeManager::CleanupAllTypes()
{
    CallHooks(&TypeCallbackStruct::cleanupType);
}

// ---------------------------------------------------------------------------------------------------
// Lookups

const RTTI* TypeManager::ClassIDToTypeInfo(int persistentTypeID) const
{
    if (persistentTypeID >= 0 && persistentTypeID < kLowClassIDCount)
        return m_LowTypes[persistentTypeID];
    if (persistentTypeID == INT_MIN)
        return nullptr;
    Maps::TypeMap::const_iterator found = m_Maps->types.find(persistentTypeID);
    return found != m_Maps->types.end() ? found->second : nullptr;
}

const RTTI* TypeManager::ClassNameToTypeInfo(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        Maps::NameMap::const_iterator found = m_Maps->names.find(name);
        return found != m_Maps->names.end() ? found->second : nullptr;
    }
    for (const auto& entry : m_Maps->names)
    {
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    }
    return nullptr;
}

void TypeManager::FindAllDerivedClasses(const RTTI* base, dynamic_array<const RTTI*>& result,
                                        bool onlyNonAbstract) const
{
    if (base == nullptr)
        return;
    const uint32_t first = base->derivedFromInfo.typeIndex;
    const uint32_t count = base->derivedFromInfo.descendantCount;
    if (first >= m_RuntimeTypes.Count || count > m_RuntimeTypes.Count - first)
        return;
    for (uint32_t i = first; i < first + count; ++i)
    {
        const RTTI* type = m_RuntimeTypes.Types[i];
        if (!onlyNonAbstract || !type->isAbstract)
            result.push_back(type);
    }
}

void TypeManager::FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract) const
{
    const RTTI* base = ClassIDToTypeInfo(classID);
    if (base == nullptr)
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    FindAllDerivedClasses(base, types, onlyNonAbstract);
    for (const RTTI* type : types)
        result.push_back(type->persistentTypeID);
}

const RTTI* TypeManager::GetDeserializationStubForPersistentTypeID(int persistentTypeID)
{
    // The lowest ID is the maps' empty key and cannot be entered; IDs come from files, so refuse it.
    if (persistentTypeID == INT_MIN)
    {
        ErrorString("No type record can stand for persistent type ID -2147483648.");
        return nullptr;
    }
    m_StubLock.ReadLock();
    Maps::TypeMap::const_iterator found = m_Maps->stubs.find(persistentTypeID);
    if (found != m_Maps->stubs.end())
    {
        const RTTI* stub = found->second;
        m_StubLock.ReadUnlock();
        return stub;
    }
    m_StubLock.ReadUnlock();

    Tavlo::Type* created = TAVLO_NEW(Tavlo::Type, kMemBaseObject)();
    created->base = nullptr;
    created->factory = nullptr;
    created->className = kUnregisteredClassName;
    created->classNamespace = "";
    created->persistentTypeID = persistentTypeID;
    created->size = -1;
    created->derivedFromInfo = {RTTI::DefaultTypeIndex, 0};
    created->isAbstract = created->isSealed = created->isDeprecated = created->isStripped = false;

    m_StubLock.WriteLock();
    std::pair<Maps::TypeMap::iterator, bool> inserted = m_Maps->stubs.insert(std::make_pair(persistentTypeID, created));
    const RTTI* stub = inserted.first->second;
    m_StubLock.WriteUnlock();
    if (!inserted.second)
        TAVLO_DELETE(created, kMemBaseObject);
    return stub;
}

// ---------------------------------------------------------------------------------------------------
// Public wrappers

const Tavlo::Type* Tavlo::Type::FindTypeByName(const char* name, CaseSensitivityOptions options)
{
    return FromRTTI(TypeManager::Get().ClassNameToTypeInfo(name, options == kCaseInsensitive));
}

const Tavlo::Type* Tavlo::Type::FindTypeByPersistentTypeID(int persistentTypeID)
{
    return FromRTTI(TypeManager::Get().ClassIDToTypeInfo(persistentTypeID));
}

const Tavlo::Type* Tavlo::Type::GetDeserializationStubForPersistentTypeID(int persistentTypeID)
{
    if (persistentTypeID == -1)
        return nullptr;
    const Type* type = FindTypeByPersistentTypeID(persistentTypeID);
    if (type != nullptr)
        return type;
    return FromRTTI(TypeManager::Get().GetDeserializationStubForPersistentTypeID(persistentTypeID));
}

void Tavlo::Type::FindAllDerivedClasses(dynamic_array<const Type*>& result, TypeFilterOptions options) const
{
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    TypeManager::Get().FindAllDerivedClasses(this, types, options == kOnlyNonAbstract);
    for (const RTTI* type : types)
        result.push_back(FromRTTI(type));
}

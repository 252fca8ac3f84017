/*
 * Keeps the registry of shared script caches and the tables that translate between native types
 * and the managed classes wrapping them. Each assembly load needs the common classes filled first,
 * then one rebuild pass that walks the native type tree, looks up managed classes by name and
 * writes a forward table indexed by runtime type. The same pass collects the reverse pairs, sorts
 * and dedupes them, then copies them into a hash table for quick look-ups. The cache registry is
 * separate from this and has its own mutex, while the type tables are written without a lock.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>
#include <functional>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"

namespace
{
const char kEngineAssembly[] = "TavloEngine.dll";

// Null on either side gives false, so a failed class look-up can be passed in directly and counts
// as no match.
bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || scripting_class_has_parent(klass, base));
}
} // namespace

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    SetManagerPtrInContext(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    std::map<uint64_t, MonoScriptCache*> caches;
    {
        // The map is emptied under the lock and the references are dropped after it: the mutex is
        // not recursive, so a cache calling back into the registry during its release would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_ScriptCachesMutex);
        caches.swap(m_ScriptCaches);
    }
    // Holders keep their caches alive; a cache nobody else holds goes now.
    for (const auto& entry : caches)
        entry.second->ReleaseRegistryReference();
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) == this)
        SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
}

bool ScriptingManager::RegisterScriptCache(MonoScriptCache& cache)
{
    std::lock_guard<std::mutex> lock(m_ScriptCachesMutex);
    // emplace leaves an existing entry alone and returns it, so a second cache with a listed key
    // gets false, while registering the same cache twice gives true both times.
    return m_ScriptCaches.emplace(cache.key, &cache).first->second == &cache;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(uint64_t key) const
{
    std::lock_guard<std::mutex> lock(m_ScriptCachesMutex);
    const auto found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

bool ScriptingManager::NotifyScriptCacheRelease(MonoScriptCache& cache)
{
    std::lock_guard<std::mutex> lock(m_ScriptCachesMutex);
    const auto found = m_ScriptCaches.find(cache.key);
    // The registry's own reference is in the count. With two holders the count is 3: the first
    // release leaves 2 and the cache stays listed, the second leaves 1 and it is taken out.
    if (found == m_ScriptCaches.end() || found->second != &cache || cache.RefCount() >= 2)
        return false;
    m_ScriptCaches.erase(found);
    return true;
}

size_t ScriptingManager::GetScriptCacheCount() const
{
    std::lock_guard<std::mutex> lock(m_ScriptCachesMutex);
    return m_ScriptCaches.size();
}

void ScriptingManager::CleanupClassIDMaps()
{
    m_NativeTypeToScriptingClass.clear();
    m_ScriptingClassToNativeType.clear();
    // Run after the pairs are cleared, this leaves one empty slot rather than no slots, which the
    // look-up needs in order to stop.
    RebuildNativeTypeByClass();
    m_CommonScriptingClasses = CommonScriptingClasses();
}

void ScriptingManager::RebuildNativeTypeByClass()
{
    // The size stays a power of two so that the mask can replace a modulo. Five pairs give 16
    // slots and mask 15; no pairs give one slot and mask 0.
    size_t size = 1;
    while (size < 2 * m_ScriptingClassToNativeType.size())
        size *= 2;
    m_NativeTypeByClass.assign(size, NativeTypeSlot());
    m_NativeTypeByClassMask = size - 1;
    for (const ClassTypePair& pair : m_ScriptingClassToNativeType)
    {
        if (pair.first == nullptr) // answered by any empty slot already
            continue;
        size_t index = NativeTypeSlotOf(pair.first, m_NativeTypeByClassMask);
        // Linear probing: a taken slot passes the pair to the next one, wrapping from the last to
        // slot 0. It ends because at least half the slots are empty.
        while (m_NativeTypeByClass[index].klass != nullptr)
            index = (index + 1) & m_NativeTypeByClassMask;
        m_NativeTypeByClass[index] = NativeTypeSlot{pair.first, pair.second};
    }
}

MonoClass* ScriptingManager::FindScriptingClassForClassName(const char* name) const
{
    static const char* const kNamespaces[] = {
        "TavloEngine",    "TavloEngine.Audio",     "TavloEngine.Experimental.Director",
        "TavloEngine.AI", "TavloEngine.Profiling", "TavloEngine.VR"};
    if (name == nullptr || !IsMonoLibraryLoaded())
        return nullptr;
    for (const char* nameSpace : kNamespaces)
    {
        if (MonoClass* klass = scripting_class_from_fullname(kEngineAssembly, nameSpace, name))
            return klass;
    }
    return nullptr;
}

void ScriptingManager::RebuildNativeTypeToScriptingClass()
{
    const Tavlo::Type* const objectType = TypeOf<Object>();
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    objectType->FindAllDerivedClasses(types);
    m_NativeTypeToScriptingClass.assign(RTTI::ms_runtimeTypes.Count, nullptr);
    m_ScriptingClassToNativeType.clear();
    // Emptied before the early return below, so that without a runtime no class from an earlier
    // load can still be found.
    RebuildNativeTypeByClass();
    if (!IsMonoLibraryLoaded())
        return;

    MonoClass* const managedObject = scripting_class_from_fullname(kEngineAssembly, "TavloEngine", "Object");
    for (const Tavlo::Type* type : types)
    {
        // The nearest type up from this one whose name gives an engine class; reaching the native
        // Object from below is no success.
        for (const Tavlo::Type* walk = type; walk != nullptr; walk = walk->GetBaseClass())
        {
            if (walk == objectType && walk != type)
                break;
            MonoClass* klass = FindScriptingClassForClassName(walk->GetName());
            // A missing class and a same-named class outside the managed Object hierarchy are both
            // passed over, and the walk goes on to the base type.
            if (!DerivesFrom(klass, managedObject))
                continue;
            if (type->GetRuntimeTypeIndex() < m_NativeTypeToScriptingClass.size())
                m_NativeTypeToScriptingClass[type->GetRuntimeTypeIndex()] = klass;
            // Only a type with a class of its own enters the reverse table. If B has none and
            // borrows the class of its base A, B maps to that class, but the class maps back to A
            // alone.
            if (walk == type)
            {
                m_ScriptingClassToNativeType.emplace_back(klass, type);
                scripting_class_set_tavloclassinformation(klass, type);
            }
            break;
        }
    }

    // Value types that scripts hand to native code by class.
    const auto appendPair = [this](MonoClass* klass, const char* nativeName)
    {
        const Tavlo::Type* native = Tavlo::Type::FindTypeByName(nativeName);
        if (klass != nullptr && native != nullptr)
            m_ScriptingClassToNativeType.emplace_back(klass, native);
    };
    appendPair(FindScriptingClassForClassName("Collision"), "Collision");
    appendPair(FindScriptingClassForClassName("Collision2D"), "Collision2D");
    // The common classes must be filled in before this pass; one that is still null is skipped by
    // appendPair.
    appendPair(m_CommonScriptingClasses.boolean, "bool");
    appendPair(m_CommonScriptingClasses.int32, "int");
    appendPair(m_CommonScriptingClasses.floatSingle, "float");

    // std::less gives a total order even for unrelated pointers, which the built-in comparison
    // does not promise.
    const auto byClass = [](const ClassTypePair& a, const ClassTypePair& b)
    { return std::less<MonoClass*>()(a.first, b.first); };
    // Stability decides which duplicate survives: pairs (K, T1), (J, T2), (K, T3) with J below K
    // sort to J-T2, K-T1, K-T3, and unique then drops K-T3.
    std::stable_sort(m_ScriptingClassToNativeType.begin(), m_ScriptingClassToNativeType.end(), byClass);
    const auto sameClass = [](const ClassTypePair& a, const ClassTypePair& b) { return a.first == b.first; };
    m_ScriptingClassToNativeType.erase(
        std::unique(m_ScriptingClassToNativeType.begin(), m_ScriptingClassToNativeType.end(), sameClass),
        m_ScriptingClassToNativeType.end());
    RebuildNativeTypeByClass();
}

MonoClass* ScriptingManager::ClassForNativeType(const Tavlo::Type* type) const
{
    // Before the first build the table has size 0, so the range test also answers for that state.
    if (type == nullptr || type->GetRuntimeTypeIndex() >= m_NativeTypeToScriptingClass.size())
        return nullptr;
    return m_NativeTypeToScriptingClass[type->GetRuntimeTypeIndex()];
}

MonoObject* ScriptingManager::CreateInstance(MonoClass* klass) const
{
    return klass != nullptr ? scripting_object_new(klass) : nullptr;
}

ScriptingManager& GetScriptingManager()
{
    // The cast is unchecked, so the slot must hold a scripting manager; GetScriptingManagerPtr
    // tests the type first.
    return static_cast<ScriptingManager&>(GetManagerFromContext(ManagerContext::kMonoManager));
}

ScriptingManager* GetScriptingManagerPtr()
{
    // Hosts without scripting may keep another manager in the slot.
    Object* manager = GetManagerPtrFromContext(ManagerContext::kMonoManager);
    return manager != nullptr && manager->GetType()->IsDerivedFrom(TypeOf<MonoManager>())
               ? static_cast<MonoManager*>(manager)
               : nullptr;
}

std::string GetUserDefinedAssemblyPostfix()
{
    return std::string();
}

std::string GetAssemblyName(const std::string& kind, const std::string& suffix)
{
    return "Assembly-" + kind + suffix + GetUserDefinedAssemblyPostfix() + ".dll";
}

std::string GetAssemblyNameForCSharp()
{
    return GetAssemblyName("CSharp", "");
}

std::string GetAssemblyNameForCSharpFirstPass()
{
    return GetAssemblyName("CSharp", "-firstpass");
}

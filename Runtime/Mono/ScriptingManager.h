#pragma once
// ScriptingManager: the global manager base (manager-context slot 5) that holds the game's
// script-asset registry, the common scripting classes and the tables between native types and
// the managed classes that wrap them. The tables are rebuilt after each assembly load and cleared
// before the next, on the main thread; readers on other threads take no lock, since no load runs
// while they read.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Objects/GameManager.h"

namespace Tavlo
{
class Type;
}

class MonoScriptCache;

class ScriptingManager : public GlobalGameManager
{
public:
    // Enters itself in slot 5, so that the scripting and script-asset look-ups find it from the start.
    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Lets go of the registry's references and leaves the slot when it still holds this manager.
    ~ScriptingManager() override;

    // Scripts are never trusted with privileged calls in the player.
    virtual bool IsTrustedToken(const std::string&) { return false; }

    MonoScriptManager& GetScriptManager() { return m_ScriptManager; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonScriptingClasses; }
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonScriptingClasses; }

    // Empties both native-type tables and nulls the common classes (no module callbacks run).
    void CleanupClassIDMaps();
    // For every native type derived from Object, the managed class of its name, else of its
    // nearest base's; the reverse table of each type that has its own class, sorted by class, the
    // first pair of a class kept; then Collision, Collision2D, bool, int and float.
    void RebuildNativeTypeToScriptingClass();
    // The class that wraps objects of the type (its own or its nearest base's); null when none or
    // before the tables are built.
    MonoClass* ClassForNativeType(const Tavlo::Type* type) const;
    // Whether a load pass has built the table since construction or the last clean-up.
    bool HasNativeTypeTable() const { return !m_NativeTypeToScriptingClass.empty(); }
    // The native type a managed class stands for (the reverse table's pair); null when none. Inline
    // and a probe of an open-addressed table kept beside the sorted pairs, at most half full, so a
    // probe run ends at an empty slot: a null class finds one too and answers null.
    const Tavlo::Type* NativeTypeForScriptingClass(MonoClass* klass) const
    {
        const NativeTypeSlot* const slots = m_NativeTypeByClass.data();
        for (size_t index = NativeTypeSlotOf(klass, m_NativeTypeByClassMask);;
             index = (index + 1) & m_NativeTypeByClassMask)
        {
            if (slots[index].klass == klass || slots[index].klass == nullptr)
                return slots[index].type;
        }
    }
    // The class of that name in the engine assembly, in the namespaces "TavloEngine",
    // "TavloEngine.Audio", "TavloEngine.Experimental.Director", "TavloEngine.AI",
    // "TavloEngine.Profiling", then "TavloEngine.VR"; null when none has it.
    MonoClass* FindScriptingClassForClassName(const char* name) const;
    // A new managed object of the class, no constructor run; null for a null class.
    MonoObject* CreateInstance(MonoClass* klass) const;

    // The shared script caches by key. The registry holds one reference of each cache it lists; a
    // key already listed keeps its cache. Guarded by its own lock, since script assets bind on the
    // loading thread too.
    // True when the key now maps to this cache.
    bool RegisterScriptCache(MonoScriptCache& cache);
    MonoScriptCache* GetMonoScriptCache(uint64_t key) const;
    // Called by a cache that lost a reference but still has some: when it is the key's listed
    // cache and only the registry's reference is left, it is taken out; true then, and the caller
    // drops the registry's reference.
    bool NotifyScriptCacheRelease(MonoScriptCache& cache);
    size_t GetScriptCacheCount() const;

    using ClassTypePair = std::pair<MonoClass*, const Tavlo::Type*>;
    const std::vector<ClassTypePair>& GetScriptingClassToNativeType() const { return m_ScriptingClassToNativeType; }

protected:
    struct NativeTypeSlot
    {
        MonoClass* klass = nullptr;
        const Tavlo::Type* type = nullptr;
    };
    static size_t NativeTypeSlotOf(MonoClass* klass, size_t mask)
    {
        return size_t(((reinterpret_cast<uintptr_t>(klass) >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    // Fills the probe table from m_ScriptingClassToNativeType; one empty slot when it is empty.
    void RebuildNativeTypeByClass();

    MonoScriptManager m_ScriptManager;
    CommonScriptingClasses m_CommonScriptingClasses;
    std::vector<MonoClass*> m_NativeTypeToScriptingClass; // by runtime type index
    std::map<uint64_t, MonoScriptCache*> m_ScriptCaches;
    std::vector<ClassTypePair> m_ScriptingClassToNativeType;
    std::vector<NativeTypeSlot> m_NativeTypeByClass = std::vector<NativeTypeSlot>(1);
    size_t m_NativeTypeByClassMask = 0;
    mutable std::mutex m_ScriptCachesMutex;
};

// The manager of slot 5: the first where it must exist, the second null before it exists (or
// while the slot holds no scripting manager).
ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();

// "Assembly-" + kind + suffix + the user-defined postfix (always empty) + ".dll".
std::string GetAssemblyName(const std::string& kind, const std::string& suffix);
std::string GetAssemblyNameForCSharp();          // "Assembly-CSharp.dll"
std::string GetAssemblyNameForCSharpFirstPass(); // "Assembly-CSharp-firstpass.dll"
std::string GetUserDefinedAssemblyPostfix();

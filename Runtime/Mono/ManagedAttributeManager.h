#pragma once
// Questions about a script class's attributes, answered by the engine assembly's
// TavloEngine.AttributeHelperEngine. The CallManaged* forms ask every time: an exception thrown
// there is logged and gives the empty answer (null or 0), as does an engine assembly without the
// helper. The front ends remember each class's answers until the managed domain is unloaded or
// reloaded (the classes are gone then); the required components are held through a strong
// handle meanwhile. Any thread attached to the runtime (script assets bind on the loading thread).
#include <mutex>
#include <unordered_map>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

class ManagedAttributeManager
{
public:
    // Made on first use as well; InitializeClass also ties the forgetting to the domain's unload
    // and reload, CleanupClass forgets and unties.
    static void InitializeClass();
    static void CleanupClass();

    static MonoClass* CallManagedGetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
    // An array of System.Type, or null.
    static MonoArray* CallManagedGetRequiredComponents(MonoClass* klass);
    static int CallManagedGetDefaultExecutionOrder(MonoClass* klass);

    // What engine code asks: the answers above, asked once per class.
    static MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
    static MonoArray* GetRequiredComponents(MonoClass* klass);
    static int GetDefaultExecutionOrder(MonoClass* klass);

    // Drops every remembered answer and its handle.
    void Forget();
    size_t RememberedClassCount() const;

private:
    struct Answers
    {
        bool parentKnown = false;
        bool requiredKnown = false;
        bool orderKnown = false;
        MonoClass* parent = nullptr;
        ScriptingGCHandle required = kInvalidScriptingGCHandle;
        int order = 0;
    };
    static void ForgetAll();
    // The answer remembered in field for klass, else ask()'s, kept unless another thread kept one
    // first (*lost then gets the answer that was not kept).
    template<typename Value, typename Ask>
    Value Remember(MonoClass* klass, bool Answers::*known, Value Answers::*field, Ask ask, Value* lost);

    mutable std::mutex m_Mutex;
    std::unordered_map<MonoClass*, Answers> m_Answers;
};

ManagedAttributeManager& GetManagedAttributeManager();

/*
 * Stores the tables of startup methods and walks them while a scene load is integrated.
 * InitializeClass hooks two free functions into GlobalCallbacks; each filters on the loading mode,
 * looks up the manager and hands it the group to run. ExecuteInitializeOnLoad then follows each
 * order entry through its method record, its class record and the two name lists, and ends in a
 * ScriptingStaticCall. The indices are not checked when the tables are read, so each is tested at
 * the moment of use and a bad one costs only that one method.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"

// The two hooks tie the scene callbacks to the registration of the class, not to an instance, so a
// callback can run while no manager exists and has to test for that.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", "", 300,
                                 kClassNone, &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                                 &RuntimeInitializeOnLoadManager::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

namespace
{
// Both callbacks ask this one question, so the before-group and the after-group run for the same
// loads. Mode 2 or 4 runs both, mode 0 or 1 runs neither.
bool IsLoadingModeThatRunsMethods(int loadingMode)
{
    return loadingMode == 2 || loadingMode == 4;
}

// The sign is tested before the cast to the unsigned size. With three entries, 2 passes while 3
// and -1 fail; an empty vector refuses every index.
template<class Vector>
bool IsInRange(const Vector& vector, int32_t index)
{
    return index >= 0 && size_t(index) < vector.size();
}

void LogIndexOutOfRange(const char* list, int32_t index, size_t size)
{
    ErrorString(Format("Runtime initialize method skipped: index %d lies outside %s (%d entries).", index, list,
                       int(size))
                    .c_str());
}
} // namespace

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager()
{
    ThreadedCleanup();
}

// The order of the fields and of the Align calls is the stored layout. Moving one of them shifts
// whatever is read after it, so it must change together with the data.
template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The tables hold strings, numbers and flags but no object references, so a pass that only
    // remaps references has nothing to visit here.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
        transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
        transfer.Align();
        transfer.Transfer(m_ClassInfos, "m_ClassInfos");
        transfer.Align();
        transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
        transfer.Align();
        transfer.Transfer(m_BeforeTavloMethodExecutionOrders, "m_BeforeTavloMethodExecutionOrders");
        transfer.Transfer(m_AfterTavloMethodExecutionOrders, "m_AfterTavloMethodExecutionOrders");
        transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
        transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
        transfer.Align();
    }
}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Register(&RuntimeInitializeOnSceneLoadedBeforeAwake);
    callbacks.sceneLoadedAfterAwake.Register(&RuntimeInitializeOnSceneLoadedAfterAwake);
}

// Has to name the same functions and lists as InitializeClass, or a callback stays registered
// after the class is gone.
void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Unregister(&RuntimeInitializeOnSceneLoadedBeforeAwake);
    callbacks.sceneLoadedAfterAwake.Unregister(&RuntimeInitializeOnSceneLoadedAfterAwake);
}

// Any value other than kBeforeSceneLoad selects the after-group.
void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeLoadType loadType)
{
    // Copies: a method that changes the lists does not disturb the walk.
    if (loadType == kBeforeSceneLoad)
    {
        ExecuteInitializeOnLoad(m_BeforeTavloMethodExecutionOrders);
        ExecuteInitializeOnLoad(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteInitializeOnLoad(m_AfterTavloMethodExecutionOrders);
        ExecuteInitializeOnLoad(m_AfterMethodExecutionOrders);
    }
}

// Traced: entry 4 picks method record 4; if that holds class index 1, class record 1 supplies the
// class name and the indices of the assembly and the namespace. An empty list calls nothing.
void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(std::vector<int32_t> methodIndices)
{
    for (int32_t methodIndex : methodIndices)
    {
        // The records are read afresh each time: a method may have changed them.
        if (!IsInRange(m_ClassMethodInfos, methodIndex))
        {
            LogIndexOutOfRange("the method records", methodIndex, m_ClassMethodInfos.size());
            continue;
        }
        const ClassMethodInfo method = m_ClassMethodInfos[size_t(methodIndex)];
        if (!IsInRange(m_ClassInfos, method.m_ClassIndex))
        {
            LogIndexOutOfRange("the class records", method.m_ClassIndex, m_ClassInfos.size());
            continue;
        }
        const ClassInfo klass = m_ClassInfos[size_t(method.m_ClassIndex)];
        if (!IsInRange(m_AssemblyNames, klass.m_AssemblyNameIndex))
        {
            LogIndexOutOfRange("the assembly names", klass.m_AssemblyNameIndex, m_AssemblyNames.size());
            continue;
        }
        if (!IsInRange(m_NamespaceNames, klass.m_NamespaceIndex))
        {
            LogIndexOutOfRange("the namespace names", klass.m_NamespaceIndex, m_NamespaceNames.size());
            continue;
        }
        const core::string assembly = m_AssemblyNames[size_t(klass.m_AssemblyNameIndex)];
        const core::string nameSpace = m_NamespaceNames[size_t(klass.m_NamespaceIndex)];
        // The call holds bare pointers into the local copies above. They stay valid while the
        // method runs, even if it replaces the tables.
        ScriptingStaticCall call;
        call.assemblyName = assembly.c_str();
        call.nameSpace = nameSpace.c_str();
        call.className = klass.m_ClassName.c_str();
        call.methodName = method.m_MethodName.c_str();
        // A missing class or method is skipped silently; a managed exception has been logged.
        CallStaticManagedMethod(call);
    }
}

void RuntimeInitializeOnSceneLoadedBeforeAwake(int, AwakeFromLoadQueue&, int loadingMode)
{
    if (!IsLoadingModeThatRunsMethods(loadingMode))
        return;
    // The pointer form of the lookup is used so that a load without this manager runs nothing
    // instead of failing.
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
        manager->ExecuteInitializeOnLoad(kBeforeSceneLoad);
}

void RuntimeInitializeOnSceneLoadedAfterAwake(int, AwakeFromLoadQueue&, int loadingMode)
{
    if (!IsLoadingModeThatRunsMethods(loadingMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
        manager->ExecuteInitializeOnLoad(kAfterSceneLoad);
}

// The cast is unchecked: call this only when the context slot is known to hold this manager.
RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager()
{
    return static_cast<RuntimeInitializeOnLoadManager&>(
        GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

// The checked counterpart: callers must test the result for null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return dynamic_pptr_cast<RuntimeInitializeOnLoadManager>(
        GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

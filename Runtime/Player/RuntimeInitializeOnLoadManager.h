#pragma once
// RuntimeInitializeOnLoadManager (manager slot 19): where the static methods marked to run when the
// game starts live (assembly, namespace, class, method) and in which order each group runs. When the
// player's first scene is integrated, the before-group runs just before the scene's objects awake
// and the after-group right after; in each group the engine's own methods run before the game's.
// Script-requested loads run nothing. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

class AwakeFromLoadQueue;

enum RuntimeInitializeLoadType
{
    kAfterSceneLoad = 0,
    kBeforeSceneLoad = 1
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(RuntimeInitializeOnLoadManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsTavloClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    void AwakeFromLoad(AwakeFromLoadMode) override {}
    virtual void Update() {}

    // Registers the two scene-load callbacks; CleanupClass removes them.
    static void InitializeClass();
    static void CleanupClass();

    // Runs the engine's list of the group, then the game's.
    void ExecuteInitializeOnLoad(RuntimeInitializeLoadType loadType);
    // Runs one list of method indices. A class or method the scripting runtime does not have is
    // skipped silently; an index outside its list is skipped with one error.
    void ExecuteInitializeOnLoad(std::vector<int32_t> methodIndices);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeTavloMethodExecutionOrders;
    std::vector<int32_t> m_AfterTavloMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;

private:
    void ThreadedCleanup() {}
};

// The scene-load callbacks: they act only for loading modes 2 (the player's first scene) and 4.
void RuntimeInitializeOnSceneLoadedBeforeAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
void RuntimeInitializeOnSceneLoadedAfterAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);

// The stored element layouts: the int fields, then the aligned name (and, for a class, three bytes
// of padding after its flag).
template<class TransferFunction>
inline void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsTavloClass, "m_IsTavloClass");
    transfer.Align();
}

template<class TransferFunction>
inline void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

#pragma once
// MonoScript: the asset that names one script class by class name, namespace and assembly file.
// Behaviours and scriptable objects reference it; at awake it resolves the name in the loaded
// assemblies and holds the class's shared script cache (the "no class" one when the class is
// missing). Main thread; AwakeFromLoadThreaded on the loading thread.
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TextAsset.h"

class MonoScript : public TextAsset
{
    TAVLO_DECLARE_OBJECT(MonoScript, TextAsset)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMonoScriptVersion = 4
    };

    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // Script assets stay out of the unused-asset collection.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    const char* GetScriptClassName() const override { return m_ClassName.c_str(); }

    // "Namespace.Class", or "Class" without a namespace.
    core::string GetScriptFullClassName() const;
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    // The bound class and script type; null and -1 before the first awake.
    MonoClass* GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    int GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1; }
    const MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    // Lets go of the script cache.
    void Release();
    void CleanupScriptCache() { Release(); }

    // Sets the text, the names and the flag, clears the properties hash and registers the asset
    // with the scripting manager's script registry.
    void InitializeAndRegisterScript(const core::string& script, const core::string& className,
                                     const core::string& nameSpace, const core::string& assemblyName,
                                     bool isEditorScript);
    // The same for a managed class: its name, namespace and runtime assembly name, no text.
    void InitializeAndRegisterScript(MonoClass* klass);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    // Looks the class up and holds its cache (the shared "no class" cache when it is missing).
    void RebuildFromAwake();

    int m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

// A script asset made in code for a managed class that has none (a script component added by
// type): produced, reset, initialised and registered, then awoken so that it is bound.
MonoScript* CreateMonoScriptFromScriptingType(MonoClass* klass);

// The text that refuses a class of that script type; empty for a valid type. An empty class name
// reads "Unknown".
core::string FormatScriptTypeError(int scriptType, const char* className);
inline bool IsValidScriptType(int scriptType)
{
    return scriptType >= 0 && scriptType <= 2;
}

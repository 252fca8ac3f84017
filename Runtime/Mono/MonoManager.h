#pragma once
// MonoManager: the global game manager (manager-context slot 5) that owns the game's script
// assemblies. It is stored with the assembly file names and the script assets; its awake loads
// the assemblies into the running runtime in one pass (the engine's own first), after which it
// answers class look-ups by assembly, namespace and class name. Main thread writes; reads from any
// thread once loaded.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingManager.h"

// Registered with GlobalGameManager as its base type: ScriptingManager adds tables, not stored
// data or a type of its own.
class MonoManager : public ScriptingManager
{
    TAVLO_DECLARE_OBJECT(MonoManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMonoManagerVersion = 2
    };
    // What one load pass keeps between its halves.
    struct DomainReloadingData
    {
        std::vector<int> behaviours; // instance identifiers of the script components found first
        double startTime = 0;
    };

    // With the runtime up, installs the runtime's plug-in finder and native-library fall-back
    // hooks and notes the native libraries' folder.
    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    // Loads the assemblies, whatever the mode, once the runtime library is bound.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Fills the common classes (and the module tables) and tells the managed stack-trace utility
    // the project folder.
    virtual void RebuildCommonMonoClasses();

    // Index 0 is the engine's assembly, index 1 a system slot the player never loads, 2 and up the
    // game's assemblies; names are relative to the data folder's "Managed" folder.
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // The folder that holds "Managed"; assembly paths are made absolute against it. New managers
    // take the default folder (the data folder of the bound runtime library).
    void SetDataFolder(const std::string& folder) { m_DataFolder = folder; }
    static void SetDefaultDataFolder(const std::string& folder);
    // "Managed/<name of index>" (relative to the data folder).
    std::string GetAssemblyPath(int index) const;
    // Bit 0 always, bit 1 never, bit i when the file of name i exists.
    std::vector<bool> GetAvailableDllAssemblyMask() const;
    // Loads the masked assemblies in index order; true when one that was asked for failed (the
    // others are still loaded). Loading the engine's assembly makes it the engine image.
    bool LoadAssemblies(const std::vector<bool>& mask);
    // The player's single load pass: 2 when the engine's assembly failed (nothing else is loaded),
    // else 1 when a game assembly failed, 0 when all loaded.
    int ReloadAssembly();
    // The halves of ReloadAssembly: 2 when the engine's assembly failed, else 0; then the result
    // of loading the masked assemblies.
    int BeginReloadAssembly(DomainReloadingData& data);
    int EndReloadAssembly(const DomainReloadingData& data, std::vector<bool> mask);
    // Appends a loaded assembly's image (index = previous count); an image already listed is kept once.
    int AddAssemblyImage(MonoImage* image);
    void ClearAssemblyImages() { m_Images.clear(); }
    MonoImage* GetAssemblyImage(int index) const
    {
        return index >= 0 && index < int(m_Images.size()) ? m_Images[index] : nullptr;
    }
    // Index of the loaded assembly with that image, -1 when none.
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    int GetAssemblyCount() const { return int(m_Images.size()); }
    // The class from the core library for "mscorlib.dll", else from the loaded assembly of that
    // listed name, else from the already loaded runtime assembly of that name ("Foo.dll" parsed
    // as "Foo"); null when absent. Loads nothing.
    MonoClass* GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                            const char* assemblyName) const;

    // Stored form after the GlobalGameManager part: "m_Scripts", "m_AssemblyNames"; data of
    // version 1 also lists "m_CustomDlls".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    std::vector<std::string> m_AssemblyNames;
    std::string m_DataFolder;
    std::vector<MonoImage*> m_Images;
};

// The manager of slot 5: the first where it must exist, the second null before it exists.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();
// The offset of the per-class user data in the runtime's classes (set when the manager is made).
extern int g_MonoClassUserDataOffset;

// Global managers that hold no MonoManager (data without one, or read before its class existed)
// get one listing only the engine's assembly, put in slot 5 and awoken as a loaded one is. Does
// nothing while the runtime library is not bound or a manager exists; the manager, or null.
MonoManager* CreateMonoManagerIfMissing();

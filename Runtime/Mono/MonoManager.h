#pragma once
// The managed-runtime manager's record of the loaded script assemblies: their images in load order,
// the engine's own assembly first. Main thread writes; reads from any thread once loaded.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

class MonoManager
{
public:
    // Index 0 is the engine's assembly, index 1 a system slot the player never loads, 2 and up the
    // game's assemblies; names are relative to the data folder's "Managed" folder.
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // The folder that holds "Managed"; assembly paths are made absolute against it.
    void SetDataFolder(const std::string& folder) { m_DataFolder = folder; }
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
    // name (with or without ".dll"); null when absent.
    MonoClass* GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                            const char* assemblyName) const;

private:
    std::vector<std::string> m_AssemblyNames{"TavloEngine.dll"};
    std::string m_DataFolder;
    std::vector<MonoImage*> m_Images;
};

MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

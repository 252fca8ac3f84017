#pragma once
// The managed-runtime manager's record of the loaded script assemblies: their images in load order,
// the engine's own assembly first. Main thread writes; reads from any thread once loaded.
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

class MonoManager
{
public:
    // Appends a loaded assembly's image (index = previous count); an image already listed is kept once.
    int AddAssemblyImage(MonoImage* image);
    void ClearAssemblyImages() { m_Images.clear(); }
    // Index of the loaded assembly with that image, -1 when none.
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    int GetAssemblyCount() const { return int(m_Images.size()); }
    // The class from the core library for "mscorlib.dll", else from the loaded assembly of that
    // name (with or without ".dll"); null when absent.
    MonoClass* GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                            const char* assemblyName) const;

private:
    std::vector<MonoImage*> m_Images;
};

MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

#include "Runtime/Mono/MonoManager.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "Runtime/Mono/MonoLibrary.h"

namespace
{
MonoManager* s_Manager = nullptr;
}

int MonoManager::AddAssemblyImage(MonoImage* image)
{
    const int existing = GetAssemblyIndexFromImage(image);
    if (existing != -1 || image == nullptr)
        return existing;
    m_Images.push_back(image);
    return int(m_Images.size()) - 1;
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    auto found = std::find(m_Images.begin(), m_Images.end(), image);
    return found != m_Images.end() && image != nullptr ? int(found - m_Images.begin()) : -1;
}

MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                                     const char* assemblyName) const
{
    if (className == nullptr || assemblyName == nullptr)
        return nullptr;
    std::string wanted = assemblyName;
    if (wanted == "mscorlib.dll")
        return mono_class_from_name(mono_get_corlib(), nameSpace != nullptr ? nameSpace : "", className);
    const std::string suffix = ".dll";
    if (wanted.size() > suffix.size() && wanted.compare(wanted.size() - suffix.size(), suffix.size(), suffix) == 0)
        wanted.resize(wanted.size() - suffix.size());
    for (MonoImage* image : m_Images)
    {
        const char* name = mono_image_get_name(image);
        if (name != nullptr && wanted == name)
            return mono_class_from_name(image, nameSpace != nullptr ? nameSpace : "", className);
    }
    return nullptr;
}

MonoManager& GetMonoManager()
{
    if (s_Manager == nullptr)
        s_Manager = new MonoManager; // lives as long as the runtime: to process exit
    return *s_Manager;
}

MonoManager* GetMonoManagerPtr()
{
    return s_Manager;
}

#include "Runtime/Mono/MonoManager.h"

#include <algorithm>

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

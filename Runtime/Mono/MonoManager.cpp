#include "Runtime/Mono/MonoManager.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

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
    const auto listed = std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), wanted);
    if (listed != m_AssemblyNames.end())
    {
        MonoImage* image = GetAssemblyImage(int(listed - m_AssemblyNames.begin()));
        return image != nullptr ? mono_class_from_name(image, nameSpace != nullptr ? nameSpace : "", className)
                                : nullptr;
    }
    const std::string suffix = ".dll";
    if (wanted.size() > suffix.size() && wanted.compare(wanted.size() - suffix.size(), suffix.size(), suffix) == 0)
        wanted.resize(wanted.size() - suffix.size());
    for (MonoImage* image : m_Images)
    {
        const char* name = image != nullptr ? mono_image_get_name(image) : nullptr;
        if (name != nullptr && wanted == name)
            return mono_class_from_name(image, nameSpace != nullptr ? nameSpace : "", className);
    }
    return nullptr;
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    if (index < 0 || index >= int(m_AssemblyNames.size()))
        return std::string();
    return AppendPathName("Managed", m_AssemblyNames[index]);
}

std::vector<bool> MonoManager::GetAvailableDllAssemblyMask() const
{
    std::vector<bool> mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (i == 0)
            mask[i] = true;
        else if (i >= 2)
            mask[i] = IsFileCreated(AppendPathName(m_DataFolder, GetAssemblyPath(int(i))));
    }
    return mask;
}

namespace
{
// Reads and opens one assembly file; null (with the console line) when it cannot be loaded.
MonoImage* LoadAssemblyImage(const std::string& relativePath, const std::string& absolutePath)
{
    std::string bytes;
    if (!ReadStringFromFile(&bytes, absolutePath) || bytes.empty())
        return nullptr;
    int status = 0;
    // The runtime copies the bytes, so the buffer may go when this returns.
    MonoImage* image =
        mono_image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), 1, &status, 0, absolutePath.c_str());
    if (image == nullptr || status != 0)
    {
        printf_console("Failed loading assembly %s\n", relativePath.c_str());
        return nullptr;
    }
    printf_console("Loading %s into Tavlo Child Domain\n", absolutePath.c_str());
    MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, 0);
    // The assembly holds its own reference to the image.
    mono_image_close(image);
    if (assembly == nullptr || status != 0)
    {
        printf_console("Failed loading assembly '%s'\n", relativePath.c_str());
        return nullptr;
    }
    return mono_assembly_get_image(assembly);
}

void CallClassLibraryInitializer(MonoImage* engineImage)
{
    MonoClass* klass = engineImage != nullptr
                           ? scripting_class_from_name(engineImage, "TavloEngine", "ClassLibraryInitializer")
                           : nullptr;
    const ScriptingMethodMono init =
        klass != nullptr ? scripting_class_get_method_from_name_filter(klass, "Init", 0,
                                                                       ScriptingMethodFiltering::kStaticMethodsOnly)
                         : ScriptingMethodMono();
    if (init.method == nullptr)
        return;
    MonoObject* exception = nullptr;
    scripting_method_invoke(init, nullptr, nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}
} // namespace

bool MonoManager::LoadAssemblies(const std::vector<bool>& mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool systemSlotAttempted = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask[i])
        {
            if (i < m_Images.size())
                m_Images[i] = nullptr;
            continue;
        }
        if (m_Images.size() < i + 1)
            m_Images.resize(i + 1, nullptr);
        if (i < 2 && m_Images[i] != nullptr)
            continue;
        systemSlotAttempted |= i < 2;
        m_Images[i] = nullptr;

        const std::string relativePath = GetAssemblyPath(int(i));
        const std::string absolutePath = PathToAbsolutePath(AppendPathName(m_DataFolder, relativePath));
        m_Images[i] = LoadAssemblyImage(relativePath, absolutePath);
        if (m_Images[i] == nullptr)
        {
            const std::string message = "Loading script assembly \"" + relativePath + "\" failed!";
            DebugStringToFile(message.c_str(), 0, "Runtime/Mono/MonoManager", __LINE__, kLogModeError);
            failed = true;
        }
        else if (i == 0)
        {
            SetEngineImage(m_Images[0]);
        }
    }
    if (systemSlotAttempted)
        CallClassLibraryInitializer(GetAssemblyImage(0));
    return failed;
}

int MonoManager::ReloadAssembly()
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    const auto start = std::chrono::steady_clock::now();
    bool anyLoaded = false;
    for (MonoImage* image : m_Images)
        anyLoaded |= image != nullptr;
    if (anyLoaded)
        ErrorString("Reload Assembly may not be called multiple times in the player");
    std::fill(m_Images.begin(), m_Images.end(), nullptr);

    const std::vector<bool> systemMask = {true, false};
    LoadAssemblies(systemMask);
    mono_gc_collect(mono_gc_max_generation());
    if (GetAssemblyImage(0) == nullptr)
    {
        m_Images.clear();
        return 2;
    }

    const bool failed = LoadAssemblies(GetAvailableDllAssemblyMask());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    printf_console("- Completed reload, in %6.3f seconds\n", elapsed.count());
    return failed ? 1 : 0;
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

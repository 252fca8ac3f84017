#include "Platform/Linux/LinuxApplicationPaths.h"

#include <cctype>
#include <cstring>

#include "Platform/Linux/SelectDataFolder.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
std::string s_ProductConfigFolder;

// Null until the first GetApplicationNativeLibsPath; forgotten with the data folder at the clean-up,
// so a runtime started again finds the folder of its own data.
std::string* s_NativeLibsPath = nullptr;

void StaticCleanupNativeLibsPath(void*)
{
    TAVLO_DELETE(s_NativeLibsPath, kMemString);
    s_NativeLibsPath = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_NativeLibsPathRegistration(nullptr, StaticCleanupNativeLibsPath, 0);

bool IsPlainCharacter(unsigned char c)
{
    return c < 0x80 && (isalnum(c) || isspace(c));
}

std::string CompanyName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->companyName.c_str()) : std::string();
}

std::string ProductName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->productName.c_str()) : std::string();
}

std::string Appendix(int version)
{
    return AppendPathName(TransformApplicationName(CompanyName(), version, true),
                          TransformApplicationName(ProductName(), version, false));
}

std::string ApplicationSpecificFolder(const std::string& base)
{
    if (base.empty())
        return std::string();
    std::string candidate;
    for (int version = 0; version <= 3; ++version)
    {
        candidate = AppendPathName(base, Appendix(version));
        if (IsDirectoryCreated(candidate))
            return candidate;
    }
    return CreateDirectoryRecursive(candidate) ? candidate : std::string();
}

std::string EnsureFolder(const std::string& folder)
{
    if (!IsDirectoryCreated(folder))
    {
        printf_console("PlayerPrefs - Creating folder: %s\n", folder.c_str());
        CreateDirectoryRecursive(folder);
    }
    return folder;
}
} // namespace

std::string TransformApplicationName(const std::string& name, int version, bool isCompany)
{
    std::string result = name;
    switch (version)
    {
    case 0:
        // The character after an offending one is replaced, not the offending one.
        for (size_t j = 1; j < name.size(); ++j)
            if (!IsPlainCharacter(static_cast<unsigned char>(name[j - 1])))
                result[j] = '_';
        break;
    case 1:
        for (char& c : result)
            if (!IsPlainCharacter(static_cast<unsigned char>(c)))
                c = '_';
        break;
    default:
        if (version == 2 && !isCompany)
            break;
        for (char& c : result)
            if (c == 0 || strchr("\"%*./:<>?\\|", c) != nullptr)
                c = '_';
        break;
    }
    return result;
}

std::string GetAppDataPath()
{
    return SelectDataFolder();
}

std::string GetApplicationNativeLibsPath()
{
    if (s_NativeLibsPath == nullptr)
    {
        const std::string mono = AppendPathName(SelectDataFolder(), "Mono");
        const std::string x64 = AppendPathName(mono, "x86_64");
        s_NativeLibsPath = TAVLO_NEW(std::string, kMemString)(IsDirectoryCreated(x64) ? x64 : mono);
    }
    return *s_NativeLibsPath;
}

std::string FindPluginExecutable(const std::string& name)
{
    std::string folder = AppendPathName(SelectDataFolder(), "Plugins");
    if (IsDirectoryCreated(folder + "/x86_64"))
        folder += "/x86_64";
    const std::string path =
        AppendPathNameExtension(AppendPathName(AppendPathName(folder, DeleteLastPathNameComponent(name)),
                                               "lib" + GetLastPathNameComponent(name)),
                                "so");
    return IsFileCreated(path) ? path : name;
}

std::string GetDefaultApplicationIdentifierForCache()
{
    for (int version = 0; version <= 1; ++version)
    {
        const std::string identifier = TransformApplicationName(CompanyName(), version, true) + "_" +
                                       TransformApplicationName(ProductName(), version, false);
        if (IsDirectoryCreated(identifier))
            return identifier;
    }
    return TransformApplicationName(CompanyName(), 3, true) + "_" + TransformApplicationName(ProductName(), 3, false);
}

// The caching manager names its default cache after the application.
[[maybe_unused]] const bool s_CacheIdentifierInstalled =
    (SetDefaultApplicationIdentifierForCacheFunction(&GetDefaultApplicationIdentifierForCache), true);

std::string GetPersistentDataPathApplicationSpecific()
{
    return ApplicationSpecificFolder(Linux::GetUserConfigFolder());
}

std::string GetTemporaryCachePathApplicationSpecific()
{
    return ApplicationSpecificFolder(Linux::GetUserAppCacheFolder());
}

std::string GetProductConfigFolder()
{
    if (!s_ProductConfigFolder.empty())
        return s_ProductConfigFolder;
    const std::string base = Linux::GetUserConfigFolder();
    if (base.empty())
        return std::string();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string company = settings != nullptr ? CompanyName() : "unknown";
    const std::string product = settings != nullptr ? ProductName() : "unknown";
    std::string folder = EnsureFolder(AppendPathName(base, MakeFileNameValid(company)));
    folder = EnsureFolder(AppendPathName(folder, MakeFileNameValid(product)));
    if (settings != nullptr)
        s_ProductConfigFolder = folder;
    return folder;
}

void ResetProductConfigFolderCache()
{
    s_ProductConfigFolder.clear();
}

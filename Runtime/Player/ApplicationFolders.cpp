/*
 * Builds the game's folder paths from the provider's answers and from which folders already exist
 * on disk. An application-specific folder is searched under a base path, first by company and
 * product name, then by bundle identifier. The first existing one wins, so changing the order can
 * move a game to another folder; when none exists, the identifier form is created. s_ProviderMutex
 * guards the provider table, not the calls made through it.
 */
#include "Runtime/Player/ApplicationFolders.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerSettings.h"

#include <cstdlib>

namespace
{
Mutex s_ProviderMutex;
ApplicationFolderProvider s_Provider;

// The chosen function pointer is copied under the lock and called after its release, so a provider
// function may itself call the functions here without blocking on the mutex.
std::string Ask(std::string (*ApplicationFolderProvider::*entry)())
{
    std::string (*function)() = nullptr;
    {
        AutoLock lock(s_ProviderMutex);
        function = s_Provider.*entry;
    }
    return function ? function() : std::string();
}

std::string CompanyName()
{
    std::string (*function)() = nullptr;
    {
        AutoLock lock(s_ProviderMutex);
        function = s_Provider.getCompanyName;
    }
    // An installed function has the last word: if it returns an empty string, the player settings
    // are not consulted.
    if (function)
        return function();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? std::string(settings->companyName.c_str()) : std::string();
}

std::string ProductName()
{
    std::string (*function)() = nullptr;
    {
        AutoLock lock(s_ProviderMutex);
        function = s_Provider.getProductName;
    }
    if (function)
        return function();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? std::string(settings->productName.c_str()) : std::string();
}

bool IsAllowedInFolderName(unsigned char c)
{
    // Bytes from 128 up fail, so a multi-byte UTF-8 character counts as several characters that
    // are not allowed.
    if (c >= 128)
        return false;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\t' ||
           c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string FolderExistsForm(const std::string& path)
{
    return IsDirectoryCreated(PathToAbsolutePath(path)) ? path : std::string();
}

std::string IdentifierForVersion(int version)
{
    if (version == 0)
        return AppendPathName("Tavlo", CompanyName() + "_" + ProductName());
    return Ask(&ApplicationFolderProvider::getBundleIdentifier);
}

// Fills out with the first existing form under base (true), else with the last form (false).
bool GetApplicationSpecificDataPathAppendix(const std::string& base, std::string& out)
{
    using BundleApplicationFolders::CleanFolderName;
    const std::string identifier = Ask(&ApplicationFolderProvider::getBundleIdentifier);
    const std::string forms[4] = {
        AppendPathName(AppendPathName(base, CleanFolderName(CompanyName())), CleanFolderName(ProductName())),
        AppendPathName(base, identifier), AppendPathName(base, identifier), AppendPathName(base, identifier)};
    // forms[1] to forms[3] are the same path, so in effect the name form is tried first and then
    // the identifier form, which is also the fallback.
    for (int i = 0; i < 3; ++i)
    {
        if (IsDirectoryCreated(forms[i]))
        {
            out = forms[i];
            return true;
        }
    }
    out = forms[3];
    return false;
}

std::string CreatedOrEmpty(const std::string& path)
{
    return CreateDirectoryRecursive(path) ? path : std::string();
}
} // namespace

void SetApplicationFolderProvider(const ApplicationFolderProvider* provider)
{
    AutoLock lock(s_ProviderMutex);
    s_Provider = provider ? *provider : ApplicationFolderProvider();
}

std::string GetStreamingAssetsPath()
{
    return AppendPathName(Ask(&ApplicationFolderProvider::getDataFolder), "StreamingAssets");
}

namespace BundleApplicationFolders
{
std::string CleanFolderName(const std::string& name)
{
    // A character that is not allowed stays, and the one after it is replaced. Going backwards
    // keeps a written '_' from being tested itself: "A&BC" gives "A&_C", where a forward loop
    // would give "A&__". Names of zero or one character skip the loop.
    std::string cleaned = name;
    // The test reads the original character before the one replaced, from the end backwards.
    for (size_t i = cleaned.size() > 0 ? cleaned.size() - 1 : 0; i >= 1; --i)
    {
        if (!IsAllowedInFolderName(static_cast<unsigned char>(cleaned[i - 1])))
            cleaned[i] = '_';
    }
    return cleaned;
}

std::string GetAppDataPath()
{
    return AppendPathName(GetFileSystem().GetApplicationPath(), "Contents");
}

std::string GetDefaultApplicationIdentifierForCache()
{
    for (int version = 0; version < 2; ++version)
    {
        const std::string form = IdentifierForVersion(version);
        if (!form.empty() && !FolderExistsForm(form).empty())
            return form;
    }
    // Not tested for existence: when neither folder is present, the bundle identifier is returned
    // anyway.
    return IdentifierForVersion(3);
}

std::string GetPersistentDataPathApplicationSpecific()
{
    const std::string base = Ask(&ApplicationFolderProvider::getPersistentDataPath);
    if (base.empty())
        return std::string();
    std::string found;
    const char* home = getenv("HOME");
    // The folder under HOME is used only if it already exists. Otherwise the next call overwrites
    // found, so a new folder is created under base.
    if (home != nullptr && home[0] != '\0' &&
        GetApplicationSpecificDataPathAppendix(AppendPathName(home, "Library/Caches"), found))
        return found;
    if (GetApplicationSpecificDataPathAppendix(base, found))
        return found;
    return CreatedOrEmpty(found);
}

std::string GetTemporaryCachePathApplicationSpecific()
{
    const std::string base = Ask(&ApplicationFolderProvider::getTemporaryCachePath);
    if (base.empty())
        return std::string();
    std::string found;
    if (GetApplicationSpecificDataPathAppendix(base, found))
        return found;
    return CreatedOrEmpty(found);
}
} // namespace BundleApplicationFolders

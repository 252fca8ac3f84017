// The Linux player preferences: one process-wide store synchronised with "prefs" in the product
// folder, and the machine-wide preferences in "global.prefs" of the user configuration folder.
#include "Runtime/Player/PlayerPrefs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/Linux/LinuxApplicationPaths.h"
#include "Platform/Linux/PlayerPrefsLinux.h"
#include "Platform/Linux/SystemInfo.h"
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
RuntimeStatic<XmlPreferenceStore> s_PlayerPrefs(kMemDefault, 16, "PlayerPrefs", "XmlPreferenceStore");

// Holds an exclusive lock on a folder while a process reads and rewrites a file in it, so two
// players changing machine-wide preferences at once do not lose one of the changes.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_Descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_Descriptor >= 0)
            while (flock(m_Descriptor, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~FolderLock()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }

private:
    int m_Descriptor;
};

std::string GlobalPrefsPath()
{
    const std::string folder = Linux::GetUserConfigFolder();
    return folder.empty() ? std::string() : AppendPathName(folder, "global.prefs");
}

class XmlGlobalPreferenceStore : public GlobalPreferenceStore
{
public:
    bool Get(const char* key, core::string& value) override
    {
        const std::string path = GlobalPrefsPath();
        XmlPreferenceStore store;
        if (path.empty() || !store.LoadFromFile(path) || !store.HasKey(key))
            return false;
        value = store.GetString(key, std::string()).c_str();
        return true;
    }
    bool Set(const char* key, const char* value) override
    {
        const std::string path = GlobalPrefsPath();
        if (path.empty())
            return false;
        FolderLock lock(Linux::GetUserConfigFolder());
        XmlPreferenceStore store;
        store.LoadFromFile(path);
        store.SetString(key, value);
        return store.SaveToFile(path);
    }
};

XmlGlobalPreferenceStore s_GlobalStore;

// Installed before main, so the engine's global-preference calls reach "global.prefs".
struct GlobalPreferenceStoreRegistration
{
    GlobalPreferenceStoreRegistration() { SetGlobalPreferenceStore(&s_GlobalStore); }
} s_GlobalRegistration;
} // namespace

XmlPreferenceStore& GetPlayerPrefsStore()
{
    return *s_PlayerPrefs;
}

namespace PlayerPrefs
{
bool SetInt(const std::string& key, int value)
{
    s_PlayerPrefs->SetInt(key, value);
    return true;
}

bool SetFloat(const std::string& key, float value)
{
    s_PlayerPrefs->SetFloat(key, value);
    return true;
}

bool SetString(const std::string& key, const std::string& value)
{
    s_PlayerPrefs->SetString(key, value);
    return true;
}

int GetInt(const std::string& key, int defaultValue)
{
    return s_PlayerPrefs->GetInt(key, defaultValue);
}

float GetFloat(const std::string& key, float defaultValue)
{
    return s_PlayerPrefs->GetFloat(key, defaultValue);
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    return s_PlayerPrefs->GetString(key, defaultValue);
}

bool HasKey(const std::string& key)
{
    return s_PlayerPrefs->HasKey(key);
}

void DeleteKey(const std::string& key)
{
    s_PlayerPrefs->DeleteKey(key);
}

void DeleteAll()
{
    s_PlayerPrefs->DeleteAll();
}

void Sync()
{
    const std::string folder = GetProductConfigFolder();
    if (folder.empty())
    {
        printf_console("Unable to synchronize player prefs\n");
        return;
    }
    const std::string path = AppendPathName(folder, "prefs");
    if (s_PlayerPrefs->IsDirty())
        s_PlayerPrefs->SaveToFile(path);
    else
        s_PlayerPrefs->LoadFromFile(path);
}
} // namespace PlayerPrefs

void SyncPlayerPrefsKeepingEarlyValues()
{
    // Values set before the first synchronisation (the command line's "screen-fullscreen") would
    // make this Sync rewrite the file and drop every stored preference; load the file under them
    // instead, then let the early values win, and write the result back.
    XmlPreferenceStore& store = *s_PlayerPrefs;
    if (!store.IsDirty())
    {
        PlayerPrefs::Sync();
        return;
    }
    const std::string folder = GetProductConfigFolder();
    if (folder.empty())
    {
        printf_console("Unable to synchronize player prefs\n");
        return;
    }
    const std::string path = AppendPathName(folder, "prefs");
    XmlPreferenceStore stored;
    stored.LoadFromFile(path);
    for (const auto& [key, value] : stored.GetEntries())
    {
        if (store.HasKey(key))
            continue;
        switch (value.kind)
        {
        case kPrefInt:
            store.SetInt(key, value.intValue);
            break;
        case kPrefFloat:
            store.SetFloat(key, value.floatValue);
            break;
        case kPrefString:
            store.SetString(key, value.stringValue);
            break;
        default:
            break;
        }
    }
    store.SaveToFile(path);
}

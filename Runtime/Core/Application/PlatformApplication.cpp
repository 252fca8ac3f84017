/*
 * Passes each request on to a function pointer in one file-wide table and falls back to a fixed
 * answer where the pointer is null. Every entry is tested by itself, so a shell may fill in just a
 * part of the table.
 */
#include "Runtime/Core/Application/PlatformApplication.h"

#include "Runtime/Core/SystemInfo/SystemLanguage.h"

namespace
{
PlatformApplicationOperations s_Operations;
}

void SetPlatformApplicationOperations(const PlatformApplicationOperations* operations)
{
    // The whole table is replaced: entries left null in a new table do not keep their earlier
    // functions.
    s_Operations = operations != nullptr ? *operations : PlatformApplicationOperations();
}

int PlatformRuntimePlatform()
{
    return s_Operations.runtimePlatform != nullptr ? s_Operations.runtimePlatform() : -1;
}

int PlatformSystemLanguage()
{
    return s_Operations.systemLanguage != nullptr ? s_Operations.systemLanguage() : int(kSystemLanguageUnknown);
}

void PlatformOpenURL(const std::string& url)
{
    if (s_Operations.openURL != nullptr)
        s_Operations.openURL(url);
}

std::string PlatformDataPath()
{
    return s_Operations.dataPath != nullptr ? s_Operations.dataPath() : std::string();
}

std::string PlatformPersistentDataPath()
{
    return s_Operations.persistentDataPath != nullptr ? s_Operations.persistentDataPath() : std::string();
}

std::string PlatformTemporaryCachePath()
{
    return s_Operations.temporaryCachePath != nullptr ? s_Operations.temporaryCachePath() : std::string();
}

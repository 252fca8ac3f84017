/*
 * Finds the game data folder by trying a few places beside the executable and testing each for a
 * known data file. SelectDataFolder caches the answer in s_DataFolder until StaticCleanupPlayer
 * deletes it.
 */
#include "Platform/Linux/SelectDataFolder.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

namespace
{
// Null until the first SelectDataFolder; an empty string is remembered too.
std::string* s_DataFolder = nullptr;

RegisterRuntimeInitializeAndCleanup s_PlayerRegistration(StaticInitializePlayer, StaticCleanupPlayer, 0);
} // namespace

bool IsValidDataFolder(const std::string& folder)
{
    // Either file is enough; the second is looked for only when the first is missing.
    return IsFileCreated(AppendPathName(folder, "globalgamemanagers")) ||
           IsFileCreated(AppendPathName(folder, "data.tavlo3d"));
}

std::string FindDataFolderForApplication(const std::string& applicationPath)
{
    if (applicationPath.empty())
        return std::string();
    const std::string folder = DeleteLastPathNameComponent(applicationPath);
    // In order of preference: "/games/Foo.x86" gives "/games/Foo_Data", then "/games/DataSource",
    // then "/games/Data". The first valid one wins.
    const std::string candidates[] = {DeletePathNameExtension(applicationPath) + "_Data",
                                      AppendPathName(folder, "DataSource"), AppendPathName(folder, "Data")};
    for (const std::string& candidate : candidates)
    {
        if (IsValidDataFolder(candidate))
            return candidate;
    }
    return std::string();
}

std::string SelectDataFolder()
{
    // The null pointer, not an empty string, marks a search still to be done.
    if (s_DataFolder == nullptr)
        s_DataFolder =
            TAVLO_NEW(std::string, kMemString)(FindDataFolderForApplication(GetFileSystem().GetApplicationPath()));
    return *s_DataFolder;
}

void StaticInitializePlayer(void*)
{
}

void StaticCleanupPlayer(void*)
{
    TAVLO_DELETE(s_DataFolder, kMemString);
    s_DataFolder = nullptr;
}

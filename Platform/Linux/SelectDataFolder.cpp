#include "Platform/Linux/SelectDataFolder.h"

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

namespace
{
bool IsDataFolder(const std::string& folder)
{
    return IsFileCreated(AppendPathName(folder, "globalgamemanagers")) ||
           IsFileCreated(AppendPathName(folder, "data.tavlo3d"));
}
} // namespace

std::string FindDataFolderForApplication(const std::string& applicationPath)
{
    if (applicationPath.empty())
        return std::string();
    const std::string folder = DeleteLastPathNameComponent(applicationPath);
    const std::string candidates[] = {DeletePathNameExtension(applicationPath) + "_Data",
                                      AppendPathName(folder, "DataSource"), AppendPathName(folder, "Data")};
    for (const std::string& candidate : candidates)
    {
        if (IsDataFolder(candidate))
            return candidate;
    }
    return std::string();
}

std::string SelectDataFolder()
{
    static const std::string s_DataFolder = FindDataFolderForApplication(GetFileSystem().GetApplicationPath());
    return s_DataFolder;
}

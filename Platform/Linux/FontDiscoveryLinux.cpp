#include "Platform/Linux/FontDiscoveryLinux.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Text/PlatformFonts.h"

#include <ftw.h>
#include <set>

namespace
{
// Carries the walk's directories from the callback to the listing of one call.
std::vector<std::string> s_FontDirectories;

int CollectDirectory(const char* path, const struct stat64*, int type)
{
    if (type == FTW_D)
        s_FontDirectories.push_back(path);
    return 0;
}

bool IsFontExtension(std::string extension)
{
    for (char& c : extension)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}
} // namespace

void GetFontPathsUnder(const std::string& root, std::vector<std::string>& paths)
{
    paths.clear();
    s_FontDirectories.clear();
    ftw64(root.c_str(), CollectDirectory, 16);
    for (const std::string& directory : s_FontDirectories)
    {
        std::set<std::string> entries;
        GetFolderContentsAtPath(directory, entries, kFolderContentsRelativeToCurrentDirectory);
        for (const std::string& entry : entries)
        {
            if (IsFontExtension(GetPathNameExtension(entry)))
                paths.push_back(entry);
        }
    }
    s_FontDirectories.clear();
}

namespace TextRenderingPrivate
{
const std::vector<std::string>& GetFallbacks()
{
    // Built once, on first use; a function-local static so the first call is race-free.
    static const std::vector<std::string> s_Fallbacks = {
        "Arial",       "Arial Unicode MS", "Helvetica Neue",  "Microsoft Sans Serif", "Microsoft YaHei",
        "Gulim",       "Malgun Gothic",    "MS Gothic",       "Nirmala UI",           "FreeSans",
        "Droid Sans",  "DejaVu Sans",      "Liberation Sans", "WenQuanYi Micro Hei",  "HYSong",
        "NanumGothic", "TakaoGothic",      "LastResort"};
    return s_Fallbacks;
}

void GetFontPaths(std::vector<std::string>& paths)
{
    GetFontPathsUnder("/usr/share/fonts", paths);
}
} // namespace TextRenderingPrivate

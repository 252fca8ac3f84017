/*
 * Builds the list of font files the player can load: GetFontFolders names the folders, each is
 * walked directory by directory, and files with a font extension are appended to the caller's
 * list. The ftw callback takes no user argument, so the directories pass through one file-scope
 * vector, and calls must not overlap. Fallback family names are kept apart, in the fonts manager.
 */
#include "Platform/Linux/FontDiscoveryLinux.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Text/PlatformFonts.h"

#include <cstdlib>
#include <ftw.h>
#include <set>

namespace
{
// Carries the walk's directories from the callback to the listing of one call.
std::vector<std::string> s_FontDirectories;

int CollectDirectory(const char* path, const struct stat64*, int type)
{
    // The walk also reports files and directories it cannot read; neither is listed.
    if (type == FTW_D)
        s_FontDirectories.push_back(path);
    // Zero keeps the walk going; any other value would end it.
    return 0;
}

bool IsFontExtension(std::string extension)
{
    // Lowers ASCII letters in the by-value copy, so "TTF" matches as "ttf".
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
    AppendFontPathsUnder(root, paths);
}

void AppendFontPathsUnder(const std::string& root, std::vector<std::string>& paths)
{
    s_FontDirectories.clear();
    // The walk holds at most 16 directories open at once.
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

void GetFontFolders(const char* home, std::vector<std::string>& folders)
{
    // Assignment replaces the old contents, so repeated calls do not pile up folders.
    folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    // Without a home folder there are no per-user fonts to look at.
    if (home != nullptr && home[0] != '\0')
    {
        folders.push_back(std::string(home) + "/.local/share/fonts");
        folders.push_back(std::string(home) + "/.fonts");
    }
}

namespace TextRenderingPrivate
{
// Filled only while empty; a list that already holds names is returned unchanged.
const std::vector<std::string>& GetFallbacks()
{
    std::vector<std::string>& fallbacks = GetFontsManager().gFontFallbacks;
    // The families Debian installs first (fonts-dejavu-core, then fonts-liberation2 and
    // fonts-freefont), then those games name from other systems, then scripts other than Latin.
    if (fallbacks.empty())
        fallbacks = {"DejaVu Sans",     "Liberation Sans",     "FreeSans",       "Droid Sans",
                     "Arial",           "Arial Unicode MS",    "Helvetica Neue", "Microsoft Sans Serif",
                     "Microsoft YaHei", "WenQuanYi Micro Hei", "Gulim",          "Malgun Gothic",
                     "NanumGothic",     "MS Gothic",           "TakaoGothic",    "HYSong",
                     "Nirmala UI",      "LastResort"};
    return fallbacks;
}

void GetFontPaths(std::vector<std::string>& paths)
{
    std::vector<std::string>& folders = GetFontsManager().gFontDirs;
    GetFontFolders(getenv("HOME"), folders);
    // Cleared once, before the loop, because each folder adds to the same list.
    paths.clear();
    for (const std::string& folder : folders)
        AppendFontPathsUnder(folder, paths);
}
} // namespace TextRenderingPrivate

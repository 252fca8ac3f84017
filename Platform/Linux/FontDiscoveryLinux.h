#pragma once
// The Linux font lists behind TextRenderingPrivate::GetFontPaths (Runtime/Text/PlatformFonts.h):
// the font files under each font folder, directory by directory.
#include <string>
#include <vector>

// Every directory the file-tree walk of root reports (root first, links followed as the walk
// follows them), and in each its entries in sorted order whose extension, lower-cased, is exactly
// "ttf", "ttc", "otf" or "dfont". A missing root gives nothing. Not reentrant.
void GetFontPathsUnder(const std::string& root, std::vector<std::string>& paths);
// The same, appended to paths.
void AppendFontPathsUnder(const std::string& root, std::vector<std::string>& paths);
// The folders the player looks for fonts in: the system's and the local administrator's, then,
// when home is set and not empty, the user's ("~/.local/share/fonts" and "~/.fonts").
void GetFontFolders(const char* home, std::vector<std::string>& folders);

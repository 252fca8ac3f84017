#pragma once
// The Linux font lists behind TextRenderingPrivate::GetFontPaths (Runtime/Text/PlatformFonts.h):
// the font files under a root ("/usr/share/fonts" in the player), directory by directory.
#include <string>
#include <vector>

// Every directory the file-tree walk of root reports (root first, links followed as the walk
// follows them), and in each its entries in sorted order whose extension, lower-cased, is exactly
// "ttf", "ttc", "otf" or "dfont". A missing root gives nothing. Not reentrant.
void GetFontPathsUnder(const std::string& root, std::vector<std::string>& paths);

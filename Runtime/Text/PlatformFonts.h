#pragma once
// What the platform tells the font system about the machine's own fonts: the installed font files
// (read into the cache of operating-system fonts) and the families a dynamic font falls back to
// when a character is missing. Each platform shell defines GetFallbacks and GetFontPaths; the
// lists they fill live in the fonts manager, made when FreeType starts and freed when it stops.
#include <string>
#include <vector>

namespace TextRenderingPrivate
{
struct FontsManager
{
    std::vector<std::string> gFontDirs;      // the folders GetFontPaths last searched, in order
    std::vector<std::string> gFontFallbacks; // the fallback families, filled once by GetFallbacks
};
// The lists, made on first use when FreeType was not started yet. Main thread only.
FontsManager& GetFontsManager();
// Frees the lists (FreeType's stop); the next use makes them again.
void DestroyFontsManager();

// The fallback family names, in trial order. Filled on the first call after the lists were made;
// every call until they are freed returns the same list. Main thread only.
const std::vector<std::string>& GetFallbacks();
// Replaces paths with the installed font files of the platform's font folders (gFontDirs). Main
// thread only.
void GetFontPaths(std::vector<std::string>& paths);
} // namespace TextRenderingPrivate

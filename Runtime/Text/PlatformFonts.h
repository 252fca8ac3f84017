#pragma once
// What the platform tells the font system about the machine's own fonts: the installed font files
// (read into the cache of operating-system fonts) and the families a dynamic font falls back to
// when a character is missing. Each platform shell defines them.
#include <string>
#include <vector>

namespace TextRenderingPrivate
{
// The fallback family names, in trial order. Filled on the first call and never changed; every
// call returns the same list. Safe from any thread once the first call has returned.
const std::vector<std::string>& GetFallbacks();
// Replaces paths with the installed font files. Not to be run on two threads at once.
void GetFontPaths(std::vector<std::string>& paths);
} // namespace TextRenderingPrivate

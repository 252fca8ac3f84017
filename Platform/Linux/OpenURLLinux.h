#pragma once
// Opens a URL in the user's default handler ("xdg-open", looked up in PATH) and returns at once.
#include <string>

void OpenURL(const std::string& url);

// The handler program (a name looked up in PATH, or a path); tests put a double here.
void SetOpenURLProgram(const std::string& program);

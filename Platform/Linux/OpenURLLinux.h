#pragma once
// Opens a URL in the user's default handler ("xdg-open", looked up in PATH) and returns at once.
// A URL that begins with '-' is refused with an error: the handler would take it for an option.
#include <string>

void OpenURL(const std::string& url);

// The handler program (a name looked up in PATH, or a path); tests put a double here.
void SetOpenURLProgram(const std::string& program);

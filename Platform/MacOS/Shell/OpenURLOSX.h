#pragma once
// Application.OpenURL on macOS: the URL goes to the system's default handler as one URL object,
// never through a shell or a command line. Main thread.
#include <string>

// False (with an error) when the URL is not valid UTF-8 or not a well-formed absolute URL (a
// scheme, then no spaces or control characters), or the system cannot make a URL of it.
bool OpenURLOSX(const std::string& url);
// Installs the shell's application operations (the platform, the language, the game's folders in
// the bundle player's forms and the URL opening) for the engine's script calls.
void InstallMacApplicationOperations();

#pragma once
// The start of the scripting runtime from a player's shell, in the one order every shell keeps. The
// runtime registers its internal calls once, as it starts, and some stand only for a shell that
// answers them: the mapped-controller call for a shell whose installed input answers it
// (PlatformInput.h), the game-service group for a shell that has the service (GameCenter.h). So the
// shell's input and its game-service switch are set first, then the runtime starts. Main thread,
// once per process.
#include <string>
#include <vector>

struct ShellScripting
{
    void (*installInput)() = nullptr; // installs the shell's platform input
    bool gameService = false;         // the shell has the game service
    // Where the runtime finds the assemblies, its configuration and its library (LoadMonoLibrary).
    std::vector<std::string> assemblyFolders;
    std::string configFolder;
    std::string libraryFolder;
};

// False when the runtime cannot be loaded or started (LoadMonoLibrary has printed why); the shell's
// input and switch stay set.
bool StartShellScripting(const ShellScripting& shell, int argc, char** argv, bool enableDebugger);

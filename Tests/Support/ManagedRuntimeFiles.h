#pragma once
// Puts the managed runtime into a data folder as a game ships it: "Mono/libmono.so",
// "Mono/etc/mono/config", "lib/libmono-native.so" (the runtime's native helper, which formats
// numbers, strings and dates), "Managed/mscorlib.dll" and "Managed/TavloEngine.dll". Copies, or
// symbolic links when link is true (faster for the many folders of the tests).
#include <string>

bool InstallManagedRuntime(const std::string& dataFolder, bool link);
// Loads and starts the runtime from a data folder's "Managed" and "Mono" folders, as the player
// does, and loads the engine's assembly through a new script manager (false when the player's
// LoadMonoLibrary fails). Brings the object model up first when the test has not.
bool StartManagedRuntime(const std::string& dataFolder);
// The runtime library that the build makes.
std::string GetBuiltMonoLibraryPath();
// The managed callers of the exception tests.
std::string GetExceptionFixtureAssemblyPath();
// The script classes of the scripting-layer and serialization tests (references the engine assembly).
std::string GetScriptingFixtureAssemblyPath();
// Game scripts for the player's own tests (references the engine assembly; namespace "PlayerScripts").
std::string GetPlayerScriptsFixtureAssemblyPath();
// The script that sweeps the engine assembly's internal calls (namespace "CallSweep").
std::string GetCallSweepFixtureAssemblyPath();
// The game scripts that make the mistakes games make (namespace "ScriptMistakes").
std::string GetScriptMistakesFixtureAssemblyPath();

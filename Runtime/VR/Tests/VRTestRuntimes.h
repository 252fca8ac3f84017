#pragma once
// Where the simulated headset runtimes the build makes are found, and the plug-in search the tests
// point at one of them.
#include <string>

// The Plugins folder of a runtime copy (its build target's name) beside the test program.
std::string VRRuntimeFolder(const char* variant);
// The folder the shell's plug-in search looks in (lib<name>.so); empty: it finds nothing.
void SetVRPluginsFolder(const std::string& folder);

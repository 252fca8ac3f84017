#pragma once
// Marrowyn's Game Center glue: the script bindings' requests (Runtime/Player/GameCenter.h) carried
// out over the platform's GameKit. Installed by the shell before the scripting runtime starts.
// Main thread.

namespace GameCenter
{
void InstallShellGameCenterGlue();
} // namespace GameCenter

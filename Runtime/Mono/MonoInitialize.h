#pragma once
// Starting the managed runtime once its entry points are bound. Main thread, once per process.
#include <string>
#include <vector>

// Sets the runtime's folders and search path, parses its configuration, creates the root domain
// and registers the internal calls. False when the root domain cannot be created.
bool InitializeMonoFromMain(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir, int argc,
                            char** argv, bool enableDebugger);
// Registers every internal call of the player with the runtime.
void RegisterAllInternalCalls();

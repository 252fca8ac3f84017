#pragma once
// The command line the player was started with. Options are a dash and a name, matched without
// regard to letter case; an option's values are the arguments after it up to the next one that
// begins with a dash. SetupArgv runs first thing on the main thread; later queries are read-only
// and may come from any thread (the relaunch arguments are main-thread only).
#include <string>
#include <vector>

void SetupArgv(int argc, const char** argv);
// True when some argument, element 0 included, is "-" followed by name in any letter case.
bool HasARGV(const char* name);
// The values of the first occurrence of the option.
std::vector<std::string> GetValuesForARGV(const char* name);
// The first value, or "" when the option is missing or has no value.
std::string GetFirstValueForARGV(const char* name);
int GetArgc();
const char** GetArgv();
// Every argument after element 0.
std::vector<std::string> GetAllArguments();

bool IsBatchmode();
void SetIsBatchmode(bool batchmode);
bool IsTestRun();
// True when neither batch mode nor an automated run is set.
bool IsHumanControllingUs();

// One console line per argument; the value after any case of "-password" prints as "(hidden)".
void PrintARGV();

void SetRelaunchApplicationArguments(const std::vector<std::string>& arguments);
std::vector<std::string> GetRelaunchApplicationArguments();

// Logs a non-empty text as an error; in batch mode then writes the abort text to the real
// standard output and ends the process with status 1.
void CheckBatchModeErrorString(const std::string& error);

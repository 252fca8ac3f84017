#pragma once
// Runs a program to completion and captures its exit status and output, for end-to-end tests.
#include <map>
#include <string>
#include <vector>

struct ProgramResult
{
    int exitCode = -1;     // the status passed to exit, or 128 + signal number when killed
    std::string output;    // standard output
    std::string errors;    // standard error
    bool timedOut = false; // killed after the time limit
};

struct ProgramOptions
{
    std::string workingDirectory;                   // empty: the current one
    std::map<std::string, std::string> environment; // added to (or replacing in) the inherited one
    double timeoutSeconds = 60.0;
    std::string argv0; // element 0 of the arguments; empty: the path
    // Once standard output holds this text, the program is sent the signal (once).
    std::string signalWhenOutputHas;
    int signalNumber = 2; // SIGINT
    // When not 0, the program's address space is held to this many bytes: an allocation past it
    // fails in the program instead of taking the machine's memory.
    size_t addressSpaceLimit = 0;
    // A program built with the address sanitizer checks for leaks as it exits, and that check's
    // tracer crashes now and then on a loaded machine (it reports a fatal error of its own, and the
    // program exits with 1 after a run that was otherwise whole). Such a run is repeated once; the
    // result says so in its errors. A caller whose program must not run twice turns it off (a
    // failed first run then stands, as it would have anyway).
    bool repeatWhenTheLeakCheckCrashes = true;
};

// True when the errors are those of a leak check whose own tracer crashed.
bool LeakCheckerCrashed(const std::string& errors);

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const ProgramOptions& options = ProgramOptions());

// Puts the program from at path (a game's executable beside its data folder): a hard link, or a
// copy where no link can be made, executable; false when neither works.
bool PlaceProgram(const std::string& from, const std::string& path);

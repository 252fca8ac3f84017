#pragma once
// Finding the source location of a managed exception in its post-processed stack trace, whose
// frames name their source as "(at " + path + ":" + line + ")".
#include <string>

// Sets path and line from the first frame that lies in the game's folder or has a relative path;
// a frame of code built elsewhere (a drive-letter path outside the current directory) is passed
// over when a later frame qualifies. Leaves both unchanged when the file system is not mounted or
// the trace names no source.
void ExceptionToLineAndPath(const std::string& stackTrace, int& line, std::string& path);

#pragma once
// The Linux console: the console log opens at the first console line once the player settings
// exist, into "Player.log" in the user's ".config/tavlo3d" folder (or TAVLO_LOG_FILE) when the
// settings ask for a player log. Main thread at start-up, like the console printer's first line.
#include <cstdio>

// Opens the player log as the console file and points standard output and error at it. Without
// a usable path (no HOME and no TAVLO_LOG_FILE) the console stays on standard output. Null when
// the file cannot be opened (the next console line tries again).
FILE* OpenPlayerLogConsole();

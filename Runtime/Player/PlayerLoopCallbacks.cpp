#include "Runtime/Player/PlayerLoopCallbacks.h"

// Constant-initialised: modules may fill slots from their static initialisers.
constinit PlayerLoopCallbacks gPlayerLoopCallbacks;

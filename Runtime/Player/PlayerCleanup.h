#pragma once
// Ending the player: scripts are told and may refuse, then the engine is torn down. Main thread.

// False when the quit was cancelled (not forced and both quit flags cleared again); the player
// then goes on running. True once the engine is torn down; only RuntimeCleanup may follow.
bool PlayerCleanup(bool force);
// The engine's part of the teardown: the graphics device and the managers. Always true.
bool CleanupEngine();

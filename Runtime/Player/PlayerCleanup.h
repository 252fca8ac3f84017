#pragma once
// Ending the player: scripts are told and may refuse, then the engine is torn down. Main thread.

// False when the quit was cancelled (not forced and both quit flags cleared again); the player
// then goes on running. True once the engine is torn down: the playerQuit callbacks, the preload
// manager, the preferences, the engine, the scripting runtime, the job system, the input and the
// persistent manager, in that order. Only RuntimeCleanup may follow.
bool PlayerCleanup(bool force);
// The engine's part of the teardown: every object, the classes and modules, the graphics device,
// the batch-delete thread, the background job queue and the screen manager. Always true.
bool CleanupEngine();
// Destroys every object in five passes: scene roots (neither persistent nor hidden), the remaining
// roots, every other object that is neither hidden nor a manager (then midCleanupAllObjects
// runs), the hidden ones, the managers of slots 27 down to 1, and whatever is left (the player
// settings of slot 0 among them). Object creation is locked from the third pass to the end. Each
// pass collects identifiers first and looks each up again at its turn.
void CleanupAllObjects();

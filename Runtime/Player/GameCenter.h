#pragma once
// The main-thread delivery of platform game-service completions: requests complete on other threads
// and queue their callback here; the frame delivers them one at a time. This player has no game
// service, so nothing queues here in it; the queue is what the shells' services post to.
// TriggerCallbackOnMainThread is thread-safe; ExecuteGameCenterCallbacks is main thread only.

namespace GameCenter
{
using Callback = void (*)(void* userData);

// Queues callback(userData) for the main thread.
void TriggerCallbackOnMainThread(Callback callback, void* userData);
// Delivers the oldest queued callback, if any: at most one per call (the player loop calls it once
// per frame).
void ExecuteGameCenterCallbacks();
} // namespace GameCenter

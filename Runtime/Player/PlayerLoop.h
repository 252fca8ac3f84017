#pragma once
// One frame of the player: a fixed sequence of calls through gPlayerLoopCallbacks, the slots that
// modules fill (PlayerLoopCallbacks.h), with a re-entry guard and the "world playing" flag sampled
// once per frame. Main thread only.
#include <cstdint>

// Stores the player's own forwarders in their slots. Called at the end of the engine's start
// without graphics.
void InitPlayerLoopCallbacks();
// Runs one frame. A call from inside a frame logs an error and returns without calling any slot.
void PlayerLoop();
// The idle step of a main-thread caller that waits for a load: sleeps 10 ms.
void SceneLoadingLoop();

bool IsInsidePlayerLoop();
bool IsWorldPlayingThisFrame();
bool IsFirstFrame();
void SetIsFirstFrame(bool first);
bool HasFrameToPresent();
void SetHasFrameToPresent(bool present);
bool NeedToPerformRendering();
void SetNeedToPerformRendering(bool perform);
// Set by the profiler for the frames it records.
bool IsProfilerEnabledThisFrame();
void SetProfilerEnabledThisFrame(bool enabled);
// The system's raw monotonic clock in nanoseconds.
uint64_t GetTimestamp();

// Frame events: each calls its event slot only when flag is set. PlayerSendFrameComplete first runs
// the end-of-frame delayed calls whatever the flag.
// Called with true just before and false just after every present, when set.
extern void (*g_PresentCallback)(bool beforePresent);
// Presents by the device's present mode (1 always, 0 only on a first frame), then clears the
// first-frame flag.
void PresentAfterDraw(int mode);

void PlayerSendFrameStarted(bool flag);
void PlayerSendFrameComplete(bool flag);
void PlayerSendFramePostPresent(bool flag);
void PlayerUpdateCanvases();
void PlayerEmitCanvasGeometry();
void PlayerRenderCanvasOverlays(int displayIndex);
void PlayerRenderTavloGUI(int displayIndex);
// Frees the render buffers unused for 15 frames, then calls the text-rendering collection slot.
void PlayerCleanupCachedData();
// Renders the cameras and overlays of every active display and marks a frame to present; with
// present, ends the frame and presents it at once (without the present callback). A lost device
// that cannot be restored skips the frame with a log line.
void PlayerRender(bool present);

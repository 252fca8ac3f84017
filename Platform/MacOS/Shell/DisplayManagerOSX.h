#pragma once
// Marrowyn's display table: the window system's screens listed once at start-up (at most 8, the
// rest left out), display 0 active from the start, further displays activated by the scripts
// (which switches the player window to full screen at the desktop size first), and the list
// announced to the managed Display class once graphics are up. Main thread.
//
// These are the engine's display-manager calls (Runtime/GfxDevice/TavloDisplayManager.h) on a
// Mac; on this machine the engine library holds Lumbrel's, so Marrowyn's live in their own
// namespace here and the player installs them into the engine's hook (MarrowynEngineServices.h).
#include "Runtime/GfxDevice/TavloDisplayManager.h"

namespace marrowyn
{
// Lists the screens; always true.
bool TavloDisplayManager_Initialize();
int TavloDisplayManager_DisplayCount();
// Null outside 0 .. count - 1.
DisplayDevice* TavloDisplayManager_GetDisplayDeviceAt(int index);
// False outside the table.
bool TavloDisplayManager_DisplayAvailable(int index);
// True for 0 always; false outside the table.
bool TavloDisplayManager_DisplayActive(int index);
// The outputs stay as they are outside the table.
void TavloDisplayManager_DisplaySystemResolution(int index, int* width, int* height);
void TavloDisplayManager_DisplayRenderingResolution(int index, int* width, int* height);
// False outside the table, for an unavailable display, or when the screen manager cannot go to
// multi-display output; for display 0 that switch's answer. Otherwise the real device is asked to
// show the display (under its thread ownership), its answer becomes the display's active flag,
// and the answer is true.
bool TavloDisplayManager_ActivateDisplay(int index);
// Display 0 at (0, 0) for every position.
int TavloDisplayManager_RelativeMouseAt(int x, int y, int* relativeX, int* relativeY);
void TavloDisplayManager_DisplayRenderingBuffers(int index, void* color, void* depth);
void TavloDisplayManager_SetRenderingResolution(int index, int width, int height);
int TavloDisplayManager_SetDisplayParam(int index, int param, void* value);
// Display.RecreateDisplayList of the engine's assembly with 0 .. count - 1 (nothing without the
// scripting runtime); an exception it raises is left alone.
void TavloDisplayManager_InitScripting();
} // namespace marrowyn

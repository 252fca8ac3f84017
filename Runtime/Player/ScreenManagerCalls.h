#pragma once
// What the frame asks of the screen manager, answered as a player without a window would (no size,
// no request, nothing stereoscopic) while no screen manager exists; the calls that tell it
// something then do nothing. Main thread.

bool ScreenManagerExists();
int ScreenManagerGetWidth();
int ScreenManagerGetHeight();
void ScreenManagerSetCursorInsideWindow(bool inside);
// Applies a pending resolution request; true when one was pending.
bool ScreenManagerSetRequestedResolution();
void ScreenManagerSetupDisplay(int displayIndex);
bool ScreenManagerIsStereoscopic();

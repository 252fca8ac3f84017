#pragma once
// What the frame asks of the screen manager. No screen manager exists yet: until it does these
// answer as a player without a window would (no size, no request, nothing stereoscopic) and the
// calls that tell it something do nothing; its own code replaces these bodies. Main thread.

bool ScreenManagerExists();
int ScreenManagerGetWidth();
int ScreenManagerGetHeight();
void ScreenManagerSetCursorInsideWindow(bool inside);
// Applies a pending resolution request; true when the resolution changed.
bool ScreenManagerSetRequestedResolution();
void ScreenManagerSetupDisplay(int displayIndex);
bool ScreenManagerIsStereoscopic();

#pragma once
// The player window's input set-up: which X events the window receives, and the reset of the
// engine's input state. Main thread.

// The X event classes of the player window: key and button presses and releases, leaving,
// pointer motion, exposure, structure and focus changes.
constexpr long kPlayerWindowInputMask = 0x22806F;

// Caches the screen manager's display and window and selects the input events on the window.
void ResetInput();
void ResetInputAfterPause();

#pragma once
// Lumbrel's display manager: the engine's display list (Runtime/GfxDevice/TavloDisplayManager.h)
// as the Linux shell lists it, and the shell's own part of a display's activation.
#include "Runtime/GfxDevice/TavloDisplayManager.h"

// The screen manager's switch of the player window to multi-display mode. The Linux shell
// supplies it; a program without a player window has none (false).
bool ActivateScreenManagerMultiDisplay();

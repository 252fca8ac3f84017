#pragma once
// A game of canvases of every kind over a black view from a camera at (0, 0, -5): overlay "Back"
// (order -3, a red square at (-40, 0)); overlay "Front" (order 5) whose "Fader" group the player
// scripts' "GroupFade" fades from opaque to clear over the first second, above a blue square at
// (40, 0); a camera canvas of the main camera at plane distance 1 with a green square at (0, 80); a
// world canvas at (0, -1.2, 0), scaled by 0.01, with a yellow square; and overlay "Elsewhere" (order
// 10) naming the display elsewhereDisplay, with a white square at (0, 0). Squares are 100 by 100,
// drawn by the player scripts' "LayeredSquare"; positions are canvas pixels from the middle, y up.
#include <string>

bool WriteCanvasLayersGame(const std::string& folder, int elsewhereDisplay, std::string* error);

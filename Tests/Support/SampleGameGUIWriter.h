#pragma once
// A test game for the immediate-mode GUI's core: a camera clearing to kGUICoreBackground, two roots
// with the player scripts' "IMGUICoreGameBack" (a box at depth 1) and "IMGUICoreGame" (a box at depth
// 0 over it, a scrolled clip, two text fields, the game skin's box and label), and what the GUI
// draws with: its blit, texture and text shaders under their names, the last two clipped through the
// clip texture, the built-in font, and "GameSkin/GameSkin.guiskin" among the built-in resources (a
// magenta box texture, yellow labels).
#include <string>

#include "Runtime/Core/Math/Color.h"

namespace SampleGameGUI
{
const ColorRGBAf kGUICoreBackground(0.2F, 0.2F, 0.2F, 1.0F);
bool WriteGUICoreGame(const std::string& folder, std::string* error);
} // namespace SampleGameGUI

#pragma once
// A test game for the GUI's controls: a camera clearing to kGUIGameBackground and a root "GUIGame"
// with the script "GUIControlsGame" (the player scripts' fixture), and what the GUI draws with: its
// texture and text shaders under their names and the built-in font.
#include <string>

#include "Runtime/Core/Math/Color.h"

namespace SampleGameGUIControls
{
const ColorRGBAf kGUIGameBackground(0.2F, 0.2F, 0.2F, 1.0F);
bool WriteGUIControlsGame(const std::string& folder, std::string* error);
} // namespace SampleGameGUIControls

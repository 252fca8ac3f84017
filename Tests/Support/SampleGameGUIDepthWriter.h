#pragma once
// A test game for the GUI's depth order: a camera clearing to kGUIDepthBackground and two roots with
// the player scripts' "GUIDepthGameBack" (at depth 5: a red button, a magenta one and a blue window
// over the latter holding a yellow button) and "GUIDepthGameFront" (at depth -1: a green button
// over the red one and the window's title), and the GUI's texture and text shaders under their
// names with the built-in font.
#include <string>

#include "Runtime/Core/Math/Color.h"

namespace SampleGameGUIDepth
{
const ColorRGBAf kGUIDepthBackground(0.2F, 0.2F, 0.2F, 1.0F);
bool WriteGUIDepthGame(const std::string& folder, std::string* error);
} // namespace SampleGameGUIDepth

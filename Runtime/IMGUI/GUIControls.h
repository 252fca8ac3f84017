#pragma once
// The natively built controls of the immediate-mode GUI: a label, a push button and a toggle. Each
// is called once per GUI event inside OnGUI; it reads the event, moves the hot control, keyboard
// focus and changed flag of the display's GUI state, and draws with its style on repaints. Main
// thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIContent.h"

class GUIState;
class GUIStyle;

namespace IMGUI
{
// The hints under which buttons and toggles ask for their identifiers.
constexpr int kButtonHint = 2001146706;
constexpr int kToggleHint = int(0x95A3A774U);

// Draws on repaints only and never reacts; shows its tooltip when the mouse is over the visible
// part of it.
void GUILabel(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style);
// True when clicked: pressed and released inside, or Space while it has keyboard focus.
bool GUIButton(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style, int controlID);
bool GUIButton(GUIState& state, const Rectf& position, GUIContent& content, GUIStyle& style);
// The new value: flipped by a click as a button is.
bool GUIToggle(GUIState& state, const Rectf& position, bool value, GUIContent& content, GUIStyle& style, int controlID);
bool GUIToggle(GUIState& state, const Rectf& position, bool value, GUIContent& content, GUIStyle& style);
} // namespace IMGUI

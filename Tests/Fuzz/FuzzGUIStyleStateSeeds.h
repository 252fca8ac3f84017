#pragma once
// Seeds for the style's state choice and its rectangles: skins whose styles have a background in
// one state only (so every other state falls back, text colour and all), borders and overflows
// past any texture or screen, and paddings far below zero under a real background; and GUI events
// for displays past the ones this machine has.
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"

namespace fuzz
{
inline void SetGUIStyleStates(GUIStyle& style, int32_t normal, int32_t others)
{
    style.m_Normal.m_Background = PPtr<Texture2D>(normal);
    for (GUIStyleState* state : {&style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal, &style.m_OnHover,
                                 &style.m_OnActive, &style.m_OnFocused})
        state->m_Background = PPtr<Texture2D>(others);
    // Each state its own colour, so that a fallback that takes one state's background with
    // another's colour shows.
    int i = 0;
    for (GUIStyleState* state : {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal,
                                 &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused})
        state->m_TextColor = ColorRGBAf(float(i++) / 8.0F, 0.5F, 1.0F, 1.0F);
}

// The image only on normal: every other state falls back to it.
inline void NormalBackgroundOnly(GUIStyle& style, int32_t image)
{
    SetGUIStyleStates(style, image, 0);
}

// The image only on hover and on-hover: normal, active, focused and on-normal have none.
inline void HoverBackgroundOnly(GUIStyle& style, int32_t image)
{
    SetGUIStyleStates(style, 0, 0);
    style.m_Hover.m_Background = PPtr<Texture2D>(image);
    style.m_OnHover.m_Background = PPtr<Texture2D>(image);
}

// No state has a background at all.
inline void NoBackgrounds(GUIStyle& style, int32_t)
{
    SetGUIStyleStates(style, 0, 0);
}

// Borders and overflows far larger than the image and the rectangle, some at the bounds of the type.
inline void HugeBorders(GUIStyle& style, int32_t image)
{
    SetGUIStyleStates(style, image, image);
    style.m_Border.m_Left = std::numeric_limits<int32_t>::max();
    style.m_Border.m_Right = 1 << 30;
    style.m_Border.m_Top = 100000;
    style.m_Border.m_Bottom = std::numeric_limits<int32_t>::max();
    style.m_Overflow.m_Left = 1 << 30;
    style.m_Overflow.m_Right = std::numeric_limits<int32_t>::max();
    style.m_Overflow.m_Top = 65536;
    style.m_Overflow.m_Bottom = 1 << 29;
}

// Paddings and margins far below zero, and a border of mixed signs, under a real background.
inline void NegativePaddingsWithBackground(GUIStyle& style, int32_t image)
{
    SetGUIStyleStates(style, image, 0);
    for (RectOffset* offset : {&style.m_Padding, &style.m_Margin})
    {
        offset->m_Left = -1000000;
        offset->m_Right = std::numeric_limits<int32_t>::min();
        offset->m_Top = -300;
        offset->m_Bottom = std::numeric_limits<int32_t>::min() + 1;
    }
    style.m_Border = RectOffset();
    style.m_Border.m_Left = std::numeric_limits<int32_t>::max();
    style.m_Border.m_Right = std::numeric_limits<int32_t>::min();
    style.m_ImagePosition = 1;
}

struct GUIStyleStateSeed
{
    const char* name;
    // The image is the instance identifier of a loaded texture.
    void (*spoil)(GUIStyle&, int32_t image);
};

const GUIStyleStateSeed kGUIStyleStateSeeds[] = {
    {"normal-background-only", &NormalBackgroundOnly},
    {"hover-background-only", &HoverBackgroundOnly},
    {"no-backgrounds", &NoBackgrounds},
    {"huge-borders", &HugeBorders},
    {"negative-paddings-with-background", &NegativePaddingsWithBackground},
};

// GUI event seeds in the events harness's form: a header (script count, flags), events of twelve
// bytes (type, x, y, delta, character, key, modifiers, display), then the scripts' program.
struct GUIEventSeed
{
    const char* name;
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> events;
    std::vector<uint8_t> program;
};

// A click, keys and repaints on displays 8 and 9, then the same on display 0, over scripts that ask
// for identifiers, push clips and declare a window.
inline std::vector<GUIEventSeed> GUIEventDisplaySeeds()
{
    return {
        {"displays-past-the-machine",
         {3, 0},
         {{0, 15, 0, 15, 0, 0, 0, 0, 0, 0, 0, 8},
          {1, 15, 0, 15, 0, 0, 0, 0, 0, 0, 0, 8},
          {4, 15, 0, 15, 0, 0, 0, 9, 0, 0, 0, 9},
          {7, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9},
          {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8},
          {0, 15, 0, 15, 0},
          {7, 5, 0, 5, 0}},
         {0, 1, 0, 1, 0, 1, 10, 0, 10, 0, 100, 0, 50, 0, 0, 0, 236, 255, 2}},
        {"window-on-display-nine",
         {1, 0},
         {{0, 20, 0, 10, 0, 0, 0, 0, 0, 0, 0, 9},
          {3, 60, 0, 30, 0, 40, 20, 0, 0, 0, 0, 9},
          {1, 60, 0, 30, 0, 0, 0, 0, 0, 0, 0, 9},
          {7, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0, 9},
          {7, 30, 0, 40, 0}},
         {0xf0, 0, 0, 200, 100, 0, 3, 0xf2, 0, 4, 80, 20}},
    };
}
} // namespace fuzz

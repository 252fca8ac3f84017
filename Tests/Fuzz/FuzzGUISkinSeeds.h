#pragma once
// The GUI skin seeds: a skin as the data folder stores it, whose every style is spoilt one way:
// backgrounds and fonts that name no loaded object, fixed sizes past any screen (and not numbers),
// and paddings, margins, borders and overflows far below zero.
#include <cstdint>
#include <limits>

#include "Runtime/IMGUI/GUIStyle.h"

namespace fuzz
{
// Instance identifiers that no object of the run has.
constexpr int32_t kGUISkinMissingTexture = 0x3ffffff1;
constexpr int32_t kGUISkinMissingFont = 0x3ffffff3;

inline void SpoilGUIStyleReferences(GUIStyle& style)
{
    for (GUIStyleState* state : {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal,
                                 &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused})
        state->m_Background = PPtr<Texture2D>(kGUISkinMissingTexture);
    style.m_Font = PPtr<TextRendering::Font>(kGUISkinMissingFont);
}

inline void SpoilGUIStyleSizes(GUIStyle& style)
{
    style.m_FixedWidth = std::numeric_limits<float>::max();
    style.m_FixedHeight = std::numeric_limits<float>::quiet_NaN();
    style.m_FontSize = std::numeric_limits<int32_t>::max();
    style.m_ContentOffset = Vector2f(1e30F, -std::numeric_limits<float>::infinity());
    style.m_WordWrap = true;
    style.m_ImagePosition = 0x7fffffff;
    style.m_Alignment = -5;
}

inline void SpoilGUIStyleOffsets(GUIStyle& style)
{
    for (RectOffset* offset : {&style.m_Padding, &style.m_Margin, &style.m_Border, &style.m_Overflow})
    {
        offset->m_Left = std::numeric_limits<int32_t>::min();
        offset->m_Right = -1000000;
        offset->m_Top = std::numeric_limits<int32_t>::min() + 1;
        offset->m_Bottom = -7;
    }
    style.m_FixedWidth = 1e-30F;
}

struct GUISkinSeed
{
    const char* name;
    void (*spoil)(GUIStyle&);
};

const GUISkinSeed kGUISkinSeeds[] = {
    {"missing-textures-and-fonts", &SpoilGUIStyleReferences},
    {"huge-fixed-sizes", &SpoilGUIStyleSizes},
    {"negative-paddings", &SpoilGUIStyleOffsets},
};
} // namespace fuzz

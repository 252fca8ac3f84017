#pragma once
// What a control shows: a text, an image (instance identifier of a texture, 0 for none) and a
// tooltip.
#include <string>

struct GUIContent
{
    std::u16string m_Text;
    std::u16string m_Tooltip;
    int m_Image = 0;
};

#pragma once
// Colour texts of the script API and of rich-text colour tags.
#include "Runtime/Core/Math/Color.h"

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits of either case) or one of the 22 colour
// names, ASCII case ignored. out is set to white with full alpha first, so it holds that on failure;
// where only three bytes are read alpha stays 255.
bool TryParseHtmlColor(const char* text, ColorRGBA32& out);

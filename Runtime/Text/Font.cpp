#include "Runtime/Text/Font.h"

TAVLO_IMPLEMENT_CLASS(TextRendering::Font, "Font", "TextRendering", 128, kClassNone);

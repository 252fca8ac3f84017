#include "Runtime/Renderers/Sprite.h"

TAVLO_IMPLEMENT_CLASS(Sprite, "Sprite", "", 213, kClassNone);

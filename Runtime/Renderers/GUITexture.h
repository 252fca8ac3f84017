#pragma once
// Screen-space texture drawing for the GUI and the overlays of the player's frame. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

class Material;
class Texture;

// Draws the whole texture over the screen rectangle in the current coordinates, tinted by the
// colour, through the material (the GUI texture material when none is given); pass -1 draws every
// pass. A null texture logs "DrawGUITexture: texture is null" and draws nothing. Until the GUI
// texture material exists this form checks its arguments and draws nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);

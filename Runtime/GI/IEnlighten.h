#pragma once
// What the rest of the engine asks of the real-time GI module, reached through GetIEnlighten (null
// while no module is installed, as in this player). Main thread.
#include "Runtime/Core/Math/Color.h"

class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // The emissive colour of a renderer that has a real-time lightmap changed.
    virtual void FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) = 0;
};

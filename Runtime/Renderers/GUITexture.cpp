#include "Runtime/Renderers/GUITexture.h"

#include "Runtime/Core/Logging/LogAssert.h"

void DrawGUITexture(const Rectf&, Texture* texture, ColorRGBA32, Material*, int)
{
    if (texture == nullptr)
        ErrorString("DrawGUITexture: texture is null");
}

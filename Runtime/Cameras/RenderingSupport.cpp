/*
 * Answers whether shadows can be drawn from the graphics device's capabilities alone.
 */
#include "Runtime/Cameras/RenderingSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

bool CheckPlatformSupportsShadows()
{
    return GetGraphicsCaps().hasShadows;
}

#pragma once
// A render surface over an OpenGL texture or renderbuffer that a plug-in made, for a player that
// renders through OpenGL. Thread of the device.
#include <cstdint>

struct RenderSurfaceBase;
struct RenderSurfaceDesc;

// surface (a handle of the graphics device, a threaded client's too) is updated in place through
// its native surface, a new one is made for null; the GL texture gets the surface's texture
// identifier (a new one when it has none), renderbuffer and internalFormat are the GL names the
// surface takes otherwise.
RenderSurfaceBase* TavloCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t glTexture,
                                                  uint32_t renderbuffer, uint32_t internalFormat,
                                                  const RenderSurfaceDesc& desc);

#pragma once
// GPU operations on cubemap render textures for reflection probes. CubemapGPUBlend draws one
// full-face quad per face and mip level of the destination with the hidden "Hidden/CubeBlend"
// shader, which mixes two cubemaps ("_TexA", "_TexB") by "_value". Main thread only (render
// textures, materials and the graphics device are used directly).
//
// Least real so far: the blend only; the convolution of a probe's mip chain is not here yet.
class RenderTexture;
class Texture;

// Blends a and b into destination with the factor held to 0..1. False, drawing nothing, when the
// blend shader or the graphics device is missing. The destination must not be null.
bool CubemapGPUBlend(Texture* a, Texture* b, float blend, RenderTexture* destination);

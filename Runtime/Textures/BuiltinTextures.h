#pragma once
// The engine's own small textures, made on first use and kept for the rest of the run (made again
// should the object table have been emptied meanwhile). Main thread.
class Texture2D;

namespace builtintex
{
// A 1 x 1 opaque white texture.
Texture2D* GetWhiteTexture();
} // namespace builtintex

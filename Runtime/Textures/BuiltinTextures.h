#pragma once
// The engine's own small textures (white, black, red, grey, a flat normal map, a grey ramp, a
// halo, the light attenuation curve, the N.H x roughness table, a random rotation pattern, dither
// masks, a black cube and one default per texture dimension), generated once when the graphics
// device starts and bound to the device's built-in texture slots and to the default texture
// bindings shaders fall back to. Dimensions the device lacks get no default (identifier 0).
// Should the object table have been emptied since (a runtime started again), the next generation
// or getter makes them anew. Main thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture2D;
class Texture3D;
class Cubemap;
namespace Lumivex
{
struct TexEnv;
}

namespace builtintex
{
// Makes everything once; later calls do nothing while the textures live.
void GenerateBuiltinTextures();
// Binds the textures to the current device's built-in slots (again after a device change).
void ReinitBuiltinTextures();
// Destroys the textures still alive (the objects' clean-up has destroyed them in a player) and
// forgets them.
void CleanupBuiltinTextures();
bool AreBuiltinTexturesGenerated();

// The light falloff curve the attenuation texture samples; the lighting code installs it.
using LightAttenuationFunction = float (*)(float t);
void SetLightAttenuationFunction(LightAttenuationFunction function);

// Generate first if need be (the splash may draw before the graphics start in a player without
// them).
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetRedTexture();
Texture2D* GetGrayTexture();
Texture2D* GetGrayRampTexture();
Texture2D* GetNormalMapTexture();
Texture2D* GetRandomRotationTexture();
Texture2D* GetNHxRoughnessTexture();
Texture2D* GetDitherMaskTexture2D();
// Null without device support for 3D textures.
Texture3D* GetDitherMaskTexture3D();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCube();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// dimension 0 to 6, unchecked.
TextureID GetDefaultTexture(int dimension);
const Lumivex::TexEnv* GetDefaultTexEnv(int dimension);
} // namespace builtintex

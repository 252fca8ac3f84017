#pragma once
// GUI drawing is clipped through a 16 x 16 alpha texture with a transparent one-texel border: a
// matrix maps the current clip rectangle onto its opaque interior, so what lies outside samples
// the border. The rectangle and its matrix, the texture and the GUI materials are process-wide and
// created on first use on the main thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

class Material;
class Object;
class Texture2D;

// Maps (x, y, w, h) onto texture coordinates 0.0625 .. 0.9375, every point at z = 1. An empty
// or non-finite rectangle maps everything onto the border texel, so nothing inside it shows.
Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect);
// Stores the rectangle and loads its matrix into the device's "tavlo_GUIClipTextureMatrix".
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();

// Creates "TavloGUIClip" once and sets it as the global "_GUIClipTexture"; null without a device.
Texture2D* InitializeGUIClipTexture();
Texture2D* GetGUIClipTexture();
Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUITextMaterial();

// The game's built-in skin ("GameSkin/GameSkin.guiskin", a script object) for index 0, loaded on
// first use and again after it was unloaded; null for every other index and when the data has none.
Object* GetBuiltinSkin(int index);
// The skin of the mode; every mode uses the built-in skin.
Object* GetDefaultSkin(int skinMode);

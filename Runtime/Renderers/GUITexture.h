#pragma once
// Screen-space texture drawing for the GUI, the script call that draws a texture and the software
// cursor: a texture (or a part of it) into a rectangle in GUI coordinates (y growing downwards) in
// the current matrices, with an optional nine-slice border, through the caller's material or the
// shared one of "Hidden/Internal-GUITexture". Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

struct ChannelAssigns;
class Material;
struct DynamicVBOChunkHandle;
class ShaderPropertySheet;
class Texture;

// The general form: sourceRect in normalised texture coordinates, borders in pixels (not
// stretched; their texture share scaled by borderScale), the colour on every vertex, material null
// for the shared GUI material and a negative pass for every pass. A null texture logs
// "DrawGUITexture: texture is null"; a pass at or past the material's pass count logs "Invalid pass
// number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d"; neither draws anything, nor does a
// vertex chunk the device cannot give.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass);
// The whole texture, no borders.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);
// The whole texture with borders, scaled by 1 or by borderScale.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int pass);
// A part of the texture with borders.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material,
                    int pass);

// Sets "_MainTex" of the sheet to the texture and its placement: a two-dimensional texture whose
// sides are not both powers of two, on a device that cannot sample it so and not used as a
// lightmap of mode 6, is scaled to its data within the padded size; any other gets scale (1, 1)
// and offset (0, 0). Nothing more when the sheet then holds no "_MainTex" texture.
void HandleGUITextureProps(ShaderPropertySheet& sheet, Texture* texture);
// The same with the power-of-two question asked of the given size (a GUI texture's cached one).
void HandleGUITextureProps(ShaderPropertySheet& sheet, Texture* texture, int testedWidth, int testedHeight);

// What the GUI texture element shares with the functions above. The shared material (made on
// first need; null without the shader). floor(v + 0.5) as the GUI rounds pixel edges. The 4 x 4
// grid of the nine-slice (columns xs with us, rows ys with vs, row by row) written into a chunk of
// the device's dynamic buffer with its 54 indices (false, nothing written, when the device cannot
// give one), and that chunk drawn with the channels of an applied pass.
Material* GetGUI2DMaterial();
float RoundToGUIPixel(float v);
bool WriteGUITextureGrid(DynamicVBOChunkHandle& chunk, const float (&xs)[4], const float (&us)[4],
                         const float (&ys)[4], const float (&vs)[4], ColorRGBA32 color);
void DrawGUITextureChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels);

#pragma once
// Packing 2D textures into one atlas texture: a binary-tree rectangle packer over a power-of-two
// canvas that grows until everything fits and reduces the textures once the maximum size is
// reached. DXT data stays compressed when every source is DXT1 or DXT5 with matching mip maps and
// none needs reducing. Rectangles come out in normalised atlas coordinates. Writes only the atlas
// and the rectangle array; no locks (one atlas is one thread's at a time).
#include "Runtime/Core/Math/Rect.h"

class Texture2D;

namespace TextureAtlas
{
// One region of the canvas: an inner node with two children, or a leaf that may hold a texture.
struct Node
{
    Node() = default;
    Node(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
    ~Node() { Reset(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The leaf that took a w x h rectangle (padding to its right and above it, sides aligned to 4
    // with align4), or null when it does not fit anywhere below this node.
    Node* Insert(float w, float h, float padX, float padY, bool align4);
    // Drops the children and the taken mark; the rectangle stays.
    void Reset();

    Node* first = nullptr;
    Node* second = nullptr;
    float x = 0, y = 0, width = 0, height = 0;
    bool taken = false;
};
} // namespace TextureAtlas

// Packs count distinct, non-null sources into atlas (maxSize at least 8) with padding pixels right
// of and above each; rects receives one rectangle per source. False without a message when even
// 99 reductions cannot make them fit (nothing written), and with "Unable to init atlas texture"
// when the atlas cannot take the size (the rectangles are written).
bool PackTextureAtlas(Texture2D* atlas, int maxSize, int count, Texture2D** sources, Rectf* rects, int padding,
                      int initFlags);
// The script form: sources may hold nulls (a zero rectangle) and repeats (one copy, one rectangle);
// maxSize is held to the device's; with upload, the atlas is uploaded as UploadTextureAtlas does.
bool PackTextureAtlasSimple(Texture2D* atlas, int maxSize, int count, Texture2D** sources, Rectf* rects, int padding,
                            bool upload, bool makeNoLongerReadable);
// Rebuilds an uncompressed atlas's mip maps and uploads it; makeNoLongerReadable drops its CPU copy
// for good.
void UploadTextureAtlas(Texture2D* atlas, bool makeNoLongerReadable);

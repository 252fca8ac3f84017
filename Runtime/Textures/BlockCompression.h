#pragma once
// Run-time DXT compression, unpacking crunched textures to DXT, copies of compressed data into
// larger buffers, and DXT5nm normal maps made plain. Compressed data is 4 x 4 blocks, block rows
// bottom-up like texture rows. Any thread: each call keeps its state to itself.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

// Compresses width x height RGBA32 pixels (rows width x 4 bytes apart) to DXT5 (dxt5) or DXT1
// blocks; edge blocks repeat the image's last columns and rows. destination holds
// CalculateImageSize bytes of the format. dither is passed to the block encoder, whose current
// version ignores it.
void FastCompressImage(int width, int height, const uint8_t* source, uint8_t* destination, bool dxt5, bool dither);

// Unpacks size bytes of crunched data: mipCount levels of imageCount images, each image taking the
// bytes of its full DXT chain. Returns the buffer (freed by the caller under label) with size set to
// its byte count and format to its DXT format; null with an error logged when the data cannot be
// read, is not DXT1, DXT3 or DXT5, or a level does not fit its place in the buffer.
uint8_t* DecompressCrunch(const uint8_t* data, size_t& size, TextureFormat& format, int mipCount, int width, int height,
                          int imageCount, MemLabelIdentifier label);

// Rebuilds z from the x (alpha) and y (green) of each RGBA32 pixel: (x, y, z, 255).
void ConvertDXT5nmNormalMapToPlain(uint8_t* rgba, int pixelCount);
// The same over width x height tightly packed RGBA32 pixels (the row pitch is not used).
void ConvertDXT5nmNormalMapToPlain(ImageReference& image);

// Copies the blocks of a source image into a destination of at least its size in both directions,
// block row by block row; with fillRest the rest of the destination is zeroed. A smaller destination
// is refused: nothing is written and an error is logged.
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* destination, int destinationWidth, int destinationHeight, bool fillRest);
// Copies DXT1 blocks into a DXT5 buffer, each behind an alpha block of 255.
void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                                  int destinationWidth, int destinationHeight);

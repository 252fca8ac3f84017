#pragma once
// PNG and JPEG bytes into 2D textures. The first byte picks the decoder (0xFF JPEG into RGB24,
// 0x89 PNG into ARGB32); data that neither decodes gives the texture the 8 x 8 error image, and the
// load still succeeds. Main thread, except CreateTextureFromBufferOnBackgroundThread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobQueue.h"

class Texture2D;

enum LoadImageCompression
{
    kLoadImageNoCompression = 0,
    kLoadImageCompress = 1,
    kLoadImageCompressDithered = 2,
};

// The error image: 8 x 8 RGB24, rows bottom-up, a red question mark on white.
extern const uint8_t kDummyErrorImage[8 * 8 * 3];

// Decodes into the texture (compressed to DXT5 when asked and the device takes DXT5), then uploads.
// markNonReadable drops readability for good. False only when not even the error image fits.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression compression,
                                 bool markNonReadable);
// The decode alone, without the upload; decoded (when given) tells whether the data decoded or the
// error image stands in.
bool LoadMemoryBufferIntoTextureInternal(Texture2D& texture, const uint8_t* data, size_t size,
                                         LoadImageCompression compression, bool markNonReadable,
                                         bool* decoded = nullptr);

// Any thread but the main one: makes a texture without an instance identifier and decodes into it;
// a main-thread job then gives it its identifier, uploads it and wakes it. Null when the texture
// could not be made. The second form hands out the texture and returns the job's group; with
// refuseUndecodable, data that does not decode gives no texture (and no job) in place of the error image.
Texture2D* CreateTextureFromBufferOnBackgroundThread(const uint8_t* data, size_t size, bool markNonReadable);
JobGroupID CreateTextureFromBufferOnBackgroundThread(const uint8_t* data, size_t size, bool markNonReadable,
                                                     Texture2D*& texture, bool refuseUndecodable = false);
// The main-thread half (the job's body).
void UpdateTextureImageDataOnMainThread(Texture2D* texture);

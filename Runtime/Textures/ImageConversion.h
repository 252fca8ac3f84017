#pragma once
// Encoding CPU images into PNG and JPEG bytes and files. Any thread: every call keeps its state
// to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

// zlib's level for the PNG data the engine writes: screenshots and script encodes favour speed.
constexpr int kPNGCompressionLevel = 1;
// The piece size in which JPEG output reaches its callback.
constexpr size_t kJPGOutputBufferSize = 65535;

// Receives count encoded bytes; called as the encoder produces them.
using ImageOutputFunc = void (*)(void* user, const uint8_t* bytes, size_t count);
// The output callback that appends to the dynamic_array<uint8_t> at user.
void WriteToBufferFunc(void* user, const uint8_t* bytes, size_t count);

// Encodes width x height 8-bit pixels (rows rowBytes apart, bottom row first, as images hold them)
// as a PNG whose first row is the buffer's last: RGB for kTexFormatRGB24, RGBA for any other
// format (whose pixels must then be four bytes R G B A). False on a library error.
bool ConvertBufferToPNGBuffer(const uint8_t* data, unsigned width, unsigned height, unsigned rowBytes,
                              TextureFormat format, void* user, ImageOutputFunc output);
// The same for JPEG at quality (1 ... 100) from R G B pixels; false on a library error (an empty
// image, say), with the library's message printed first.
bool ConvertBufferToJPGBuffer(const uint8_t* data, unsigned width, unsigned height, unsigned rowBytes, int quality,
                              void* user, ImageOutputFunc output);

// Encodes the image, converted first to RGBA32 when its format has alpha and to RGB24 otherwise,
// appending to buffer; true when the buffer holds bytes afterwards.
bool ConvertImageToPNGBuffer(const ImageReference& image, dynamic_array<uint8_t>& buffer);
// The same as JPEG from RGB24.
bool ConvertImageToJPGBuffer(const ImageReference& image, dynamic_array<uint8_t>& buffer, int quality);
// Writes the PNG of the image at path. False, with no file left behind, when the image has no
// pixels, the encoding fails or the file cannot be written; nothing is logged by the encoder.
bool ConvertImageToPNGFile(const ImageReference& image, const std::string& path);

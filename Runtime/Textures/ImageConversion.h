#pragma once
// Encoding CPU images into image files. Any thread (each call works on its own image and file).
#include <string>

class Image;

// zlib's level for the PNG files the engine writes.
constexpr int kPNGCompressionLevel = 6;

// Writes the image as an 8-bit PNG at path: "RGB 24 bit" as colour, "RGBA 32 bit" as colour with
// alpha. The image's bottom row becomes the file's last row. False, with no file left behind,
// when the image is empty or of another format, the file cannot be created, or the encoding or
// the write fails; nothing is logged.
bool ConvertImageToPNGFile(const Image& image, const std::string& path);

#pragma once
// The running executable and the images loaded beside it (for the system information and hardware
// reports), MD5 and SHA-1 digests, and the conversions between the engine's UTF-8 strings and the
// platform's strings, which the portable build holds as UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using PlatformString = std::u16string;

std::string GetApplicationExecutablePath();
// -1 when the file cannot be read.
int64_t GetApplicationExecutableFileSize();
int64_t GetFileSize(const std::string& path);
// Every loaded image but the executable, in the loader's order.
std::vector<std::string> GetLoadedDylibs();
// Their sizes together; an image that cannot be read (deleted since it was loaded) adds nothing.
int64_t GetLoadedDylibFileSize();

// 16 and 20 bytes; always true.
bool ComputeMD5Hash(const uint8_t* data, size_t length, uint8_t* digest);
bool ComputeSHA1Hash(const uint8_t* data, size_t length, uint8_t* digest);

// Empty for a null string.
std::string MakeString(const PlatformString* text);
// Empty for a null pointer or bytes that are not valid UTF-8.
PlatformString MakeNSString(const char* utf8);
PlatformString MakeNSString(const std::string& utf8);

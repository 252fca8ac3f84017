/*
 * Finds file sizes through stat, hashes bytes with OpenSSL's EVP interface and converts text
 * between UTF-8 and UTF-16. The executable's path serves both to measure it and to filter it out
 * of the loaded images. No state is kept between calls, but the path functions need the platform
 * to exist.
 */
#include "Platform/MacOS/Shell/ExecutableHelpers.h"

#include <sys/stat.h>

#include <cstring>

#include <openssl/evp.h>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"

namespace
{
bool Digest(const uint8_t* data, size_t length, uint8_t* digest, const EVP_MD* kind, unsigned size)
{
    // Gives EVP a valid address when data is null, which must come with length 0; the result is
    // then the digest of empty input.
    static const uint8_t kNoBytes = 0;
    unsigned written = 0;
    // EVP refuses only when it cannot allocate its context; the digest is then all zero rather
    // than whatever the caller's buffer held.
    if (EVP_Digest(data != nullptr ? data : &kNoBytes, length, digest, &written, kind, nullptr) != 1 || written != size)
        memset(digest, 0, size);
    return true;
}
} // namespace

std::string GetApplicationExecutablePath()
{
    return GetMacPlatform()->GetExecutablePath();
}

int64_t GetFileSize(const std::string& path)
{
    struct stat status;
    // The failure value is -1 because 0 is a genuine size for an empty file.
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return -1;
    return int64_t(status.st_size);
}

int64_t GetApplicationExecutableFileSize()
{
    return GetFileSize(GetApplicationExecutablePath());
}

std::vector<std::string> GetLoadedDylibs()
{
    const std::string executable = GetApplicationExecutablePath();
    std::vector<std::string> images;
    for (std::string& path : GetMacPlatform()->GetLoadedImagePaths())
        if (path != executable)
            images.push_back(std::move(path));
    return images;
}

int64_t GetLoadedDylibFileSize()
{
    int64_t total = 0;
    for (const std::string& path : GetLoadedDylibs())
    {
        const int64_t size = GetFileSize(path);
        // Skips the -1 of an unreadable image, which would otherwise lower the sum: sizes 100, -1
        // and 50 give 150.
        if (size > 0)
            total += size;
    }
    return total;
}

bool ComputeMD5Hash(const uint8_t* data, size_t length, uint8_t* digest)
{
    return Digest(data, length, digest, EVP_md5(), 16);
}

bool ComputeSHA1Hash(const uint8_t* data, size_t length, uint8_t* digest)
{
    return Digest(data, length, digest, EVP_sha1(), 20);
}

std::string MakeString(const PlatformString* text)
{
    std::string utf8;
    if (text != nullptr && !text->empty())
        ConvertUTF16toUTF8(reinterpret_cast<const UTF16*>(text->data()), int(text->size()), utf8);
    return utf8;
}

PlatformString MakeNSString(const char* utf8)
{
    if (utf8 == nullptr)
        return PlatformString();
    const size_t length = strlen(utf8);
    // The validity check takes an int length, so longer text is refused before the cast.
    if (length == 0 || length > size_t(INT32_MAX) || !IsStringValidUTF8(utf8, int(length)))
        return PlatformString();
    // Through code points: the engine's UTF-16 reader keeps to the basic plane, while the
    // platform's strings hold the other planes as surrogate pairs. One unit per byte is room enough.
    std::vector<UTF32> points(length);
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8);
    UTF32* end = points.data();
    // The converter advances end past the last code point written, and that bounds the loop below.
    if (ConvertUTF8toUTF32(&source, source + length, &end, points.data() + length, strictConversion) != conversionOK)
        return PlatformString();
    PlatformString units;
    units.reserve(length);
    for (const UTF32* point = points.data(); point != end; ++point)
    {
        if (*point < 0x10000)
            units.push_back(char16_t(*point));
        else
        {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits
            // 0x200 give 0xDE00. Four UTF-8 bytes thus become two units.
            units.push_back(char16_t(0xD800 + ((*point - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((*point - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

PlatformString MakeNSString(const std::string& utf8)
{
    // The length is measured to the first zero byte, so text after an embedded zero is dropped.
    return MakeNSString(utf8.c_str());
}

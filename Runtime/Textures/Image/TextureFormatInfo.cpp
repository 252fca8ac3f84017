/*
 * Gives the blitters constant records of uncompressed pixel layouts. Four constexpr builders turn
 * short bit or component descriptions into records at compile time, and GetTextureFormatInfo picks
 * one by format. The records are immutable and live as long as the program, so the returned
 * reference can be kept and read from any thread.
 */
#include "Runtime/Textures/Image/TextureFormatInfo.h"

namespace
{
constexpr TextureFormatChannel kNone = {0, 0, 0};

// The mask is a run of ones, bits long, moved up by shift: Int(5, 11) gives 31 << 11 = 0xF800.
// bits must stay below 32, since shifting a 32-bit one by 32 is undefined.
constexpr TextureFormatChannel Int(uint32_t bits, uint32_t shift)
{
    return {bits, shift, ((1u << bits) - 1u) << shift};
}

// bits is a presence flag here, so Component(2) gives {1, 2, 4}: present, third component, mask 1
// << 2.
constexpr TextureFormatChannel Component(uint32_t index)
{
    return {1, index, 1u << index};
}

// The channels are passed alpha first whatever their order in the pixel; intensity is left empty,
// here and in Float.
constexpr TextureFormatInfo Integer(int bytes, TextureFormatChannel a, TextureFormatChannel r, TextureFormatChannel g,
                                    TextureFormatChannel b)
{
    return {true, false, false, bytes, kNone, a, r, g, b};
}

constexpr TextureFormatInfo Float(bool half, int bytes, TextureFormatChannel a, TextureFormatChannel r,
                                  TextureFormatChannel g, TextureFormatChannel b)
{
    return {false, !half, half, bytes, kNone, a, r, g, b};
}

constexpr TextureFormatInfo gTexFormatA8Info = Integer(1, Int(8, 0), kNone, kNone, kNone);
// Names of 16-bit formats run from the top bits down (RGBA4444 has red in bits 12 to 15), while
// names with 8-bit channels run from the first byte up (RGBA8888 has red in bits 0 to 7).
constexpr TextureFormatInfo gTexFormatRGB565Info = Integer(2, kNone, Int(5, 11), Int(6, 5), Int(5, 0));
constexpr TextureFormatInfo gTexFormatRGBA4444Info = Integer(2, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4));
constexpr TextureFormatInfo gTexFormatARGB4444Info = Integer(2, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0));
constexpr TextureFormatInfo gTexFormatRGB888Info = Integer(3, kNone, Int(8, 0), Int(8, 8), Int(8, 16));
constexpr TextureFormatInfo gTexFormatBGR888Info = Integer(3, kNone, Int(8, 16), Int(8, 8), Int(8, 0));
constexpr TextureFormatInfo gTexFormatRGBA8888Info = Integer(4, Int(8, 24), Int(8, 0), Int(8, 8), Int(8, 16));
constexpr TextureFormatInfo gTexFormatABGR8888Info = Integer(4, Int(8, 0), Int(8, 24), Int(8, 16), Int(8, 8));
constexpr TextureFormatInfo gTexFormatARGB8888Info = Integer(4, Int(8, 0), Int(8, 8), Int(8, 16), Int(8, 24));
constexpr TextureFormatInfo gTexFormatBGRA8888Info = Integer(4, Int(8, 24), Int(8, 16), Int(8, 8), Int(8, 0));
constexpr TextureFormatInfo gTexFormatRHalfInfo = Float(true, 2, kNone, Component(0), kNone, kNone);
constexpr TextureFormatInfo gTexFormatRGHalfInfo = Float(true, 4, kNone, Component(0), Component(1), kNone);
constexpr TextureFormatInfo gTexFormatRGBAHalfInfo =
    Float(true, 8, Component(3), Component(0), Component(1), Component(2));
constexpr TextureFormatInfo gTexFormatRFloatInfo = Float(false, 4, kNone, Component(0), kNone, kNone);
constexpr TextureFormatInfo gTexFormatRGFloatInfo = Float(false, 8, kNone, Component(0), Component(1), kNone);
constexpr TextureFormatInfo gTexFormatRGBFloatInfo = Float(false, 12, kNone, Component(0), Component(1), Component(2));
constexpr TextureFormatInfo gTexFormatRGBAFloatInfo =
    Float(false, 16, Component(3), Component(0), Component(1), Component(2));
// Alpha is component 0 here, against component 3 in the RGBA records.
constexpr TextureFormatInfo gTexFormatARGBFloatInfo =
    Float(false, 16, Component(0), Component(1), Component(2), Component(3));
} // namespace

const TextureFormatInfo& GetTextureFormatInfo(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return gTexFormatA8Info;
    case kTexFormatARGB4444:
        return gTexFormatARGB4444Info;
    case kTexFormatRGB24:
        return gTexFormatRGB888Info;
    case kTexFormatARGB32:
        return gTexFormatARGB8888Info;
    case kTexFormatARGBFloat:
        return gTexFormatARGBFloatInfo;
    case kTexFormatRGB565:
        return gTexFormatRGB565Info;
    case kTexFormatBGR24:
        return gTexFormatBGR888Info;
    case kTexFormatRGBA4444:
        return gTexFormatRGBA4444Info;
    case kTexFormatBGRA32:
        return gTexFormatBGRA8888Info;
    case kTexFormatRHalf:
        return gTexFormatRHalfInfo;
    case kTexFormatRGHalf:
        return gTexFormatRGHalfInfo;
    case kTexFormatRGBAHalf:
        return gTexFormatRGBAHalfInfo;
    case kTexFormatRFloat:
        return gTexFormatRFloatInfo;
    case kTexFormatRGFloat:
        return gTexFormatRGFloatInfo;
    case kTexFormatRGBAFloat:
        return gTexFormatRGBAFloatInfo;
    case kTexFormatRGBFloat:
        return gTexFormatRGBFloatInfo;
    case kTexFormatABGR8888:
        return gTexFormatABGR8888Info;
    // kTexFormatRGBA32 has no case and is served here. So are formats such as kTexFormatI8 and
    // kTexFormatUnnamed21, whose pixels are not 4 bytes, so getting a record does not show that
    // the format is known.
    default:
        return gTexFormatRGBA8888Info;
    }
}

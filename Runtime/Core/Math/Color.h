/*
 * Holds a colour as four floats or as four bytes, and gives both forms the same serialised type
 * name. The float form transfers its channels one by one, while the byte form goes through
 * GetPacked and SetPacked to travel as a single word. Only the float form has arithmetic, which
 * neither clamps nor treats alpha apart from the colour channels.
 */
#pragma once
// Colour value types: four floats, and four bytes whose packed little-endian word has red in its
// lowest byte.
#include <cstdint>

struct ColorRGBAf
{
    // The declaration order matters: operator[] and GetPtr count on from r, so index 0 is r and
    // index 3 is a. Indices outside 0 to 3 are not checked.
    float r, g, b, a;

    ColorRGBAf() : r(0.0F), g(0.0F), b(0.0F), a(0.0F) {}
    ColorRGBAf(float inR, float inG, float inB, float inA = 1.0F) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    // Exact comparison without tolerance: a colour with a NaN channel is unequal even to itself.
    bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ColorRGBAf& o) const { return !(*this == o); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, float s)
{
    return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s);
}

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(uint32_t packed) { SetPacked(packed); }

    // Each byte is widened before its shift, so alpha reaches the top bits in unsigned arithmetic.
    // For example, (255, 128, 0, 255) packs to 0xFF0080FF.
    uint32_t GetPacked() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    void SetPacked(uint32_t v)
    {
        r = uint8_t(v);
        g = uint8_t(v >> 8);
        b = uint8_t(v >> 16);
        a = uint8_t(v >> 24);
    }
    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBA32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ColorRGBA32& o) const { return !(*this == o); }

    // Stored as "ColorRGBA" (version 2): one unsigned int "rgba".
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The local word carries the current colour when writing; when reading, the transfer
        // replaces it and it is unpacked back into the bytes.
        uint32_t rgba = GetPacked();
        transfer.Transfer(rgba, "rgba");
        if (transfer.IsReading())
            SetPacked(rgba);
    }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is stored as one 32-bit word");

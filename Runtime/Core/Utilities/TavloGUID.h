#pragma once
// TavloGUID: a 128-bit globally unique identifier of four 32-bit words. All zero means "no GUID"
// and is also what a failed parse gives. The text form is 32 lower-case hex digits, each word's
// nibbles from least to most significant. All functions are thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>

struct TavloGUID
{
    uint32_t data[4];

    TavloGUID() : data{0, 0, 0, 0} {}
    TavloGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // A fresh random (version 4) UUID from the kernel's random source. On failure (logged) the GUID
    // stays zero.
    void Init();
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    bool operator==(const TavloGUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const TavloGUID& o) const { return !(*this == o); }
    bool operator<(const TavloGUID& o) const;
};

// Writes exactly 32 characters, no terminator.
void GUIDToString(const TavloGUID& guid, char* out);
std::string GUIDToString(const TavloGUID& guid);
// The 32 characters grouped 8-4-4-4-12 with hyphens.
std::string GUIDToStringWithHyphens(const TavloGUID& guid);
// Lexicographic order of the two texts.
bool CompareGUIDStringLess(const TavloGUID& a, const TavloGUID& b);
// Strict: exactly 32 hex digits (either case), else the zero GUID.
TavloGUID StringToGUID(const char* text, size_t length);
TavloGUID StringToGUID(const std::string& text);

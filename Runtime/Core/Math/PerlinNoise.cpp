#include "Runtime/Core/Math/PerlinNoise.h"

#include <algorithm>
#include <cmath>

namespace
{
// The reference permutation of improved noise.
constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Repeated once so that p[i + 1] never needs a wrap. Built at compile time, so it is ready for callers
// running in static initialisers.
struct PermutationTable
{
    int p[512];
    constexpr PermutationTable() : p()
    {
        for (int i = 0; i < 256; ++i)
            p[i] = p[i + 256] = kPermutation[i];
    }
};

constexpr PermutationTable kTable;

float Fade(float t)
{
    return t * t * t * (t * (t * 6.0F - 15.0F) + 10.0F);
}

float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float Grad(int hash, float a, float b)
{
    const int h = hash & 15;
    const float g1 = h < 8 ? a : b;
    const float g2 = h < 4 ? b : (h == 12 || h == 14 ? a : 0.0F);
    return ((hash & 1) ? -g1 : g1) + ((hash & 2) ? -g2 : g2);
}

// Splits |v| into its integer part's low 8 bits and the fraction. Floats at or above 2^23 are
// integers already, so the fraction is exact; the integer part is reduced in floating point, which
// avoids converting an out-of-range float to int.
void Split(float v, int& cell, float& fraction)
{
    v = std::fabs(v);
    if (!std::isfinite(v))
        v = 0.0F;
    const float whole = std::trunc(v);
    fraction = v - whole;
    cell = int(std::fmod(whole, 256.0F));
}
} // namespace

float PerlinNoise::Noise(float x, float y)
{
    int X, Y;
    float fx, fy;
    Split(x, X, fx);
    Split(y, Y, fy);
    const float u = Fade(std::min(fx, 1.0F));
    const float v = Fade(std::min(fy, 1.0F));
    const int* p = kTable.p;
    const int A = p[X] + Y;
    const int B = p[X + 1] + Y;
    const int h00 = p[p[A]], h10 = p[p[B]], h01 = p[p[A + 1]], h11 = p[p[B + 1]];
    const float lower = Lerp(u, Grad(h00, fx, fy), Grad(h10, fx - 1.0F, fy));
    const float upper = Lerp(u, Grad(h01, fx, fy - 1.0F), Grad(h11, fx - 1.0F, fy - 1.0F));
    return Lerp(v, lower, upper);
}

int PerlinNoise::Permutation(int i)
{
    return kTable.p[i];
}

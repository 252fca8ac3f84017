#pragma once
// The engine's small pseudo-random generator (xorshift128) and its four-lane form. Not locked: a
// generator belongs to one thread (gScriptingRand to the main thread, a RandN to one job).
#include <cstdint>

namespace math
{
typedef int32_t int1;
}

class Rand
{
public:
    // The state words in the order the script API reads and writes them.
    uint32_t x, y, z, w;

    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253U + 1;
        z = y * 1812433253U + 1;
        w = z * 1812433253U + 1;
    }
    uint32_t GetSeed() const { return x; }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1], both ends included: the low 23 bits scaled so that 0x7FFFFF maps to exactly 1.
    float GetFloat() { return GetFloatFromInt(Get()); }
    // [min, max].
    float GetRange(float min, float max) { return min + GetFloat() * (max - min); }

    // The script API's integer range: [min, max) in unsigned arithmetic from one word, (max, min] when
    // min > max, and min without drawing when the two are equal.
    int GetIntRange(int min, int max)
    {
        if (min == max)
            return min;
        const uint32_t r = Get();
        if (min < max)
            return int(uint32_t(min) + r % (uint32_t(max) - uint32_t(min)));
        return int(uint32_t(min) - r % (uint32_t(min) - uint32_t(max)));
    }

    static float GetFloatFromInt(uint32_t value) { return float(value & 0x007FFFFFU) * (1.0F / 8388607.0F); }
};

// Four independent generators in four lanes; lane i is seeded with seed + 367 * i.
class RandN
{
public:
    alignas(16) uint32_t x[4];
    alignas(16) uint32_t y[4];
    alignas(16) uint32_t z[4];
    alignas(16) uint32_t w[4];

    explicit RandN(math::int1 seed = 0) { SetSeed(seed); }

    void SetSeed(math::int1 seed)
    {
        for (int i = 0; i < 4; ++i)
        {
            Rand lane(uint32_t(seed) + 367U * uint32_t(i));
            x[i] = lane.x;
            y[i] = lane.y;
            z[i] = lane.z;
            w[i] = lane.w;
        }
    }

    void Get(uint32_t out[4])
    {
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t t = x[i] ^ (x[i] << 11);
            x[i] = y[i];
            y[i] = z[i];
            z[i] = w[i];
            w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
            out[i] = w[i];
        }
    }

    void GetFloat(float out[4])
    {
        uint32_t v[4];
        Get(v);
        for (int i = 0; i < 4; ++i)
            out[i] = Rand::GetFloatFromInt(v[i]);
    }
};

// The generator behind the script API, seeded with the calendar time at process start.
extern Rand gScriptingRand;
Rand& GetScriptingRand();

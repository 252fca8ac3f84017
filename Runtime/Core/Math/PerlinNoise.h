#pragma once
// Two-dimensional improved gradient noise. Pure and thread-safe.

class PerlinNoise
{
public:
    // Noise at (|x|, |y|, 0), roughly in [-1, 1]; 0 at integer points. Non-finite coordinates count as 0.
    static float Noise(float x, float y);
    // The reference permutation written twice: i in 0 ... 511.
    static int Permutation(int i);
};

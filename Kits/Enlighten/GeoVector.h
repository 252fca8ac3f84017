#pragma once
// The kit's value types for positions, directions and transforms: four floats x, y, z, w in that
// order (16 bytes), and a matrix of four of them (64 bytes).

namespace Geo
{
struct alignas(16) v128
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Vector k holds elements 4k .. 4k + 3 of the matrix's 16 floats.
struct alignas(16) Matrix
{
    v128 v[4];
};
} // namespace Geo

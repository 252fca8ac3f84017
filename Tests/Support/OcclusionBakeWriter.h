#pragma once
// Baked occlusion data for tests, in the occlusion kit's tome format: cells, portals (each with
// its door's gate, by the gate's user identifier) and baked objects in, tome bytes out.
#include <cstdint>
#include <vector>

#include "Kits/Umbra/Tome.h"

struct OcclusionBake
{
    struct Portal
    {
        uint32_t cellA = 0, cellB = 0;
        std::vector<Umbra::Vector3> polygon; // convex
        int32_t gateUserID = 0;              // portals with one user identifier share a gate
    };
    struct Object
    {
        Umbra::Vector3 min, max;
        int32_t userID = 0;
        std::vector<uint32_t> cells;
    };
    std::vector<Umbra::TomeCell> cells;
    std::vector<Portal> portals;
    std::vector<Object> objects;
};

std::vector<uint8_t> WriteOcclusionTome(const OcclusionBake& bake);

// A corridor along +x of `cells` cells, each `length` long and 4 wide and high (x from 0, y and z
// from -2 to 2), joined by doorways of 2 by 2 in the walls at x = length * i, door i's gate user
// identifier i - 1 (its place in the bake's portal list). No objects.
OcclusionBake MakeOcclusionCorridor(int cells, float length = 10.0f);

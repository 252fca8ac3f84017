#pragma once
// The seeds of the terrain data script calls (see FuzzTerrainScriptCalls.cpp for how a step is
// read): the edges scripts reach, each a short program of calls on a terrain of 33 × 33 heights,
// one tree prototype and one tree.
#include <cstdint>
#include <vector>

namespace fuzz
{
// Calls, in the harness's order.
enum TerrainScriptCall : uint8_t
{
    kCallGetHeight,
    kCallGetInterpolatedHeight,
    kCallGetHeights,
    kCallSetHeights,
    kCallSetHeightsDelayLOD,
    kCallGetSteepness,
    kCallGetInterpolatedNormal,
    kCallGetSupportedLayers,
    kCallGetDetailLayer,
    kCallSetDetailLayer,
    kCallGetAlphamaps,
    kCallSetAlphamaps,
    kCallGetTreeInstance,
    kCallSetTreeInstance,
    kCallGetTreeInstances,
    kCallSetTreeInstances,
    kCallSetTreePrototypes,
    kCallRemoveTreePrototype,
    kCallRemoveDetailPrototype,
    kCallGetAlphamapTexture,
    kCallSetDetailResolution,
    kCallSetHeightmapResolution,
    kCallSetAlphamapResolution,
    kCallSetDetailPrototypes,
    kCallSetSplatPrototypes,
    kCallRemoveTrees,
    kCallRecalculateTreePositions,
    kTerrainScriptCallCount
};

// Integer selectors (x, y, width, height, index): below 16 the table's value, above that the byte
// as a signed byte.
//   0 0, 1 1, 2 -1, 3 2, 4 4, 5 16, 6 32, 7 33, 8 34, 9 -2, 10 -33, 11 largest, 12 smallest,
//   13 1 << 20, 14 -(1 << 20), 15 1000.
// Array byte: bits 0-1 the array (0 null, 1 height × width of the call's rectangle, each held to
// 0-40, 2 one by one, 3 one less each way), bits 2-3 the layers of a three-dimensional one (0, 1,
// 2, 4) or, for an array of records, bit 2 leaves its elements null; bits 4-5 its length (0 null,
// 1 empty, 2 one, 3 three).
struct TerrainScriptStep
{
    uint8_t call, x, y, width, height, index, array;
};

struct TerrainScriptSeed
{
    const char* name;
    std::vector<TerrainScriptStep> steps;
};

inline const std::vector<TerrainScriptSeed>& TerrainScriptSeeds()
{
    static const std::vector<TerrainScriptSeed> seeds = {
        {"heights-whole-grid-and-one-column-more",
         {{kCallGetHeights, 0, 0, 7, 7, 0, 0},
          {kCallGetHeights, 0, 0, 8, 7, 0, 0},
          {kCallGetHeights, 1, 0, 7, 7, 0, 0}}},
        {"heights-negative-width-reaching-back-to-zero",
         {{kCallGetHeights, 4, 0, 9, 4, 0, 0},
          {kCallGetHeights, 3, 3, 2, 2, 0, 0},
          {kCallGetHeights, 2, 0, 10, 4, 0, 0}}},
        {"heights-negative-base-and-huge-rectangles",
         {{kCallGetHeights, 2, 0, 4, 4, 0, 0},
          {kCallGetHeights, 0, 0, 11, 11, 0, 0},
          {kCallGetHeights, 13, 13, 4, 4, 0, 0},
          {kCallGetHeights, 12, 0, 11, 1, 0, 0}}},
        {"set-heights-arrays-smaller-than-the-rectangle",
         {{kCallSetHeights, 0, 0, 7, 7, 0, 0x03},
          {kCallSetHeights, 0, 0, 7, 7, 0, 0x00},
          {kCallSetHeights, 0, 0, 4, 4, 0, 0x02},
          {kCallSetHeightsDelayLOD, 3, 3, 4, 4, 0, 0x01},
          {kCallSetHeightsDelayLOD, 9, 0, 4, 4, 0, 0x01},
          {kCallRecalculateTreePositions, 0, 0, 0, 0, 0, 0}}},
        {"set-heights-past-the-grid-and-negative",
         {{kCallSetHeights, 6, 6, 4, 4, 0, 0x01},
          {kCallSetHeights, 2, 2, 1, 1, 0, 0x01},
          {kCallSetHeights, 4, 0, 9, 1, 0, 0x01},
          {kCallGetHeight, 2, 7, 0, 0, 0, 0},
          {kCallGetHeight, 11, 12, 0, 0, 0, 0}}},
        {"interpolated-heights-nan-and-infinity",
         {{kCallGetInterpolatedHeight, 4, 5, 0, 0, 0, 0},
          {kCallGetSteepness, 6, 7, 0, 0, 0, 0},
          {kCallGetInterpolatedNormal, 4, 4, 0, 0, 0, 0}}},
        {"alphamaps-out-of-range-and-wrong-layers",
         {{kCallGetAlphamaps, 0, 0, 5, 5, 0, 0},
          {kCallGetAlphamaps, 2, 0, 5, 5, 0, 0},
          {kCallGetAlphamaps, 0, 0, 15, 15, 0, 0},
          {kCallSetAlphamaps, 0, 0, 4, 4, 0, 0x01},
          {kCallSetAlphamaps, 0, 0, 4, 4, 0, 0x0d},
          {kCallSetAlphamaps, 0, 0, 4, 4, 0, 0x07},
          {kCallGetAlphamapTexture, 0, 0, 0, 0, 2, 0},
          {kCallGetAlphamapTexture, 0, 0, 0, 0, 15, 0}}},
        {"details-layer-out-of-range-and-short-arrays",
         {{kCallSetDetailResolution, 5, 0, 0, 0, 3, 0},
          {kCallGetDetailLayer, 0, 0, 4, 4, 2, 0},
          {kCallGetDetailLayer, 0, 0, 4, 4, 15, 0},
          {kCallSetDetailLayer, 0, 0, 4, 4, 0, 0x03},
          {kCallSetDetailLayer, 2, 0, 4, 4, 0, 0x01},
          {kCallGetSupportedLayers, 0, 0, 6, 6, 0, 0},
          {kCallGetSupportedLayers, 2, 2, 11, 11, 0, 0},
          {kCallRemoveDetailPrototype, 0, 0, 0, 0, 2, 0}}},
        {"tree-indices-out-of-range",
         {{kCallGetTreeInstance, 0, 0, 0, 0, 2, 0},
          {kCallGetTreeInstance, 0, 0, 0, 0, 1, 0},
          {kCallSetTreeInstance, 0, 0, 0, 0, 11, 0},
          {kCallSetTreeInstance, 0, 0, 0, 0, 0, 0},
          {kCallRemoveTreePrototype, 0, 0, 0, 0, 15, 0},
          {kCallRemoveTreePrototype, 0, 0, 0, 0, 0, 0},
          {kCallGetTreeInstance, 0, 0, 0, 0, 0, 0}}},
        {"prototype-arrays-with-null-elements",
         {{kCallSetTreePrototypes, 0, 0, 0, 0, 0, 0x34},
          {kCallSetTreePrototypes, 0, 0, 0, 0, 0, 0x00},
          {kCallSetDetailPrototypes, 0, 0, 0, 0, 0, 0x34},
          {kCallSetSplatPrototypes, 0, 0, 0, 0, 0, 0x24},
          {kCallSetTreeInstances, 0, 0, 0, 0, 4, 0x30},
          {kCallGetTreeInstances, 0, 0, 0, 0, 0, 0},
          {kCallSetTreePrototypes, 0, 0, 0, 0, 0, 0x30},
          {kCallRemoveTrees, 4, 4, 0, 0, 2, 0}}},
        {"resolutions-at-and-past-their-limits",
         {{kCallSetHeightmapResolution, 0, 0, 0, 0, 15, 0},
          {kCallSetHeightmapResolution, 0, 0, 0, 0, 2, 0},
          {kCallGetHeights, 0, 0, 7, 7, 0, 0},
          {kCallSetAlphamapResolution, 0, 0, 0, 0, 14, 0},
          {kCallSetDetailResolution, 5, 0, 0, 0, 13, 0},
          {kCallSetHeightmapResolution, 0, 0, 0, 0, 7, 0}}},
    };
    return seeds;
}
} // namespace fuzz

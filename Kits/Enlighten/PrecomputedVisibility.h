#pragma once
// A system's precomputed light visibility: for every cluster, how open it is towards each of the six
// axis directions (+X, -X, +Y, -Y, +Z, -Z; 0 shut, 1 open), from which the kit shadows the light of
// its lights that reaches the cluster. Read from the kit's blob; the host owns what the readers
// return and keeps it alive while a system made with it lives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"

namespace Enlighten
{
struct PrecomputedVisibilityData
{
    Geo::GeoGuid m_Guid;
    std::vector<std::array<float, 6>> m_Clusters;
};

constexpr uint32_t kVisibilityDataMagic = 0x53564745; // "EGVS" little-endian
constexpr uint32_t kVisibilityDataVersion = 1;

// How open a cluster's six values make it towards the unit direction: the axes weighted by the
// squares of the direction's components (which add up to 1).
float VisibilityTowards(const std::array<float, 6>& open, const std::array<float, 3>& direction);

// Blob (little-endian): magic, version, guid A and B, cluster count (1 to the system's cluster
// limit, checked against what remains), per cluster its six values, each finite and in 0..1. False,
// with out left empty, on anything else.
bool ReadPrecomputedVisibilityData(const uint8_t* data, size_t size, PrecomputedVisibilityData& out);
// The same into a new object in kit memory; null when the blob is refused or memory cannot be had.
PrecomputedVisibilityData* CreatePrecomputedVisibilityData(const uint8_t* data, size_t size);
// Null is ignored.
void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* visibility);
} // namespace Enlighten

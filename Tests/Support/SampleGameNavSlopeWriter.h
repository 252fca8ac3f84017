#pragma once
// The slope game: a floor of unit cells baked as six tiles of kNavSlopeGameTileCells cells a side
// (three along x, two along z), rising along NavSlopeGameGround, with a gap one cell wide at
// x = kNavSlopeGameGapX ... +1 across the whole floor. An "OffMeshLink" root "Bridge" joins
// "Bridge Start" and "Bridge End" on either side of the gap at z = kNavSlopeGameLaneZ. The agent
// "Climber" starts at (kNavSlopeGameStartX, ground, kNavSlopeGameLaneZ) with the player scripts'
// "NavSlopeWalker", bound 19 east: over the seam at x = 8, the link and the seam at x = 16.
#include <string>

constexpr int kNavSlopeGameTileCells = 8;
constexpr int kNavSlopeGameGapX = 12;
constexpr float kNavSlopeGameLaneZ = 2.5F;
constexpr float kNavSlopeGameStartX = 2.5F;
constexpr float kNavSlopeGameLinkStartX = 11.5F;
constexpr float kNavSlopeGameLinkEndX = 13.5F;

// The floor's height at (x, z): one plane, so the detail surface is exactly it.
inline float NavSlopeGameGround(float x, float z)
{
    return 0.1F * x + 0.05F * z;
}
bool WriteNavSlopeGame(const std::string& folder, std::string* error);

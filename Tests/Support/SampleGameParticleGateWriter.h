#pragma once
// The particle gate game, for the windowed player: a camera at (0, 0, -8) looking along +z (60
// degrees) over a black background. "Sparks" at (0, kParticleGateSourceY, 0), simulating in world
// space, bursts kParticleGateSparks particles of size kParticleGateSparkSize and a life of
// kParticleGateLifetime s at its start, all at one place, moving straight down at kParticleGateSpeed
// without gravity. They are drawn with a 2 x 2 texture sheet, one texel a tile, run once over their
// life (ParticleGateTileColour), and leave white trails (a vertex colour material) whose points
// live kParticleGateTrailShare of the particle's life. "Gate", a trigger box of the 3D world with
// its top at kParticleGateTop, kills them as they enter (their radius scaled to almost nothing, so
// their centres decide) and reports them entering; each death starts kParticleGateChildBurst still
// magenta particles of "Embers", the death sub-emitter, where the spark died. Both systems carry
// the player scripts' ParticleTriggerTally, which logs in frame 100 "Tally <name> reports <messages
// listing entering particles> entered <particles listed> count <particles held>". The runtime's
// files are linked.
#include <string>

#include "Runtime/Core/Math/Color.h"

inline constexpr float kParticleGateSourceY = 2.0F;
inline constexpr float kParticleGateSpeed = 2.0F;
inline constexpr float kParticleGateLifetime = 2.0F;
inline constexpr float kParticleGateSparkSize = 0.4F;
inline constexpr float kParticleGateEmberSize = 0.3F;
inline constexpr float kParticleGateTrailShare = 0.3F;
inline constexpr float kParticleGateTop = -1.0F;
inline constexpr int kParticleGateSparks = 4;
inline constexpr int kParticleGateChildBurst = 3;
inline constexpr float kParticleGateFieldOfView = 60.0F;
inline constexpr float kParticleGateCameraZ = -8.0F;

// The colour of the sheet's tile k, 0 to 3 (tile 0 top left, then left to right and down).
inline ColorRGBA32 ParticleGateTileColour(int k)
{
    const ColorRGBA32 tiles[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                  ColorRGBA32(255, 255, 0, 255)};
    return tiles[k & 3];
}
inline ColorRGBA32 ParticleGateEmberColour()
{
    return ColorRGBA32(255, 0, 255, 255);
}

bool WriteParticleGateGame(const std::string& folder, std::string* error);

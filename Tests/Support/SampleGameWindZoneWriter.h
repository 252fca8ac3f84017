#pragma once
// The wind zone game, played headless: "Wind", a directional zone turned to blow along +x (stored
// with radius 7.5, main strength 1, turbulence 0.25 and the default pulse), and "Emitter", a
// world-space particle system at the origin that emits nothing by itself; its WindZoneProbe script
// emits one still particle at start, after saying "Wind settings <mode> <radius> <main>
// <turbulence> <pulse magnitude> <pulse frequency>" and raising the main strength to
// kWindZoneGameStrength (with a mode written and put back, "Wind written <mode> <mode> <main>").
// From frame 55 to 63 it says "Wind particle <frame> <vx> <vy> <vz> <px> <py> <pz>", and at frame
// kWindZoneGameOffFrame, after saying so, it deactivates the zone ("Wind off <frame>"). The
// runtime's files are linked.
#include <string>

inline constexpr float kWindZoneGameStrength = 3.0F;
inline constexpr int kWindZoneGameOffFrame = 60;

bool WriteWindZoneGame(const std::string& folder, std::string* error);

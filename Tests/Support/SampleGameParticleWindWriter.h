#pragma once
// The particle wind game, played headless: "Emitter", a world-space particle system that its
// ParticleWindMover script carries along +x at kParticleWindEmitterSpeed units a second; its
// particles start still, inherit the emitter's velocity at birth and live 10 s. A directional wind
// zone blows along +z at kParticleWindStrength without a pulse, and a red point light is the
// lights module's template (every particle lit, at most 4 lights a request). The mover says, every
// 25 frames, "Wind frame <n> particles <count> youngest <vx> <vz> <age> oldest <vx> <vz> <age>",
// reading the particles back by script. The runtime's files are linked.
#include <string>

inline constexpr float kParticleWindEmitterSpeed = 2.0F;
inline constexpr float kParticleWindStrength = 1.5F;

bool WriteParticleWindGame(const std::string& folder, std::string* error);

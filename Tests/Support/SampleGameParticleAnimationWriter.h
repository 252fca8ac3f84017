#pragma once
// The particle animation game, played headless: "Emitter", a particle system at the origin that
// plays on awake, its particles still and living 100 s, white but for their red channel. Its
// Animator plays one state over a clip of kParticleAnimationSeconds (not looping) that raises the
// emission rate over time from kParticleAnimationRateFrom to kParticleAnimationRateTo and the
// start colour's red byte from 0 to kParticleAnimationRedTo, both straight lines, bound by the
// particle properties' paths. Its ParticleAnimationReader says, every 25 frames,
// "Emitter frame <n> particles <count> newest red <r>", reading the particles back by script.
// The runtime's files are linked.
#include <string>

inline constexpr float kParticleAnimationSeconds = 2.0F;
inline constexpr float kParticleAnimationRateFrom = 10.0F;
inline constexpr float kParticleAnimationRateTo = 90.0F;
inline constexpr float kParticleAnimationRedTo = 250.0F;

bool WriteParticleAnimationGame(const std::string& folder, std::string* error);

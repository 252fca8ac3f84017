#pragma once
// The particle light pools game, drawn in a window: a camera at kParticleLightPoolsCameraPosition
// looking straight down at a large white floor (its top at y 0, lit by the lit falloff shader), +x
// to the right of the frame and +z up it, with a field of view of kParticleLightPoolsFieldOfView
// degrees; a flat dim ambient of kParticleLightPoolsAmbient (in gamma space) is the floor's only
// light besides the particles'. One world-space particle system "Lit Particles" at
// kParticleLightPoolsEmitter sends one undrawn white particle along +x at kParticleLightPoolsSpeed at
// each of its kParticleLightPoolsCount bursts, kParticleLightPoolsBurstSpacing s apart from time 0;
// they outlive the run. Its colour over lifetime makes every particle red, and its size over
// lifetime grows each from kParticleLightPoolsBirthSize to kParticleLightPoolsDeathSize over
// kParticleLightPoolsLifetime s. With its lights module on, every particle carries a copy of a
// disabled white point light ("Lamp Template", range kParticleLightPoolsRange) in the particle's
// present colour, its range scaled by the particle's present size, at most maxLights of them a
// request. With a wind, a directional wind zone blows down the frame (along -z) at that strength and
// the system's external forces module lets it push the particles. The runtime's files are linked.
#include <string>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kParticleLightPoolsCameraPosition(0.0F, 12.0F, 0.0F);
// A quarter turn about x: the camera's forward +z turned to -y, its up to +z.
inline const Quaternionf kParticleLightPoolsCameraRotation(0.70710678F, 0.0F, 0.0F, 0.70710678F);
inline constexpr float kParticleLightPoolsFieldOfView = 60.0F;
inline constexpr float kParticleLightPoolsAmbient = 0.25F;
inline const Vector3f kParticleLightPoolsEmitter(-7.0F, 0.5F, 0.0F);
inline constexpr float kParticleLightPoolsSpeed = 2.0F;
inline constexpr float kParticleLightPoolsBurstSpacing = 2.0F;
inline constexpr int kParticleLightPoolsCount = 4;
inline constexpr float kParticleLightPoolsRange = 1.8F;
inline constexpr float kParticleLightPoolsLifetime = 10.0F;
inline constexpr float kParticleLightPoolsBirthSize = 0.5F;
inline constexpr float kParticleLightPoolsDeathSize = 1.5F;

struct ParticleLightPoolsGameOptions
{
    bool lightsOn = true;
    int maxLights = kParticleLightPoolsCount;
    // The wind zone's strength; none when 0.
    float wind = 0.0F;
};

// Where particle k (0 the first emitted) is at time t of the game, once emitted, under a wind of
// that strength: pushed down the frame from rest for its whole age.
inline Vector3f ParticleLightPoolsGameParticle(int k, float t, float wind = 0.0F)
{
    const float age = t - kParticleLightPoolsBurstSpacing * float(k);
    return kParticleLightPoolsEmitter + Vector3f(kParticleLightPoolsSpeed * age, 0.0F, -0.5F * wind * age * age);
}

// The size of particle k at time t of the game, once emitted: its size over lifetime at its age.
inline float ParticleLightPoolsGameSize(int k, float t)
{
    const float age = (t - kParticleLightPoolsBurstSpacing * float(k)) / kParticleLightPoolsLifetime;
    return kParticleLightPoolsBirthSize + (kParticleLightPoolsDeathSize - kParticleLightPoolsBirthSize) * age;
}

bool WriteParticleLightPoolsGame(const std::string& folder, const ParticleLightPoolsGameOptions& options,
                                 std::string* error);

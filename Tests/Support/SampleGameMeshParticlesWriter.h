#pragma once
// The mesh particles game: a camera at kMeshParticlesGameCamera looking along +z (60 degrees) over
// black, and one system at the origin drawing a unit quad mesh per particle with
// the vertex colour blended over by its alpha, depth not written. Two particles,
// born 0.5 s apart, fly towards the camera at kMeshParticlesGameSpeed: the first stands in front of
// the second. Their colour over lifetime turns from red to green between 30 % and 40 % of their
// 1.5 s life, at alpha 0.5; their turn about z goes by their speed, kMeshParticlesGameSpin rad/s at
// that speed. The renderer sorts them by sortMode.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

const Vector3f kMeshParticlesGameCamera(0.0F, 0.0F, -5.0F);
constexpr float kMeshParticlesGameSpeed = 1.0F;
constexpr float kMeshParticlesGameSpin = 0.9817477F; // a quarter turn in 0.8 s
constexpr float kMeshParticlesGameSecondBirth = 0.5F;
bool WriteMeshParticlesGame(const std::string& folder, int sortMode, std::string* error);

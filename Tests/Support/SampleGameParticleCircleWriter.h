#pragma once
// The particle circle game: a camera at kParticleCircleCamera looking along +z (60 degrees, black)
// and one particle system "Circle" drawn with "Sample/Vertex Color", emitting nothing of its own.
// Its ParticleCircleMover emits kParticleCircleCount particles of size 0.12 on a circle of radius
// kParticleCircleStartRadius about the origin (particle i at the angle 2 pi i / count), in colour
// ParticleCircleColour(i), and logs "Circle emitted <n> particles, <m> in their colours". Each
// frame after it reads them, scales their positions so that the radius grows by kParticleCircleStep
// and sets them back, kParticleCircleMoves times; then it logs "Circle moved <moves> times, <n>
// particles" and "Circle particle <i> at <x> <y> <z> colour <r> <g> <b>" for each. The runtime's
// files are linked.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kParticleCircleCamera(0.0F, 0.0F, -5.0F);
inline constexpr int kParticleCircleCount = 100;
inline constexpr float kParticleCircleStartRadius = 1.0F;
inline constexpr float kParticleCircleStep = 0.02F;
inline constexpr int kParticleCircleMoves = 25;

inline ColorRGBA32 ParticleCircleColour(int i)
{
    const int k = i % 4;
    return ColorRGBA32(k == 0 || k == 2 ? 255 : 0, k == 1 || k == 2 ? 255 : 0, k == 0 || k == 1 ? 255 : 0, 255);
}

bool WriteParticleCircleGame(const std::string& folder, std::string* error);

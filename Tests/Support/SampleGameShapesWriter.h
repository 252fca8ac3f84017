#pragma once
// The shape emitters game: the particle game's camera at (0, 0, -5) looking along +z over black, and
// two emitters of kShapeGameParticles still particles of size kShapeGameParticleSize and a 30 s
// life, each bursting once when the game starts:
// - "Particles", red, at kShapeGameCone: a cone of radius 1 (its base disc faces the camera); its
//   ShapeBoundsReporter logs in frame 20, for itself and for "Edges", "Shape bounds <name> <n> of
//   <count> inside" where n counts the particles within their shape;
// - "Edges", green, at kShapeGameEdges: the edges of a box of 2 x 2 x 0, a square outline facing
//   the camera.
// The runtime's files are linked.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kShapeGameCone(-1.5F, 0.0F, 0.0F);
inline const Vector3f kShapeGameEdges(1.5F, 0.0F, 0.0F);
inline constexpr int kShapeGameParticles = 1000;
inline constexpr float kShapeGameParticleSize = 0.15F;

bool WriteShapeEmittersGame(const std::string& folder, std::string* error);

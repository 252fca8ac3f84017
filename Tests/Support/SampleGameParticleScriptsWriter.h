#pragma once
// The particle scripts game: a camera at kParticleScriptsCamera looking along +z (60 degrees, black)
// and three particle systems drawn with "Sample/Vertex Color":
// - "Facing": one red particle of size 1 at kParticleScriptsFacingAt, its quads facing the camera's
//   position, turned a quarter of pi about z (a diamond) with the renderer's pivot kParticleScripts-
//   FacingPivot (its depth in units of the size);
// - "Trailed": one green particle of size 0.3 leaving kParticleScriptsTrailFrom along +x at
//   kParticleScriptsTrailSpeed units a second, drawing a trail of 1 s in its own colour;
// - "Scripted": no emission of its own; its ParticleScriptsEmitter emits kParticleScriptsCount
//   particles of size 0.3 at kParticleScriptsPlaces in Start, gives them kParticleScriptsColours by
//   setting them back and logs "Scripted set <i> at <x> <y> <z> colour <r> <g> <b> <a>"; in frame 20 it
//   reads them back and logs "Scripted read ..." in the same form. The runtime's files are linked.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kParticleScriptsCamera(0.0F, 0.0F, -5.0F);
inline const Vector3f kParticleScriptsFacingAt(-1.2F, 0.9F, 0.0F);
inline const Vector3f kParticleScriptsFacingPivot(0.0F, 0.0F, 2.0F);
inline const Vector3f kParticleScriptsTrailFrom(-1.8F, -1.0F, 0.0F);
inline constexpr float kParticleScriptsTrailSpeed = 1.0F;
inline constexpr int kParticleScriptsCount = 5;
inline const Vector3f kParticleScriptsPlaces[kParticleScriptsCount] = {
    {0.5F, 0.0F, 0.0F}, {1.0F, 0.6F, 0.0F}, {1.5F, 0.0F, 0.0F}, {1.0F, -0.6F, 0.0F}, {2.0F, 0.9F, 0.0F}};
inline const ColorRGBA32 kParticleScriptsColours[kParticleScriptsCount] = {
    {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {0, 0, 255, 255}, {255, 128, 64, 255}};

bool WriteParticleScriptsGame(const std::string& folder, std::string* error);

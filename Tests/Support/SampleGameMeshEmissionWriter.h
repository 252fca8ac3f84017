#pragma once
// The mesh emission game, played headless: "Skin", a skinned mesh renderer of a unit square in its
// x-y plane facing +z, its one bone its own transform turned a quarter about y, so that the posed
// square stands at x = 0 over y 0 ... 1 and z -1 ... 0, facing +x. "Emitter", a world-space particle
// system at the origin, emits kMeshEmissionRate particles a second on the posed square's triangles
// along its normal at kMeshEmissionStartSpeed, limits their speed to kMeshEmissionSpeedLimit
// (dampening 1) and colours them by speed from black at 0 to white at kMeshEmissionColourRangeEnd.
// Its MeshEmissionProbe script says, at frame 50, "MeshEmission particles <count>" and, for each of
// up to 8 particles older than 0.1 s, "MeshEmission speed <s> colour <r> <g> <b> at <x> <y> <z>"
// with the script's current colour. The particles are drawn in their own colours (a vertex-colour
// material). The runtime's files are linked.
#include <string>

inline constexpr float kMeshEmissionRate = 40.0F;
inline constexpr float kMeshEmissionStartSpeed = 5.0F;
inline constexpr float kMeshEmissionSpeedLimit = 2.0F;
inline constexpr float kMeshEmissionColourRangeEnd = 4.0F;

bool WriteMeshEmissionGame(const std::string& folder, std::string* error);

#pragma once
// A particle game whose falling particles land on a mesh collider of the 3D physics world.
#include <string>

// The particle game's burst of 30 red particles (size 0.5, lifetime 3 s, full gravity) falling from
// the origin onto a 10 x 10 mesh floor facing up at y = -1.5 ("Ground", a mesh collider of a quad
// stored with the scene's assets) through the collision module's world type, without bounce; the
// emitter's ParticleCollisionLogger says when it hears the ground. Quality is the collision module's
// (0 high: every particle cast each step; 1 medium: the surfaces the casts met serve the others).
bool WriteMeshFloorCollisionGame(const std::string& folder, int quality, std::string* error);

#pragma once
// A game of one legacy particle dropped on a floor: a camera at (0, 1, -10); "Floor", a 20 x 1 x 20
// box collider whose top is y = kLegacyDropFloorTop; "Drops" at (0, kLegacyDropHeight, 0), an
// ellipsoid emitter of zero radius that fires one particle (one-shot, size kLegacyDropSize, a life
// of 100 s) with an animator pulling it down at kLegacyDropGravity (no damping, no colours) and a
// world collider of bounce factor kLegacyDropBounce that sends collision messages. Both game
// objects carry the player scripts' "LegacyParticleHitLogger". The runtime's files are linked.
#include <string>

constexpr float kLegacyDropFloorTop = 0.5f;
constexpr float kLegacyDropHeight = 2.5f;
constexpr float kLegacyDropSize = 0.2f;
constexpr float kLegacyDropGravity = 10.0f;
constexpr float kLegacyDropBounce = 0.5f;

bool WriteLegacyParticleDropGame(const std::string& folder, std::string* error);

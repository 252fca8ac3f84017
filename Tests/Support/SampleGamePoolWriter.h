#pragma once
// A 2D game of a pool, a ledge and a conveyor, under the default gravity: a camera at (0, 5, -20);
// "Pool", a buoyancy effector on a trigger box 20 by 6 at the origin (surface at y 3, density 2,
// flow 1 at 90 degrees); "Ledge", a one-way platform box 6 by 0.5 at (0, 8); "Belt", a surface
// effector box 200 by 1 at (130, -20) with speed 1 and friction off. Three kinematic bodies wait:
// "Floater", a box 1 by 1 of density 1 at (0, 5) that cannot turn; "Jumper", a circle of radius 0.25 at (2, 6);
// "Rider", a box 1 by 1 at (40, -19). "Driver" carries the player scripts' "PoolDriver", which drops
// them and drives the effectors. The runtime's files are linked.
#include <string>

constexpr float kPoolGameSurface = 3.0f;
constexpr float kPoolGameDensity = 2.0f;
constexpr float kPoolGameLedgeTop = 8.25f;

bool WritePhysics2DPoolGame(const std::string& folder, std::string* error);

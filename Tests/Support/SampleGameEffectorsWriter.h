#pragma once
// A 2D game of effectors, with no gravity: a camera at (0, 0, -10); "Tunnel", an area effector on a
// trigger box 4 by 40 turned 90 degrees about z (so 40 wide along x, from y -2 to 2) whose local
// angle of -90 degrees pushes along +x with magnitude kEffectorGameWind and drag kEffectorGameDrag;
// in it "Light" (mass 1) at (-15, 1) and "Heavy" (mass 2) at (-15, -1); "Magnet", a point effector on
// a trigger circle of radius 8 at (0, 20), no body, pulling with magnitude kEffectorGamePull and
// inverse-linear falloff; and "Iron" (mass 1) at (5, 20). The three bodies are circles of radius
// 0.5 with the player scripts' "Effector2DReporter". The runtime's files are linked.
#include <string>

constexpr float kEffectorGameWind = 2.0f;
constexpr float kEffectorGameDrag = 0.5f;
constexpr float kEffectorGamePull = -4.0f;

bool WritePhysics2DEffectorsGame(const std::string& folder, std::string* error);

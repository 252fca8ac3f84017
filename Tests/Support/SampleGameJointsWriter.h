#pragma once
// The joints game: one scene over the player scripts' fixture assembly (linked), with
//  - a chain of three boxes ("Link1" to "Link3", 0.8 wide, 1 apart from y 7 down to 5 at x -4), each
//    on a character joint at its top to the one above, the first to the kinematic "Anchor" at y 8;
//    "Link3" runs "ChainProbe";
//  - "Pendulum", a 0.2 box at (0, 5, 0) on a hinge about z 1 to its left, limited to -30..30
//    degrees, running "PendulumProbe";
//  - "Crate", a 1 kg box at (4, 5, 0) without gravity, pushed by a constant force of (2, 0, 0),
//    running "CrateProbe";
//  - "Puller", a box at (8, 5, 0) held to the world by a fixed joint that breaks above 30, running
//    "BreakPuller".
// False, with the reason, when the data folder cannot be written.
#include <string>

bool WriteJointsGame(const std::string& folder, std::string* error);

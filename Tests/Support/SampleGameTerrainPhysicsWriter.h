#pragma once
// The terrain physics game: one scene over the player scripts' fixture assembly (linked), with
//  - "Ground", a terrain collider at the origin on a 33 × 33 heightmap 64 wide, 10 high and 32
//    long rising along x only (sample 300 i at column i: 0.0458 m of height per metre), with two
//    trees of a prefab whose box (1 × 4 × 1, centred 2 up) stands at normalised (0.75, 0.25) and
//    (0.75, 0.75);
//  - "Ball", a sphere of radius 0.5 on a 1 kg body at (10, 2.5, 16), held to falling straight down,
//    running "TerrainBallProbe" (which also makes a second ball with a bouncy material, pushes a
//    crate with a constant force, hangs a weight on a spring joint and lowers gravity at step 50).
// False, with the reason, when the data folder cannot be written.
#include <string>

bool WriteTerrainPhysicsGame(const std::string& folder, std::string* error);

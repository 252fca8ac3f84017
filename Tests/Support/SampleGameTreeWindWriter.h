#pragma once
// The tree wind game: one scene over the player scripts' fixture assembly (linked), with
//  - a camera at (100, 6, 65) over a magenta background, pitched 10 degrees down, looking along +z;
//  - "Ground", a flat terrain 200 × 20 × 200 (heightmap 33 × 33) drawn green by the unlit colour
//    shader, with two tree prototypes: 0, a mesh tree (a cube 2 wide and 6 high, half of it in the
//    ground) drawn kTreeWindMeshTreeColor and standing still; 1, a LOD tree whose one level is a
//    box 2 wide and 6 high on the ground, drawn kTreeWindLODTreeColor by a shader that leans its
//    top along +x by kTreeWindLeanPerClock (in the box's own units) times the tree wind's first
//    clock ("_ST_WindGlobal".x), that level carrying a Tree with a wind asset whose clocks all run
//    at 1 Hz and whose material asks for wind ("_WindQuality" 1);
//  - two trees: the mesh tree at (90, 85) and the LOD tree at (96, 85), every tree a mesh (tree
//    distance 500, billboard distance 200, no cross-fade);
//  - "Wind", a directional wind zone of main strength 1 blowing along +x;
//  - "Planter", running "TreeWindPlanter", which at frame 25 adds a third tree, a mesh tree at
//    (106, 85), through Terrain.AddTreeInstance and logs "TreeWindPlanter planted at frame <n>
//    trees <count>".
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

const ColorRGBA32 kTreeWindMeshTreeColor(255, 0, 0, 255);
const ColorRGBA32 kTreeWindLODTreeColor(255, 255, 0, 255);
constexpr float kTreeWindLeanPerClock = 2.0F;
const Vector3f kTreeWindCameraPosition(100.0F, 6.0F, 65.0F);
constexpr float kTreeWindCameraPitchDegrees = 10.0F;

bool WriteTreeWindGame(const std::string& folder, std::string* error);

// The same game with two LOD trees and no mesh tree: at (kTreeWindZonesLeftTreeX, 85) and
// (kTreeWindZonesRightTreeX, 85), either side of the camera's x; the directional zone "Wind" of
// strength 0 carries "TreeWindRaiser", which at frame 30 raises its strength to 1 and logs
// "TreeWindRaiser raised the wind to 1 at frame <n>"; "Gust", a spherical zone of strength 1 and
// radius kTreeWindZonesGustRadius at (kTreeWindZonesLeftTreeX - 3, 3, 85), reaches the left tree
// only.
constexpr float kTreeWindZonesLeftTreeX = 92.0F;
constexpr float kTreeWindZonesRightTreeX = 105.0F;
constexpr float kTreeWindZonesGustRadius = 3.5F;
bool WriteTreeWindZonesGame(const std::string& folder, std::string* error);

// The same game with a third prototype, a mesh tree of plain slabs (1.5 wide, 1 above the ground)
// drawn kTreeBatchRowColor by a shader that reads the mesh's vertices as they are (so like trees may
// be drawn in one batch), planted in a row of kTreeBatchRowCount in front of the others: at x =
// kTreeBatchRowFirstX + i * kTreeBatchRowSpacing, z = kTreeBatchRowZ; and no wind zone (a tree's
// bend in the wind is its own, so trees in the wind are not drawn together).
const ColorRGBA32 kTreeBatchRowColor(0, 0, 255, 255);
constexpr int kTreeBatchRowCount = 5;
constexpr float kTreeBatchRowFirstX = 92.0F;
constexpr float kTreeBatchRowSpacing = 4.0F;
constexpr float kTreeBatchRowZ = 78.0F;
bool WriteTreeBatchGame(const std::string& folder, std::string* error);

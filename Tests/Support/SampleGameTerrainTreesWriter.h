#pragma once
// The terrain trees game: one scene over the player scripts' fixture assembly (linked), with
//  - a camera at (100, 30, -10) over a magenta background, pitched 20 degrees down, looking along +z;
//  - "Ground", a flat terrain 200 × 40 × 200 (heightmap 33 × 33) drawn green by the unlit colour
//    shader, with one tree prototype: a cube 2 wide and 6 high drawn kTerrainGameTreeColor near the
//    camera, its billboards drawn as each tree's colour (kTerrainGameBillboardColor) by
//    "Hidden/TerrainEngine/BillboardTree"; no tree in the asset;
//  - "Planter", running "TerrainTreesPlanter", which plants fifty trees in two rows along +z, raises
//    a hill under the middle of the rows with SetHeights, sets the tree, billboard and cross-fade
//    distances and logs where the trees stand.
// False, with the reason, when the data folder cannot be written.
#include <string>

bool WriteTerrainTreesGame(const std::string& folder, std::string* error);

// The many-billboards game: no script; a camera at (250, 80, -40) over a magenta background,
// pitched 25 degrees down along +z; a flat ground 500 × 10 × 500 and 40,000 trees (the trees'
// prototype above at width and height scale 3, every tree kTerrainGameBillboardColor), half of them
// on the spot (200, 200) and half on (300, 200), every one a billboard (billboard distance 1, tree
// distance 2000), shared out in turn among terrains terrain objects on the same spot (only the
// first draws its ground).
bool WriteManyBillboardsGame(const std::string& folder, int terrains, std::string* error);

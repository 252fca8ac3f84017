#pragma once
// A windowed game of cloth: a camera at (0, 0.5, -4) looking along +z and a directional light;
// "Flag", a skinned kClothFlagSize x kClothFlagSize grid of kClothFlagSpacing in the x-z plane at
// height 1 (x from -0.6 to 0.6, z from 0 to 1.2), one bone (the flag's own transform), with a Cloth
// whose two corners on the near edge (z 0) are pinned and the rest free; and "Ball", a sphere
// collider of radius 0.3 at (0, 0.2, 0.6) for the sheet to fall onto and drape over. The player
// scripts' "ClothWind" on the flag sets a wind along +x at frame 30 and logs the flag's lowest
// particle and its mean x. The runtime's files are linked.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

class Mesh;

constexpr int kClothFlagSize = 9;
constexpr float kClothFlagSpacing = 0.15f;

// A grid of columns x rows vertices, vertex (c, r) at origin + c * across + r * along, all facing
// normal, two triangles a cell, every vertex on one bone (the renderer's own transform, bind pose
// the identity): a sheet a Cloth on a SkinnedMeshRenderer can take. Null when the mesh refuses it.
Mesh* MakeClothGridMesh(int columns, int rows, const Vector3f& origin, const Vector3f& across, const Vector3f& along,
                        const Vector3f& normal);

bool WriteClothFlagGame(const std::string& folder, std::string* error);

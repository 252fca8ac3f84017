#pragma once
// Terrain asset seeds of trees the reader must not trust: prototypes whose prefabs are missing or
// name objects of the wrong class, and instances whose prototype indices lie (past the count,
// negative, the lowest integer) and whose positions lie outside the terrain or are not numbers.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Terrain/TerrainData.h"

namespace fuzz
{
// write(name, data) stores one seed of the asset as it is.
template<class Write>
void WriteTerrainTreeSeeds(TerrainData& data, const std::string& name, Write write)
{
    data.GetHeightmap().SetResolution(33);
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.GetTreePrototypes().resize(3);
    trees.GetTreePrototypes()[1].prefab.SetInstanceID(2); // an identifier of some other object
    trees.GetTreePrototypes()[2].bendFactor = std::numeric_limits<float>::quiet_NaN();
    const int indices[] = {0, 5, -1, std::numeric_limits<int>::min(), 2, 3, 1, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float positions[][3] = {{0.5F, 0.0F, 0.5F}, {-0.2F, 1.5F, 0.5F}, {nan, 0.5F, 0.5F},  {2.0F, -3.0F, 1e30F},
                                  {0.5F, nan, -nan},  {1.0F, 1.0F, 1.0F},  {0.0F, 0.0F, 0.0F}, {0.25F, 0.0F, 0.75F}};
    for (size_t t = 0; t < sizeof(indices) / sizeof(indices[0]); ++t)
    {
        TreeInstance tree;
        tree.position = Vector3f(positions[t][0], positions[t][1], positions[t][2]);
        tree.widthScale = t == 6 ? -1.0F : 1.0F;
        tree.heightScale = t == 7 ? std::numeric_limits<float>::infinity() : 1.0F;
        tree.index = indices[t];
        trees.GetInstances().push_back(tree);
    }
    write(name + "-lying-trees", data);
    // The same trees with no prototype left to name.
    trees.GetTreePrototypes().clear();
    write(name + "-trees-without-prototypes", data);
}
} // namespace fuzz

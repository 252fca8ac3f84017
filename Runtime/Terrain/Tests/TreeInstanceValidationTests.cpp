// Tree instances read from a file are held inside the terrain before anything places or culls them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
using TreeInstanceValidationTest = TerrainFixture;

// A stored tree position that was not a number passed the clamp and reached the partition's bounds.
TEST_F(TreeInstanceValidationTest, APositionThatIsNotANumberIsHeldAtTheTerrainsEdge)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 20, 100), Hills);
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.GetTreePrototypes().resize(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    trees.GetInstances().resize(3);
    trees.GetInstances()[0].position = Vector3f(nan, 0.5F, -nan);
    trees.GetInstances()[1].position = Vector3f(0.25F, nan, 0.75F);
    trees.GetInstances()[2].position = Vector3f(inf, -inf, 0.5F);
    trees.ValidateTrees();
    ASSERT_EQ(3U, trees.GetInstances().size());
    EXPECT_EQ(Vector3f(0.0F, 0.5F, 0.0F), trees.GetInstances()[0].position);
    EXPECT_EQ(Vector3f(0.25F, 0.0F, 0.75F), trees.GetInstances()[1].position);
    EXPECT_EQ(Vector3f(1.0F, 0.0F, 0.5F), trees.GetInstances()[2].position);
    for (const TreeInstance& tree : trees.GetInstances())
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(tree.position[axis] >= 0.0F && tree.position[axis] <= 1.0F);
}
} // namespace

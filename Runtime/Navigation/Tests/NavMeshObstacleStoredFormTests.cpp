// The obstacle's stored form: version 3 in field order, and the two older layouts that described
// the shape by radius and height, then by size, standing on the object's origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/NavMeshObstacleForms.h"
#include "Tests/Support/RuntimeStartup.h"

namespace NavMeshObstacleStoredFormTests
{
// Obstacles are made here without a game object around them, so each test owns what NewObstacle
// returns and has to pass it to DestroySingleObject.
class NavMeshObstacleStoredFormTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, and the engine starts on top of it. A failed ASSERT in
        // SetUp makes gtest skip the test body, so no test makes objects in an engine that did not
        // start.
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    NavMeshObstacle* NewObstacle()
    {
        // The cast is unchecked, so the type given to Object::Produce has to stay the one cast to.
        return static_cast<NavMeshObstacle*>(
            Object::Produce(TypeOf<NavMeshObstacle>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

TEST_F(NavMeshObstacleStoredFormTest, VersionThreeStoresItsSettingsInOrderAndReadsThemBack)
{
    NavMeshObstacle* obstacle = NewObstacle();
    TypeTree tree;
    // One tree serves twice: its nodes are checked against the expected layout, and it later
    // describes the written bytes to SafeReadObject. It is made before the setters run, which does
    // no harm because they change values and not the layout.
    GenerateTypeTree(*obstacle, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
    {
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
        const std::string name = field.Name();
        if (name == "m_Extents" || name == "m_Center")
        {
            // The mask picks out a single bit, so other flags on the node may change without
            // failing the test.
            EXPECT_EQ(0x200000u, field.GetNode()->m_MetaFlag & 0x200000u) << name;
        }
    }
    // Whole vectors are compared, so a field that is added, dropped, renamed, retyped or moved
    // fails here.
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_Enabled:UInt8",
                                               "m_Shape:int",
                                               "m_Extents:Vector3f",
                                               "m_MoveThreshold:float",
                                               "m_Carve:bool",
                                               "m_CarveOnlyStationary:bool",
                                               "m_Center:Vector3f",
                                               "m_TimeToStationary:float"};
    EXPECT_EQ(expected, fields);

    obstacle->SetShape(kObstacleShapeCapsule);
    // These extents differ from both class defaults, (0.5, 0.5, 0.5) and (0.5, 1, 0.5), so an
    // object that kept its defaults would not pass for one that was read.
    obstacle->SetExtents(Vector3f(0.25F, 2.0F, 0.25F));
    obstacle->SetCarving(true);
    obstacle->SetCarveOnlyStationary(false);
    obstacle->SetTimeToStationary(3.0F);
    NavMeshObstacle* read = NewObstacle();
    SafeReadObject(*read, tree, WriteStreamed<false>(*obstacle));
    EXPECT_EQ(kObstacleShapeCapsule, read->GetShape());
    EXPECT_EQ(Vector3f(0.25F, 2.0F, 0.25F), read->GetExtents());
    EXPECT_TRUE(read->GetCarving());
    EXPECT_FALSE(read->GetCarveOnlyStationary());
    EXPECT_FLOAT_EQ(3.0F, read->GetTimeToStationary());
    DestroySingleObject(read);
    DestroySingleObject(obstacle);
}

TEST_F(NavMeshObstacleStoredFormTest, OlderLayoutsBecomeExtentsAndACentreOnTheGroundWithoutStationaryCarving)
{
    // Row 1 builds from radius 0.4 and height 3: extents (0.4, 3 / 2, 0.4), with the centre raised
    // by 1.5. The version 2 box halves every side, (2, 4, 6) to (1, 2, 3), and keeps its centre at
    // 0. The version 2 capsule halves only y: (0.5, 4, 0.5) becomes (0.5, 2, 0.5), raised by 2.
    const struct
    {
        int version;
        int shape;
        Vector3f size;
        int expectedShape;
        Vector3f extents;
        float centreY;
    } cases[] = {
        {1, 1, Vector3f(), kObstacleShapeCapsule, Vector3f(0.4F, 1.5F, 0.4F), 1.5F},
        {2, kObstacleShapeBox, Vector3f(2.0F, 4.0F, 6.0F), kObstacleShapeBox, Vector3f(1.0F, 2.0F, 3.0F), 0.0F},
        {2, kObstacleShapeCapsule, Vector3f(0.5F, 4.0F, 0.5F), kObstacleShapeCapsule, Vector3f(0.5F, 2.0F, 0.5F), 2.0F},
        // An unknown shape keeps its extents (the class's defaults) and is a capsule once checked.
        {2, 7, Vector3f(2.0F, 4.0F, 6.0F), kObstacleShapeCapsule, Vector3f(0.5F, 1.0F, 0.5F), 0.0F},
    };
    for (const auto& c : cases)
    {
        StoredOlderObstacle stored;
        stored.version = c.version;
        stored.shape = c.shape;
        // Radius and height are set in every row, but only the version 1 row expects them in its
        // result. The version 2 capsule expects 0.5 across, not 0.4.
        stored.radius = 0.4F;
        stored.height = 3.0F;
        stored.size = c.size;
        stored.moveThreshold = 0.25F;
        stored.carve = true;
        NavMeshObstacle* obstacle = NewObstacle();
        SafeReadObject(*obstacle, StoredLayoutOf(stored), stored.Bytes());
        // This has to come before the shape is compared, as the last row expects the corrected
        // shape and not the stored 7.
        obstacle->CheckConsistency();
        EXPECT_EQ(c.expectedShape, obstacle->GetShape()) << c.version << " " << c.shape;
        EXPECT_EQ(c.extents, obstacle->GetExtents()) << c.version << " " << c.shape;
        EXPECT_FLOAT_EQ(c.centreY, obstacle->GetCenter().y) << c.version << " " << c.shape;
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary()) << c.version << " " << c.shape;
        EXPECT_TRUE(obstacle->GetCarving()) << "the current keys are read too";
        EXPECT_FLOAT_EQ(0.25F, obstacle->GetMoveThreshold());
        // The checks above are all EXPECT, so a wrong value still lets the loop reach this line
        // and the object is not leaked.
        DestroySingleObject(obstacle);
    }
}
} // namespace NavMeshObstacleStoredFormTests

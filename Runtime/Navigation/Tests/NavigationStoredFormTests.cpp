// The navigation components' stored forms: the obstacle's version 3 in field order and the two
// older layouts that described the shape by radius and height, then by size, standing on the
// object's origin; the link's older area key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/NavMeshObstacleForms.h"
#include "Tests/Support/RuntimeStartup.h"

namespace NavigationStoredFormTests
{
// Components come from Object::Produce here, so the engine is started first, without graphics. A
// failed ASSERT in SetUp makes gtest skip the test body, so no test runs on an engine that did not
// start.
class NavigationStoredFormTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    // The caller owns the obstacle and must hand it to DestroySingleObject, as the tests here do.
    // It starts with default settings, so a value found after a read came from the stored data or
    // from those defaults.
    NavMeshObstacle* NewObstacle()
    {
        return static_cast<NavMeshObstacle*>(
            Object::Produce(TypeOf<NavMeshObstacle>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

TEST_F(NavigationStoredFormTest, VersionThreeStoresItsSettingsInOrderAndReadsThemBack)
{
    NavMeshObstacle* obstacle = NewObstacle();
    // The tree describes the layout, not the values, so it can be built before the setters run and
    // still serve to read the bytes written after them.
    TypeTree tree;
    GenerateTypeTree(*obstacle, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
    {
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
        const std::string name = field.Name();
        if (name == "m_Extents" || name == "m_Center")
        {
            // Masking means that only this bit has to be set; the other flags of the two fields
            // may differ. If either field vanished this check would not run, but the full list
            // compared below would fail.
            EXPECT_EQ(0x200000u, field.GetNode()->m_MetaFlag & 0x200000u) << name;
        }
    }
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

TEST_F(NavigationStoredFormTest, OlderLayoutsBecomeExtentsAndACentreOnTheGroundWithoutStationaryCarving)
{
    // Version 1 turns radius 0.4 and height 3 into extents (0.4, 1.5, 0.4) and lifts the centre by
    // half the height, 1.5. A version 2 box halves all three sizes and keeps its centre at 0. A
    // version 2 capsule halves only y, 4 to 2, passes x and z through as 0.5, and is lifted by 2.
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
        // Radius and height are the same for every row, yet they show only in the version 1
        // result; the version 2 rows take their extents from size or, for shape 7, from the
        // defaults.
        stored.radius = 0.4F;
        stored.height = 3.0F;
        stored.size = c.size;
        stored.moveThreshold = 0.25F;
        stored.carve = true;
        NavMeshObstacle* obstacle = NewObstacle();
        SafeReadObject(*obstacle, StoredLayoutOf(stored), stored.Bytes());
        // Has to follow the read: shape 7 is replaced only here, after the conversion has left its
        // size unused.
        obstacle->CheckConsistency();
        EXPECT_EQ(c.expectedShape, obstacle->GetShape()) << c.version << " " << c.shape;
        EXPECT_EQ(c.extents, obstacle->GetExtents()) << c.version << " " << c.shape;
        EXPECT_FLOAT_EQ(c.centreY, obstacle->GetCenter().y) << c.version << " " << c.shape;
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary()) << c.version << " " << c.shape;
        EXPECT_TRUE(obstacle->GetCarving()) << "the current keys are read too";
        EXPECT_FLOAT_EQ(0.25F, obstacle->GetMoveThreshold());
        DestroySingleObject(obstacle);
    }
}
// A link as version 2 stored it: its area under the layer's key, then today's other keys.
struct StoredLinkVersion2
{
    PPtr<Object> gameObject;
    uint8_t enabled = 1;
    uint32_t layer = 3;
    PPtr<Object> start;
    PPtr<Object> end;
    float costOverride = 2.5F;
    bool biDirectional = false;
    bool activated = true;
    bool autoUpdatePositions = false;
    static const char* GetTypeString() { return "OffMeshLink"; }
    // One routine gives both the layout and the bytes that the test passes to SafeReadObject, so
    // the two cannot drift apart. The order of the calls is the stored order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // m_Enabled is a single byte, so the stream is aligned before the wider value that
        // follows.
        transfer.Align();
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(end, "m_End");
        transfer.Transfer(costOverride, "m_CostOverride");
        transfer.Transfer(biDirectional, "m_BiDirectional");
        transfer.Transfer(activated, "m_Activated");
        transfer.Transfer(autoUpdatePositions, "m_AutoUpdatePositions");
        transfer.Align();
    }
};

TEST_F(NavigationStoredFormTest, ALinkOfVersionTwoTakesItsAreaFromTheLayerKey)
{
    StoredLinkVersion2 stored;
    auto* link =
        static_cast<OffMeshLink*>(Object::Produce(TypeOf<OffMeshLink>(), 0, kMemBaseObject, kCreateObjectDefault));
    SafeReadObject(*link, StoredLayoutOf(stored), WriteStreamed<false>(stored));
    EXPECT_EQ(3u, link->GetArea());
    EXPECT_FALSE(link->GetBiDirectional()) << "the other keys are read too";
    DestroySingleObject(link);

    // Today's data keeps its area key.
    auto* current =
        static_cast<OffMeshLink*>(Object::Produce(TypeOf<OffMeshLink>(), 0, kMemBaseObject, kCreateObjectDefault));
    // No conversion may touch this value: 5 is written in the present layout and the same 5 must
    // come out in another link.
    current->SetArea(5);
    auto* read =
        static_cast<OffMeshLink*>(Object::Produce(TypeOf<OffMeshLink>(), 0, kMemBaseObject, kCreateObjectDefault));
    SafeReadObject(*read, StoredLayoutOf(*current), WriteStreamed<false>(*current));
    EXPECT_EQ(5u, read->GetArea());
    DestroySingleObject(read);
    DestroySingleObject(current);
}
} // namespace NavigationStoredFormTests

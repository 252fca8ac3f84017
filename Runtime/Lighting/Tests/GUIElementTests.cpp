// Legacy GUI components: a GUI texture's defaults, draw box and stored form (broken streams
// refused), and a camera's GUI layer replaying the elements' queued changes before it answers hit
// tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
class GUIElementTest : public CameraFixture
{
protected:
    GUITexture& NewElement(const Vector3f& position, const Vector3f& scale)
    {
        GameObject& go = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
        m_GameObjects.push_back(&go);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetLocalPosition(position);
        transform.SetLocalScale(scale);
        return *go.QueryComponent<GUITexture>();
    }
};

TEST_F(GUIElementTest, ATexturesDrawBoxAndStoredForm)
{
    GUITexture& element = NewElement(Vector3f(0.25f, 0.75f, 7.0f), Vector3f(0.5f, 0.25f, 3.0f));
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), element.GetColor());
    EXPECT_EQ(nullptr, element.GetTexture());
    // Of a 200 x 100 camera rectangle at (50, 60): x 0 ... 100, y 62.5 ... 87.5; the rectangle's
    // position and the depth do not enter.
    const Rectf box = element.GetScreenRect(Rectf(50, 60, 200, 100));
    EXPECT_EQ(Rectf(0, 62.5f, 100, 25), box);
    element.SetPixelInset(Rectf(-3, 4, 10, -20));
    EXPECT_EQ(Rectf(-3, 66.5f, 110, 5), element.GetScreenRect(Rectf(50, 60, 200, 100)));

    element.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    element.m_LeftBorder = 1;
    element.m_RightBorder = 2;
    element.m_TopBorder = 3;
    element.m_BottomBorder = 4;
    const std::vector<uint8_t> bytes = TransferTest::Write(element);
    // The colour, the inset and the four borders close the stored form, in that order.
    const float floats[8] = {0.1f, 0.2f, 0.3f, 0.4f, -3, 4, 10, -20};
    const int32_t borders[4] = {1, 2, 3, 4};
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 48, floats, sizeof(floats)));
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 16, borders, sizeof(borders)));

    GUITexture& read = NewElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ(4, read.m_BottomBorder);
    // Every cut stream runs out and says so.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        GUITexture& cut = NewElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        EXPECT_FALSE(TransferTest::Read(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))))
            << length;
    }
    read.Reset();
    EXPECT_EQ(0, read.m_BottomBorder);
    EXPECT_EQ(Rectf(0, 0, 0, 0), read.GetPixelInset());
}

TEST_F(GUIElementTest, ACamerasGUILayerReplaysQueuedElementsBeforeTheyAreHit)
{
    Camera& camera = MakeCamera();
    AddComponent(camera.GetGameObject(), "GUILayer");
    GUILayer& layer = *camera.GetGameObject().QueryComponent<GUILayer>();
    GUITexture& element = NewElement(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(960, 540)));

    const auto guiLayer = GetRenderLoopStageHooks().guiLayer;
    ASSERT_NE(nullptr, guiLayer);
    ShaderPassContext context;
    guiLayer(camera, camera.GetCameraRect(true), camera.GetCullingMask(), context);
    EXPECT_EQ(&element, layer.HitTest(Vector2f(960, 540)));
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(10, 10)));

    // A disabled layer replays nothing: the disabled element is still found.
    element.SetEnabled(false);
    layer.SetEnabled(false);
    guiLayer(camera, camera.GetCameraRect(true), camera.GetCullingMask(), context);
    EXPECT_EQ(&element, layer.HitTest(Vector2f(960, 540)));
    layer.SetEnabled(true);
    guiLayer(camera, camera.GetCameraRect(true), camera.GetCullingMask(), context);
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(960, 540)));
}
} // namespace

namespace
{
// Hit tests over overlapping elements on a 1920 x 1080 camera: the greatest local z wins, equal z
// goes to the lowest instance identifier, layer 2 is never hit, and a rectangle's right and top
// edges lie outside it.
TEST_F(GUIElementTest, AHitTestNamesTheNearestElementOffLayerTwoInsideItsLowerEdgesOnly)
{
    Camera& camera = MakeCamera();
    AddComponent(camera.GetGameObject(), "GUILayer");
    GUILayer& layer = *camera.GetGameObject().QueryComponent<GUILayer>();
    // Pixels 480 ... 1440 by 270 ... 810.
    GUITexture& low = NewElement(Vector3f(0.5F, 0.5F, 1), Vector3f(0.5F, 0.5F, 1));
    GUITexture& high = NewElement(Vector3f(0.5F, 0.5F, 3), Vector3f(0.5F, 0.5F, 1));
    GUITexture& twin = NewElement(Vector3f(0.5F, 0.5F, 3), Vector3f(0.5F, 0.5F, 1));
    GUITexture& ignored = NewElement(Vector3f(0.5F, 0.5F, 9), Vector3f(0.5F, 0.5F, 1));
    ignored.GetGameObject().SetLayer(2);
    // Only the low one reaches left of 480: pixels 0 ... 960 by 0 ... 1080.
    GUITexture& wide = NewElement(Vector3f(0.25F, 0.5F, 0), Vector3f(0.5F, 1.0F, 1));
    GUILayer::ApplyQueuedElementChanges();
    GUITexture& first = high.GetInstanceID() < twin.GetInstanceID() ? high : twin;

    const struct
    {
        Vector2f point;
        GUIElement* expected;
    } cases[] = {
        {{960, 540}, &first},   // inside all: the greater z, then the lower identifier
        {{480, 270}, &first},   // the left and bottom edges are inside
        {{1440, 540}, nullptr}, // the right edge is outside
        {{1000, 810}, nullptr}, // the top edge is outside
        {{300, 540}, &wide},    // only the wide one
        {{1439.5F, 809.5F}, &first},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(c.expected, layer.HitTest(c.point));
    }
    // Without the two at z 3 the low one is found; the one on layer 2 never.
    high.GetGameObject().SetLayer(2);
    twin.GetGameObject().SetLayer(2);
    EXPECT_EQ(&low, layer.HitTest(Vector2f(960, 540)));
}
} // namespace

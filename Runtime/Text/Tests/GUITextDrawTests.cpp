// Where a GUI text draws its layout: the view and projection its draw sets up, read at the moment it
// sets them. Pixel-correct text lands on whole pixels of the screen rectangle from its snapped
// position and pixel offset, by its anchor, with a centred text's half width rounded; without pixel
// correction one layout pixel is a twentieth of the viewport times the font's pixel scale and the
// transform's scale, y up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/RecordingTestDevice.h"

void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMeshGenerator;

// Keeps the view and projection in force each time the world matrix is set: a GUI text sets it right
// after its view, and the restore sets it last.
class PlacementDevice : public TestNullDevice
{
public:
    struct Placement
    {
        Matrix4x4f view, projection;
    };
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        TestNullDevice::SetWorldMatrix(matrix);
        placements.push_back({GetViewMatrix(), GetProjectionMatrix()});
    }
    std::vector<Placement> placements;
};

class GUITextDrawTest : public TextObjectsTest<PlacementDevice>
{
protected:
    void SetUp() override
    {
        TextObjectsTest::SetUp();
        InitializeModule_TextRendering();
        m_Font = &MakeDynamicFont();
        m_Font->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Font->m_DefaultMaterial = &Make<Material>();
        m_Object = &CreateGameObjectWithHideFlags("Text", true, 0, "Transform", "GUIText", nullptr);
        m_Text = m_Object->QueryComponent<GUIText>();
        m_Text->SetFont(m_Font);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Object);
        CleanupModule_TextRendering();
        TextObjectsTest::TearDown();
    }
    // The placement of the text's draw into an 800 x 600 rectangle; false when it drew nothing.
    bool Draw(PlacementDevice::Placement& placement)
    {
        m_Device.placements.clear();
        ShaderPassContext context;
        m_Text->RenderGUIElement(Rectf(0.0F, 0.0F, 800.0F, 600.0F), context);
        if (m_Device.placements.empty())
            return false;
        placement = m_Device.placements.front();
        return true;
    }
    TextMeshGenerator* Layout() const
    {
        return TextMeshGenerator::Get(TextRenderingPrivate::TextToUTF16(m_Text->m_Text.c_str(), m_Text->m_Text.size()),
                                      &m_Font->GetImpl(), m_Text->m_Anchor, m_Text->m_Alignment, 0.0F,
                                      m_Text->m_TabSize, m_Text->m_LineSpacing, m_Text->m_RichText,
                                      m_Text->m_PixelCorrect, m_Text->m_Color, 1.0F, 0, 0);
    }
    void Place(float x, float y) { m_Object->QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, 0.0F)); }

    TextRendering::Font* m_Font = nullptr;
    GameObject* m_Object = nullptr;
    GUIText* m_Text = nullptr;
};

TEST_F(GUITextDrawTest, PixelCorrectTextLandsOnWholePixelsFromItsSnappedPositionByItsAnchor)
{
    m_Text->m_Text = "Score";
    Place(0.5F, 0.5F);
    const TextMeshGenerator* entry = Layout();
    ASSERT_NE(nullptr, entry);
    const float w = entry->bounds.width, h = entry->bounds.height;
    const struct
    {
        float offsetX;
        int16_t anchor;
        Vector3f layoutPoint; // a point of the layout (y down) that lands on the anchor pixel
        float x, y;           // that pixel (y up)
    } cases[] = {
        // The top left of the text at the position, the offset rounded with it.
        {0.4F, 0, Vector3f(0.0F, 0.0F, 0.0F), 400.0F, 300.0F},
        {0.6F, 0, Vector3f(0.0F, 0.0F, 0.0F), 401.0F, 300.0F},
        // The bottom right.
        {0.0F, 8, Vector3f(w, h, 0.0F), 400.0F, 300.0F},
        // The centre, each half of the offset rounded to a pixel.
        {0.0F, 4, Vector3f(-std::floor(-w / 2.0F + 0.5F), std::floor(h / 2.0F + 0.5F), 0.0F), 400.0F, 300.0F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offsetX << " anchor " << c.anchor);
        m_Text->m_PixelOffset = Vector2f(c.offsetX, 0.0F);
        m_Text->m_Anchor = c.anchor;
        PlacementDevice::Placement placement;
        ASSERT_TRUE(Draw(placement));
        const Vector3f at = placement.view.MultiplyPoint3(c.layoutPoint);
        EXPECT_FLOAT_EQ(c.x, at.x);
        EXPECT_FLOAT_EQ(c.y, at.y);
        // The projection maps the rectangle's pixels onto the target: (800, 600) to its top right.
        const Vector3f corner = placement.projection.MultiplyPoint3(Vector3f(800.0F, 600.0F, 0.0F));
        EXPECT_NEAR(1.0F, corner.x, 1e-5F);
        EXPECT_NEAR(1.0F, corner.y, 1e-5F);
    }
}

TEST_F(GUITextDrawTest, APixelCorrectCentredTextRoundsItsHalfWidthBeforeAddingIt)
{
    Place(0.5F, 0.5F);
    m_Text->m_Alignment = 1;
    // A text of an odd width, so that the half width is half a pixel off the grid.
    const char* const texts[] = {"Score", "Scores", "Lives", "Level 1", "Time", "ab", "abc", "W"};
    const TextMeshGenerator* entry = nullptr;
    for (const char* text : texts)
    {
        m_Text->m_Text = text;
        entry = Layout();
        ASSERT_NE(nullptr, entry);
        if (std::fmod(entry->bounds.width, 2.0F) == 1.0F)
            break;
    }
    const float w = entry->bounds.width;
    ASSERT_EQ(1.0F, std::fmod(w, 2.0F)) << "no text of an odd width";
    PlacementDevice::Placement placement;
    ASSERT_TRUE(Draw(placement));
    // The centred lines' x = 0 is their middle; it lands the rounded half width right of the position.
    const Vector3f middle = placement.view.MultiplyPoint3(Vector3f(0.0F, 0.0F, 0.0F));
    EXPECT_FLOAT_EQ(400.0F + std::floor(w / 2.0F + 0.5F), middle.x);
    EXPECT_EQ(middle.x, std::floor(middle.x));
}

TEST_F(GUITextDrawTest, WithoutPixelCorrectALayoutPixelIsATwentiethOfTheViewportTimesTheScales)
{
    m_Text->m_Text = "Wide";
    m_Text->m_PixelCorrect = false;
    Place(0.25F, 0.75F);
    const struct
    {
        float pixelScale, scaleX, scaleY;
    } cases[] = {{1.0F, 1.0F, 1.0F}, {0.5F, 1.0F, 1.0F}, {1.0F, 2.0F, 3.0F}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pixel scale " << c.pixelScale << " scale " << c.scaleX << "x" << c.scaleY);
        m_Font->GetImpl().m_PixelScale = c.pixelScale;
        m_Object->QueryComponent<Transform>()->SetLocalScale(Vector3f(c.scaleX, c.scaleY, 1.0F));
        PlacementDevice::Placement placement;
        ASSERT_TRUE(Draw(placement));
        // Anchor 0: the layout's origin at the position.
        const Vector3f origin = placement.view.MultiplyPoint3(Vector3f(0.0F, 0.0F, 0.0F));
        EXPECT_NEAR(0.25F, origin.x, 1e-6F);
        EXPECT_NEAR(0.75F, origin.y, 1e-6F);
        const Vector3f right = placement.view.MultiplyPoint3(Vector3f(10.0F, 0.0F, 0.0F));
        const Vector3f down = placement.view.MultiplyPoint3(Vector3f(0.0F, 10.0F, 0.0F));
        EXPECT_NEAR(0.5F * c.pixelScale * c.scaleX, right.x - origin.x, 1e-5F);
        EXPECT_NEAR(-0.5F * c.pixelScale * c.scaleY, down.y - origin.y, 1e-5F);
        // The viewport's unit square fills the target.
        const Vector3f corner = placement.projection.MultiplyPoint3(Vector3f(1.0F, 1.0F, 0.0F));
        EXPECT_NEAR(1.0F, corner.x, 1e-5F);
        EXPECT_NEAR(1.0F, corner.y, 1e-5F);
    }
}

TEST_F(GUITextDrawTest, AnEmptyTextOrOneWithoutAMaterialDrawsNothing)
{
    PlacementDevice::Placement placement;
    m_Text->m_Text = "";
    EXPECT_FALSE(Draw(placement));
    m_Text->m_Text = "Drawn";
    EXPECT_TRUE(Draw(placement));
    // No material of its own, none of its font's, and no default font here.
    m_Font->m_DefaultMaterial = PPtr<Material>();
    EXPECT_FALSE(Draw(placement));
}
} // namespace

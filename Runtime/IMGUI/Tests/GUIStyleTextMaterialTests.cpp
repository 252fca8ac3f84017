/*
 * Draws a style's label on a null graphics device with text that is laid out and has a mesh but
 * lacks a material, and checks how often that is logged. The fixture swaps in the device, the text
 * module, a do-nothing texture function and a font, then opens a script GUI on a repaint event;
 * teardown closes it again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/IMGUI/Tests/GUIDrawingTest.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Text/Font.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Laid out as the fixed-pitch module does, with a mesh for the text, so that a style on a device
// goes on to draw it.
class MeshedFixedPitchText : public FixedPitchText
{
public:
    TextRendering::TextMeshGenerator* TMGenGet(const std::u16string& text, TextRendering::Font* font, int anchor,
                                               int alignment, float wrapWidth, float tabSize, float lineSpacing,
                                               bool richText, bool pixelCorrect, ColorRGBA32 color,
                                               float pixelsPerPoint, int fontSize, int fontStyle) override
    {
        TextRendering::TextMeshGenerator* g =
            FixedPitchText::TMGenGet(text, font, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText,
                                     pixelCorrect, color, pixelsPerPoint, fontSize, fontStyle);
        // The mesh is shared by every generator and not owned here; SetUp sets it before this
        // module is registered.
        g->mesh = mesh;
        return g;
    }
    Mesh* mesh = nullptr;
};

class GUIStyleOnDeviceTest : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_Text.mesh = &Make<Mesh>();
        TextRendering::SetITextRendering(&m_Text);
        GUIStyle::SetDrawTextureFunction([](const Rectf&, Texture*, const RectOffset&, ColorRGBA32) {});
        InitGUIStateForTest();
        m_State->GetCurrentEvent().type = InputEvent::kRepaint;
        BeginScriptGUI(*m_State, m_Script);
        TextRendering::Font& font = Make<TextRendering::Font>();
        font.GetImpl().m_LineSpacing = 20.0F;
        font.GetImpl().m_FontSize = 16.0F;
        m_Style.m_Font = &font;
    }
    void TearDown() override
    {
        // The script GUI from SetUp is closed before the base teardown, and the old device returns
        // last, so the base teardown still runs on the null device.
        EndScriptGUI(*m_State);
        GUIDrawingTest::TearDown();
        SetGfxDevice(m_SavedDevice);
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    MeshedFixedPitchText m_Text;
    ObjectGUIState m_Script;
    GUIStyle m_Style;
};
} // namespace

TEST_F(GUIStyleOnDeviceTest, WithoutTheTextShaderLabelsDrawNoTextAndTheMissingMaterialIsReportedOnce)
{
    LogCapture log;
    GUIContent content;
    content.m_Text = u"label";
    const int requestsBefore = m_Text.requests;
    for (int frame = 0; frame < 3; ++frame)
        m_Style.Draw(*m_State, Rectf(0, 0, 100, 20), content, false, false, false, false);
    EXPECT_LT(requestsBefore, m_Text.requests) << "the text was laid out, so only its material is missing";
    // Three frames each draw the label, yet the whole log must equal this single line; a message
    // per frame would give three copies and fail.
    EXPECT_EQ("Couldn't load default font or font material!\n", GUILogMessages(log));
}

/*
 * Tests the clip matrix, the transformation of points and the clip stack that turns an event's
 * mouse position into local coordinates. The matrix and point tests call free functions with
 * worked values. The stack tests share a fixture holding one event and one clip state: Begin opens
 * the pass, pushes and pops rewrite the event's mouse, and EndOnGUI closes it and reports
 * imbalance. Errors are checked by comparing the captured log text exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Input/InputEvent.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Applies the first two rows to the point (x, y, 0) without dividing by w, which is enough for the
// matrices checked here.
Vector2f ClipMap(const Matrix4x4f& m, float x, float y)
{
    return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3));
}

class GUIClipStateTest : public LogCaptureTest
{
protected:
    // Opens a pass with a known mouse position and a non-zero delta. The event is filled in before
    // BeginOnGUI receives it, and the clip state may rewrite its mouse from then on, so a test
    // wanting another delta sets it afterwards.
    void Begin(float mouseX, float mouseY, int type = InputEvent::kMouseDown)
    {
        m_Event.Init(0);
        m_Event.type = type;
        m_Event.mousePosition = Vector2f(mouseX, mouseY);
        m_Event.delta = Vector2f(2.0F, 3.0F);
        m_Clip.BeginOnGUI(m_Event);
    }
    InputEvent m_Event;
    GUIClipState m_Clip;
};
} // namespace

// The rectangle's corners land on 0.0625 and 0.9375, so 200 pixels of width span 0.875, or
// 0.004375 per pixel. One pixel left of the edge, x = 99, gives 0.0625 - 0.004375 = 0.058125,
// which is already on the border. Height works the same way with 100 pixels.
TEST(GUIClipMatrix, MapsTheRectangleOntoTheOpaqueInteriorAndEverythingElseOntoTheBorder)
{
    const Matrix4x4f m = CalculateGUIClipMatrix(Rectf(100.0F, 50.0F, 200.0F, 100.0F));
    struct Case
    {
        float x, y, u, v;
    };
    const Case cases[] = {
        {100.0F, 50.0F, 0.0625F, 0.0625F},
        {300.0F, 150.0F, 0.9375F, 0.9375F},
        {99.0F, 50.0F, 0.058125F, 0.0625F},
    };
    for (const Case& c : cases)
    {
        const Vector2f uv = ClipMap(m, c.x, c.y);
        EXPECT_NEAR(c.u, uv.x, 1e-6F) << c.x << "," << c.y;
        EXPECT_NEAR(c.v, uv.y, 1e-6F) << c.x << "," << c.y;
    }
    // The third row ignores its input and yields the constant 1.
    EXPECT_EQ(0.0F, m.Get(2, 2));
    EXPECT_EQ(1.0F, m.Get(2, 3)) << "every point at z = 1";
}

TEST(GUIClipMatrix, AnEmptyRectangleMapsEveryPointOntoTheBorderTexelWithoutNaN)
{
    // A zero width gave an infinite scale, and at x = 0 a translation of infinity times 0 = NaN:
    // whether the rectangle showed depended on how the device sampled NaN.
    const Rectf rects[] = {Rectf(0.0F, 0.0F, 0.0F, 10.0F), Rectf(0.0F, 0.0F, 10.0F, 0.0F),
                           Rectf(5.0F, 7.0F, -3.0F, -1.0F)};
    for (const Rectf& r : rects)
    {
        const Matrix4x4f m = CalculateGUIClipMatrix(r);
        for (float p : {0.0F, 3.0F, 1000.0F, -20.0F})
        {
            const Vector2f uv = ClipMap(m, p, p);
            ASSERT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << r.width << "x" << r.height;
            const bool xOnBorder = uv.x < 0.0625F;
            const bool yOnBorder = uv.y < 0.0625F;
            // Reads as an implication for each axis: an axis without a positive size must fall on
            // the border, and one with a positive size is left unchecked. For the 0 by 10
            // rectangle only x is tested; for the one with two negative sizes both are.
            EXPECT_TRUE((r.width > 0.0F || xOnBorder) && (r.height > 0.0F || yOnBorder))
                << r.width << "x" << r.height << " at " << p;
        }
    }
}

// Every term of the matrix counts, with w exactly 1 (an affine GUI matrix), w another value (divided
// through) and w about 0 (the origin).
TEST(GUIClipPoint, TransformsByEveryTermAndDividesByW)
{
    // Gives x' = 2x + 0.5y + 10 and y' = -x + 3y - 20. Each term has a different weight, so a
    // swapped or dropped one changes the result.
    Matrix4x4f affine;
    affine.SetIdentity();
    affine.Get(0, 0) = 2.0F;
    affine.Get(0, 1) = 0.5F;
    affine.Get(0, 3) = 10.0F;
    affine.Get(1, 0) = -1.0F;
    affine.Get(1, 1) = 3.0F;
    affine.Get(1, 3) = -20.0F;
    // Adds w = 0.25x + 0.5y + 2 to the same rows. For (4, 6) the affine result (21, -6) is divided
    // by w = 6, which gives (3.5, -1).
    Matrix4x4f projective = affine;
    projective.Get(3, 0) = 0.25F;
    projective.Get(3, 1) = 0.5F;
    projective.Get(3, 3) = 2.0F;
    // The rest of the bottom row is still zero from the identity, so w is 0 for every point and
    // not just along one line.
    Matrix4x4f flat = affine;
    flat.Get(3, 3) = 0.0F;
    struct Case
    {
        const Matrix4x4f* m;
        float x, y, ex, ey;
    };
    const Case cases[] = {
        {&affine, 4.0F, 6.0F, 21.0F, -6.0F}, // (8 + 3 + 10, -4 + 18 - 20)
        {&affine, 0.0F, 0.0F, 10.0F, -20.0F},
        {&projective, 4.0F, 6.0F, 21.0F / 6.0F, -1.0F},         // w = 1 + 3 + 2
        {&projective, 2.0F, -2.0F, 13.0F / 1.5F, -28.0F / 1.5F}, // w = 0.5 - 1 + 2
        {&projective, 0.0F, -2.0F, 9.0F, -26.0F},                // w = -1 + 2
        {&projective, -8.0F, 0.0F, 0.0F, 0.0F},                  // w = -2 + 2: the origin
        {&flat, 4.0F, 6.0F, 0.0F, 0.0F},
    };
    for (const Case& c : cases)
    {
        const Vector2f p = GUIClipTransformPoint(*c.m, Vector2f(c.x, c.y));
        EXPECT_FLOAT_EQ(c.ex, p.x) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(c.ey, p.y) << c.x << ", " << c.y;
    }
}

// Compares exactly rather than within a tolerance: without a push or a GUI matrix the mouse and
// the points must come through with no rounding at all.
TEST_F(GUIClipStateTest, AFreshClipIsTheIdentityForPointsAndMouse)
{
    Begin(37.0F, 12.0F);
    EXPECT_EQ(37.0F, m_Event.mousePosition.x);
    EXPECT_EQ(12.0F, m_Event.mousePosition.y);
    const Vector2f p(5.5F, -3.0F);
    EXPECT_EQ(p, m_Clip.Clip(p));
    EXPECT_EQ(p, m_Clip.Unclip(p));
    EXPECT_TRUE(m_Clip.IsMouseInClip());
}

// Local mouse is the absolute one minus the physical origin minus the scroll offset. Scrolled up:
// y = 15 - 10 + 20 = 25. Left of the parent: the child spans x from 10 to 60, the parent cuts it
// to 40 to 60, and the 30 pixels lost become a scroll of -30, so x = 15 - 40 + 30 = 5, yet the
// mouse is left of 40 and outside. Wholly outside: the size collapses to 0 and the origin stays at
// 200, so 15 - 200 = -185.
TEST_F(GUIClipStateTest, PushesPlaceTheLocalOriginAndClipAgainstTheParent)
{
    struct Case
    {
        const char* name;
        Rectf parent;
        Vector2f parentScroll;
        Rectf child;
        Vector2f childScroll;
        Rectf physical;
        Vector2f scroll;
        Vector2f mouse; // absolute (15, 15) read in the top clip
        bool mouseInside;
    };
    const Case cases[] = {
        {"scrolled up", Rectf(), Vector2f(), Rectf(10, 10, 100, 50), Vector2f(0, -20), Rectf(10, 10, 100, 50),
         Vector2f(0, -20), Vector2f(5, 25), true},
        {"starts left of the parent", Rectf(40, 0, 100, 100), Vector2f(), Rectf(-30, 0, 50, 50), Vector2f(),
         Rectf(40, 0, 20, 50), Vector2f(-30, 0), Vector2f(5, 15), false},
        {"wholly outside the parent", Rectf(0, 0, 20, 20), Vector2f(), Rectf(200, 200, 50, 50), Vector2f(),
         Rectf(200, 200, 0, 0), Vector2f(), Vector2f(-185, -185), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Begin(15.0F, 15.0F);
        // A default parent rectangle has no width and stands for no parent, so the child is then
        // pushed straight onto the base clip.
        const bool nested = c.parent.width > 0.0F;
        if (nested)
            m_Clip.Push(m_Event, c.parent, c.parentScroll, Vector2f(), false);
        m_Clip.Push(m_Event, c.child, c.childScroll, Vector2f(), false);
        const GUIClip& top = m_Clip.GetClip(m_Clip.GetClipCount() - 1);
        EXPECT_EQ(c.physical, top.physicalRect);
        EXPECT_EQ(c.scroll, top.scrollOffset);
        EXPECT_EQ(c.mouse, m_Event.mousePosition);
        EXPECT_EQ(c.mouseInside, m_Clip.IsMouseInClip());
        // Each push is popped again before EndOnGUI, which the empty log after the loop depends
        // on.
        m_Clip.Pop(m_Event);
        if (nested)
            m_Clip.Pop(m_Event);
        m_Clip.EndOnGUI(m_Event);
    }
    EXPECT_EQ("", GUILogMessages(m_Log));
}

// The first push turns (15, 15) into (5, 25), as in the scrolled case above. Popping the inner
// clip must give that reading back, and popping the outer one the absolute position. The delta of
// a scroll wheel event is an amount and not a distance on screen, so it stays at (0, 4)
// throughout.
TEST_F(GUIClipStateTest, PopsRestoreTheMouseAndScrollWheelsKeepTheirDelta)
{
    Begin(15.0F, 15.0F, InputEvent::kScrollWheel);
    m_Event.delta = Vector2f(0.0F, 4.0F);
    m_Clip.Push(m_Event, Rectf(10, 10, 100, 50), Vector2f(0, -20), Vector2f(), false);
    m_Clip.Push(m_Event, Rectf(1, 1, 10, 10), Vector2f(), Vector2f(), false);
    m_Clip.Pop(m_Event);
    EXPECT_EQ(Vector2f(5, 25), m_Event.mousePosition);
    EXPECT_EQ(Vector2f(0, 4), m_Event.delta);
    m_Clip.Pop(m_Event);
    m_Clip.EndOnGUI(m_Event);
    EXPECT_EQ(Vector2f(15, 15), m_Event.mousePosition);
}

// With a scale of 2 the mouse at 100 reads as 50; Clip goes from absolute to local the same way
// and Unclip goes back.
TEST_F(GUIClipStateTest, TheGUIMatrixScalesTheMouseAndASingularOneIsRefused)
{
    Begin(100.0F, 100.0F);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0F, 2.0F, 1.0F));
    m_Clip.SetMatrix(m_Event, scale);
    EXPECT_EQ(Vector2f(50, 50), m_Event.mousePosition);
    EXPECT_EQ(Vector2f(50, 50), m_Clip.Clip(Vector2f(100, 100)));
    EXPECT_EQ(Vector2f(100, 100), m_Clip.Unclip(Vector2f(50, 50)));

    // A zero scale on z leaves no inverse, although x and y alone could be mapped. Its x scale is
    // 1, so the 2 read back below shows that it was not taken over.
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1.0F, 1.0F, 0.0F));
    m_Clip.SetMatrix(m_Event, flat);
    EXPECT_EQ("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 "
              "on Z-axis?\n",
              GUILogMessages(m_Log));
    EXPECT_EQ(2.0F, m_Clip.GetMatrix().Get(0, 0)) << "the previous matrix stays in force";
    m_Clip.EndOnGUI(m_Event);
}

// Clip counts include the base clip that BeginOnGUI adds. Two pushes and one pop leave 2 clips,
// and EndOnGUI takes one off: 1 left. For the used event 3 clips become 2, with no report. The
// second case expects 0 although the first leaves a clip behind, so it also relies on BeginOnGUI
// starting a fresh stack.
TEST_F(GUIClipStateTest, UnbalancedStacksAreReportedWithTheirExactTexts)
{
    struct Case
    {
        const char* name;
        int pushes;
        int pops;
        int type;
        const char* log;
        int left;
    };
    const Case cases[] = {
        {"one push too many", 2, 1, InputEvent::kRepaint,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)\n", 1},
        {"base clip popped", 0, 1, InputEvent::kMouseDown, "Invalid GUIClip stack popping\n", 0},
        {"used events are not checked", 2, 0, InputEvent::kUsed, "", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log and the clip state are shared by all the cases, so text from the previous one
        // has to go first.
        m_Log.Clear();
        Begin(0.0F, 0.0F, c.type == InputEvent::kRepaint ? InputEvent::kMouseDown : c.type);
        for (int i = 0; i < c.pushes; ++i)
            m_Clip.Push(m_Event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
        for (int i = 0; i < c.pops; ++i)
            m_Clip.Pop(m_Event);
        // Sets the type that EndOnGUI sees. The repaint case began as a mouse press and only
        // becomes a repaint here.
        m_Event.type = c.type;
        m_Clip.EndOnGUI(m_Event);
        EXPECT_EQ(c.log, GUILogMessages(m_Log));
        EXPECT_EQ(c.left, m_Clip.GetClipCount()) << "EndOnGUI removes just one clip";
    }
    m_Log.Clear();
    // Leaves the stack without even its base clip. The push that follows is refused with the first
    // message, and EndOnGUI then finds nothing to remove and adds the second, so the expected text
    // also fixes their order.
    m_Clip.EndThroughException();
    m_Clip.Push(m_Event, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
    m_Event.type = InputEvent::kMouseDown;
    m_Clip.EndOnGUI(m_Event);
    EXPECT_EQ(
        "GUIClip pushing empty stack not allowed.\nGUI Error: You are popping more GUIClips than you are pushing. "
        "Make sure they are balanced)\n",
        GUILogMessages(m_Log));
}

/*
 * Feeds buttons, toggles and labels single hand-made events on GUI state 0 and checks their
 * result, their flags, the hot control and the background they draw. A test hands the control call
 * as a lambda to Run, which fills in the event, opens the script's GUI, calls the lambda and reads
 * the outcome before closing the GUI. The hot control and the keyboard focus stay in the GUI state
 * between calls, so a press in one Run is what lets a release in the next count as a click. The
 * order of the steps therefore matters. Tests that need focus first learn the control's identifier
 * in a layout Run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/IMGUI/Tests/GUIDrawingTest.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// One input to a control: the event, where the mouse is, and the key typed.
struct ControlStep
{
    int type;
    // The default point (0, 0) lies outside kPosition, so a step given by its type alone never
    // touches the control with the mouse.
    float x = 0.0F;
    float y = 0.0F;
    uint16_t character = 0;
};

// What a control did with one step.
struct ControlOutcome
{
    // What the body returned: for a button whether it was clicked, for a toggle its new value, and
    // for a label a constant false.
    bool result;
    bool changed;
    bool used;
    // The identifier of the hot control after the step, 0 for none. The button table writes it as
    // true or false, so there only zero or not zero counts.
    int hot;
};

class GUIControlsTest : public GUIRecordedDrawingTest
{
protected:
    void SetUp() override
    {
        GUIRecordedDrawingTest::SetUp();
        // Every state of the style has its own background, so a draw shows which state was chosen.
        GUIStyleState* const states[GUIStyle::kStateCount] = {
            &m_Style.m_Normal,   &m_Style.m_Hover,   &m_Style.m_Active,   &m_Style.m_Focused,
            &m_Style.m_OnNormal, &m_Style.m_OnHover, &m_Style.m_OnActive, &m_Style.m_OnFocused};
        // A texture's index is its state's place in the list above. The constants kNormal to
        // kOnNormal rely on that order, so the two must change together.
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            m_Backgrounds[i] = &Make<Texture2D>();
            m_Backgrounds[i]->InitTexture(4, 4, 1);
            // The style refers to the texture by instance ID only. Make has put the object in
            // m_Made, and the base TearDown destroys it.
            states[i]->m_Background = PPtr<Texture2D>(m_Backgrounds[i]->GetInstanceID());
        }
    }
    void TearDown() override
    {
        // A test may end with a control still held, as the drawing test does after its last press.
        // The hot control is cleared first, while m_State is still valid, since the base then
        // cleans that state up.
        m_State->m_Eternal->m_HotControl = 0;
        GUIRecordedDrawingTest::TearDown();
    }

    // One OnGUI with the control; the control's body runs with the state set for the event.
    template<class Body>
    ControlOutcome Run(const ControlStep& step, Body body, bool enabled = true)
    {
        // A reference into the state, so when the control marks the event as used, the check after
        // the body sees it. The same event serves every Run, which is why its fields are written
        // anew: a used type or an old character would otherwise reach the next step.
        InputEvent& event = m_State->GetCurrentEvent();
        event.type = step.type;
        event.mousePosition = Vector2f(step.x, step.y);
        event.delta = Vector2f(0.0F, 0.0F);
        event.character = step.character;
        BeginScriptGUI(*m_State, m_Script);
        // Set after BeginScriptGUI, so the body runs with this value whatever that call leaves in
        // the field.
        m_State->m_OnGUIState.m_Enabled = enabled ? 1 : 0;
        ControlOutcome outcome;
        outcome.result = body();
        // The flags and the tooltip are read before EndScriptGUI, while they are still as the body
        // left them.
        outcome.changed = m_State->m_OnGUIState.m_Changed != 0;
        outcome.used = event.type == InputEvent::kUsed;
        outcome.hot = m_State->m_Eternal->m_HotControl;
        m_Tooltip = m_State->m_OnGUIState.m_MouseTooltip;
        EndScriptGUI(*m_State);
        return outcome;
    }
    // Looks at the first recorded draw only, so a test clears m_Drawn before the repaint it wants
    // to judge. Returns -1 when nothing was drawn and -2 when the first texture is none of the
    // style's backgrounds.
    int IndexOfDrawnBackground() const
    {
        if (m_Drawn.empty())
            return -1;
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            if (m_Drawn[0].texture == m_Backgrounds[i])
                return i;
        return -2;
    }

    Texture2D* m_Backgrounds[GUIStyle::kStateCount] = {};
    // Kept from one Run to the next, as a script's GUI state is between events, so a control
    // asking in the same way gets the same identifier again.
    ObjectGUIState m_Script;
    GUIStyle m_Style;
    std::u16string m_Tooltip;
};

// Covers x from 10 up to but not including 110, and y from 10 up to but not including 30. The edge
// cases below use exactly these numbers.
const Rectf kPosition(10.0F, 10.0F, 100.0F, 20.0F);
// Indices into m_Backgrounds, as returned by IndexOfDrawnBackground.
constexpr int kNormal = 0;
constexpr int kActive = 2;
constexpr int kFocused = 3;
constexpr int kOnNormal = 4;
} // namespace

TEST_F(GUIControlsTest, ButtonClicksOnlyWhenPressedAndReleasedInsideOrBySpaceWithFocus)
{
    constexpr int kDown = InputEvent::kMouseDown;
    constexpr int kUp = InputEvent::kMouseUp;
    constexpr int kDrag = InputEvent::kMouseDrag;
    constexpr int kKey = InputEvent::kKeyDown;
    struct Case
    {
        const char* name;
        bool focused;
        bool enabled;
        std::vector<ControlStep> steps;
        // For each step: the result, the changed flag, whether the event was used, whether the
        // button is the hot control afterwards.
        std::vector<ControlOutcome> expected;
    };
    // The result and the used flag can differ: in the case released outside, the button is hot
    // from the press, so it uses the release at (200, 20) and lets go of the mouse, yet reports no
    // click.
    const Case cases[] = {
        {"press and release inside",
         false,
         true,
         {{kDown, 50, 20}, {kUp, 60, 25}},
         {{false, false, true, true}, {true, true, true, false}}},
        {"the left and top edges are inside",
         false,
         true,
         {{kDown, 10, 10}, {kUp, 10, 10}},
         {{false, false, true, true}, {true, true, true, false}}},
        {"the right and bottom edges are outside",
         false,
         true,
         {{kDown, 110, 15}, {kDown, 20, 30}},
         {{false, false, false, false}, {false, false, false, false}}},
        {"released outside: nothing, the hot control cleared",
         false,
         true,
         {{kDown, 50, 20}, {kUp, 200, 20}},
         {{false, false, true, true}, {false, false, true, false}}},
        {"dragged off and back, released inside",
         false,
         true,
         {{kDown, 50, 20}, {kDrag, 300, 20}, {kDrag, 40, 20}, {kUp, 40, 20}},
         {{false, false, true, true},
          {false, false, true, true},
          {false, false, true, true},
          {true, true, true, false}}},
        {"a release without a press is not a click", false, true, {{kUp, 50, 20}}, {{false, false, false, false}}},
        {"space with keyboard focus", true, true, {{kKey, 500, 500, ' '}}, {{true, true, true, false}}},
        {"another key with focus", true, true, {{kKey, 50, 20, 'a'}}, {{false, false, false, false}}},
        {"space without focus", false, true, {{kKey, 50, 20, ' '}}, {{false, false, false, false}}},
        {"a disabled GUI: no press", false, false, {{kDown, 50, 20}}, {{false, false, false, false}}},
        {"a disabled GUI: no space", true, false, {{kKey, 50, 20, ' '}}, {{false, false, false, false}}},
    };
    for (const Case& c : cases)
    {
        // The identifier the button gets under its hint in this script.
        int id = 0;
        // The lambda makes the same first request as the button will, with the same hint and
        // rectangle, and so learns its number without running it. The check at the end of the
        // steps confirms this whenever the button is hot.
        Run({InputEvent::kLayout},
            [&]
            {
                id = m_State->GetControlID(IMGUI::kButtonHint, 0, kPosition);
                return false;
            });
        // Focus and the hot control live outside m_Script, so the fresh script state at the end of
        // a case does not reset them. Both are set here for each case.
        m_State->m_MultiFrameGUIState.m_KeyboardControl = c.focused ? id : 0;
        m_State->m_Eternal->m_HotControl = 0;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            GUIContent content;
            const ControlOutcome o = Run(
                c.steps[i], [&] { return IMGUI::GUIButton(*m_State, kPosition, content, m_Style); }, c.enabled);
            // Expected outcomes are found by the step's index, so a case needs as many of them as
            // it has steps.
            const ControlOutcome& e = c.expected[i];
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            EXPECT_EQ(e.result, o.result) << where;
            EXPECT_EQ(e.changed, o.changed) << where;
            EXPECT_EQ(e.used, o.used) << where;
            EXPECT_EQ(e.hot != 0, o.hot != 0) << where;
            if (o.hot != 0)
            {
                EXPECT_EQ(id, o.hot) << where << ": the button's own identifier";
            }
        }
        m_Script = ObjectGUIState();
    }
}

TEST_F(GUIControlsTest, ToggleFlipsItsValueOnAClickOrSpaceWithFocus)
{
    // A toggle takes its current value from the caller and returns the next one, so the press and
    // the release both pass the same value. The inner lambda copies it, because the parameter is
    // gone by the time Run calls the body.
    const auto toggle = [&](bool value)
    {
        return [this, value]
        {
            GUIContent content;
            return IMGUI::GUIToggle(*m_State, kPosition, value, content, m_Style);
        };
    };
    EXPECT_FALSE(Run({InputEvent::kMouseDown, 20, 15}, toggle(false)).result) << "a press alone keeps the value";
    ControlOutcome o = Run({InputEvent::kMouseUp, 20, 15}, toggle(false));
    EXPECT_TRUE(o.result);
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(0, o.hot);

    Run({InputEvent::kMouseDown, 20, 15}, toggle(true));
    // The toggle is hot from the press, so it uses the release even at (0, 0), but it hands back
    // the value it was given.
    o = Run({InputEvent::kMouseUp, 0, 0}, toggle(true));
    EXPECT_TRUE(o.result) << "released outside: unchanged";
    EXPECT_FALSE(o.changed);
    EXPECT_TRUE(o.used);

    int id = 0;
    Run({InputEvent::kLayout},
        [&]
        {
            id = m_State->GetControlID(IMGUI::kToggleHint, 0, kPosition);
            return false;
        });
    EXPECT_LT(IMGUI::kToggleHint, 0);
    // Comes before focus is assigned, which also shows that the clicks above did not leave the
    // toggle with the keyboard.
    o = Run({InputEvent::kKeyDown, 0, 0, ' '}, toggle(true));
    EXPECT_TRUE(o.result) << "space on an unfocused toggle does nothing";
    EXPECT_FALSE(o.used);
    m_State->m_MultiFrameGUIState.m_KeyboardControl = id;
    o = Run({InputEvent::kKeyDown, 0, 0, ' '}, toggle(true));
    EXPECT_FALSE(o.result) << "space with focus flips it";
    EXPECT_TRUE(o.changed);
    EXPECT_TRUE(o.used);
}

TEST_F(GUIControlsTest, ButtonsAndTogglesDrawTheirPressedOnAndFocusedLooks)
{
    GUIContent content;
    const auto button = [&] { return IMGUI::GUIButton(*m_State, kPosition, content, m_Style); };
    const auto toggleOn = [&] { return IMGUI::GUIToggle(*m_State, kPosition, true, content, m_Style); };

    // The mouse at (500, 500) is far from the control, so no hover look can hide the one being
    // tested.
    Run({InputEvent::kRepaint, 500, 500}, button);
    EXPECT_EQ(kNormal, IndexOfDrawnBackground()) << "idle";

    // The pressed look needs the button to be hot, which only a real press gives. The release
    // after the check lets go again, so the later repaints are not drawn as held.
    Run({InputEvent::kMouseDown, 20, 15}, button);
    m_Drawn.clear();
    Run({InputEvent::kRepaint, 20, 15}, button);
    EXPECT_EQ(kActive, IndexOfDrawnBackground()) << "held with the mouse inside";
    Run({InputEvent::kMouseUp, 20, 15}, button);

    m_Drawn.clear();
    Run({InputEvent::kRepaint, 500, 500}, toggleOn);
    EXPECT_EQ(kOnNormal, IndexOfDrawnBackground()) << "a toggle that is on";

    int id = 0;
    Run({InputEvent::kLayout},
        [&]
        {
            id = m_State->GetControlID(IMGUI::kButtonHint, 0, kPosition);
            return false;
        });
    m_State->m_MultiFrameGUIState.m_KeyboardControl = id;
    m_Drawn.clear();
    Run({InputEvent::kRepaint, 500, 500}, button);
    EXPECT_EQ(kFocused, IndexOfDrawnBackground()) << "with keyboard focus";

    m_Drawn.clear();
    Run({InputEvent::kMouseDown, 20, 15}, button);
    EXPECT_TRUE(m_Drawn.empty()) << "only repaints draw";
}

TEST_F(GUIControlsTest, LabelDrawsWithoutInteractionAndShowsItsTooltipOnlyWhereVisible)
{
    GUIContent content;
    content.m_Tooltip = u"tip";
    const auto label = [&]
    {
        IMGUI::GUILabel(*m_State, kPosition, content, m_Style);
        return false;
    };
    m_State->m_MultiFrameGUIState.m_KeyboardControl = 0;
    // The point (20, 15) is inside the label, so a hover look would show here as index 1 instead
    // of 0.
    ControlOutcome o = Run({InputEvent::kRepaint, 20, 15}, label);
    EXPECT_EQ(kNormal, IndexOfDrawnBackground()) << "no hover look under the mouse";
    EXPECT_EQ(u"tip", m_Tooltip);
    EXPECT_FALSE(o.used);

    Run({InputEvent::kRepaint, 110, 15}, label);
    EXPECT_EQ(u"", m_Tooltip) << "the right edge is outside";

    m_Drawn.clear();
    o = Run({InputEvent::kMouseDown, 20, 15}, label);
    EXPECT_TRUE(m_Drawn.empty());
    EXPECT_FALSE(o.used) << "a label never reacts";
    EXPECT_EQ(0, o.hot);

    // Scrolled out of a small clip: the mouse is over the label's rectangle but not over any
    // visible part of it.
    Run({InputEvent::kRepaint, 20, 15},
        [&]
        {
            // Only a strip 5 high is visible and it is scrolled by 100, so the label's y range of
            // 10 to 30 lies wholly outside it.
            m_State->m_ClipState.Push(m_State->GetCurrentEvent(), Rectf(0, 0, 200, 5), Vector2f(0, -100), Vector2f(),
                                      false);
            InputEvent& event = m_State->GetCurrentEvent();
            // Written after the push, so the mouse is at (20, 15) in the label's coordinates
            // whatever the push made of it. Only the clip can then keep the tooltip away.
            event.mousePosition = Vector2f(20.0F, 15.0F);
            IMGUI::GUILabel(*m_State, kPosition, content, m_Style);
            // Popped inside the body, so the clip stack is balanced again when Run reaches
            // EndScriptGUI.
            m_State->m_ClipState.Pop(event);
            return false;
        });
    EXPECT_EQ(u"", m_Tooltip) << "scrolled out of the visible rectangle";
}

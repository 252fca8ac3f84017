// A script's buttons, toggle, label and window on the real runtime, dispatched by the GUI manager:
// clicks count, the window's function runs in the window's coordinates through the managed GUI
// class, and dragging its title bar moves it.
#include <string>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"

namespace
{
// Each test starts with one script object made in SetUp. Send passes events to the GUI manager as
// the player would, and Log reads back what the script recorded about them.
class GUIControlsScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the rest would go on with a runtime that did not start.
        if (HasFatalFailure())
            return;
        // Made only when the context has none, so a manager that is already registered is never
        // replaced.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
        RegisterModuleICalls_IMGUI();
        InitializeModule_IMGUI();
        GameObject* holder = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        // The behaviour is on its game object before it gets its class, and AwakeFromLoad comes
        // last so that it runs with both in place.
        behaviour->SetClass(FixtureClass("GUIControlsScript"));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override { CleanupModule_IMGUI(); }

    // Take hands over the entries since the previous call, so each expectation lists only newer
    // events, and a call whose result is dropped empties the log.
    std::string Log()
    {
        ScriptingInvocation take(FixtureClass("GUIControlsScript"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }
    int Send(int type, float x, float y, uint16_t character = 0)
    {
        InputEvent e;
        e.Init(0);
        e.type = type;
        e.character = character;
        e.mousePosition = Vector2f(x, y);
        if (type == InputEvent::kRepaint)
            GetGUIManagerPtr()->DoGUIEvent(e, false);
        else
            GetGUIManagerPtr()->DoGUIEvent(e, true);
        return e.type;
    }
    void Click(float x, float y)
    {
        Send(InputEvent::kMouseDown, x, y);
        Send(InputEvent::kMouseUp, x, y);
    }
    Rectf WindowRect()
    {
        // The master state is loaded into state 0 for the lookup and stored back afterwards. The
        // rectangle is copied out before that, so the caller's value does not depend on either
        // state.
        GUIState& state = GetSpecificGUIState(0);
        GUIManager::GetMasterGUIState(0).LoadIntoGUIState(state);
        const Rectf rect = IMGUI::GetWindowRect(state, 7);
        GUIManager::GetMasterGUIState(0).SaveFromGUIState(state);
        return rect;
    }
};
} // namespace

TEST_F(GUIControlsScriptTest, ClicksCountTogglesFlipAndAPressReleasedOutsideDoesNothing)
{
    Send(InputEvent::kRepaint, 0, 0);
    Click(20, 15);
    // The last point that still hits: x 109 counts here, while the click at x 110 further down
    // logs nothing.
    Click(109, 29);
    EXPECT_EQ("click 1 changed;click 2 changed;", Log()) << "the right and bottom edges are just outside";
    Send(InputEvent::kMouseDown, 20, 15);
    Send(InputEvent::kMouseUp, 300, 15);
    Click(110, 15);
    Click(20, 45);
    EXPECT_EQ("toggle True;", Log());
}

TEST_F(GUIControlsScriptTest, AWindowGetsPressesInItsOwnCoordinatesAndMovesWhenItsTitleIsDragged)
{
    Send(InputEvent::kRepaint, 0, 0);
    // The window starts at (200, 100), so the press arrives in its function as (220 - 200, 140 -
    // 100) = (20, 40).
    Click(220, 140);
    EXPECT_EQ("window 7 down at 20,40;inner click;", Log()) << "the window's own button, in window coordinates";
    Click(20, 15);
    EXPECT_EQ("click 1 changed;", Log()) << "outside the window the script's own button";

    // The drag moves the mouse by (50, 20), which takes the window from (200, 100) to (250, 120)
    // and leaves its width at 200.
    Send(InputEvent::kMouseDown, 250, 110);
    Send(InputEvent::kMouseDrag, 300, 130);
    Send(InputEvent::kMouseUp, 300, 130);
    Send(InputEvent::kRepaint, 0, 0);
    const Rectf moved = WindowRect();
    EXPECT_FLOAT_EQ(250.0F, moved.x);
    EXPECT_FLOAT_EQ(120.0F, moved.y);
    EXPECT_FLOAT_EQ(200.0F, moved.width);
    // Drops whatever the drag logged, so the next expectation sees the click alone.
    Log();
    // Minus the new origin (250, 120) this is (20, 40) again, the same point of the window as
    // before the move.
    Click(270, 160);
    EXPECT_EQ("window 7 down at 20,40;inner click;", Log()) << "the window's button moved with it";
}

TEST_F(GUIControlsScriptTest, AWindowDeclaredInsideAWindowFunctionGetsAnEmptyRectangleAndAnError)
{
    ScriptingInvocation(FixtureClass("GUIControlsScript"), "Nest").Invoke<MonoObject*>();
    // The capture must exist before the repaint, because the error is logged while that event is
    // dispatched.
    LogCapture log;
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("0,0",
              MonoStringToCpp(ScriptingInvocation(FixtureClass("GUIControlsScript"), "Inner").Invoke<MonoString*>()));
    const std::string messages = GUILogMessages(log);
    EXPECT_NE(std::string::npos, messages.find("GUI Error: You called GUI.Window inside a another window's function. "
                                               "Ensure to call it in a OnGUI code path."))
        << messages;
}

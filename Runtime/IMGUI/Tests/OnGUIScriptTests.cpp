// A script's OnGUI on the real runtime, dispatched by the GUI manager: the layout pass and the
// event see the same control identifiers, Event.current is in the clip's coordinates, a used event
// comes back used, Tab moves keyboard focus, and an exception ends the run without unbalancing it.
#include <string>

#include "Runtime/IMGUI/GUIManager.h"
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
class OnGUIScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // set-up would go on without a working runtime.
        if (HasFatalFailure())
            return;
        // Created only if the context has none, so a manager that is already registered is kept.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
        RegisterModuleICalls_IMGUI();
        InitializeModule_IMGUI();
    }
    void TearDown() override { CleanupModule_IMGUI(); }

    // Taking the log also empties it: tests call this once to discard earlier output, and the next
    // call returns only what was added since.
    std::string Log()
    {
        ScriptingInvocation take(FixtureClass("GUIProbeScript"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }
    MonoBehaviour& Join(const char* className = "GUIProbeScript")
    {
        GameObject* holder = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        // The script class is set before AwakeFromLoad, so the behaviour already knows its class
        // when it wakes.
        behaviour->SetClass(FixtureClass(className));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *behaviour;
    }
    // Returns the type the event is left with: kUsed if a control took the key, otherwise still
    // kKeyDown.
    int Key(uint16_t character, int modifiers = 0)
    {
        InputEvent e;
        e.Init(0);
        e.type = InputEvent::kKeyDown;
        e.character = character;
        e.modifiers = modifiers;
        // Inside the probe script's clip this reads 15 - 10 = 5 across and 15 - 10 + 20 = 25 down,
        // the "5,25" in the expected logs.
        e.mousePosition = Vector2f(15.0F, 15.0F);
        GetGUIManagerPtr()->DoGUIEvent(e, true);
        return e.type;
    }
};
} // namespace

TEST_F(OnGUIScriptTest, OnGUIRunsForTheLayoutPassAndTheEventWithStableIdentifiersInClipCoordinates)
{
    Join();
    Log();
    EXPECT_EQ(InputEvent::kKeyDown, Key('k'));
    // The process's first identifiers (each test runs in a process of its own); (15, 15) inside
    // the clip (10, 10, 100, 50) scrolled by (0, -20) reads (5, 25).
    EXPECT_EQ("Layout 1,2 5,25 in;KeyDown 1,2 5,25 in;", Log());
    EXPECT_EQ(InputEvent::kUsed, Key('u')) << "a control used the event";
    // If each pass handed out new identifiers, the key press would show 3,4 after the layout's
    // 1,2, and this second key would count on from there.
    EXPECT_EQ("Layout 1,2 5,25 in;KeyDown 1,2 5,25 in;", Log()) << "and the next event's identifiers";
}

TEST_F(OnGUIScriptTest, TabFocusesTheScriptsControlsAndAThrowingOnGUIIsEndedCleanly)
{
    Join();
    Key('k');
    Log();
    // A reference to the live state, so each later read sees the effect of the last Tab, while
    // first below is a copy.
    const GUIKeyboardState& keyboard = GUIManager::GetMasterGUIState(0);
    Key('\t');
    const int first = keyboard.m_KeyboardControl;
    EXPECT_NE(0, first);
    Key('\t');
    EXPECT_EQ(first + 1, keyboard.m_KeyboardControl) << "the second control";
    Key('\t', InputEvent::kShift);
    EXPECT_EQ(first, keyboard.m_KeyboardControl) << "Shift+Tab goes back";

    LogCapture log;
    EXPECT_EQ(InputEvent::kKeyDown, Key('!')) << "a throwing OnGUI did not use the event";
    const std::string messages = GUILogMessages(log);
    EXPECT_NE(std::string::npos, messages.find("probe")) << messages;
    EXPECT_EQ(std::string::npos, messages.find("GUIClip")) << "no unbalanced clip is reported";
    // Discards what the throwing run left behind, so that text in the next log can come only from
    // a run after the exception.
    Log();
    Key('k');
    EXPECT_NE("", Log()) << "the script still runs for the next event";
}

TEST_F(OnGUIScriptTest, ManagedScriptsRunInDepthOrderFrontFirstForInputAndBackFirstForRepaints)
{
    for (int i = 0; i < 3; ++i)
        Join("GUIDepthOrderScript");
    const auto dispatch = [this](int type)
    {
        InputEvent e;
        e.Init(0);
        e.type = type;
        GetGUIManagerPtr()->DoGUIEvent(e, type != InputEvent::kRepaint);
        ScriptingInvocation take(FixtureClass("GUIDepthOrderScript"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    };
    // The first pass learns the depths each script sets in its OnGUI.
    dispatch(InputEvent::kRepaint);
    // The two orders mirror each other: BAC read backwards is CAB, so the script that sees input
    // first is painted last, on top.
    EXPECT_EQ("BAC", dispatch(InputEvent::kKeyUp));
    EXPECT_EQ("CAB", dispatch(InputEvent::kRepaint));
    // An input event after a repaint shows that the order is chosen for each event and the repaint
    // does not leave it reversed.
    EXPECT_EQ("BAC", dispatch(InputEvent::kMouseDown));
}

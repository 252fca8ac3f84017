// TavloEngine.Input's queries on the real runtime: key codes and names checked before the state is
// read, mouse buttons, touches and accelerometer events by index, the mouse position, the shell's
// joysticks and the stopped location service.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Input/VirtualJoystickManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// These two steer the touch hook installed in SetUp. They live at file level because the hooks are
// lambdas without captures; SetUp resets both, so a test starts with no touches.
int s_QueryTouchCount = 0;
bool s_QueryTouchReads = false;

class InputQueryBindingsTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        s_QueryTouchCount = 0;
        s_QueryTouchReads = false;
        PlatformInputOperations operations;
        operations.mousePresent = []() { return true; };
        operations.touchCount = []() { return s_QueryTouchCount; };
        // Refuses without writing until s_QueryTouchReads is set. Then it fills 68 bytes with
        // index * 100 + i, so the content shows which index was asked for: index 1 gives 100 up to
        // 167, which still fits in a byte.
        operations.getTouch = [](int index, void* touch)
        {
            if (!s_QueryTouchReads)
                return false;
            unsigned char bytes[68];
            for (int i = 0; i < 68; ++i)
                bytes[i] = static_cast<unsigned char>(index * 100 + i);
            memcpy(touch, bytes, sizeof(bytes));
            return true;
        };
        operations.joystickNames = [](std::vector<std::string>& names) { names.push_back("Pad \xC3\xA9"); };
        SetPlatformInputOperations(&operations);
        ManagedRuntimeTest::SetUp();
        // The input manager is reached through a global accessor, so key state left from before is
        // reset once the runtime is up.
        GetInputManager().ResetInputAxes();
    }
    void TearDown() override
    {
        GetInputManager().ResetInputAxes();
        // Ending a frame is what drops the down and up marks, as the key test shows, so the next
        // test does not inherit them.
        GetInputManager().InputEndFrame();
        SetPlatformInputOperations(nullptr);
    }
    // Arguments follow the runtime's invoke convention: the address of the variable for ints and
    // buffers, the object itself for strings.
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Input", method, int(arguments.size()), arguments.data());
    }
    // "true", "false" or the exception's first line.
    std::string Ask(const char* method, std::vector<void*> arguments)
    {
        // An exception takes precedence over the value, so one string can stand for all three
        // outcomes and the case tables compare them directly.
        const StaticCallResult result = Call(method, arguments);
        if (!result.exception.empty())
            return result.exception;
        return UnboxedResult<bool>(result) ? "true" : "false";
    }
};

TEST_F(InputQueryBindingsTest, KeyCodesOutsideTheTableRaiseAndAKeyThatWentDownAndUpCountsAsHeld)
{
    InputManager& input = GetInputManager();
    // 569 is the last code accepted: the table below has 570 raising. It stays held to the end of
    // the test, which the last checks depend on.
    input.SetKeyState(569, true);
    int a = StringToKey("a");
    // Pressed and released with no frame end in between, so the key reports held, down and up
    // together until InputEndFrame.
    input.SetKeyState(a, true);
    input.SetKeyState(a, false);
    struct Case
    {
        int key;
        const char* held;
        const char* down;
        const char* up;
    };
    const std::string invalid = "ArgumentException: Invalid KeyCode enum.";
    // Code 0 is accepted and reads as not pressed, while -1 and 570, just outside the two ends,
    // raise in all three queries.
    const Case cases[] = {
        {0, "false", "false", "false"},
        {-1, invalid.c_str(), invalid.c_str(), invalid.c_str()},
        {570, invalid.c_str(), invalid.c_str(), invalid.c_str()},
        {569, "true", "true", "false"},
        {a, "true", "true", "true"},
        {StringToKey("b"), "false", "false", "false"},
    };
    for (const Case& c : cases)
    {
        // The call takes the address of a mutable int, and the case is const, hence the copy.
        int key = c.key;
        EXPECT_EQ(c.held, Ask("GetKeyInt", {&key})) << c.key;
        EXPECT_EQ(c.down, Ask("GetKeyDownInt", {&key})) << c.key;
        EXPECT_EQ(c.up, Ask("GetKeyUpInt", {&key})) << c.key;
    }
    EXPECT_EQ("true", Ask("GetKeyString", {MonoStringNew("a")}));
    EXPECT_EQ("true", Ask("GetKeyUpString", {MonoStringNew("a")}));
    EXPECT_EQ("false", Ask("GetKeyDownString", {MonoStringNew("b")}));
    // Names are matched by case: "a" was accepted above, but "A" is unknown, and so is the empty
    // name. An unknown name raises instead of reading as not pressed.
    for (const char* name : {"", "A", "no such key"})
        EXPECT_EQ("ArgumentException: Input Key named: " + std::string(name) + " is unknown",
                  Ask("GetKeyString", {MonoStringNew(name)}))
            << name;
    EXPECT_EQ("true", Ask("get_anyKeyDown", {}));
    // The frame end separates the two kinds of state: "a" was released and disappears, while 569
    // remains held but no longer counts as having just gone down.
    input.InputEndFrame();
    EXPECT_EQ("false", Ask("GetKeyInt", {&a})) << "released keys are gone the next frame";
    EXPECT_EQ("true", Ask("get_anyKey", {})) << "569 is still held";
    EXPECT_EQ("false", Ask("get_anyKeyDown", {}));
}

TEST_F(InputQueryBindingsTest, MouseButtonsAreKeysFrom323AndOthersRaise)
{
    InputManager& input = GetInputManager();
    // Button n is key 323 + n, so these are buttons 0 and 6, the first and last accepted.
    input.SetKeyState(323, true);
    input.SetKeyState(329, true);
    const std::string invalid = "ArgumentException: Invalid mouse button index.";
    struct Case
    {
        int button;
        std::string held;
    };
    // Button 7 would be key 330 and button -1 key 322, both inside the key table, yet both raise:
    // the button index itself is checked, not the resulting key code.
    for (const Case& c : {Case{0, "true"}, Case{1, "false"}, Case{6, "true"}, Case{7, invalid}, Case{-1, invalid}})
    {
        int button = c.button;
        EXPECT_EQ(c.held, Ask("GetMouseButton", {&button})) << c.button;
        // Down equals held here because the keys were pressed in this frame and no frame end has
        // followed.
        EXPECT_EQ(c.held, Ask("GetMouseButtonDown", {&button})) << c.button;
    }

    input.m_MousePosition = Vector2f(12.5f, 40.0f);
    // Filled with nines so that the zero expected in the third element shows that the call wrote
    // it; the native position has just two components.
    float position[3] = {9, 9, 9};
    Call("INTERNAL_get_mousePosition", {position});
    EXPECT_EQ(12.5f, position[0]);
    EXPECT_EQ(40.0f, position[1]);
    EXPECT_EQ(0.0f, position[2]);
    EXPECT_EQ("true", Ask("get_simulateMouseWithTouches", {}));
    EXPECT_EQ("true", Ask("get_mousePresent", {}));
}

TEST_F(InputQueryBindingsTest, TouchesAndAccelerationEventsOutsideTheirCountRaise)
{
    unsigned char touch[68];
    // A recognisable fill, so a write by a refused call would show.
    memset(touch, 0xEE, sizeof(touch));
    int index = 0;
    EXPECT_EQ("ArgumentException: Index out of bounds.", Call("INTERNAL_CALL_GetTouch", {&index, touch}).exception);
    // No acceleration event was supplied, so even index 0 is outside the count.
    unsigned char event[16] = {};
    EXPECT_EQ("ArgumentException: Index out of bounds.",
              Call("INTERNAL_CALL_GetAccelerationEvent", {&index, event}).exception);
    // Index 0 is now within the count, but the hook still refuses to read. That gives a different
    // exception from a bad index, and the buffer must keep its fill.
    s_QueryTouchCount = 2;
    EXPECT_EQ("TavloException: Internal error.", Call("INTERNAL_CALL_GetTouch", {&index, touch}).exception);
    EXPECT_EQ(0xEE, touch[0]) << "a refused touch writes nothing";
    s_QueryTouchReads = true;
    // Index 1 of 2 is the last valid touch. Its first byte is 1 * 100 + 0 = 100 and its last 1 *
    // 100 + 67 = 167, so all 68 bytes came across from the right touch.
    index = 1;
    EXPECT_EQ("", Call("INTERNAL_CALL_GetTouch", {&index, touch}).exception);
    EXPECT_EQ(100, touch[0]);
    EXPECT_EQ(167, touch[67]);
    // The neighbours of the valid range 0 to 1. The hook would now answer for either, so the
    // exception comes from the count check.
    for (int outside : {-1, 2})
    {
        index = outside;
        EXPECT_EQ("ArgumentException: Index out of bounds.", Call("INTERNAL_CALL_GetTouch", {&index, touch}).exception)
            << outside;
    }
}

TEST_F(InputQueryBindingsTest, JoystickNamesComeFromTheShellAndTheStoppedLocationServiceSaysSo)
{
    const StaticCallResult names = Call("GetJoystickNames");
    ASSERT_NE(nullptr, names.value);
    MonoArray* array = reinterpret_cast<MonoArray*>(names.value);
    ASSERT_EQ(1u, scripting_array_length(array));
    EXPECT_EQ("Pad \xC3\xA9", MonoStringToCpp(reinterpret_cast<MonoString*>(
                                  Scripting::GetScriptingArrayObjectElementNoRefImpl(array, 0))));

    MonoClass* service = EngineClass("LocationService");
    MonoObject* self = scripting_object_new(service);
    const ScriptingMethodMono lastData = scripting_class_get_method_from_name(service, "get_lastData", 0);
    ASSERT_NE(nullptr, lastData.method);
    // Capturing starts before the invocation, since the warning is logged during it.
    LogCapture console;
    MonoObject* exception = nullptr;
    // Reading the last location from a stopped service does not raise: it logs a warning and
    // returns a zeroed structure.
    MonoObject* boxed = scripting_method_invoke(lastData, self, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, boxed);
    const unsigned char zeros[32] = {};
    // The boxed structure is compared as 32 raw bytes, so no native copy of its fields is needed.
    EXPECT_EQ(0, memcmp(zeros, scripting_object_unbox(boxed), sizeof(zeros)));
    EXPECT_NE(std::string::npos,
              console.Text().find("Location service updates are not enabled. Check LocationService.status before "
                                  "querying last location."))
        << console.Text();
}

TEST_F(InputQueryBindingsTest, VirtualJoysticksAreListedAfterThePhysicalOnes)
{
    // The shell reports one physical pad at position 0, so the returned 1 and 2 match the
    // positions in the list read below.
    EXPECT_EQ(1, ConnectVirtualJoystick("Left hand"));
    EXPECT_EQ(2, ConnectVirtualJoystick("Right hand"));
    // Disconnecting keeps the slot and blanks its name. "Right hand" therefore stays at position 2
    // instead of moving up to 1.
    SetVirtualJoystickConnectedState("Left hand", false);
    const StaticCallResult names = Call("GetJoystickNames");
    ASSERT_NE(nullptr, names.value);
    MonoArray* array = reinterpret_cast<MonoArray*>(names.value);
    ASSERT_EQ(3u, scripting_array_length(array));
    const char* expected[] = {"Pad \xC3\xA9", "", "Right hand"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(expected[i], MonoStringToCpp(reinterpret_cast<MonoString*>(
                                   Scripting::GetScriptingArrayObjectElementNoRefImpl(array, i))))
            << i;
}
} // namespace

// TavloEngine.Input's shell-answered call on the real runtime: the managed name reaches the
// shell's answer as UTF-8 and the answer comes back; a shell without an answer has no such call.
#include <string>
#include <vector>

#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Names in the order the shell was asked. The hook and the tests share it, and SetUp empties it,
// so a test sees just its own calls.
std::vector<std::string> s_Asked;

bool AnswerMappedPad(const char* name)
{
    s_Asked.push_back(name);
    return std::string(name) == "Mapped Pad";
}

class InputBindingsTest : public ManagedRuntimeTest
{
protected:
    virtual bool ShellAnswers() const { return true; }
    void SetUp() override
    {
        s_Asked.clear();
        // The calls are registered when the runtime starts, from what the shell installed.
        PlatformInputOperations operations;
        // Leaving this entry unset is what the fixture without an answer relies on: the choice has
        // to be made before the runtime starts below.
        if (ShellAnswers())
            operations.isJoystickPreconfigured = AnswerMappedPad;
        SetPlatformInputOperations(&operations);
        ManagedRuntimeTest::SetUp();
    }
    void TearDown() override { SetPlatformInputOperations(nullptr); }

    // Hands the exception back instead of judging it, so the same call serves the tests that
    // expect an answer and the one that expects a failure.
    MonoObject* Ask(const char* name, MonoObject** exception)
    {
        const ScriptingMethodMono method =
            scripting_class_get_method_from_name(EngineClass("Input"), "IsJoystickPreconfigured", 1);
        EXPECT_NE(nullptr, method.method);
        // A null name goes in as a null managed reference, not as an empty managed string.
        void* arguments[] = {name != nullptr ? MonoStringNew(name) : nullptr};
        *exception = nullptr;
        return scripting_method_invoke(method, nullptr, arguments, exception);
    }
    bool AskBool(const char* name)
    {
        MonoObject* exception = nullptr;
        MonoObject* boxed = Ask(name, &exception);
        EXPECT_EQ(nullptr, exception) << (name != nullptr ? name : "null");
        EXPECT_NE(nullptr, boxed);
        // The managed bool comes back boxed, so its byte is read through the unboxed pointer. A
        // null box has already failed the check above and gives false here instead of being
        // dereferenced.
        return boxed != nullptr && *static_cast<const uint8_t*>(scripting_object_unbox(boxed)) != 0;
    }
};

TEST_F(InputBindingsTest, TheJoysticksNameReachesTheShellAndItsAnswerComesBack)
{
    EXPECT_TRUE(AskBool("Mapped Pad"));
    EXPECT_FALSE(AskBool("Plain Stick"));
    EXPECT_FALSE(AskBool("Pad \xC3\xA9")); // é
    EXPECT_FALSE(AskBool(nullptr));
    // The null name arrives as an empty string, so the hook is asked four times, and é stays the
    // two bytes C3 A9.
    EXPECT_EQ((std::vector<std::string>{"Mapped Pad", "Plain Stick", "Pad \xC3\xA9", ""}), s_Asked);
}

class InputBindingsWithoutShellAnswerTest : public InputBindingsTest
{
protected:
    bool ShellAnswers() const override { return false; }
};

TEST_F(InputBindingsWithoutShellAnswerTest, TheCallIsNotRegistered)
{
    LogCapture quiet;
    MonoObject* exception = nullptr;
    // The managed method is still found by name; it is the invocation that raises, because nothing
    // native was registered behind it.
    Ask("Mapped Pad", &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(std::string("MissingMethodException"), scripting_class_get_name(scripting_object_get_class(exception)));
    EXPECT_TRUE(s_Asked.empty());
}
} // namespace

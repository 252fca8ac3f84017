// The engine assembly's public faces of the math and input calls, as a script calls them: rotations,
// matrices and boxes give the engine's numbers, keys are asked by their KeyCode, and the gyroscope
// and accelerometer events are reached from Input.
#include <string>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
class ValueAndInputFacesTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        SetPlatformInputOperations(&m_Operations);
        ManagedRuntimeTest::SetUp();
        GetInputManager().ResetInputAxes();
    }
    void TearDown() override
    {
        GetInputManager().ResetInputAxes();
        GetInputManager().InputEndFrame();
        SetPlatformInputOperations(nullptr);
    }

    // The faults the probe found, one per line; empty when it found none.
    std::string Probe(const char* method)
    {
        ScriptingInvocation invocation(FixtureClass("ValueFacesProbe"), method);
        return MonoStringToCpp(invocation.Invoke<MonoString*>());
    }

    PlatformInputOperations m_Operations;
};

// Quaternion offered only the type's name to print and no way to build, turn or combine rotations.
TEST_F(ValueAndInputFacesTest, RotationsAreBuiltTurnedCombinedAndPrintedThroughTheEngine)
{
    EXPECT_EQ("", Probe("Quaternions"));
}

// Matrix4x4 and Bounds had their engine calls but nothing a script could call.
TEST_F(ValueAndInputFacesTest, MatricesAndBoxesAnswerThroughTheEngine)
{
    EXPECT_EQ("", Probe("Matrices"));
    EXPECT_EQ("", Probe("Boxes"));
}

// A key could only be asked by name: there was no KeyCode, no gyroscope face and no acceleration event.
TEST_F(ValueAndInputFacesTest, KeysAreAskedByCodeAndTheGyroscopeAndAccelerationEventsAreReached)
{
    InputManager& input = GetInputManager();
    input.SetKeyState(StringToKey("a"), true);
    EXPECT_EQ("", Probe("InputFaces"));
}
} // namespace

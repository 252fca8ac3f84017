// Scripts drive the 2D components through the managed runtime: the body's flags and sleep calls,
// the edge collider's points, the polygon collider's paths and primitives and the constant force,
// with the exceptions scripts catch and the errors logged, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs named scenarios of one managed test class against a fresh game object and compares the text
// each returns with an exact string. Every test gets default 2D settings and its own object from
// the set-up, which the tear-down destroys. A returned text is a row of sections ended by
// semicolons, so a changed value, order or spacing fails the whole comparison. Where native code
// refuses input by logging instead of throwing, the test also compares the captured errors, in
// order.
class Component2DScriptTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base set-up returns only from that function, so the check after
        // it is needed to stop this one too.
        ObjectApiScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        // The settings' slot is named once the classes are known.
        ManagerContextInitializeClasses();
        CreateMissingGlobalGameManagers();
        ASSERT_NE(nullptr, GetPhysics2DSettingsPtr());
        // Resetting and then awaking the settings keeps values changed by an earlier test in the
        // same process from reaching this one.
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
        ASSERT_NE(nullptr, GetPhysicsWorld2D());
        m_GameObject = &CreateGameObject("Scripted", "Transform", nullptr);
    }
    void TearDown() override
    {
        // Google Test runs the tear-down even after a fatal failure in the set-up, when the object
        // may never have been made.
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
    }
    std::string Run(const char* scenario)
    {
        return RunScenario("Physics2DComponentsScenario", scenario, Scripting::ScriptingWrapperFor(m_GameObject));
    }
    // The errors logged, each line's first line.
    static std::vector<std::string> Errors(const LogCapture& log)
    {
        std::vector<std::string> errors;
        // Warnings and plain messages are skipped. A text without a newline is kept whole, because
        // find then gives npos and substr takes everything.
        for (const LogCapture::Line& line : log.Lines())
            if (line.type == kLogTypeError)
                errors.push_back(line.text.substr(0, line.text.find('\n')));
        return errors;
    }

    GameObject* m_GameObject = nullptr;
};

// The rotation bit has the value 4: constraints 3 (1 + 2) lack it and read False, while 7 (1 + 2 +
// 4) and 4 alone read True.
TEST_F(Component2DScriptTest, ABodysRotationFlagReadsTheRotationBitAndAwakeIsNotSleeping)
{
    EXPECT_EQ("constraints 3 False False;constraints 7 True True;constraints 4 True True;constraints 0 False False;"
              "frozen 4;"
              "asleep True False;woken False True;"
              "type Kinematic;"
              "mass 2.5 gravity -1;"
              "destroyed System.NullReferenceException '';",
              Run("Body"));
}

// An open chain of n points has n - 1 edges, hence "five 5 4". A single point or null is refused
// and the five points stay.
TEST_F(Component2DScriptTest, AnEdgeColliderCountsItsPointsAndKeepsThemWhenGivenTooFew)
{
    // Must exist before the scenario runs to catch what it logs.
    LogCapture log;
    EXPECT_EQ("default 2 1;five 5 4;one 5 (0 0) (1 0) (2 1) (3 1) (4 0);null 5;reset 2 (-0.5 0) (0.5 0);"
              "destroyed System.NullReferenceException '';",
              Run("Edge"));
    // Two equal errors, one for the single point and one for null: neither refusal throws.
    EXPECT_EQ((std::vector<std::string>{"Invalid points assigned to 2D edge collider.",
                                        "Invalid points assigned to 2D edge collider."}),
              Errors(log));
}

// Path indices count from 0, so with two paths index 2 is the first past the end. On a destroyed
// collider a negative index still gives the ArgumentException and a bad primitive only logs, while
// valid arguments get as far as the NullReferenceException.
TEST_F(Component2DScriptTest, APolygonColliderRefusesBadPathsAndPrimitivesBeforeLookingAtItself)
{
    LogCapture log;
    EXPECT_EQ("empty 0 total 0;"
              "paths 2 total 7 3 (1 1) (2 1) (2 2);"
              "past System.ArgumentException 'Path 2 does not exist.';"
              "negative System.ArgumentException 'Path -1 does not exist; negative path index is invalid.';"
              "set negative System.ArgumentException 'Path -1 does not exist; negative path index is invalid.' kept 7;"
              "refused 2 7;"
              "triangle 1 3 shapes 1;"
              "points 1 3 (0 0) (1 0) (0 1);"
              "destroyed set negative System.ArgumentException 'Path -1 does not exist; negative path index is "
              "invalid.';"
              "destroyed primitive none;"
              "destroyed get System.NullReferenceException '';"
              "destroyed triangle System.NullReferenceException '';",
              Run("Polygon"));
    // Expected twice: first from the live collider, whose 2 paths and 7 points survive, and last
    // from the destroyed one.
    const std::string fewSides = "Cannot create a 2D polygon primitive collider with less than two sides.";
    EXPECT_EQ(
        (std::vector<std::string>{
            fewSides, "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.",
            fewSides}),
        Errors(log));
}

TEST_F(Component2DScriptTest, AConstantForceAndAMaterialKeepWhatScriptsSet)
{
    EXPECT_EQ("force 1 2 relative -3 4 torque 45;material Slick 0 0.5;destroyed System.NullReferenceException '';",
              Run("Force"));
}
} // namespace

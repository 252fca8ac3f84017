// Scripts drive the 2D effectors through the managed runtime: each class answers for itself, the
// setters clamp, an enumeration outside its values is refused with one error and the old value
// kept, a destroyed effector raises the null-reference exception; and the Physics2D calls beside
// them: a query's capsule direction outside its values answers nothing, an area is the box its
// corners span, the module's managed classes follow the runtime's passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"

void InitializeModule_Physics2D();
void CleanupModule_Physics2D();

namespace
{
class Effector2DScriptTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        // The queries need the module's manager, which the world takes when it is made.
        m_InstalledModule = GetIPhysics2D() == nullptr;
        if (m_InstalledModule)
            InitializeModule_Physics2D();
        ObjectApiScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        ManagerContextInitializeClasses();
        CreateMissingGlobalGameManagers();
        ASSERT_NE(nullptr, GetPhysics2DSettingsPtr());
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
        ASSERT_NE(nullptr, GetPhysicsWorld2D());
        m_GameObject = &CreateGameObject("Effected", "Transform", nullptr);
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        if (m_InstalledModule)
            CleanupModule_Physics2D();
    }
    std::string Run(const char* scenario)
    {
        return RunScenario("Physics2DEffectorsScenario", scenario, Scripting::ScriptingWrapperFor(m_GameObject));
    }
    static std::vector<std::string> Errors(const LogCapture& log)
    {
        std::vector<std::string> errors;
        for (const LogCapture::Line& line : log.Lines())
            if (line.type == kLogTypeError)
                errors.push_back(line.text.substr(0, line.text.find('\n')));
        return errors;
    }

    GameObject* m_GameObject = nullptr;
    bool m_InstalledModule = false;
};

TEST_F(Effector2DScriptTest, EachEffectorClassAnswersWhatItIsDesignedFor)
{
    EXPECT_EQ("area True False True;buoyancy True False True;point True False True;platform False True True;"
              "surface False True True;",
              Run("Kinds"));
}

TEST_F(Effector2DScriptTest, SettersClampAndGettersReadTheStoredValues)
{
    LogCapture log;
    EXPECT_EQ("buoyancy 0 359.9999 2.5 False 5;platform 360 30 False True False;surface 1 -3 False True;area 10 3;",
              Run("Values"));
    EXPECT_EQ(std::vector<std::string>(), Errors(log));
}

// An effector's force target, source or mode from a script outside its enumeration was stored as
// given and reached an update with no case for it.
TEST_F(Effector2DScriptTest, EnumerationsOutsideTheirValuesAreRefusedAndTheOldValueKept)
{
    LogCapture log;
    EXPECT_EQ("area Collider;point InverseLinear Rigidbody Collider;", Run("Enums"));
    EXPECT_EQ((std::vector<std::string>{"Invalid value 7 for the forceTarget of the AreaEffector2D.",
                                        "Invalid value -1 for the forceMode of the PointEffector2D.",
                                        "Invalid value 2 for the forceSource of the PointEffector2D."}),
              Errors(log));
}

TEST_F(Effector2DScriptTest, ADestroyedEffectorRaisesTheNullReferenceException)
{
    EXPECT_EQ("get System.NullReferenceException '';set System.NullReferenceException '';"
              "base System.NullReferenceException '';",
              Run("Destroyed"));
}

// A capsule direction other than vertical or horizontal reached the queries' shape, which took it
// for horizontal.
TEST_F(Effector2DScriptTest, CapsuleQueriesRefuseADirectionOutsideTheirValues)
{
    LogCapture log;
    EXPECT_EQ("True 1 1 1 1 True;True 1 1 1 1 True;False 0 0 0 0 False;", Run("Capsules"));
    std::vector<std::string> expected;
    for (int direction = 10; direction < 16; ++direction)
        expected.push_back("Invalid capsule direction " + std::to_string(direction) + " for a 2D physics query.");
    EXPECT_EQ(expected, Errors(log));
}
TEST_F(Effector2DScriptTest, TheModulesManagedClassesAreFoundOnFirstUseAndMadeAgainAfterAClear)
{
    LogCapture log;
    Physics2DScriptingClasses* first = GetPhysics2DScriptingClassesPtr();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(nullptr, first->collision2D);
    EXPECT_NE(nullptr, first->contactPoint2D);
    EXPECT_NE(nullptr, first->raycastHit2D);
    EXPECT_NE(nullptr, first->physics2DRaycast.method);
    EXPECT_NE(nullptr, first->physics2DGetRayIntersectionAll.method);
    EXPECT_EQ(first, GetPhysics2DScriptingClassesPtr());
    // The runtime's clear pass runs the module's clear: the next use looks the classes up again (a
    // table kept would still hold the entry forgotten here).
    MonoClass* hit = first->raycastHit2D;
    first->raycastHit2D = nullptr;
    CommonScriptingClasses common;
    ClearCommonScriptingClasses(common);
    EXPECT_EQ(hit, GetPhysics2DScriptingClasses().raycastHit2D);
    // The fill pass makes it anew too.
    GetPhysics2DScriptingClasses().raycastHit2D = nullptr;
    FillCommonScriptingClasses(common);
    EXPECT_EQ(hit, GetPhysics2DScriptingClasses().raycastHit2D);
    // An All query answers an array of that class.
    EXPECT_EQ("True 1 1 1 1 True;True 1 1 1 1 True;False 0 0 0 0 False;", Run("Capsules"));
    EXPECT_EQ(6u, Errors(log).size());
}
TEST_F(Effector2DScriptTest, AnAreaIsTheBoxItsCornersSpanInEitherOrderAndIgnoringADestroyedColliderRaisesNothing)
{
    EXPECT_EQ("area 2 inside left ;area 2 inside left ;ignore none False;", Run("Areas"));
}
} // namespace

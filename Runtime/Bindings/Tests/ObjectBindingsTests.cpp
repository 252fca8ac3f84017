// The object, game-object and component calls as scripts use them, on the real runtime: cloning
// and naming, destroyed objects, text, tags, finds, component queries and the fast single query.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Every test here runs a script scenario through Scenario or calls the runtime directly with
// ScriptingInvocation. The direct calls are for checks that need native pointers, memory slots or
// an instance ID held on the C++ side.
class ObjectBindingsTest : public ObjectApiScriptTest
{
protected:
    // Fixes the script class to ObjectApi, so a test passes a scenario's name and compares the one
    // string that comes back. The results inside it are separated by bars.
    std::string Scenario(const char* name) { return RunScenario("ObjectApi", name); }
};

TEST_F(ObjectBindingsTest, ScriptsCloneNameAndDescribeObjects)
{
    EXPECT_EQ("X(Clone)|X(Clone)|True|New Game Object|[]", Scenario("CloneAndName"));
    EXPECT_EQ("Cube (TavloEngine.Transform)|Cube (TavloEngine.GameObject)", Scenario("Text"));
    EXPECT_EQ("True|True|True|True|True", Scenario("Finds"));
}

TEST_F(ObjectBindingsTest, DestroyedObjectsRaiseAfterTheTagNameIsChecked)
{
    // The literals join into one string of seven results. The fifth and the last are about the tag
    // name, although the object is gone: an undefined tag raises the tag message, and a null name
    // is reported with its own text instead of the empty null-reference message.
    EXPECT_EQ("NullReferenceException[]|NullReferenceException[]|NullReferenceException[]|null|"
              "TavloException[Tag: NoSuchTag is not defined.]|NullReferenceException[]|"
              "NullReferenceException[Tag: tag name is null.]",
              Scenario("DestroyedObjects"));
}

TEST_F(ObjectBindingsTest, SettingAnUndefinedTagOnlyLogs)
{
    // The capture has to exist before the scenario runs. The two messages looked for below appear
    // in the log and not in the returned string, whose one exception names a different tag, Nope.
    LogCapture log;
    EXPECT_EQ("Player|True|False|True|1|TavloException[Tag: Nope is not defined.]", Scenario("Tags"));
    EXPECT_NE(std::string::npos, log.Text().find("Tag: NoSuchTag is not defined."));
    EXPECT_NE(std::string::npos, log.Text().find("Tag: tag name is null."));
}

TEST_F(ObjectBindingsTest, ComponentQueriesFindTheirComponentAndAdditionsLogTheirRefusal)
{
    // Refused additions show up in the log, so it is captured around the scenario and also printed
    // if the long result string differs.
    LogCapture log;
    EXPECT_EQ("True|True|True|True|True|True|True|1|1|True|True|False|ArgumentException[Type cannot be null.]",
              Scenario("Components"))
        << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("AddComponent with MonoBehaviour is not allowed."));
    EXPECT_NE(std::string::npos, log.Text().find("Can't add component because class 'NoSuchClass' doesn't exist!"));
    EXPECT_EQ("True,True,True|False,False,False|5|True|True", Scenario("Activity"));
}

TEST_F(ObjectBindingsTest, TheFastQueryWritesOnlyTheSlotEndingAtTheAddress)
{
    GameObject* holder = MonoCreateGameObject("Fast");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(holder);
    MonoObject* transformType = scripting_class_get_system_type_object(EngineClass("Transform"));
    // A recognisable address that is compared and not followed. A slot still holding it was not
    // written.
    MonoObject* canary = reinterpret_cast<MonoObject*>(uintptr_t(0x5A5A5A5A));
    MonoObject* slots[3] = {canary, canary, canary};

    ScriptingInvocation query(
        wrapper, scripting_class_get_method_from_name(EngineClass("GameObject"), "GetComponentFastPath", 2));
    query.AddObject(transformType);
    // The address passed is one pointer past the slot to be filled: &slots[2] makes the call write
    // slots[1]. The canaries on both sides catch a write that is off by one.
    query.AddIntPtr(&slots[2]);
    MonoObject* exception = nullptr;
    query.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(canary, slots[0]);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder->QueryComponentTransform()), slots[1]);
    EXPECT_EQ(canary, slots[2]);

    // A destroyed game object: the slot is cleared, then the null-reference exception is raised.
    slots[1] = canary;
    // The wrapper was fetched earlier and is used again below, now as a receiver whose native
    // object is gone.
    DestroyObjectHighLevel(holder);
    ScriptingInvocation again(wrapper, query.GetMethod());
    again.AddObject(transformType);
    again.AddIntPtr(&slots[2]);
    // The exception is the expected outcome here, so it is kept out of the log.
    again.SetLogException(false);
    again.Invoke(&exception);
    // The earlier assertion left this variable null, so a value now can come only from the second
    // call.
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(canary, slots[0]);
    EXPECT_EQ(nullptr, slots[1]);
    EXPECT_EQ(canary, slots[2]);
}

TEST_F(ObjectBindingsTest, AnInstanceIDExistsWhileItsObjectIsLoaded)
{
    GameObject* holder = MonoCreateGameObject("Ids");
    // Read while the object is alive, because holder may not be used after the destroy below.
    const int id = holder->GetInstanceID();
    auto exists = [this](int instanceID)
    {
        ScriptingInvocation invocation(EngineClass("Object"), "DoesObjectWithInstanceIDExist");
        invocation.AddInt(instanceID);
        return invocation.Invoke<bool>();
    };
    EXPECT_FALSE(exists(0));
    EXPECT_TRUE(exists(id));
    DestroyObjectHighLevel(holder);
    EXPECT_FALSE(exists(id));
}
TEST_F(ObjectBindingsTest, ScriptsReadTheInstanceIDOfTheirObject)
{
    // The managed identifier field was never written, so every object's GetInstanceID() was 0.
    GameObject* holder = MonoCreateGameObject("Ids");
    const int id = holder->GetInstanceID();
    // Without this, a managed field left at 0 would match an ID of 0 and the comparison below
    // would prove nothing.
    ASSERT_NE(0, id);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(holder);
    ASSERT_NE(nullptr, wrapper);
    ScriptingInvocation invocation(wrapper, "GetInstanceID");
    EXPECT_EQ(id, invocation.Invoke<int>());
    // The identifier outlives the native object, so a destroyed object still names what it was.
    DestroyObjectHighLevel(holder);
    ScriptingInvocation after(wrapper, "GetInstanceID");
    EXPECT_EQ(id, after.Invoke<int>());
}
} // namespace

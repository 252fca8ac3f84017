// The behaviour and base-class calls from scripts: the enabled state, SystemInfo's format checks
// and fixed answers against the capabilities record, and scriptable-object creation by name.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Sets up native state, runs a named scenario of the managed BaseClassApi fixture and compares the
// one string it returns, whose parts are joined by bars. Two tests write to the capabilities
// record that GetGraphicsCaps hands out by reference, so each copies it first and puts the copy
// back last. The third builds a behaviour natively, passes its managed instance to the script and
// then reads the native side again.
class BaseClassBindingsTest : public ObjectApiScriptTest
{
protected:
    std::string Scenario(const char* name, MonoObject* argument = nullptr)
    {
        return RunScenario("BaseClassApi", name, argument);
    }
};

TEST_F(BaseClassBindingsTest, FormatQueriesAnswerInsideTheirRangesAndRaiseOutside)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    // The two texture flags differ, as do the two render texture flags below, so a query that
    // ignored the record could not give both True|False and False|True.
    caps.supportsTextureFormat[1] = true;
    caps.supportsTextureFormat[61] = false;
    caps.supportsRenderTextureFormat[0] = false;
    caps.supportsRenderTextureFormat[22] = true;
    EXPECT_EQ("ArgumentException[Failed SupportsTextureFormat; format is not a valid TextureFormat]|True|False|"
              "ArgumentException[Failed SupportsTextureFormat; format is not a valid TextureFormat]|"
              "ArgumentException[Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat]|"
              "False|True|"
              "ArgumentException[Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat]",
              Scenario("Formats"));
    // The checks above are EXPECT, which carries on after a failure, so this restore is reached
    // even when the answer is wrong.
    caps = saved;
}

TEST_F(BaseClassBindingsTest, FixedAnswersAndCapabilitiesReachTheScript)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.hasShadows = true;
    caps.hasRawShadowDepthSampling = false;
    // The fraction shows that the script's figure is cut, not rounded: 511.9 must arrive as 511,
    // not 512.
    caps.videoMemoryMB = 511.9f;
    caps.maxTextureSize = 4096;
    const std::string processors = std::to_string(systeminfo::GetProcessorCount());
    EXPECT_EQ("3|True|True|False|True|False|511|4096|" + processors, Scenario("FixedAnswers"));
    // Raw shadow-depth sampling needs shadows too.
    caps.hasShadows = false;
    caps.hasRawShadowDepthSampling = true;
    // Only the fifth answer changes, from True to False. The sixth stays False although its flag
    // is now true.
    EXPECT_EQ("3|True|True|False|False|False|511|4096|" + processors, Scenario("FixedAnswers"));
    caps = saved;
}

TEST_F(BaseClassBindingsTest, TheEnabledStateAndScriptableObjectCreationGoThroughTheEngine)
{
    GameObject* holder = MonoCreateGameObject("Holder");
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    GameObject::AddComponentInternal(*holder, *behaviour);
    // The script class is set before AwakeFromLoad, and both come before GetInstance supplies the
    // scenario's argument.
    behaviour->SetClass(FixtureClass("CoroutineScript"));
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ("True,True|False,False", Scenario("Behaviours", behaviour->GetInstance()));
    // Read from the native object, so the script's change is seen to have reached the engine and
    // not just the wrapper.
    EXPECT_FALSE(behaviour->GetEnabled());

    // A behaviour constructed by a script gets no native object.
    const size_t objects = Object::GetLoadedObjectCount();
    EXPECT_EQ("False|0", Scenario("ConstructedBehaviour"));
    EXPECT_EQ(objects, Object::GetLoadedObjectCount());

    // The capture has to exist before the scenario runs, because the failed creation is recognised
    // by its class name in the log.
    LogCapture log;
    EXPECT_EQ("True", Scenario("ScriptableObjects"));
    EXPECT_NE(std::string::npos, log.Text().find("NoSuchScriptableObject"));
}
} // namespace

// Lights from scripts on the real runtime: setting checks that come before the light is looked at,
// held and clamped values, the baked state, the list of lights by type and layer, command buffers on
// the light's events, and records held by render jobs staying as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Drives light, light probe group and proxy volume calls by name through the managed runtime, then
// compares what a script would see with the state of the native object. A call's outcome comes
// back as a value plus exception text, where empty text means that nothing was raised. Lights from
// NewLight belong to the fixture, which takes them out of the manager and destroys them in
// TearDown. Command buffers are different: the test that makes them has to release them itself
// before it ends.
class LightBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be looked
        // for here before the runtime is used.
        if (HasFatalFailure())
            return;
        // The manager is shared by the whole process. It is started only when there is none, and
        // the flag lets TearDown shut down only what this fixture started.
        if (GetLightManagerPtr() == nullptr)
        {
            LightManager::InitializeClass();
            m_StartedManager = true;
        }
    }
    void TearDown() override
    {
        // Each light leaves the manager before it is destroyed, and all of them go before the
        // manager itself may be cleaned up. The removal is also called for lights that a test
        // never added.
        for (Light* light : m_Lights)
        {
            light->RemoveFromManager();
            DestroySingleObject(light);
        }
        if (m_StartedManager)
            LightManager::CleanupClass();
    }
    // Makes a light that m_Lights owns. Reset comes before the type is set, so the requested type
    // is applied on top of the defaults. The reference is good until TearDown, unless the test
    // destroys the light itself.
    Light& NewLight(int type = kLightPoint)
    {
        Light* light = static_cast<Light*>(Object::Produce(TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        light->SetLightType(type);
        m_Lights.push_back(light);
        return *light;
    }
    MonoObject* WrapperOf(Light& light) { return Scripting::ScriptingWrapperFor(&light); }
    // A wrapper whose light is gone: what a script holds after destroying it.
    MonoObject* DestroyedLight()
    {
        Light& light = NewLight();
        // The wrapper has to be taken while the light still exists; afterwards there is no native
        // object to ask for it.
        MonoObject* wrapper = WrapperOf(light);
        // NewLight has just pushed this light, so it is the last entry. Left in the list, it would
        // be destroyed a second time in TearDown.
        m_Lights.pop_back();
        DestroySingleObject(&light);
        return wrapper;
    }
    // Arguments follow the runtime's invoke convention: a value such as an int or float is passed
    // by its address, an object as the reference itself. Locals whose address is passed must
    // therefore outlive the call.
    StaticCallResult On(MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Light", self, method, std::move(arguments));
    }
    // Allocates the managed object and then calls the static InitBuffer on it by hand, since
    // allocation alone runs no constructor. The result is also kept in m_Buffers for
    // TearDownBuffers.
    MonoObject* NewCommandBuffer()
    {
        MonoClass* klass = GetCoreScriptingClasses().commandBuffer;
        EXPECT_NE(nullptr, klass);
        MonoObject* buffer = scripting_object_new(klass);
        void* arguments[] = {buffer};
        EXPECT_EQ("",
                  CallEngineStatic(m_EngineImage, "TavloEngine.Rendering", "CommandBuffer", "InitBuffer", 1, arguments)
                      .exception);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Calls the managed ReleaseBuffer directly on the object and expects no exception. It returns
    // void, which is what allows the fatal assertion on the method lookup.
    void ReleaseBuffer(MonoObject* buffer)
    {
        const ScriptingMethodMono release =
            scripting_class_get_method_from_name(GetCoreScriptingClasses().commandBuffer, "ReleaseBuffer", 0);
        ASSERT_NE(nullptr, release.method);
        MonoObject* exception = nullptr;
        scripting_method_invoke(release, buffer, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
    }
    // TearDown does not call this, so a test that makes buffers calls it as its last step. The
    // list is not emptied, so it is meant to run once.
    void TearDownBuffers()
    {
        for (MonoObject* buffer : m_Buffers)
            ReleaseBuffer(buffer);
    }

    std::vector<Light*> m_Lights;
    std::vector<MonoObject*> m_Buffers;
    // True only when SetUp started the manager, so a manager that was already running is left
    // alone.
    bool m_StartedManager = false;
};

// A wrapper without a light reveals the order of the checks. A bad value still gives
// ArgumentException, while a good value gets as far as the missing light and gives
// NullReferenceException.
TEST_F(LightBindingsTest, SettingsWithAFixedSetOfValuesAreCheckedBeforeTheLight)
{
    MonoObject* dead = DestroyedLight();
    struct Case
    {
        const char* setter;
        int value;
        const char* raised; // on the destroyed light
    };
    // The rows sit on both sides of the limits. Shadows accept 2 and refuse 3 and -1; the shadow
    // resolution accepts -1 but refuses -2 and 4; the type accepts 3 and refuses 4 and -1.
    for (const Case& c :
         {Case{"set_shadows", 3, "ArgumentException: Invalid value for shadows"},
          Case{"set_shadows", -1, "ArgumentException: Invalid value for shadows"},
          Case{"set_shadowResolution", 4, "ArgumentException: Invalid value for shadowResolution"},
          Case{"set_shadowResolution", -2, "ArgumentException: Invalid value for shadowResolution"},
          Case{"set_renderMode", 3, "ArgumentException: Invalid value for renderMode"},
          Case{"set_type", 4, "ArgumentException: Invalid value for type"},
          Case{"set_type", -1, "ArgumentException: Invalid value for type"},
          Case{"set_type", 3, "NullReferenceException"},
          Case{"set_shadows", 2, "NullReferenceException"}, Case{"set_shadowResolution", -1, "NullReferenceException"},
          Case{"set_renderMode", 0, "NullReferenceException"}})
    {
        int value = c.value;
        EXPECT_EQ(c.raised, On(dead, c.setter, {&value}).exception) << c.setter << " " << c.value;
    }
    Light& light = NewLight();
    MonoObject* wrapper = WrapperOf(light);
    // The same kinds of value on a living light. The -1 is a legal shadow resolution and must be
    // read back as -1, not turned into some other level.
    int lowest = -1, soft = 2, important = 1;
    EXPECT_EQ("", On(wrapper, "set_shadowResolution", {&lowest}).exception);
    EXPECT_EQ("", On(wrapper, "set_shadows", {&soft}).exception);
    EXPECT_EQ("", On(wrapper, "set_renderMode", {&important}).exception);
    int area = kLightArea, unknown = kLightArea + 1;
    // The refused type must leave the light as it was, so it is still a point light on the next
    // line. Only then is the last legal type set.
    EXPECT_EQ("ArgumentException: Invalid value for type", On(wrapper, "set_type", {&unknown}).exception);
    EXPECT_EQ(kLightPoint, light.GetType());
    EXPECT_EQ("", On(wrapper, "set_type", {&area}).exception);
    EXPECT_EQ(kLightArea, light.GetType());
    EXPECT_EQ(-1, UnboxedResult<int>(On(wrapper, "get_shadowResolution")));
    EXPECT_EQ(2, light.GetShadowType());
    EXPECT_EQ(1, light.GetRenderMode());
    // Retired settings answer without a light.
    EXPECT_EQ(4.0f, UnboxedResult<float>(On(dead, "get_shadowSoftness")));
    EXPECT_EQ(1.0f, UnboxedResult<float>(On(dead, "get_shadowSoftnessFade")));
    float ignored = 9.0f;
    EXPECT_EQ("", On(dead, "set_shadowSoftness", {&ignored}).exception);
    // An ordinary getter on the same wrapper does raise, which shows that the retired settings
    // above really answer without looking at the light.
    EXPECT_EQ("NullReferenceException", On(dead, "get_intensity").exception);
}

TEST_F(LightBindingsTest, ShadowStrengthAndRangeAreHeldToTheirBounds)
{
    Light& light = NewLight();
    MonoObject* wrapper = WrapperOf(light);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float stored;
        // Compared as the start of the message only, so a row may give just the part of the text
        // that it can rely on.
        const char* warning; // empty: none
    };
    // 1.5 is stored as 1 and -0.5 as 0, each with one warning. Not a number is stored as 1, and
    // its row stops before the printed value, because the spelling of nan depends on the platform.
    // 0.25 is in range and logs nothing.
    for (const Case& c : {Case{1.5f, 1.0f, "Shadow strength 1.500000 was clamped to 0..1 range."},
                          Case{-0.5f, 0.0f, "Shadow strength -0.500000 was clamped to 0..1 range."},
                          Case{nan, 1.0f, "Shadow strength "}, Case{0.25f, 0.25f, ""}})
    {
        // A new capture for each row keeps the count of messages from including those of earlier
        // rows.
        LogCapture log;
        float value = c.value;
        EXPECT_EQ("", On(wrapper, "set_shadowStrength", {&value}).exception);
        EXPECT_EQ(c.stored, UnboxedResult<float>(On(wrapper, "get_shadowStrength"))) << c.value;
        const std::vector<std::string> logged = LoggedMessages(log);
        if (c.warning[0] == '\0')
            EXPECT_TRUE(logged.empty()) << c.value;
        else
        {
            ASSERT_EQ(1u, logged.size()) << c.value;
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means that the message begins with the expected text.
            EXPECT_EQ(0u, logged[0].rfind(c.warning, 0)) << logged[0];
        }
    }
    {
        LogCapture log;
        float value = 2.0f;
        EXPECT_EQ("NullReferenceException", On(DestroyedLight(), "set_shadowStrength", {&value}).exception);
        EXPECT_EQ(1u, LoggedMessages(log).size()) << "the warning comes before the light is looked at";
    }
    // The range has a lower bound only: -3 and not a number both become 0, and 25 is kept. Unlike
    // the strength, no message is checked here, so the warnings are empty.
    for (const Case& c : {Case{-3.0f, 0.0f, ""}, Case{nan, 0.0f, ""}, Case{25.0f, 25.0f, ""}})
    {
        float value = c.value;
        On(wrapper, "set_range", {&value});
        EXPECT_EQ(c.stored, light.GetRange()) << c.value;
        EXPECT_EQ(c.stored, UnboxedResult<float>(On(wrapper, "get_range"))) << c.value;
    }
    // An area light's range is the one computed from its intensity and size.
    Light& area = NewLight(kLightArea);
    const float computed = area.GetLightData().m_AreaRange;
    // If the computed range happened to equal the stored one, the next check would pass whichever
    // of them the getter returned.
    ASSERT_NE(computed, area.GetRange());
    EXPECT_EQ(computed, UnboxedResult<float>(On(WrapperOf(area), "get_range")));
}

// Marking a light lightmapped stored -1 and then read back "not lightmapped".
TEST_F(LightBindingsTest, MarkingALightLightmappedReadsBackAsLightmapped)
{
    Light& light = NewLight();
    MonoObject* wrapper = WrapperOf(light);
    struct Case
    {
        bool set;
        int index;
        bool lightmapped;
        bool baked;
    };
    // Index -1 means lightmapped without a baked index, so it reads as lightmapped but not baked.
    // Index -2 means not lightmapped, and both getters answer false.
    for (const Case& c : {Case{true, -1, true, false}, Case{false, -2, false, false}})
    {
        // A managed bool is passed as a single byte, so the flag is converted before its address
        // is taken.
        uint8_t flag = c.set ? 1 : 0;
        EXPECT_EQ("", On(wrapper, "set_alreadyLightmapped", {&flag}).exception);
        EXPECT_EQ(c.index, light.GetBakedIndex()) << c.set;
        EXPECT_EQ(c.lightmapped, UnboxedResult<bool>(On(wrapper, "get_alreadyLightmapped"))) << c.set;
        EXPECT_EQ(c.baked, UnboxedResult<bool>(On(wrapper, "get_isBaked"))) << c.set;
    }
    // An index from 0 upwards, here 3, counts as both lightmapped and baked.
    int index = 3;
    On(wrapper, "set_bakedIndex", {&index});
    EXPECT_TRUE(UnboxedResult<bool>(On(wrapper, "get_alreadyLightmapped")));
    EXPECT_TRUE(UnboxedResult<bool>(On(wrapper, "get_isBaked")));
}

// Four lights separate the two filters: first has the right type and bit, otherLayer the wrong
// bit, spot the wrong type, and second has all bits set. Only second and first may be listed.
TEST_F(LightBindingsTest, LightsOfATypeAreListedByTheLayerBitInManagerOrder)
{
    Light& first = NewLight(kLightPoint);
    Light& otherLayer = NewLight(kLightPoint);
    Light& spot = NewLight(kLightSpot);
    Light& second = NewLight(kLightPoint);
    first.SetCullingMask(0x2);
    otherLayer.SetCullingMask(0x1);
    spot.SetCullingMask(0x2);
    second.SetCullingMask(0xFFFFFFFFu);
    // They are added in an order different from their creation, so the expected list can only come
    // from the manager's order.
    for (Light* light : {&second, &first, &otherLayer, &spot})
        light->AddToManager();
    // Layer 33 wraps round at 32 bits: 33 - 32 = 1, so the mask tested is 1 << 1 = 0x2. That
    // matches 0x2 and 0xFFFFFFFF, but not 0x1.
    int type = kLightPoint, layer = 33; // bit 1
    void* arguments[] = {&type, &layer};
    const StaticCallResult found = CallEngineStatic(m_EngineImage, "TavloEngine", "Light", "GetLights", 2, arguments);
    ASSERT_EQ("", found.exception);
    MonoArray* array = reinterpret_cast<MonoArray*>(found.value);
    ASSERT_NE(nullptr, array);
    // The array has to be typed as an array of Light, not of some base class, for a script to use
    // it as one.
    EXPECT_EQ(scripting_array_class_get(EngineClass("Light"), 1), scripting_object_get_class(found.value));
    std::vector<Object*> listed;
    for (uint32_t i = 0; i < scripting_array_length(array); ++i)
        listed.push_back(
            Scripting::GetCachedPtrFromScriptingWrapper(*Scripting::GetScriptingArrayObjectElementImpl(array, int(i))));
    EXPECT_EQ((std::vector<Object*>{&second, &first}), listed);
}

// A render job holding the light's record keeps what it was given, command buffers included.
TEST_F(LightBindingsTest, ChangesGoToTheLightsOwnRecordAndCommandBuffersListByEvent)
{
    Light& light = NewLight();
    MonoObject* wrapper = WrapperOf(light);
    MonoObject* buffer = NewCommandBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    ASSERT_NE(nullptr, native);
    // Events run from 0 to 3, so 4 is the first value outside.
    int afterShadowMap = 1, outside = 4;
    EXPECT_EQ("", On(wrapper, "AddCommandBuffer", {&afterShadowMap, buffer}).exception);

    // Takes a reference to the current record, as a render job would. From here on a write to the
    // light has to go to a new record. The reference is given back by Release below, after which
    // held must not be read.
    SharedLightData* held = light.AcquireLightData();
    float bias = 0.5f;
    EXPECT_EQ("", On(wrapper, "set_shadowBias", {&bias}).exception);
    // The same buffer is added to the same event again. The light then lists two entries, while
    // the held record still has the single one it was taken with.
    EXPECT_EQ("", On(wrapper, "AddCommandBuffer", {&afterShadowMap, buffer}).exception);
    EXPECT_NE(held, &light.GetLightData());
    // 0.05 is the bias from before the setter ran; the light itself now has 0.5.
    EXPECT_EQ(0.05f, held->m_Shadows.m_Bias);
    EXPECT_EQ(1, held->m_RenderEvents.GetCommandBufferCount());
    EXPECT_NE(native, held->m_RenderEvents.GetCommandBuffers(1)[0]) << "the job runs a copy of its own";
    held->Release();

    EXPECT_EQ(0.5f, UnboxedResult<float>(On(wrapper, "get_shadowBias")));
    EXPECT_EQ(2, UnboxedResult<int>(On(wrapper, "get_commandBufferCount")));
    MonoArray* listed = reinterpret_cast<MonoArray*>(On(wrapper, "GetCommandBuffers", {&afterShadowMap}).value);
    ASSERT_NE(nullptr, listed);
    ASSERT_EQ(2u, scripting_array_length(listed));
    for (int i = 0; i < 2; ++i)
    {
        MonoObject* element = *Scripting::GetScriptingArrayObjectElementImpl(listed, i);
        EXPECT_EQ(native, NativeValueOf<RenderingCommandBuffer>(element)) << "scripts edit the light's buffer";
        // Each listed element is a managed buffer object of its own, so it is released here, apart
        // from the ones in m_Buffers.
        ReleaseBuffer(element);
    }
    // Both refused calls must add nothing. The count of 0 after the removal below covers this too,
    // as an entry left under another event would still be counted.
    EXPECT_EQ("ArgumentException: Light event 4 is outside 0..3.",
              On(wrapper, "AddCommandBuffer", {&outside, buffer}).exception);
    EXPECT_EQ("NullReferenceException: GetRef", On(wrapper, "AddCommandBuffer", {&afterShadowMap, nullptr}).exception);
    EXPECT_EQ("", On(wrapper, "RemoveCommandBuffer", {&afterShadowMap, buffer}).exception);
    EXPECT_EQ(0, UnboxedResult<int>(On(wrapper, "get_commandBufferCount"))) << "one removal drops both entries";
    TearDownBuffers();
}

// The getter has to return an empty array, not null, so that a script can read its length or loop
// over it. Even when empty the array carries its element type, which is checked to be the vector
// class.
TEST_F(LightBindingsTest, LightProbeGroupsHoldNoPositions)
{
    MonoClass* groupClass = EngineClass("LightProbeGroup");
    ASSERT_NE(nullptr, groupClass);
    MonoObject* group = scripting_object_new(groupClass);
    const StaticCallResult got = CallEngineMember(m_EngineImage, "LightProbeGroup", group, "get_probePositions");
    ASSERT_NE(nullptr, got.value);
    EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(got.value)));
    EXPECT_EQ(scripting_array_class_get(GetCoreScriptingClasses().vector3, 1), scripting_object_get_class(got.value));
}
// A proxy volume is marked for a rebuild by a change, never by storing what it already holds.
TEST_F(LightBindingsTest, ProxyVolumeSettingsMarkTheVolumeOnlyWhenTheyChange)
{
    // The volume is not in the fixture's list, so the test destroys it itself at the end.
    auto* volume = static_cast<LightProbeProxyVolume*>(
        Object::Produce(TypeOf<LightProbeProxyVolume>(), 0, kMemBaseObject, kCreateObjectDefault));
    volume->Reset();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(volume);
    // The wrapper is captured once and used again after the volume is destroyed, which gives the
    // last check its destroyed self.
    auto on = [&](const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, "LightProbeProxyVolume", wrapper, method, std::move(arguments)); };
    struct Case
    {
        const char* setter;
        const char* getter;
        // The first number must be what Reset leaves in the setting, or storing it would count as
        // a change; the second must differ from it.
        int current, other;
    };
    for (const Case& c :
         {Case{"set_gridResolutionX", "get_gridResolutionX", 2, 8},
          Case{"set_gridResolutionZ", "get_gridResolutionZ", 2, 4},
          Case{"set_resolutionMode", "get_resolutionMode", 0, 1},
          Case{"set_boundingBoxMode", "get_boundingBoxMode", 0, 2}, Case{"set_refreshMode", "get_refreshMode", 0, 2},
          Case{"set_probePositionMode", "get_probePositionMode", 0, 1}})
    {
        // Production, Reset and the row before may all have marked the volume, so the mark is
        // cleared before each check that depends on it.
        volume->ClearDirty();
        int same = c.current, changed = c.other;
        EXPECT_EQ("", on(c.setter, {&same}).exception);
        EXPECT_FALSE(volume->IsDirty()) << c.setter << " to the value it holds";
        on(c.setter, {&changed});
        EXPECT_TRUE(volume->IsDirty()) << c.setter;
        EXPECT_EQ(c.other, UnboxedResult<int>(on(c.getter))) << c.getter;
    }
    volume->ClearDirty();
    Vector3f origin(0.0f, 0.0f, 0.0f), moved(0.0f, 0.0f, 1.0f);
    // The custom origin is already zero after Reset, so storing zero again must not mark the
    // volume.
    on("INTERNAL_set_originCustom", {&origin});
    EXPECT_FALSE(volume->IsDirty());
    on("INTERNAL_set_originCustom", {&moved});
    EXPECT_TRUE(volume->IsDirty()) << "one component differs";
    volume->ClearDirty();
    float nan = std::numeric_limits<float>::quiet_NaN();
    on("set_probeDensity", {&nan});
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    // The stored value is now not a number as well, but such a value compares unequal even to
    // itself, so the second identical call counts as a change too.
    on("set_probeDensity", {&nan});
    EXPECT_TRUE(volume->IsDirty()) << "not a number never equals what is stored";
    volume->ClearDirty();
    // Update marks the volume without any setting having changed.
    EXPECT_EQ("", on("Update").exception);
    EXPECT_TRUE(volume->IsDirty());

    // The capabilities are global to the process. They are copied whole and put back below, so
    // that the values forced here do not reach other tests.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().shaderCaps = 40;
    GetGraphicsCaps().has3DTexture = true;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = true;
    EXPECT_TRUE(UnboxedResult<bool>(
        CallEngineStatic(m_EngineImage, "TavloEngine", "LightProbeProxyVolume", "get_isFeatureSupported", 0, nullptr)));
    // Only this one capability differs from the call above, so the change from true to false is
    // due to the missing 3D textures.
    GetGraphicsCaps().has3DTexture = false;
    EXPECT_FALSE(UnboxedResult<bool>(
        CallEngineStatic(m_EngineImage, "TavloEngine", "LightProbeProxyVolume", "get_isFeatureSupported", 0, nullptr)));
    GetGraphicsCaps() = saved;

    DestroySingleObject(volume);
    // The wrapper outlives the volume, and a getter called on it must raise instead of reading the
    // destroyed object.
    EXPECT_EQ("NullReferenceException", on("get_refreshMode").exception);
}
} // namespace

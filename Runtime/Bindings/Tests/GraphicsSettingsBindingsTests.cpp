// The quality and render-settings calls on the real runtime: the bounds the managers keep as
// scripts observe them, the device's queued frames held to -1..10, and the names two properties
// share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
class GraphicsSettingsBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        Install<PlayerSettings>(ManagerContext::kPlayerSettings);
        m_Quality = Install<QualitySettings>(ManagerContext::kQualitySettings);
        m_Render = Install<RenderSettings>(ManagerContext::kRenderSettings);
    }
    void TearDown() override
    {
        for (auto it = m_Installed.rbegin(); it != m_Installed.rend(); ++it)
        {
            SetManagerPtrInContext(it->first, nullptr);
            DestroySingleObject(it->second);
        }
        SetGfxDevice(m_SavedDevice);
    }
    template<class T>
    T* Install(int slot)
    {
        T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        manager->Reset();
        SetManagerPtrInContext(slot, manager);
        m_Installed.emplace_back(slot, manager);
        return manager;
    }

    StaticCallResult Static(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", className, method, int(arguments.size()),
                                arguments.data());
    }
    int QualityInt(const char* method) { return UnboxedResult<int>(Static("QualitySettings", method)); }
    void SetQualityInt(const char* method, int value)
    {
        EXPECT_EQ("", Static("QualitySettings", method, {&value}).exception) << method;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    QualitySettings* m_Quality = nullptr;
    RenderSettings* m_Render = nullptr;
    std::vector<std::pair<int, Object*>> m_Installed;
};

TEST_F(GraphicsSettingsBindingsTest, QualityValuesAreHeldToTheBoundsTheManagerKeeps)
{
    struct Case
    {
        const char* property;
        int set;
        int read;
    };
    const Case cases[] = {
        {"shadowCascades", 3, 2},         {"shadowCascades", 0, 1},   {"shadowCascades", 9, 4},
        {"antiAliasing", 1, 0},           {"antiAliasing", 3, 2},     {"antiAliasing", 5, 4},
        {"antiAliasing", 7, 4},           {"antiAliasing", 9, 8},     {"antiAliasing", 2, 2},
        {"blendWeights", 3, 2},           {"vSyncCount", 5, 2},       {"shadows", -1, 0},
        {"asyncUploadTimeSlice", 50, 33}, {"maximumLODLevel", 12, 7}, {"masterTextureLimit", -3, 0},
    };
    for (const Case& c : cases)
    {
        SetQualityInt((std::string("set_") + c.property).c_str(), c.set);
        EXPECT_EQ(c.read, QualityInt((std::string("get_") + c.property).c_str())) << c.property << " " << c.set;
    }
}

TEST_F(GraphicsSettingsBindingsTest, LevelSelectionClampsToTheLevelsThereAre)
{
    const int last = m_Quality->GetQualitySettingsCount() - 1;
    ASSERT_GT(last, 0);
    SetQualityInt("set_currentLevel", -5);
    EXPECT_EQ(0, QualityInt("get_currentLevel"));
    SetQualityInt("set_currentLevel", 1000);
    EXPECT_EQ(last, QualityInt("GetQualityLevel"));
    uint8_t expensive = 1;
    Static("QualitySettings", "IncreaseLevel", {&expensive});
    EXPECT_EQ(last, m_Quality->GetCurrentIndex());
    Static("QualitySettings", "DecreaseLevel", {&expensive});
    EXPECT_EQ(last - 1, m_Quality->GetCurrentIndex());

    MonoArray* names = reinterpret_cast<MonoArray*>(Static("QualitySettings", "get_names").value);
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(uint32_t(last + 1), scripting_array_length(names));
    EXPECT_EQ(
        std::string(m_Quality->GetQualityForIndex(last).name.c_str()),
        MonoStringToCpp(reinterpret_cast<MonoString*>(*Scripting::GetScriptingArrayObjectElementImpl(names, last))));
}

TEST_F(GraphicsSettingsBindingsTest, QueuedFramesReachTheDeviceHeldToMinusOneToTen)
{
    struct Case
    {
        int set;
        int device;
    };
    for (const Case& c : {Case{50, 10}, Case{-7, -1}, Case{3, 3}, Case{10, 10}, Case{-1, -1}})
    {
        SetQualityInt("set_maxQueuedFrames", c.set);
        EXPECT_EQ(c.device, m_Device.GetMaxBufferedFrames()) << c.set;
        EXPECT_EQ(c.device, QualityInt("get_maxQueuedFrames")) << c.set;
    }
    EXPECT_EQ(QualityInt("get_desiredColorSpace"), QualityInt("get_activeColorSpace"));
}

TEST_F(GraphicsSettingsBindingsTest, ReflectionBouncesRunTheConsistencyCheckThatAlsoHoldsFogDensity)
{
    float density = 3.0f;
    Static("RenderSettings", "set_fogDensity", {&density});
    EXPECT_EQ(3.0f, m_Render->GetFogDensity());
    int bounces = 9;
    Static("RenderSettings", "set_reflectionBounces", {&bounces});
    EXPECT_EQ(5, UnboxedResult<int>(Static("RenderSettings", "get_reflectionBounces")));
    EXPECT_EQ(1.0f, UnboxedResult<float>(Static("RenderSettings", "get_fogDensity")));
}

TEST_F(GraphicsSettingsBindingsTest, AmbientLightIsTheSkyColourUnderAnotherName)
{
    ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1.0f);
    Static("RenderSettings", "INTERNAL_set_ambientLight", {&colour});
    EXPECT_EQ(colour, m_Render->GetAmbientSkyColor());
    ColorRGBAf sky(0.1f, 0.2f, 0.3f, 0.4f);
    Static("RenderSettings", "INTERNAL_set_ambientSkyColor", {&sky});
    ColorRGBAf read;
    Static("RenderSettings", "INTERNAL_get_ambientLight", {&read});
    EXPECT_EQ(sky, read);
}
} // namespace

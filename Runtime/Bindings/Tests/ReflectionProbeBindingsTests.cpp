// The reflection probe calls on the real runtime: importance cut to 16 bits, renders identified by
// their frame and finished only by the probe manager, which settings schedule refreshes, the
// texture each mode shows, and the cubemap blend refusing a missing target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::vector<int> s_RenderedTargets;
void RecordRender(ReflectionProbe&, int target)
{
    s_RenderedTargets.push_back(target);
}

class ReflectionProbeBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Manager = GetReflectionProbesPtr();
        ASSERT_NE(nullptr, m_Manager);
        m_Manager->SetProbeRenderer(&RecordRender);
        s_RenderedTargets.clear();
        m_GameObject = &CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Probe = m_GameObject->QueryComponent<ReflectionProbe>();
        ASSERT_NE(nullptr, m_Probe);
        m_Self = Scripting::ScriptingWrapperFor(m_Probe);
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        if (m_Manager != nullptr)
            m_Manager->SetProbeRenderer(nullptr);
    }
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    StaticCallResult Probe(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "ReflectionProbe", m_Self, method, std::move(arguments));
    }
    int ProbeInt(const char* method) { return UnboxedResult<int>(Probe(method)); }
    void SetProbeInt(const char* method, int value) { EXPECT_EQ("", Probe(method, {&value}).exception) << method; }
    // One update of the probe manager; the targets rendered in it.
    std::vector<int> UpdateManager()
    {
        s_RenderedTargets.clear();
        m_Manager->Update();
        return s_RenderedTargets;
    }

    ReflectionProbes* m_Manager = nullptr;
    GameObject* m_GameObject = nullptr;
    ReflectionProbe* m_Probe = nullptr;
    MonoObject* m_Self = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(ReflectionProbeBindingsTest, ImportanceKeepsItsLow16BitsAndANegativeOneLogsAndBecomesZero)
{
    const struct
    {
        int given;
        int expected;
        bool logged;
    } cases[] = {{5, 5, false}, {-5, 0, true}, {0x10007, 7, false}, {0x18005, 0, true}, {0x7FFF, 0x7FFF, false}};
    for (const auto& c : cases)
    {
        LogCapture log;
        SetProbeInt("set_importance", c.given);
        EXPECT_EQ(c.expected, ProbeInt("get_importance")) << c.given;
        const std::vector<std::string> messages = LoggedMessages(log);
        if (c.logged)
        {
            ASSERT_EQ(1u, messages.size()) << c.given;
            EXPECT_EQ("Reflection Probe importance should be positive. The new value will be 0.", messages[0]);
            EXPECT_EQ(kLogTypeLog, log.Lines()[0].type);
        }
        else
            EXPECT_TRUE(messages.empty()) << c.given;
    }
    EXPECT_EQ(16, UnboxedResult<int>(
                      CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "get_minBakedCubemapResolution")));
    EXPECT_EQ(2048, UnboxedResult<int>(
                        CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "get_maxBakedCubemapResolution")));
}

TEST_F(ReflectionProbeBindingsTest, ARenderFinishesOnlyWhenTheManagerHasDrawnIt)
{
    auto* target = static_cast<RenderTexture*>(Produce(TypeOf<RenderTexture>()));
    MonoObject* targetWrapper = Scripting::ScriptingWrapperFor(target);
    const int id = UnboxedResult<int>(Probe("RenderProbe", {targetWrapper}));
    EXPECT_FALSE(UnboxedResult<bool>(Probe("IsFinishedRendering", {const_cast<int*>(&id)})));
    // A second request while the first is pending answers the first.
    EXPECT_EQ(id, UnboxedResult<int>(Probe("RenderProbe", {nullptr})));
    EXPECT_EQ(std::vector<int>{target->GetInstanceID()}, UpdateManager());
    EXPECT_TRUE(UnboxedResult<bool>(Probe("IsFinishedRendering", {const_cast<int*>(&id)})));
    EXPECT_TRUE(UpdateManager().empty());

    // In real-time mode the probe shows the render target it was last given, while that exists.
    SetProbeInt("set_mode", 1);
    EXPECT_EQ(targetWrapper, Probe("get_texture").value);

    // A disabled probe is out of the manager's active list: its render is refused.
    m_Probe->SetEnabled(false);
    LogCapture log;
    Probe("RenderProbe", {nullptr});
    EXPECT_EQ(std::vector<std::string>{"Attempting to update a disabled Reflection Probe. Action will be ignored."},
              LoggedMessages(log));
    EXPECT_TRUE(UpdateManager().empty());
}

TEST_F(ReflectionProbeBindingsTest, OnlyModeRefreshModeAndTextureChangesScheduleARefresh)
{
    auto* baked = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    auto* custom = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    MonoObject* bakedWrapper = Scripting::ScriptingWrapperFor(baked);
    MonoObject* customWrapper = Scripting::ScriptingWrapperFor(custom);

    SetProbeInt("set_mode", 1);
    EXPECT_TRUE(UpdateManager().empty()) << "refreshed on demand, not every frame";
    SetProbeInt("set_refreshMode", 1);
    EXPECT_EQ(std::vector<int>{0}, UpdateManager());
    SetProbeInt("set_refreshMode", 1);
    EXPECT_TRUE(UpdateManager().empty()) << "an unchanged value schedules nothing";

    Vector3f size(4, 4, 4);
    Probe("INTERNAL_set_size", {&size});
    float intensity = 2.0F;
    Probe("set_intensity", {&intensity});
    SetProbeInt("set_resolution", 256);
    EXPECT_TRUE(UpdateManager().empty());
    EXPECT_EQ(256, ProbeInt("get_resolution"));

    EXPECT_EQ("", Probe("set_bakedTexture", {bakedWrapper}).exception);
    EXPECT_EQ(std::vector<int>{0}, UpdateManager());
    Probe("set_bakedTexture", {bakedWrapper});
    EXPECT_TRUE(UpdateManager().empty());
    EXPECT_EQ(baked->GetInstanceID(), m_Probe->GetRenderData().m_TextureInstanceID);

    Probe("set_customBakedTexture", {customWrapper});
    const struct
    {
        int mode;
        MonoObject* shown;
    } shown[] = {{0, bakedWrapper}, {2, customWrapper}, {1, bakedWrapper}};
    for (const auto& c : shown)
    {
        SetProbeInt("set_mode", c.mode);
        EXPECT_EQ(c.shown, Probe("get_texture").value) << c.mode;
    }

    // Box size and offset around the transform's position.
    Vector3f centre(1, 0, 0);
    Probe("INTERNAL_set_center", {&centre});
    AABB bounds;
    Probe("INTERNAL_get_bounds", {&bounds});
    EXPECT_EQ(1.0F, bounds.m_Center.x);
    EXPECT_EQ(2.0F, bounds.m_Extent.y);

    DestroyObjectHighLevel(m_GameObject);
    m_GameObject = nullptr;
    EXPECT_EQ("NullReferenceException", Probe("get_mode").exception);
}

// A missing target reached the blend, which draws into it.
TEST_F(ReflectionProbeBindingsTest, BlendingIntoAMissingTargetIsRefusedBeforeAnyWork)
{
    auto* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(shader);
    shader->SetName("Hidden/CubeBlend");
    auto* mapper = static_cast<ScriptMapper*>(Produce(TypeOf<ScriptMapper>()));
    Object* savedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(*shader);

    auto* source = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    MonoObject* sourceWrapper = Scripting::ScriptingWrapperFor(source);
    float blend = 0.5F;
    const StaticCallResult result = CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "BlendCubemap",
                                                     {sourceWrapper, sourceWrapper, &blend, nullptr});
    EXPECT_EQ("", result.exception);
    EXPECT_FALSE(UnboxedResult<bool>(result));
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
}
} // namespace

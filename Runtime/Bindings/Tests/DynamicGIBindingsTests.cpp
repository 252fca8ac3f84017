// Real-time GI calls on the real runtime: silent without the GI runtime and overlay, the requests a
// recording runtime and overlay receive when installed, and the indirect scale's clamp.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/RealtimeGI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// Calls the DynamicGI and GIDebugVisualisation statics and reads their effects from the strings
// that two recorders append as requests arrive. CallEverything sends one fixed sequence, so the
// same calls can be compared with and without an installed runtime and overlay. Installing is
// global, so TearDown takes both out before the next test. The last two tests use no recorder: one
// reads the stored scale back with its warnings, the other compares ambient probes byte by byte.
class RecordingGIRuntime : public EnlightenRuntimeManager
{
public:
    bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) override
    {
        // A missing renderer is written as id 0, which lets a test see that null was passed on. Of
        // the colour, green alone is recorded; to_string writes six decimals, so 0.5 becomes
        // "0.500000".
        calls.push_back("emissive " + std::to_string(renderer != nullptr ? renderer->GetInstanceID() : 0) + " " +
                        std::to_string(color.g));
        return true;
    }
    bool ScheduleMaterialUpdate(int id) override
    {
        calls.push_back("material " + std::to_string(id));
        return true;
    }
    bool ScheduleTerrainMaterialUpdate(int id, const Rectf& rect) override
    {
        // The width stands for the whole rectangle. The tests send width 2 and height 3, so
        // swapped sizes would show.
        calls.push_back("terrain " + std::to_string(id) + " " + std::to_string(rect.width));
        return true;
    }
    void ScheduleEnvironmentUpdate() override { calls.push_back("environment"); }
    void ClearAlbedoAndEmissiveInputs() override { calls.push_back("clear inputs"); }
    void UpdateAllMaterials() override { calls.push_back("all materials"); }
    // Kept in order of arrival, so comparing the whole list checks the order of the requests as
    // well as their content.
    std::vector<std::string> calls;
};

// Keeps its own list, so the order between overlay calls and runtime calls is not compared.
class RecordingGIOverlay : public OverlayManager
{
public:
    void ResetTextures() override { calls.push_back("reset"); }
    void DoCycleSkipInstances(int count) override { calls.push_back("instances " + std::to_string(count)); }
    void DoCycleSkipSystems(int count) override { calls.push_back("systems " + std::to_string(count)); }
    std::vector<std::string> calls;
};

class DynamicGIBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        EnlightenRuntimeManager::Install(nullptr);
        OverlayManager::Install(nullptr);
        // A test that destroys the renderer itself must set the pointer to null, or it would be
        // destroyed a second time here.
        if (m_Renderer != nullptr)
            DestroySingleObject(m_Renderer);
    }
    // The number of arguments selects the method, so a missing or extra argument looks for a
    // different overload.
    StaticCallResult GI(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "DynamicGI", method, int(arguments.size()),
                                arguments.data());
    }
    StaticCallResult Debug(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngineInternal", "GIDebugVisualisation", method,
                                int(arguments.size()), arguments.data());
    }
    // Keeps the native renderer for TearDown and returns the managed wrapper. Call it once per
    // test: a second call would overwrite the pointer and leave the first renderer undestroyed.
    MonoObject* NewRenderer()
    {
        m_Renderer = static_cast<MeshRenderer*>(
            Object::Produce(TypeOf<MeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Renderer->Reset();
        return Scripting::ScriptingWrapperFor(m_Renderer);
    }
    // Every call that needs the runtime or the overlay, with arguments that would be refused.
    std::vector<std::string> CallEverything(MonoObject* renderer)
    {
        // Callers read the results by position: 0 is the emissive call, 1 and 2 the material
        // updates, 3 and 4 the terrain updates, each pair with the null argument second. Add new
        // calls after these.
        std::vector<std::string> raised;
        float color[4] = {0.0f, 0.5f, 0.0f, 1.0f};
        float rect[4] = {0, 0, 2, 3};
        bool on = true;
        // Shared by the three integer calls at the end; a negative value shows whether it is
        // passed on unchanged.
        int count = -3;
        raised.push_back(GI("INTERNAL_CALL_SetEmissive", {renderer, color}).exception);
        raised.push_back(GI("UpdateMaterialsForRenderer", {renderer}).exception);
        raised.push_back(GI("UpdateMaterialsForRenderer", {nullptr}).exception);
        // The renderer's wrapper stands in the terrain's place, and the recorded request carries
        // that object's instance id.
        raised.push_back(GI("INTERNAL_CALL_UpdateMaterialsForTerrain", {renderer, rect}).exception);
        raised.push_back(GI("INTERNAL_CALL_UpdateMaterialsForTerrain", {nullptr, rect}).exception);
        raised.push_back(GI("set_synchronousMode", {&on}).exception);
        for (const char* method : {"ResetRuntimeInputTextures", "PauseCycleMode", "PlayCycleMode", "PauseCycleMode"})
            raised.push_back(Debug(method).exception);
        raised.push_back(Debug("set_texType", {&count}).exception);
        raised.push_back(Debug("CycleSkipInstances", {&count}).exception);
        raised.push_back(Debug("CycleSkipSystems", {&count}).exception);
        return raised;
    }

    MeshRenderer* m_Renderer = nullptr;
};

TEST_F(DynamicGIBindingsTest, WithoutTheRuntimeEveryCallIsSilentAndReadsFalseOrZero)
{
    // The runtime's start made one; this test is about a player without.
    EnlightenRuntimeManager::CleanupClass();
    OverlayManager::Install(nullptr);
    MonoObject* renderer = NewRenderer();
    // Opened after the renderer is made, so messages from creating it don't count.
    LogCapture log;
    // This includes the calls with a null renderer or terrain: without a runtime they return
    // before the null is refused.
    for (const std::string& raised : CallEverything(renderer))
        EXPECT_EQ("", raised);
    // CallEverything has just set this to true and the texture type to -3, yet both read back as
    // unset: without their receivers the setters keep nothing.
    EXPECT_FALSE(UnboxedResult<bool>(GI("get_synchronousMode")));
    EXPECT_FALSE(UnboxedResult<bool>(Debug("get_cycleMode")));
    EXPECT_FALSE(UnboxedResult<bool>(Debug("get_pauseCycleMode")));
    EXPECT_EQ(0, UnboxedResult<int>(Debug("get_texType")));
    EXPECT_EQ("", GI("UpdateEnvironment").exception);
    EXPECT_EQ(0u, log.Count());
    // Makes the runtime again after CleanupClass above took it away.
    EnlightenRuntimeManager::InitializeClass(nullptr);
}

TEST_F(DynamicGIBindingsTest, AnInstalledRuntimeAndOverlayReceiveTheRequests)
{
    RecordingGIRuntime runtime;
    RecordingGIOverlay overlay;
    EnlightenRuntimeManager::Install(&runtime);
    OverlayManager::Install(&overlay);
    MonoObject* renderer = NewRenderer();
    const std::string id = std::to_string(m_Renderer->GetInstanceID());

    const std::vector<std::string> raised = CallEverything(renderer);
    EXPECT_EQ("", raised[0]);
    EXPECT_EQ("", raised[1]);
    // A find result of 0 means the text starts with the exception's type name; the message after
    // it is left open.
    EXPECT_EQ(0u, raised[2].find("NullReferenceException")) << raised[2];
    EXPECT_EQ("", raised[3]);
    EXPECT_EQ(0u, raised[4].find("NullReferenceException")) << raised[4];
    // The two calls with null arguments have no entry here, so they were refused before reaching
    // the runtime.
    EXPECT_EQ((std::vector<std::string>{"emissive " + id + " 0.500000", "material " + id, "terrain " + id + " 2.000000",
                                        "clear inputs", "all materials"}),
              runtime.calls);
    EXPECT_EQ((std::vector<std::string>{"reset", "instances -3", "systems -3"}), overlay.calls);
    EXPECT_TRUE(UnboxedResult<bool>(GI("get_synchronousMode")));
    // Paused, played, paused again: cycling and paused.
    EXPECT_TRUE(UnboxedResult<bool>(Debug("get_cycleMode")));
    EXPECT_TRUE(UnboxedResult<bool>(Debug("get_pauseCycleMode")));
    // The texture type is stored as given, with no lower bound applied.
    EXPECT_EQ(-3, UnboxedResult<int>(Debug("get_texType")));
    // Playing clears the pause but keeps cycling; stopping is what ends the cycle mode.
    Debug("PlayCycleMode");
    EXPECT_FALSE(UnboxedResult<bool>(Debug("get_pauseCycleMode")));
    Debug("StopCycleMode");
    EXPECT_FALSE(UnboxedResult<bool>(Debug("get_cycleMode")));

    // A destroyed renderer gives the emissive update no renderer and refuses the material update.
    DestroySingleObject(m_Renderer);
    // Tells TearDown that the renderer is already gone. The managed wrapper stays usable as an
    // argument, now with no native object behind it.
    m_Renderer = nullptr;
    runtime.calls.clear();
    float color[4] = {0.0f, 0.25f, 0.0f, 1.0f};
    EXPECT_EQ("", GI("INTERNAL_CALL_SetEmissive", {renderer, color}).exception);
    EXPECT_EQ(0u, GI("UpdateMaterialsForRenderer", {renderer}).exception.find("NullReferenceException"));
    EXPECT_EQ("", GI("UpdateEnvironment").exception);
    // Id 0 is the recorder's mark for a null renderer. The refused material update between the two
    // requests leaves no entry.
    EXPECT_EQ((std::vector<std::string>{"emissive 0 0.250000", "environment"}), runtime.calls);
}

TEST_F(DynamicGIBindingsTest, TheIndirectScaleIsClampedToZeroToFiveWithAWarning)
{
    struct Case
    {
        float value, stored;
        const char* warning;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 7 is stored as 5 and -1 as 0, and each warning quotes the value asked for, not the stored
    // one. The limits 5 and 0 are inside the range and pass silently.
    for (const Case& c : {Case{7.0f, 5.0f, "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."},
                          Case{-1.0f, 0.0f, "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000."},
                          Case{5.0f, 5.0f, nullptr}, Case{0.0f, 0.0f, nullptr}, Case{2.5f, 2.5f, nullptr}})
    {
        LogCapture log;
        float value = c.value;
        EXPECT_EQ("", GI("set_indirectScale", {&value}).exception);
        EXPECT_EQ(c.stored, UnboxedResult<float>(GI("get_indirectScale"))) << c.value;
        // Compares the full list of messages, so a repeated or unexpected warning fails too.
        EXPECT_EQ(c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{},
                  LoggedMessages(log))
            << c.value;
    }
    LogCapture log;
    // NaN compares false with both limits, so neither clamp applies: it is stored as it is and
    // nothing is logged. The check uses isnan because NaN is not equal even to itself.
    float value = nan;
    GI("set_indirectScale", {&value});
    EXPECT_TRUE(std::isnan(UnboxedResult<float>(GI("get_indirectScale"))));
    EXPECT_EQ(0u, log.Count());
    // One eighth is exact in binary, so the value read back can be compared without a tolerance.
    float threshold = 0.125f;
    GI("set_updateThreshold", {&threshold});
    EXPECT_EQ(0.125f, UnboxedResult<float>(GI("get_updateThreshold")));
}

TEST_F(DynamicGIBindingsTest, UpdatingTheEnvironmentRecomputesTheAmbientProbeWithoutTheRuntime)
{
    auto make = [](const ColorRGBAf& sky)
    {
        auto* settings = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemDefault, kCreateObjectDefault));
        settings->Reset();
        // In flat mode the sky colour alone decides the ambient probe, so red and blue settings
        // must give different probes.
        settings->SetAmbientMode(RenderSettings::kAmbientModeFlat);
        settings->SetAmbientSkyColor(sky);
        return settings;
    };
    RenderSettings* settings = make(ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f));
    RenderSettings* source = make(ColorRGBAf(0.0f, 0.0f, 0.75f, 1.0f));
    Object* saved = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    // A stored sky colour read over the settings: the final probe is stale until recomputed.
    ASSERT_TRUE(TransferTest::Read(*settings, TransferTest::Write(*source)));
    // A copy by value, taken from the settings whose probe is up to date.
    const SphericalHarmonicsL2 expected = source->GetFinalAmbientProbe();
    // Confirms that the probe really is stale at this point; without it, the equality after
    // UpdateEnvironment would prove nothing.
    EXPECT_NE(0, memcmp(&expected, &settings->GetFinalAmbientProbe(), sizeof(expected)));

    EXPECT_EQ("", GI("UpdateEnvironment").exception);
    EXPECT_EQ(0, memcmp(&expected, &settings->GetFinalAmbientProbe(), sizeof(expected)));

    // The context must stop pointing at the test's settings before they are destroyed.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, saved);
    DestroySingleObject(settings);
    DestroySingleObject(source);
}
} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <deque>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialDisplayListCache.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/SubPrograms.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Keeps what a pass sets up on it: the state objects, the programs with their parameter words, and
// the screen copies.
class WireDrawDevice : public NullGfxDevice
{
public:
    WireDrawDevice() { m_UsesThreadableShaders = true; }

    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override
    {
        m_Blends.push_back(DeviceBlendState{desc});
        return &m_Blends.back();
    }
    void SetBlendState(const DeviceBlendState* state) override { blend = state; }
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters**, const uint8_t* const* data) override
    {
        ++shaderSets;
        for (int stage = 0; stage < 6; ++stage)
        {
            this->programs[stage] = programs[stage];
            words[stage].clear();
            if (data[stage] != nullptr)
                for (const uint8_t* at = data[stage];; at += 4)
                {
                    uint32_t word;
                    std::memcpy(&word, at, 4);
                    words[stage].push_back(word);
                    if (word == GpuProgramParameters::kTerminator)
                        break;
                }
        }
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                               int height) override
    {
        grabs.push_back({color.object, RectInt(x, y, width, height)});
    }

    struct Grab
    {
        RenderSurfaceBase* surface;
        RectInt rect;
    };
    const DeviceBlendState* blend = nullptr;
    int shaderSets = 0;
    GpuProgram* programs[6] = {};
    std::vector<uint32_t> words[6];
    std::vector<Grab> grabs;

private:
    std::deque<DeviceBlendState> m_Blends;
};

// Whether the four floats appear in order among the words.
bool WireWordsHoldColor(const std::vector<uint32_t>& words, const ColorRGBAf& color)
{
    const float values[4] = {color.r, color.g, color.b, color.a};
    uint32_t bits[4];
    std::memcpy(bits, values, sizeof(bits));
    for (size_t i = 0; i + 4 <= words.size(); ++i)
        if (std::memcmp(&words[i], bits, sizeof(bits)) == 0)
            return true;
    return false;
}

// A loaded shader of one sub-shader: an unnamed grab pass, then a normal pass whose fragment
// program reads the declared colour "_WireColor" and whose blend operation is 2; a material on it.
class MaterialDrawTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        RenderBufferManager::InitRenderBufferManager();
        m_StartedContext = g_SharedPassContext == nullptr;
        ShaderPassContextInitialize();

        MakeShaderAndMaterial();
        ASSERT_NE(nullptr, m_Material);

        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->Reset();
        m_Target->SetWidth(64);
        m_Target->SetHeight(32);
        m_Target->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Target->Create());
        m_Camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        m_Camera->SetTargetTexture(m_Target);
    }
    // The shader and the material, built on the current device: their device states are that
    // device's objects.
    void MakeShaderAndMaterial()
    {
        m_Shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedShader& stored = *m_Shader->GetParsedForm();
        stored.m_Name = "Test/WireDraw";
        Lumivex::SerializedProperty color;
        color.m_Name = "_WireColor";
        color.m_Type = Lumivex::SerializedProperty::kColor;
        color.m_DefValue[3] = 1.0f;
        stored.m_PropInfo.m_Props.push_back(color);

        Lumivex::SerializedPass grab;
        grab.m_Type = Lumivex::kPassTypeGrab;
        Lumivex::SerializedPass normal;
        normal.m_State.m_Name = "DRAW";
        normal.m_State.rtBlend[0].blendOp = Lumivex::SerializedShaderFloatValue(2.0f);
        normal.m_ProgramMask = (1u << 1) | (1u << 2);
        normal.m_Programs[1].m_SubPrograms.resize(1);
        normal.m_Programs[2].m_SubPrograms.resize(1);
        Lumivex::VectorParameter param;
        param.m_Name = "_WireColor";
        param.m_Dim = 4;
        normal.m_Programs[2].m_SubPrograms[0].m_VectorParams.push_back(param);
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(grab);
        subShader.m_Passes.push_back(normal);
        stored.m_SubShaders.push_back(subShader);
        m_Shader->AwakeFromLoadThreaded();
        m_Shader->CreateAndPostLoad();
        ASSERT_NE(nullptr, m_Shader->GetLumivexShader());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
    }
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        Lumivex::ClearGrabPassFrameState();
        if (m_Camera != nullptr)
            DestroySingleObject(m_Camera);
        if (m_Target != nullptr)
            DestroySingleObject(m_Target);
        if (m_Material != nullptr)
            DestroySingleObject(m_Material);
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        RenderBufferManager::CleanupRenderBufferManager();
        if (m_StartedContext)
            ShaderPassContextCleanup();
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    Lumivex::Pass& RuntimePass(int index)
    {
        const Lumivex::IntShader& runtime = *m_Shader->GetLumivexShader();
        return *runtime.GetSubShader(runtime.GetActiveSubShaderIndex()).GetPass(index);
    }
    static int BoundTextureID(const ShaderPassContext& context, Lumivex::FastPropertyName name)
    {
        const int at = context.properties.FindProperty(name, ShaderPropertySheet::kTexture);
        return at >= 0 ? context.properties.GetTextureProperty(at)->texEnv.m_TextureID : 0;
    }

    GraphicsCaps m_SavedCaps;
    WireDrawDevice m_Device;
    bool m_StartedMap = false;
    bool m_StartedContext = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
};

// Materials applied no pass and built no properties: nothing gave them the runtime shader's pass
// code, so every draw through a material set nothing on the device.
TEST_F(MaterialDrawTest, SetPassHandsThePassProgramsStatesAndTheSavedColourToTheDevice)
{
    const Lumivex::FastPropertyName name("_WireColor");
    const ColorRGBAf saved(0.25f, 0.5f, 0.75f, 0.125f);
    m_Material->SetColor(name, saved);
    ASSERT_EQ(1u, m_Material->GetSavedProperties().m_Colors.count(name));
    // The next build takes the value from the saved properties alone.
    m_Material->ClearProperties();

    ShaderPassContext context;
    const ChannelAssigns* channels = m_Material->SetPassSlow(1, context);
    ASSERT_NE(nullptr, channels);
    EXPECT_EQ(1, m_Device.shaderSets);
    EXPECT_NE(nullptr, m_Device.programs[1]);
    EXPECT_NE(nullptr, m_Device.programs[2]);
    EXPECT_EQ(nullptr, m_Device.programs[3]);
    EXPECT_TRUE(WireWordsHoldColor(m_Device.words[2], saved)) << "the colour reaches the fragment parameters";
    ASSERT_NE(nullptr, m_Device.blend);
    EXPECT_EQ(2, m_Device.blend->sourceState.renderTarget[0].blendOp);
    EXPECT_EQ(saved.b, m_Material->GetColor(name).b);

    // A later change reaches the next application.
    const ColorRGBAf changed(1.0f, 0.0f, 0.5f, 1.0f);
    m_Material->SetColor(name, changed);
    m_Material->SetPassSlow(1, context);
    EXPECT_EQ(2, m_Device.shaderSets);
    EXPECT_TRUE(WireWordsHoldColor(m_Device.words[2], changed));
}

// Grab passes applied through a material did nothing: no screen copy and no "_GrabTexture" to
// sample, whether the render loop prepared a record or not.
TEST_F(MaterialDrawTest, AGrabPassCopiesTheScreenIntoTheGrabTexture)
{
    // Without a record: the current camera's target is copied and bound at once.
    GetRenderManager().SetCurrentCamera(m_Camera);
    ShaderPassContext context;
    EXPECT_EQ(nullptr, m_Material->SetPassSlow(0, context));
    ASSERT_EQ(1u, m_Device.grabs.size());
    EXPECT_EQ(RectInt(0, 0, 64, 32), m_Device.grabs[0].rect);
    EXPECT_NE(0, BoundTextureID(context, Lumivex::kSLPropGrabTexture));
    EXPECT_EQ(0, m_Device.shaderSets) << "a grab pass sets no programs";

    // With the render loop's record: the prepared surface is copied and its texture bound.
    Lumivex::GrabPasses record(kMemTempAlloc);
    ASSERT_TRUE(record.Add(RuntimePass(0), *m_Camera));
    ShaderPassContext loopContext;
    MaterialSubPrograms chosen = {};
    chosen[1] = reinterpret_cast<const Lumivex::SubProgram*>(&record);
    const ShaderPropertySheet local(kMemShader);
    ASSERT_NE(nullptr, GetMaterialShaderServices().applyPass);
    EXPECT_EQ(nullptr, GetMaterialShaderServices().applyPass(RuntimePass(0), 0, local, loopContext, m_Shader, 0,
                                                             &record, &chosen));
    ASSERT_EQ(2u, m_Device.grabs.size());
    EXPECT_EQ(record.GetEntries().begin()->second->m_ColorSurface.object, m_Device.grabs[1].surface);
    EXPECT_NE(0, BoundTextureID(loopContext, Lumivex::kSLPropGrabTexture));
    EXPECT_EQ(nullptr, chosen[1]) << "the caller's programs are cleared";
}
// Counts the runtime shader's pass applications, passing each on.
MaterialShaderServices s_RealServices;
int s_PassApplications = 0;
const ChannelAssigns* CountingApplyPass(Lumivex::Pass& pass, uint32_t stateKey, const ShaderPropertySheet& local,
                                        ShaderPassContext& context, Shader* shader, int passIndex,
                                        Lumivex::GrabPasses* grabPasses, MaterialSubPrograms* out)
{
    ++s_PassApplications;
    return s_RealServices.applyPass(pass, stateKey, local, context, shader, passIndex, grabPasses, out);
}

// On a client device in front of the drawing device, with or without a render thread, a pass is
// recorded the first time and its list replayed after: the drawing device receives the same
// programs and values, and a material change is never hidden behind an old recording.
class MaterialRecordingTest : public MaterialDrawTest
{
protected:
    GfxDeviceClient* client = nullptr;
    WireDrawDevice* real = nullptr;

    // A client (with a render thread when threaded) in front of a drawing device, and the shader and
    // material built again on it: states and programs come from the device a shader is built on.
    void StartClient(bool threaded)
    {
        s_RealServices = GetMaterialShaderServices();
        MaterialShaderServices counting = s_RealServices;
        counting.applyPass = CountingApplyPass;
        SetMaterialShaderServices(counting);
        client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(threaded, 0u, size_t(256 * 1024));
        real = TAVLO_NEW(WireDrawDevice, kMemGfxDevice)();
        ASSERT_EQ(real, client->GetGfxDeviceWorker()->StartupWithDevice(real, threaded));
        client->SetRealGfxDevice(real);
        // As the start-up does: the render thread has taken the device before the client is used.
        client->FinishRendering();
        DestroySingleObject(m_Material);
        DestroySingleObject(m_Shader);
        m_Material = nullptr;
        SetGfxDevice(client);
        MakeShaderAndMaterial();
        ASSERT_NE(nullptr, m_Material);
    }
    // The lists and programs belong to the client: they go before it does.
    void StopClient()
    {
        DestroySingleObject(m_Material);
        m_Material = nullptr;
        DestroySingleObject(m_Shader);
        m_Shader = nullptr;
        SetGfxDevice(&m_Device);
        TAVLO_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        SetMaterialShaderServices(s_RealServices);
    }

    void RecordAndReplay(bool threaded)
    {
        const Lumivex::FastPropertyName name("_WireColor");
        const ColorRGBAf first(0.25f, 0.5f, 0.75f, 0.125f), second(1.0f, 0.0f, 0.5f, 1.0f);
        StartClient(threaded);
        if (HasFatalFailure())
            return;
        m_Material->SetColor(name, first);
        s_PassApplications = 0;

        ShaderPassContext context;
        MaterialSubPrograms recorded = {}, replayed = {};
        const ChannelAssigns* channels = m_Material->SetPassFast(RuntimePass(1), context, m_Shader, 1, true, &recorded);
        client->FinishRendering();
        EXPECT_NE(nullptr, channels);
        EXPECT_EQ(1, s_PassApplications);
        const MaterialDisplayListCache::MaterialDisplayLists& lists = m_Material->GetSharedMaterialData()->displayLists;
        ASSERT_EQ(1u, lists.passes.size());
        const MaterialDisplayListCache::CachedShaderPass& cached = lists.cachedPasses[0];
        EXPECT_NE(nullptr, cached.entries[cached.mru[0] & 0x7F].displayList);
        EXPECT_EQ(1, real->shaderSets) << "the recording is played once as it ends";
        EXPECT_TRUE(WireWordsHoldColor(real->words[2], first));
        GpuProgram* programs[6];
        std::copy(std::begin(real->programs), std::end(real->programs), programs);
        EXPECT_NE(nullptr, programs[2]);

        EXPECT_EQ(channels, m_Material->SetPassFast(RuntimePass(1), context, m_Shader, 1, true, &replayed));
        client->FinishRendering();
        EXPECT_EQ(1, s_PassApplications) << "the second application is a replay";
        for (int stage = 0; stage < 6; ++stage)
        {
            EXPECT_EQ(recorded[stage], replayed[stage]) << stage;
            EXPECT_EQ(programs[stage], real->programs[stage]) << stage;
        }
        EXPECT_EQ(2, real->shaderSets);
        EXPECT_TRUE(WireWordsHoldColor(real->words[2], first));

        // A change drops the recording; the next application sends the new value and records again.
        m_Material->SetColor(name, second);
        EXPECT_TRUE(m_Material->GetSharedMaterialData()->displayLists.passes.empty());
        m_Material->SetPassFast(RuntimePass(1), context, m_Shader, 1, true, nullptr);
        client->FinishRendering();
        EXPECT_EQ(2, s_PassApplications);
        EXPECT_EQ(3, real->shaderSets);
        EXPECT_TRUE(WireWordsHoldColor(real->words[2], second));
        EXPECT_EQ(1u, m_Material->GetSharedMaterialData()->displayLists.passes.size());
        StopClient();
    }
};

TEST_F(MaterialRecordingTest, ADirectClientRecordsAPassOnceAndReplaysItUntilTheMaterialChanges)
{
    RecordAndReplay(false);
}

TEST_F(MaterialRecordingTest, AThreadedClientRecordsAPassOnceAndReplaysItUntilTheMaterialChanges)
{
    RecordAndReplay(true);
}
// A threaded client hands the device exactly the stages it was given, a stage left out after one
// was set arriving empty, both live and from a recording whose stream moves as it grows between a
// stage's record and its values.
TEST_F(MaterialRecordingTest, AThreadedClientHandsOverTheStagesItWasGivenLiveAndFromAGrowingRecording)
{
    StartClient(true);
    ASSERT_FALSE(HasFatalFailure());
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 0.125f);
    m_Material->SetColor(Lumivex::FastPropertyName("_WireColor"), color);
    ShaderPassContext context;
    MaterialSubPrograms pass = {};
    ASSERT_NE(nullptr, m_Material->SetPassFast(RuntimePass(1), context, m_Shader, 1, true, &pass));
    ASSERT_NE(nullptr, pass[1]);
    ASSERT_NE(nullptr, pass[2]);
    client->FinishRendering();
    ShaderPropertySheet local(kMemTempAlloc);
    local.SetVector(Lumivex::FastPropertyName("_WireColor"), Vector4f(color.r, color.g, color.b, color.a));
    SubPrograms all, fragmentOnly;
    for (int stage = 0; stage < 6; ++stage)
        all[stage] = pass[stage];
    fragmentOnly[2] = pass[2];
    const SubPrograms* order[3] = {&all, &fragmentOnly, &all};
    auto expectStages = [&](const SubPrograms& given, const char* how)
    {
        for (int stage = 0; stage < 6; ++stage)
        {
            GpuProgram* expected = given[stage] != nullptr ? given[stage]->GetGpuProgram() : nullptr;
            EXPECT_EQ(expected, real->programs[stage]) << how << ", stage " << stage;
        }
        EXPECT_TRUE(WireWordsHoldColor(real->words[2], color)) << how;
    };
    for (const SubPrograms* given : order)
    {
        client->SetShadersMainThread(*given, &local, &local);
        client->FinishRendering();
        expectStages(*given, "live");
    }
    for (const SubPrograms* given : order)
    {
        const SubPrograms& other = given == &fragmentOnly ? all : fragmentOnly;
        ASSERT_TRUE(client->BeginRecording());
        // Past what earlier recordings left, every value grows the stream, often to a new place.
        client->GetCurrentStream()->SetGrowStep(4);
        for (int i = 255; i >= 0; --i)
            client->SetShadersMainThread(i % 2 == 0 ? *given : other, &local, &local);
        GfxDisplayList* list = nullptr;
        client->EndRecording(&list, local);
        client->FinishRendering();
        expectStages(*given, "as recorded");
        ASSERT_NE(nullptr, list);
        client->SetShadersMainThread(other, &local, &local);
        list->Call(local);
        list->Release();
        client->FinishRendering();
        expectStages(*given, "replayed");
    }
    StopClient();
}
} // namespace

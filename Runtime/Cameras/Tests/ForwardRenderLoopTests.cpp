// The forward render loop: which sub-shader and passes an object draws with, the opaque and
// transparent draw orders, and that a pass is applied again only when its state changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/ForwardRenderLoop.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowMapRendering.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/ThreadedJobsDevice.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// What the loop did, in order: "apply <pass name>" and "draw <node index>".
std::vector<std::string> s_ForwardLog;
// When set, each applied pass also logs its light: the light keywords, "_WorldSpaceLightPos0" and
// "_LightColor0".
bool s_ForwardLogLights = false;
ChannelAssigns s_ForwardChannels;
// When set, the vertex variant every applied pass reports as chosen.
const Lumivex::SubProgram* s_ForwardVertexVariant = nullptr;
// When set, each draw also logs the w of "tavlo_WorldTransformParams" (the odd-negative-scale sign).
bool s_ForwardLogOddScale = false;
bool s_ForwardLogCube = false;

std::string ForwardVectorText(const char* name)
{
    int index = -1;
    if (!IsVectorBuiltinParam(name, &index))
        return "?";
    const Vector4f v = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
    char text[96];
    // Rounded to 1e-4 (+ 0 turns a negative zero into zero).
    auto r = [](float x) { return std::round(x * 1e4f) / 1e4f + 0.0f; };
    snprintf(text, sizeof(text), "(%g %g %g %g)", r(v.x), r(v.y), r(v.z), r(v.w));
    return text;
}

std::string ForwardLightText(const ShaderPassContext& context)
{
    static const char* const kNames[] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE"};
    std::string text;
    for (int k = 0; k < 5; ++k)
        if (context.keywords.IsEnabled(k))
            text += std::string(" ") + kNames[k];
    if (context.keywords.IsEnabled(19))
        text += " VERTEXLIGHT_ON";
    static const char* const kShadowNames[] = {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE"};
    for (int k = 0; k < 3; ++k)
        if (context.keywords.IsEnabled(5 + k))
            text += std::string(" ") + kShadowNames[k];
    return text + " pos" + ForwardVectorText("_WorldSpaceLightPos0") + " color" + ForwardVectorText("_LightColor0");
}

MaterialShaderServices ForwardLoopServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms* chosen) -> const ChannelAssigns*
        {
            std::string line = "apply " + std::string(pass.GetName().c_str());
            if (context.keywords.IsEnabled(24))
                line += " INSTANCING_ON";
            if (chosen != nullptr)
                (*chosen)[1] = s_ForwardVertexVariant;
            if (s_ForwardLogLights)
                line += ForwardLightText(context);
            s_ForwardLog.push_back(line);
            return &s_ForwardChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_ForwardChannels; };
    return services;
}

void ForwardLoopDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    std::string line = "draw " + std::to_string(nodeIndex);
    if (s_ForwardLogCube)
        line += " cube " +
                std::to_string(GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(kBuiltinTexSpecCube0).textureID);
    if (s_ForwardLogOddScale)
    {
        int index = -1;
        IsVectorBuiltinParam("tavlo_WorldTransformParams", &index);
        line += " w " + std::to_string(int(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index).w));
    }
    s_ForwardLog.push_back(line);
}

// A run: "multi" (with "alone" when it may not be dynamically batched) or, with the pass's
// instancing layout, "instanced" and the layout's chunk length; and its nodes.
void ForwardLoopDrawMultiple(RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns&)
{
    std::string line = data.instancing != nullptr ? "instanced" : data.allowDynamicBatching ? "multi" : "multi alone";
    for (uint32_t i = 0; i < data.count; ++i)
        line += " " + std::to_string(data.instances[i].nodeIndex);
    if (data.instancing != nullptr)
        line += " chunks of " + std::to_string(data.instancing->maxInstances);
    s_ForwardLog.push_back(line);
}

std::string ForwardLogText()
{
    std::string text;
    for (const std::string& line : s_ForwardLog)
        text += line + "\n";
    return text;
}

// Logs the LOD fade of every copied sheet it is handed that holds one: "sheet fade (x y)".
class ForwardRecordingDevice : public TestNullDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        Lumivex::FastPropertyName fade;
        IsVectorBuiltinParam("tavlo_LODFade", &fade.index);
        fade.index |= int(Lumivex::kFastPropertyBuiltinVector);
        const int at = properties.FindProperty(fade, ShaderPropertySheet::kVector);
        if (!logSheets || at < 0)
            return;
        const Vector4f& v = *properties.GetVectorValue(at);
        char text[96];
        snprintf(text, sizeof(text), "sheet fade (%g %g)", v.x, v.y);
        s_ForwardLog.push_back(text);
    }
    bool logSheets = false;
};

// One sub-shader: its passes as (name, light mode).
using ForwardSubShaderPasses = std::vector<std::pair<std::string, std::string>>;

class ForwardRenderLoopTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedServices = SetMaterialShaderServices(ForwardLoopServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_Queue = TAVLO_NEW(RenderNodeQueue, kMemDefault)(kMemDefault);
        m_Context = TAVLO_NEW(RenderLoopContext, kMemDefault)(kMemDefault);
        m_Context->nodeQueue = m_Queue;
        s_ForwardLog.clear();
        // Dynamic batching is a build setting.
        m_SavedBuildSettings = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, New<BuildSettings>());
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuildSettings);
        m_Context->Release();
        TAVLO_DELETE(m_Queue, kMemDefault);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    Shader* NewShader(const std::vector<ForwardSubShaderPasses>& subShaders, const char* disableBatching = nullptr,
                      bool instancingVariant = false)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Forward";
        for (const ForwardSubShaderPasses& passes : subShaders)
        {
            Lumivex::SerializedSubShader subShader;
            for (const auto& entry : passes)
            {
                Lumivex::SerializedPass pass;
                pass.m_ProgramMask = (1u << 1) | (1u << 2);
                pass.m_Programs[1].m_SubPrograms.resize(1);
                pass.m_Programs[2].m_SubPrograms.resize(1);
                pass.m_State.m_Name = entry.first.c_str();
                pass.m_HasInstancingVariant = instancingVariant;
                pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] =
                    shadertag::GetShaderTagID(entry.second);
                subShader.m_Passes.push_back(pass);
            }
            if (disableBatching != nullptr)
                subShader.m_Tags.tags[shadertag::GetShaderTagID("DisableBatching")] =
                    shadertag::GetShaderTagID(disableBatching);
            shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        }
        shader->CreateAndPostLoad();
        return shader;
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // A node drawn by ForwardLoopDraw with one material, and its draw item at the distance.
    // The same node, also batchable: it joins batches through ForwardLoopDrawMultiple.
    void AddBatchableObject(Material* material, float distance, uint32_t batchFlags, uint16_t lightmapIndex = 0xFFFF,
                            float lodFade = 0.0f)
    {
        AddObject(material, distance, lightmapIndex);
        RenderNode& node = m_Queue->GetNode(m_Queue->GetNodeCount() - 1);
        node.renderMultipleCallback = &ForwardLoopDrawMultiple;
        node.batchFlags = batchFlags;
        node.lodFade = lodFade;
    }
    void AddObject(Material* material, float distance, uint16_t lightmapIndex = 0xFFFF, int queue = 2000)
    {
        const uint32_t index = m_Queue->GetNodeCount();
        m_Queue->GetNodes().resize_initialized(index + 1, RenderNode());
        m_Queue->SetNodeCount(index + 1);
        m_Slots.push_back(std::vector<RenderNodeMaterial>{{material->GetInstanceID(), -1}});
        RenderNode& node = m_Queue->GetNode(index);
        node.materialCount = 1;
        node.materials = m_Slots.back().data();
        node.renderCallback = &ForwardLoopDraw;
        node.rendererData.m_LightmapIndex[0] = lightmapIndex;
        RenderObjectData item = {};
        item.shader = material->GetShader();
        item.materialInstanceID = material->GetInstanceID();
        item.nodeIndex = index;
        item.queue = int16_t(queue);
        item.subShaderIndex = kForwardSubShaderUnset;
        item.distance = distance;
        m_Items.push_back(item);
    }
    std::string Run(bool opaque, int renderPath = kRenderPathForward)
    {
        CullResults cull;
        cull.sceneCullParameters.renderPath = renderPath;
        s_ForwardLog.clear();
        m_Context->stats = RenderLoopStats();
        DoForwardShaderRenderLoop(*m_Context, m_Items, cull, opaque, false, false, 0);
        return ForwardLogText();
    }

    ForwardRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedBuildSettings = nullptr;
    MaterialShaderServices m_SavedServices;
    RenderNodeQueue* m_Queue = nullptr;
    RenderLoopContext* m_Context = nullptr;
    RenderObjectList m_Items = RenderObjectList(kMemDefault);
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<Object*> m_Objects;
};

TEST_F(ForwardRenderLoopTest, OpaqueObjectsDrawNearestFirstAndAPassIsAppliedOnlyWhenItsStateChanges)
{
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    AddObject(material, -100.0f);       // node 0: far band
    AddObject(material, -2.0f);         // node 1
    AddObject(material, -3.0f);         // node 2
    AddObject(material, -2.5f, 0x0000); // node 3: lightmapped, its own state
    EXPECT_EQ("apply Base\ndraw 3\n"
              "apply Base\ndraw 1\ndraw 2\ndraw 0\n",
              Run(true));
}

TEST_F(ForwardRenderLoopTest, ConsecutiveNodesWithTheSameStateAndBatchKeyDrawTogether)
{
    s_ForwardChannels.m_SourceMap = 1; // the pass reads positions, so its nodes may batch
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    AddBatchableObject(material, -2.0f, 1);               // node 0
    AddBatchableObject(material, -2.5f, 1);               // node 1
    AddBatchableObject(material, -3.0f, 1);               // node 2
    AddBatchableObject(material, -3.5f, 3);               // node 3: other batching flags
    AddBatchableObject(material, -3.2f, 1, 0x0000);       // node 4: lightmapped, first by its lightmaps
    AddBatchableObject(material, -3.7f, 0);               // node 5: may not join a batch
    AddBatchableObject(material, -3.8f, 3, 0xFFFF, 0.5f); // node 6: LOD-fading, its own state
    AddBatchableObject(material, -3.9f, 3, 0xFFFF, 0.5f); // node 7
    EXPECT_EQ("apply Base\ndraw 4\n"
              "apply Base\nmulti 0 1 2\ndraw 3\ndraw 5\n"
              "apply Base\nmulti 6 7\n",
              Run(true));
    // The render's statistics: three states, two runs of five nodes in all, three nodes alone, and
    // the lightmap scale-offsets and LOD fade changing between them.
    const RenderLoopStats& stats = m_Context->stats;
    EXPECT_EQ(3u, stats.stateChanges);
    EXPECT_EQ(3u, stats.passesApplied);
    EXPECT_EQ(2u, stats.batches);
    EXPECT_EQ(5u, stats.batchedInstances);
    EXPECT_EQ(3u, stats.singleDraws);
    EXPECT_EQ(0u, stats.instancedBatches);
    EXPECT_LE(3u, stats.builtinChanges);
    s_ForwardChannels.m_SourceMap = 0;
    // Without position the pass never batches.
    EXPECT_EQ("apply Base\ndraw 4\n"
              "apply Base\ndraw 0\ndraw 1\ndraw 2\ndraw 3\ndraw 5\n"
              "apply Base\ndraw 6\ndraw 7\n",
              Run(true));
}

// Renderers with values of their own batch only with equal values: a batch draws with its first
// node's values.
TEST_F(ForwardRenderLoopTest, NodesWithOtherPerRendererValuesDoNotJoinTheBatch)
{
    s_ForwardChannels.m_SourceMap = 1;
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    ShaderPropertySheet red(kMemDefault), alsoRed(kMemDefault), blue(kMemDefault);
    const Lumivex::FastPropertyName color("_Color");
    red.SetVector(color, Vector4f(1, 0, 0, 1));
    alsoRed.SetVector(color, Vector4f(1, 0, 0, 1));
    blue.SetVector(color, Vector4f(0, 0, 1, 1));
    for (ShaderPropertySheet* sheet : {&red, &alsoRed, &blue})
        sheet->ComputeHash();
    const ShaderPropertySheet* sheets[] = {&red, &alsoRed, &blue, nullptr, nullptr};
    for (int i = 0; i < 5; ++i)
    {
        AddBatchableObject(material, -2.0f - float(i), 1);
        m_Queue->GetNode(uint32_t(i)).customProperties = sheets[i];
        m_Queue->GetNode(uint32_t(i)).customPropertiesHash = sheets[i] != nullptr ? sheets[i]->GetLayoutHash() : 0;
    }
    EXPECT_EQ("apply Base\nmulti 0 1\napply Base\ndraw 2\napply Base\nmulti 3 4\n", Run(true));
    s_ForwardChannels.m_SourceMap = 0;
}

TEST_F(ForwardRenderLoopTest, AShadersDisableBatchingTagKeepsItsNodesApart)
{
    s_ForwardChannels.m_SourceMap = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* tag;
        float fade;
        const char* draws;
    } kCases[] = {
        {nullptr, 0.5f, "apply Base\nmulti 0 1\n"},
        {"LodFading", 0.0f, "apply Base\nmulti 0 1\n"},
        {"LodFading", 0.5f, "apply Base\ndraw 0\ndraw 1\n"},
        {"LodFading", nan, "apply Base\ndraw 0\ndraw 1\n"}, // NaN counts as fading
        {"true", 0.0f, "apply Base\ndraw 0\ndraw 1\n"},
    };
    for (const auto& c : kCases)
    {
        m_Items.clear_dealloc();
        m_Queue->GetNodes().clear_dealloc();
        m_Queue->SetNodeCount(0);
        Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}, c.tag));
        AddBatchableObject(material, -2.0f, 1, 0xFFFF, c.fade);
        AddBatchableObject(material, -3.0f, 1, 0xFFFF, c.fade);
        EXPECT_EQ(c.draws, Run(true)) << (c.tag != nullptr ? c.tag : "no tag") << " fade " << c.fade;
    }
    s_ForwardChannels.m_SourceMap = 0;
}

TEST_F(ForwardRenderLoopTest, AnInstancedPassHandsItsWholeRunToTheInstancedDrawWithTheVariantsLayout)
{
    s_ForwardChannels.m_SourceMap = 1;
    // The vertex variant's instancing buffer: world matrices and a tint, two instances a chunk.
    Lumivex::SubProgram variant("v", 1, dynamic_array<uint8_t>(kMemTempAlloc), nullptr, ShaderKeywordSet());
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("TavloInstancing_Props");
    buffer.m_Kind = GpuProgramParameters::kCBInstancing;
    for (const char* name : {"tavlo_ObjectToWorldArray", "_Tint"})
    {
        GpuProgramParameters::ValueParameter value;
        value.m_Name = Lumivex::FastPropertyName(name);
        value.m_ArraySize = 2;
        const bool matrix = name[0] == 't';
        value.m_Flags = matrix ? GpuProgramParameters::kValueMatrix : 0;
        value.m_ColCount = 4;
        value.m_RowCount = matrix ? 4 : 1;
        buffer.m_ValueParams.push_back(value);
    }
    // Made here as a compile would have found it.
    const_cast<GpuProgramParameters&>(variant.GetParams()).GetConstantBuffers().push_back(buffer);
    s_ForwardVertexVariant = &variant;
    const bool savedEnabled = InstancedPropInfo::gInstancingEnabled;

    const struct
    {
        bool enabled;
        bool variant;
        uint32_t batchFlags;
        uint16_t lightmap;
        const char* draws;
    } kCases[] = {
        {true, true, 3, 0xFFFF, "apply Base INSTANCING_ON\ninstanced 0 1 2 chunks of 2\n"},
        {true, true, 2, 0xFFFF, "apply Base INSTANCING_ON\ninstanced 0 1 2 chunks of 2\n"},
        {true, true, 1, 0xFFFF, "apply Base\nmulti 0 1 2\n"},            // the node does not allow it
        {true, false, 3, 0xFFFF, "apply Base\nmulti 0 1 2\n"},           // no instancing variant
        {false, true, 3, 0xFFFF, "apply Base\nmulti 0 1 2\n"},           // the device has none
        {true, true, 3, 0x0000, "apply Base\ndraw 0\ndraw 1\ndraw 2\n"}, // lightmapped: scale-offsets resent
    };
    for (const auto& c : kCases)
    {
        InstancedPropInfo::gInstancingEnabled = c.enabled;
        m_Items.clear_dealloc();
        m_Queue->GetNodes().clear_dealloc();
        m_Queue->SetNodeCount(0);
        Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}, nullptr, c.variant));
        for (int i = 0; i < 3; ++i)
            AddBatchableObject(material, -2.0f - float(i), c.batchFlags, c.lightmap);
        EXPECT_EQ(c.draws, Run(true)) << "enabled " << c.enabled << " variant " << c.variant << " flags "
                                      << c.batchFlags << " lightmap " << c.lightmap;
    }
    // A single instance of an instanced pass still draws instanced; a node without a render-multiple
    // function draws alone.
    InstancedPropInfo::gInstancingEnabled = true;
    m_Items.clear_dealloc();
    m_Queue->GetNodes().clear_dealloc();
    m_Queue->SetNodeCount(0);
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}, nullptr, true));
    AddBatchableObject(material, -2.0f, 2);
    AddBatchableObject(material, -3.0f, 3); // other flags: a new run
    m_Queue->GetNode(1).renderMultipleCallback = nullptr;
    EXPECT_EQ("apply Base INSTANCING_ON\ninstanced 0 chunks of 2\ndraw 1\n", Run(true));
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(24)) << "the loop clears the keyword after its range";

    InstancedPropInfo::gInstancingEnabled = savedEnabled;
    s_ForwardVertexVariant = nullptr;
    s_ForwardChannels.m_SourceMap = 0;
}

TEST_F(ForwardRenderLoopTest, ChangedBuiltInsReachTheDeviceAsOneSheetBeforeTheNextDraw)
{
    s_ForwardChannels.m_SourceMap = 1;
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    AddBatchableObject(material, -2.0f, 1, 0xFFFF, 0.5f);  // node 0
    AddBatchableObject(material, -2.5f, 1, 0xFFFF, 0.52f); // node 1: the same step, nothing sent
    AddBatchableObject(material, -3.0f, 1, 0xFFFF, 0.75f); // node 2: a new step ends the batch
    m_Device.logSheets = true;
    EXPECT_EQ("apply Base\nsheet fade (0.5 0.5)\nmulti 0 1\nsheet fade (0.75 0.75)\ndraw 2\n", Run(true));
    m_Device.logSheets = false;
    s_ForwardChannels.m_SourceMap = 0;
}

TEST_F(ForwardRenderLoopTest, AnOddNegativeScaleIsItsOwnStateAndFlipsTheWorldTransformSign)
{
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    for (int i = 0; i < 4; ++i)
        AddObject(material, -2.0f - float(i));
    m_Queue->GetNode(1).rendererData.m_TransformInfo.transformType = kOddNegativeScaleTransform;
    m_Queue->GetNode(2).rendererData.m_TransformInfo.transformType = kOddNegativeScaleTransform;
    s_ForwardLogOddScale = true;
    const std::string log = Run(true);
    s_ForwardLogOddScale = false;
    EXPECT_EQ("apply Base\ndraw 0 w 1\n"
              "apply Base\ndraw 1 w -1\ndraw 2 w -1\n"
              "apply Base\ndraw 3 w 1\n",
              log);
}

// The batch renderer outside the loops: a node drawn alone with its own pass, and runs drawn at once.
TEST_F(ForwardRenderLoopTest, ABatchRendererDrawsSingleNodesWithTheirPassAndRunsAtOnce)
{
    s_ForwardChannels.m_SourceMap = 1;
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}, {"Add", "ForwardAdd"}}}));
    Shader* shader = material->GetShader();
    for (int i = 0; i < 4; ++i)
        AddBatchableObject(material, -2.0f, 1);
    Lumivex::SubShader& subShader = shader->GetLumivexShader()->GetSubShader(0);
    ShaderPassContext& context = GetDefaultPassContext();
    s_ForwardLog.clear();
    RenderLoopStats stats;
    {
        BatchRenderer batch(stats, *m_Queue, true);
        batch.ApplyShaderPass(context, *material, shader, *subShader.GetPass(0), 0, false);
        batch.Add({0, 0});
        batch.Add({1, 0});
        const BatchInstanceData run[2] = {{2, 0}, {3, 0}};
        batch.RenderBatch(run, 2, s_ForwardChannels);
        batch.RenderBatch(run, 1, s_ForwardChannels);
        EXPECT_TRUE(batch.HasPendingInstances()) << "the pending run is not touched";
        // An instancing keyword left on by the caller is cleared: a single draw is never instanced.
        context.keywords.Enable(BatchRenderer::kKeywordInstancingOn);
        EXPECT_TRUE(batch.RenderSingleWithPass(context, *material, shader, *subShader.GetPass(1), 1, 3, 0));
        EXPECT_FALSE(context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn));
        EXPECT_FALSE(batch.HasPendingInstances());
        batch.Add({0, 0}); // the single draw's pass is not one to batch under
        batch.Flush();
    }
    EXPECT_EQ("apply Base\nmulti 2 3\ndraw 2\nmulti 0 1\napply Add\ndraw 3\n", ForwardLogText());
    // Counted as drawn: two passes, two runs of two, two nodes alone.
    EXPECT_EQ(2u, stats.passesApplied);
    EXPECT_EQ(2u, stats.batches);
    EXPECT_EQ(4u, stats.batchedInstances);
    EXPECT_EQ(2u, stats.singleDraws);
    EXPECT_EQ(0u, stats.instancedBatches);
    s_ForwardChannels.m_SourceMap = 0;
}

// A lightmapped object binds the scene's lightmap texture (the settings name it by instance), and
// every object samples the scene's default reflection.
TEST_F(ForwardRenderLoopTest, DrawsBindTheScenesLightmapTexturesAndDefaultReflection)
{
    Texture2D* lightmap = New<Texture2D>();
    Texture2D* directional = New<Texture2D>();
    ASSERT_NE(0u, lightmap->GetTextureID().m_ID);
    ASSERT_NE(lightmap->GetTextureID().m_ID, uint32_t(lightmap->GetInstanceID()));
    LightmapSettings* settings = New<LightmapSettings>();
    settings->SetLightmaps({{lightmap->GetInstanceID(), directional->GetInstanceID()}});
    Object* savedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    ASSERT_NE(nullptr, GetReflectionProbesPtr());
    Cubemap* sky = New<Cubemap>();
    CameraTesting::ScopedReflectionProbes probes(sky->GetInstanceID(), 0.5f);

    AddObject(NewMaterial(NewShader({{{"Base", "ForwardBase"}}})), -2.0f, 0x0000);
    EXPECT_EQ("apply Base\ndraw 0\n", Run(true));
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    auto texture = [&](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsTexEnvBuiltinParam(name, &index)) << name;
        return index >= 0 ? uint32_t(values.GetTexEnvParam(index).textureID) : 0u;
    };
    EXPECT_EQ(lightmap->GetTextureID().m_ID, texture("tavlo_Lightmap"));
    EXPECT_EQ(directional->GetTextureID().m_ID, texture("tavlo_LightmapInd"));
    EXPECT_EQ(sky->GetTextureID().m_ID, texture("tavlo_SpecCube0"));
    EXPECT_EQ("(0.5 1 0 0)", ForwardVectorText("tavlo_SpecCube0_HDR"));

    SetManagerPtrInContext(ManagerContext::kLightmapSettings, savedLightmaps);
}

// Each object samples the probes around it; one that uses no probes takes the default reflection.
TEST_F(ForwardRenderLoopTest, EachDrawSamplesTheReflectionProbesAroundItsNode)
{
    ASSERT_NE(nullptr, GetReflectionProbesPtr());
    Cubemap* sky = New<Cubemap>();
    Cubemap* nearCube = New<Cubemap>();
    Cubemap* farCube = New<Cubemap>();
    CameraTesting::ScopedReflectionProbes probes(sky->GetInstanceID(), 1.0f);
    probes.Add(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), nearCube->GetInstanceID());
    probes.Add(AABB(Vector3f(0, 0, 7), Vector3f(0.2f, 0.2f, 0.2f)), farCube->GetInstanceID());

    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    const int usage[3] = {1, 0, 3};
    for (int i = 0; i < 3; ++i)
    {
        AddObject(material, -5.0f - float(i));
        RenderNode& node = m_Queue->GetNode(uint32_t(i));
        node.rendererData.m_RendererFlags |= uint32_t(usage[i]) << BaseRenderer::kReflectionProbeUsageShift;
        node.reflectionProbeBounds = AABB(Vector3f(0, 0, 5.0f + float(i)), Vector3f(0.1f, 0.1f, 0.1f));
    }
    s_ForwardLogCube = true;
    const std::string log = Run(true);
    s_ForwardLogCube = false;
    const auto cube = [](Cubemap* c) { return std::to_string(c->GetTextureID().m_ID); };
    EXPECT_EQ("apply Base\ndraw 0 cube " + cube(nearCube) + "\ndraw 1 cube " + cube(sky) + "\ndraw 2 cube " +
                  cube(farCube) + "\n",
              log);
}

TEST(ForwardJobRanges, PassesAreCutIntoRangesOfAtLeast128AndOneRangeEvenForNone)
{
    const struct
    {
        uint32_t passes;
        int jobs;
        const char* ranges;
    } kCases[] = {
        {0, 1, "0-0"},
        {0, 8, "0-0"},
        {300, 1, "0-300"},
        {300, 2, "0-151 151-300"},
        {300, 8, "0-128 128-256 256-300"}, // short ranges grow to 128: fewer jobs than workers
        {1000, 2, "0-501 501-1000"},
        {128, 4, "0-128"},
    };
    for (const auto& c : kCases)
    {
        dynamic_array<ForwardJobRange> ranges(kMemTempAlloc);
        CalculateForwardJobRanges(c.passes, c.jobs, ranges);
        std::string text;
        for (const ForwardJobRange& range : ranges)
            text += (text.empty() ? "" : " ") + std::to_string(range.first) + "-" + std::to_string(range.end);
        EXPECT_EQ(c.ranges, text) << c.passes << " passes, " << c.jobs << " jobs";
    }
}

// Only the "draw" lines of a log.
std::string ForwardDrawLines(const std::string& log)
{
    std::string draws;
    size_t at = 0;
    while (at < log.size())
    {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        if (line.rfind("draw ", 0) == 0)
            draws += line + "\n";
        at = end + 1;
    }
    return draws;
}

// With graphics jobs the sorted passes go to the device as one job per range (up to one per
// worker), and the draws come out as without them: same draws, same order (each job applies its
// first pass again).
TEST_F(ForwardRenderLoopTest, GraphicsJobsSplitThePassesAndDrawTheSameSequence)
{
    const bool ownJobs = !JobQueueCreated();
    if (ownJobs)
        CreateJobSystem();
    ShaderPassContext& context = GetDefaultPassContext();
    const bool savedJobified = context.jobifiedRendering;
    EXPECT_EQ("", Run(true));
    EXPECT_EQ(std::vector<int>({1}), m_Device.GetJobCounts()) << "an empty list still makes one render job";

    Material* near = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    Material* far = NewMaterial(NewShader({{{"Always", "Always"}, {"Base", "ForwardBase"}}}));
    for (int i = 0; i < 200; ++i)
        AddObject(i % 3 == 0 ? far : near, -1.0f - float((i * 37) % 200), i % 5 == 0 ? 0x0001 : 0xFFFF);
    m_Device.ClearJobCounts();
    context.jobifiedRendering = false;
    const std::string alone = Run(true);
    context.jobifiedRendering = true;
    const std::string jobs = Run(true);
    context.jobifiedRendering = savedJobified;
    EXPECT_EQ(ForwardDrawLines(alone), ForwardDrawLines(jobs));
    EXPECT_NE(std::string::npos, alone.find("draw 199\n"));
    // 267 passes: one range alone; with w workers min(w, 3) ranges (never shorter than 128).
    const int workers = int(std::max(GetJobQueueThreadCount(), 1u));
    EXPECT_EQ(std::vector<int>({1, std::min(workers, 3)}), m_Device.GetJobCounts());
    if (ownJobs)
        DestroyJobSystem();
}

// A recorded draw the worker's device logs as "Clear 1 <node> 7777 0 1 1 0".
void ForwardClearForNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    const float color[4] = {float(nodeIndex), 7777.0f, 0, 1};
    GetGfxDevice().Clear(1, color, 1.0f, 0);
}

void ForwardClearForRun(RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns& channels)
{
    for (uint32_t i = 0; i < data.count; ++i)
        ForwardClearForNode(queue, data.instances[i].nodeIndex, channels, 0);
}

// Through a threaded device with graphics jobs, the render jobs record on job workers into devices of
// their own and the render thread plays their streams in order: every object reaches the device once,
// in the sorted order, and the jobs' statistics add up to the whole list, whatever the worker count.
TEST_F(ForwardRenderLoopTest, ObjectsReachAThreadedDeviceInTheSortedOrderAndTheJobsCountsAddUp)
{
    s_ForwardChannels.m_SourceMap = 1;
    const int count = 1000;
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    for (int i = 0; i < count; ++i)
    {
        // One front-to-back band, distances in a scrambled order; every eighth node may not batch.
        AddBatchableObject(material, -1024.0f - 0.5f * float((i * 7919) % count), i % 8 == 0 ? 0 : 1);
        RenderNode& node = m_Queue->GetNode(uint32_t(i));
        node.renderCallback = &ForwardClearForNode;
        node.renderMultipleCallback = &ForwardClearForRun;
    }
    // Nearest (largest distance key) first.
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[size_t((i * 7919) % count)] = i;
    std::vector<std::string> expected;
    for (const int node : order)
        expected.push_back("Clear 1 " + std::to_string(node) + " 7777 0 1 1 0");

    // The passes apply on the job workers: nothing is logged from there.
    MaterialShaderServices quiet = ForwardLoopServices();
    quiet.applyPass = [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
                         Lumivex::GrabPasses*,
                         MaterialSubPrograms*) -> const ChannelAssigns* { return &s_ForwardChannels; };
    SetMaterialShaderServices(quiet);
    CameraTesting::ForEachThreadedJobsDevice(
        {1, 2, 8}, m_Device,
        [&](GfxDeviceClient& client, WorkerTestDevice& device, int workers)
        {
            CullResults cull;
            cull.sceneCullParameters.renderPath = kRenderPathForward;
            m_Context->stats = RenderLoopStats();
            DoForwardShaderRenderLoop(*m_Context, m_Items, cull, true, false, false, 0);
            client.EndAsyncJobFrame();
            client.FinishRendering();
            std::vector<std::string> drawn;
            for (const std::string& call : device.calls)
                if (call.find(" 7777 ") != std::string::npos)
                    drawn.push_back(call);
            EXPECT_EQ(expected, drawn) << workers << " workers";
            // Each job's range in the sorted order: its batchable stretches are runs (alone when one
            // long), its other nodes draw alone.
            dynamic_array<ForwardJobRange> ranges(kMemTempAlloc);
            CalculateForwardJobRanges(uint32_t(count), workers, ranges);
            uint32_t runs = 0, inRuns = 0, alone = 0;
            for (const ForwardJobRange& range : ranges)
                for (uint32_t p = range.first; p < range.end;)
                {
                    uint32_t end = p;
                    while (end < range.end && order[end] % 8 != 0)
                        ++end;
                    if (end - p >= 2)
                        ++runs, inRuns += end - p;
                    else
                        alone += end - p;
                    if (end == p)
                        ++alone, ++end;
                    p = end;
                }
            const RenderLoopStats& stats = m_Context->stats;
            EXPECT_EQ(uint32_t(count), stats.DrawnInstances()) << workers << " workers";
            EXPECT_EQ(runs, stats.batches) << workers << " workers";
            EXPECT_EQ(inRuns, stats.batchedInstances) << workers << " workers";
            EXPECT_EQ(alone, stats.singleDraws) << workers << " workers";
            EXPECT_EQ(uint32_t(ranges.size()), stats.stateChanges) << workers << " workers: one state a job";
            EXPECT_EQ(uint32_t(ranges.size()), stats.passesApplied) << workers << " workers";
        });
    SetMaterialShaderServices(ForwardLoopServices());
    s_ForwardChannels.m_SourceMap = 0;
}

// The camera's opaque sort mode picks the coarse front-to-back band: mode 1 always, mode 0 unless
// the device turns the default distance sort off, other modes never (state order then).
TEST_F(ForwardRenderLoopTest, TheCamerasOpaqueSortModeDecidesTheFrontToBackBand)
{
    Shader* shader = NewShader({{{"Base", "ForwardBase"}}});
    Material* a = NewMaterial(shader);
    Material* b = NewMaterial(shader);
    Material* lower = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    AddObject(lower == a ? b : a, -2.0f); // node 0: near
    AddObject(lower, -200.0f);            // node 1: far, but the lower material
    Camera& camera = MakeCamera();
    m_Context->camera = &camera;
    const GraphicsCaps saved = GetGraphicsCaps();
    const struct
    {
        int mode;
        bool noDefaultSort;
        const char* draws;
    } kCases[] = {
        {0, false, "apply Base\ndraw 0\napply Base\ndraw 1\n"},
        {0, true, "apply Base\ndraw 1\napply Base\ndraw 0\n"},
        {1, true, "apply Base\ndraw 0\napply Base\ndraw 1\n"},
        {2, false, "apply Base\ndraw 1\napply Base\ndraw 0\n"},
    };
    for (const auto& c : kCases)
    {
        camera.SetOpaqueSortMode(c.mode);
        GetGraphicsCaps().disableDefaultDistanceSort = c.noDefaultSort;
        EXPECT_EQ(c.draws, Run(true)) << "mode " << c.mode << " no default sort " << c.noDefaultSort;
    }
    GetGraphicsCaps() = saved;
    m_Context->camera = nullptr;
}

// A headset masks its hidden area before the opaque objects of the forward path only.
TEST_F(ForwardRenderLoopTest, AHeadsetsOcclusionMeshDrawsBeforeTheOpaqueForwardObjectsOnly)
{
    struct Headset : IVRDevice
    {
        bool GetDisableBackBufferMSAA() const override { return false; }
        void ApplyExpensiveQualitySettings() override {}
        void RenderOcclusionMesh() override { s_ForwardLog.push_back("occlusion mesh"); }
    } headset;
    IVRDevice* saved = GetIVRDevice();
    SetIVRDevice(&headset);
    AddObject(NewMaterial(NewShader({{{"Base", "ForwardBase"}}})), -2.0f, 0xFFFF, 2000);
    CullResults cull;
    cull.sceneCullParameters.renderPath = kRenderPathForward;
    const struct
    {
        bool opaque;
        int flags;
        const char* log;
    } kCases[] = {
        {true, 0, "occlusion mesh\napply Base\ndraw 0\n"},
        {true, 128, "apply Base\ndraw 0\n"}, // the objects the deferred paths leave over
        {false, 0, "apply Base\ndraw 0\n"},
    };
    for (const auto& c : kCases)
    {
        s_ForwardLog.clear();
        DoForwardShaderRenderLoop(*m_Context, m_Items, cull, c.opaque, false, false, c.flags);
        EXPECT_EQ(c.log, ForwardLogText()) << c.opaque << " " << c.flags;
    }
    SetIVRDevice(saved);
}

TEST_F(ForwardRenderLoopTest, TransparentObjectsDrawFarthestFirstWithinTheirQueue)
{
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    AddObject(material, -2.0f, 0xFFFF, 3000);  // node 0
    AddObject(material, -50.0f, 0xFFFF, 3000); // node 1
    AddObject(material, -10.0f, 0xFFFF, 3000); // node 2
    AddObject(material, -80.0f, 0xFFFF, 3100); // node 3: a later queue draws after all of 3000
    EXPECT_EQ("apply Base\ndraw 1\ndraw 2\ndraw 0\ndraw 3\n", Run(false));
}

// A projector node (after the renderer nodes) logs "projector <queue>" when the loop reaches it.
void ForwardLoopDrawProjector(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
{
    std::string line = "projector " + std::to_string(queue.GetNode(nodeIndex).layer);
    // The loop never hands a projector an instanced pass context.
    if (context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn))
        line += " INSTANCING_ON";
    s_ForwardLog.push_back(line);
}

void AddForwardProjectorNodes(RenderNodeQueue& queue, const std::vector<int>& renderQueues)
{
    const uint32_t first = queue.GetNodeCount();
    queue.GetNodes().resize_initialized(first + uint32_t(renderQueues.size()), RenderNode());
    for (size_t i = 0; i < renderQueues.size(); ++i)
    {
        RenderNode& node = queue.GetNode(first + uint32_t(i));
        node.nodeKind = kRenderNodeSelfDrawn;
        node.layer = uint32_t(renderQueues[i]);
        node.selfRenderCallback = &ForwardLoopDrawProjector;
    }
    queue.SetProjectorNodeCount(uint32_t(renderQueues.size()));
}

// Projector nodes draw before the first object of a higher queue than the last one drawn (the
// state is applied again after them), the rest of the call's range after the last object; those
// outside the call's range (0-2501 opaque, 2501-5000 transparent) are left to the other call.
TEST_F(ForwardRenderLoopTest, ProjectorNodesDrawBetweenTheObjectsByRenderQueue)
{
    const struct
    {
        bool opaque;
        std::vector<int> objects;    // render queues of nodes 0, 1, ...
        std::vector<int> projectors; // ascending, as extraction appends them
        const char* expected;
    } kCases[] = {
        {true, {1000, 2000, 2450}, {1500, 2000, 2450, 2501, 3000},
         "apply Base\ndraw 0\nprojector 1500\nprojector 2000\napply Base\ndraw 1\nprojector 2450\n"
         "apply Base\ndraw 2\n"},
        // Equal to the start queue: after that queue's objects.
        {false, {2501, 3000}, {2000, 2501, 2501, 3000, 5000},
         "apply Base\ndraw 0\nprojector 2501\nprojector 2501\nprojector 3000\napply Base\ndraw 1\n"},
        {false, {2600, 2600}, {2501, 2600, 4000}, "projector 2501\nprojector 2600\napply Base\ndraw 1\ndraw 0\n"
                                                  "projector 4000\n"},
        // No objects: one job still draws the call's projectors.
        {true, {}, {1000, 2600}, "projector 1000\n"},
        {false, {}, {1000, 2600, 5000}, "projector 2600\n"},
    };
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    for (const auto& c : kCases)
    {
        m_Queue->Cleanup();
        m_Items.clear();
        m_Slots.clear();
        for (size_t i = 0; i < c.objects.size(); ++i)
            AddObject(material, -1.0f - float(i), 0xFFFF, c.objects[i]);
        AddForwardProjectorNodes(*m_Queue, c.projectors);
        EXPECT_EQ(c.expected, Run(c.opaque)) << (c.opaque ? "opaque " : "transparent ") << c.objects.size();
    }
}

// Only the "draw" and "projector" lines of a log.
std::string ForwardDrawAndProjectorLines(const std::string& log)
{
    std::string lines;
    size_t at = 0;
    while (at < log.size())
    {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        if (line.rfind("draw ", 0) == 0 || line.rfind("projector ", 0) == 0)
            lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

// With graphics jobs each render job starts where the passes before it leave the projectors: every
// projector draws once, at the same place as on one job, whichever job reaches it.
TEST_F(ForwardRenderLoopTest, ProjectorNodesDrawOnceInPlaceWhenThePassesAreSplitOverJobs)
{
    const bool ownJobs = !JobQueueCreated();
    if (ownJobs)
        CreateJobSystem();
    const int workers = int(std::max(GetJobQueueThreadCount(), 1u));
    ShaderPassContext& context = GetDefaultPassContext();
    const bool savedJobified = context.jobifiedRendering;
    Material* material = NewMaterial(NewShader({{{"Base", "ForwardBase"}}}));
    // 300 passes: 2 or 3 job ranges with two or more workers; the queue changes inside the second.
    for (int i = 0; i < 300; ++i)
        AddObject(material, -1.0f - float(i), 0xFFFF, i < 200 ? 1000 : 2000);
    AddForwardProjectorNodes(*m_Queue, {500, 1500, 2000, 2400, 2600});
    context.jobifiedRendering = false;
    const std::string alone = ForwardDrawAndProjectorLines(Run(true));
    m_Device.ClearJobCounts();
    context.jobifiedRendering = true;
    const std::string jobs = ForwardDrawAndProjectorLines(Run(true));
    context.jobifiedRendering = savedJobified;
    // One job: 500 is below no object's queue but before the first; 1500 and 2000 before node 200;
    // 2400 after the last; 2600 belongs to the transparent call.
    const size_t p500 = alone.find("projector 500\n"), p1500 = alone.find("projector 1500\n");
    const size_t p2000 = alone.find("projector 2000\n"), p2400 = alone.find("projector 2400\n");
    EXPECT_EQ(0u, p500);
    EXPECT_LT(alone.find("draw 199\n"), p1500);
    EXPECT_LT(p2000, alone.find("draw 200\n"));
    EXPECT_EQ(alone.size() - strlen("projector 2400\n"), p2400);
    EXPECT_EQ(std::string::npos, alone.find("projector 2600"));
    EXPECT_EQ(alone, jobs);
    EXPECT_EQ(std::vector<int>({std::min(workers, 3)}), m_Device.GetJobCounts());
    // Each job's statistics reach the render's record: every object once, the call's four projectors.
    EXPECT_EQ(300u, m_Context->stats.singleDraws);
    EXPECT_EQ(4u, m_Context->stats.projectorDraws);
    EXPECT_LE(uint32_t(std::min(workers, 3)), m_Context->stats.stateChanges) << "each job sets its first state up";
    if (ownJobs)
        DestroyJobSystem();
}

TEST_F(ForwardRenderLoopTest, PassesAndSubShaderFollowTheRenderingPathAndLightmaps)
{
    // Sub-shader 0 is forward (an additive pass and a caster never draw here: the cull has no
    // lights), sub-shader 1 vertex-lit.
    Shader* shader =
        NewShader({{{"Always", "Always"}, {"Base", "ForwardBase"}, {"Add", "ForwardAdd"}, {"Caster", "ShadowCaster"}},
                   {{"Vertex", "Vertex"}, {"VertexLM", "VertexLM"}, {"RGBM", "VertexLMRGBM"}}});
    Shader* vertexOnly = NewShader({{{"Vertex", "Vertex"}, {"VertexLM", "VertexLM"}}});
    Shader* neither = NewShader({{{"Caster", "ShadowCaster"}}});
    const struct
    {
        Shader* shader;
        uint16_t lightmap;
        int path;
        const char* draws;
        int subShader;
    } kCases[] = {
        {shader, 0xFFFF, kRenderPathForward, "apply Always\ndraw 0\napply Base\ndraw 0\n", 0},
        {shader, 0xFFFF, kRenderPathVertex, "apply Vertex\ndraw 0\n", 1},
        {shader, 0x0003, kRenderPathVertex, "apply VertexLM\ndraw 0\n", 1},
        // 0xFFFE is "no lightmap" too.
        {shader, 0xFFFE, kRenderPathVertex, "apply Vertex\ndraw 0\n", 1},
        {vertexOnly, 0xFFFF, kRenderPathForward, "apply Vertex\ndraw 0\n", 0},
        {neither, 0xFFFF, kRenderPathForward, "", kForwardSubShaderUnset},
    };
    for (const auto& c : kCases)
    {
        m_Items.clear_dealloc();
        m_Queue->GetNodes().clear_dealloc();
        m_Queue->SetNodeCount(0);
        AddObject(NewMaterial(c.shader), -1.0f, c.lightmap);
        EXPECT_EQ(c.draws, Run(true, c.path)) << c.lightmap << " path " << c.path;
        // The choice is written back into the caller's item.
        EXPECT_EQ(c.subShader, m_Items[0].subShaderIndex) << c.lightmap << " path " << c.path;
    }
}

// Pairs of draw items and which one draws first; "none" when neither goes before the other.
TEST(ForwardPassOrder, PairsOfPassesCompareByTheKeysInOrder)
{
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(2, RenderNode());
    queue.SetNodeCount(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum Expect
    {
        kFirst,
        kSecond,
        kNone
    };
    struct Item
    {
        uint32_t sortingKey;
        int queue;
        float distance;
        int material;
        uint16_t lightmap;
        uint32_t passFlags; // pass index and first-pass bit
        uint16_t staticCount;
    };
    const uint32_t first = kForwardPassFirstOfObject;
    const struct
    {
        Item a, b;
        bool opaque;
        Expect expect;
        const char* what;
    } kCases[] = {
        {{0, 2000, -2, 1, 0xFFFF, first, 0}, {0, 2000, -3, 1, 0xFFFF, first, 0}, true, kFirst, "nearer first"},
        {{0, 2000, -2, 1, 0xFFFF, first, 0}, {0, 2000, -3, 1, 0xFFFF, first, 0}, false, kSecond, "farther first"},
        {{0, 2000, -2, 2, 0xFFFF, first, 0}, {0, 2000, -3, 1, 0xFFFF, first, 0}, true, kSecond, "state over distance"},
        {{0, 2000, -2, 1, 0xFFFF, first, 0}, {0, 2000, -200, 1, 0xFFFF, first, 0}, true, kFirst, "band first"},
        {{0, 2000, -200, 1, 0xFFFF, first, 0}, {0, 2000, -2, 2, 0xFFFF, first, 0}, true, kSecond, "band over state"},
        {{0, 2001, -2, 1, 0xFFFF, first, 0}, {0, 2000, -300, 1, 0xFFFF, first, 0}, true, kSecond, "queue"},
        {{1, 2000, -2, 1, 0xFFFF, first, 0}, {0, 3000, -300, 1, 0xFFFF, first, 0}, false, kSecond, "sorting key"},
        {{0, 2000, -2, 1, 0xFFFF, 1, 0}, {0, 2000, -300, 2, 0xFFFF, first, 0}, true, kSecond, "first passes first"},
        {{0, 2000, -2, 1, 0xFFFF, first | 1, 0}, {0, 2000, -2, 1, 0xFFFF, first, 0}, true, kSecond, "pass index"},
        {{0, 2000, -2, 1, 0x0001, first, 0}, {0, 2000, -2, 1, 0x0000, first, 0}, true, kSecond, "lightmaps"},
        {{0, 2000, -2, 1, 0xFFFF, first, 0}, {0, 2000, -300, 1, 0xFFFF, first, 1}, true, kSecond, "static first"},
        {{0, 2000, nan, 1, 0xFFFF, first, 0}, {0, 2000, -3, 1, 0xFFFF, first, 0}, false, kNone, "NaN, farther"},
        {{0, 2000, -3, 1, 0xFFFF, first, 0}, {0, 2000, nan, 1, 0xFFFF, first, 0}, false, kNone, "farther, NaN"},
    };
    for (const auto& c : kCases)
    {
        RenderObjectData objects[2] = {};
        const Item* items[2] = {&c.a, &c.b};
        ForwardRenderPassData passes[2];
        for (int i = 0; i < 2; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(i));
            node.rendererData.m_SortingKey = items[i]->sortingKey;
            node.rendererData.m_LightmapIndex[0] = items[i]->lightmap;
            node.rendererData.m_StaticBatchInfo.subMeshCount = items[i]->staticCount;
            objects[i].nodeIndex = uint32_t(i);
            objects[i].queue = int16_t(items[i]->queue);
            objects[i].distance = items[i]->distance;
            objects[i].materialInstanceID = items[i]->material;
            passes[i] = {nullptr, i, items[i]->passFlags};
        }
        const ForwardPassSorter sorter = {objects, &queue, c.opaque, true};
        EXPECT_EQ(c.expect == kFirst, sorter(passes[0], passes[1])) << c.what;
        EXPECT_EQ(c.expect == kSecond, sorter(passes[1], passes[0])) << c.what;
    }
}
} // namespace

// Objects lit by the lights a camera's cull found: the base pass with the main light and vertex
// lights, one additive pass per pixel light that reaches the object.
class ForwardLitLoopTest : public ForwardRenderLoopTest
{
protected:
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        s_ForwardLogLights = true;
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Quality = New<QualitySettings>();
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_Camera = &MakeCamera();
        m_Camera->SetFar(100.0f);
        m_Material = NewMaterial(NewShader({{{"Base", "ForwardBase"}, {"Add", "ForwardAdd"}}}));
    }
    void TearDown() override
    {
        s_ForwardLogLights = false;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        ForwardRenderLoopTest::TearDown();
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    Light& AddLight(int type, const Vector3f& position, float range = 10.0f)
    {
        GameObject& go = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_GameObjects.push_back(&go);
        // So that the transform tells the light it moved.
        go.SetSupportedMessagesDirty();
        Light& light = *go.QueryComponent<Light>();
        // Pointing down: a directional light's direction towards it is +y.
        go.QueryComponentTransform()->SetPosition(position);
        go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(90, 0, 0));
        light.SetLightType(type);
        light.SetRange(range);
        return light;
    }
    // An object of unit size at the position.
    void AddLitObject(const Vector3f& position, float distance)
    {
        AddObject(m_Material, distance);
        RenderNode& node = m_Queue->GetNode(m_Queue->GetNodeCount() - 1);
        node.rendererData.m_TransformInfo.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
    }
    std::string RunLit(int pixelLights)
    {
        m_Quality->SetPixelLightCount(pixelLights);
        // The pass context outlives a run; a light keyword of an earlier one would show.
        for (int keyword : {0, 1, 2, 3, 4, 19})
            GetDefaultPassContext().keywords.Disable(keyword);
        CullResults cull;
        m_Camera->SetRenderingPath(kRenderPathForward);
        m_Camera->Cull(cull, 0);
        EXPECT_TRUE(cull.culled);
        EXPECT_EQ(cull.sceneCullParameters.renderPath, int(kRenderPathForward));
        // The render loop sets this for each render; the receivers' shadow range is measured in view space.
        m_Context->worldToCameraMatrix = m_Camera->GetWorldToCameraMatrix();
        s_ForwardLog.clear();
        DoForwardShaderRenderLoop(*m_Context, m_Items, cull, true, false, false, 0);
        return ForwardLogText();
    }

    Camera* m_Camera = nullptr;
    Material* m_Material = nullptr;
    Object* m_SavedQuality = nullptr;
    QualitySettings* m_Quality = nullptr;
    bool m_OwnJobs = false;
};

TEST_F(ForwardLitLoopTest, ADirectionalLightLightsTheBasePassAndAddsNoAdditivePass)
{
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 10, 0));
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun.SetIntensity(0.5f);
    AddLitObject(Vector3f(0, 0, 10), -10.0f);
    EXPECT_EQ("apply Base DIRECTIONAL pos(0 1 0 0) color(0.5 0.25 0.125 0.5)\ndraw 0\n", RunLit(4));
}

TEST_F(ForwardLitLoopTest, PointLightsAddOnePassPerPixelLightThatReachesTheObject)
{
    // Node 0 at the light, node 1 out of its range.
    AddLight(kLightPoint, Vector3f(0, 0, 10), 5.0f);
    AddLitObject(Vector3f(0, 0, 11), -11.0f);
    AddLitObject(Vector3f(0, 0, 40), -40.0f);
    EXPECT_EQ("apply Base pos(0 0 0 0) color(0 0 0 0)\ndraw 0\n"
              "apply Base pos(0 0 0 0) color(0 0 0 0)\ndraw 1\n"
              "apply Add POINT pos(0 0 10 1) color(1 1 1 1)\ndraw 0\n",
              RunLit(4));

    // Pixel light count 1 with two point lights: the brighter draws in an additive pass, the
    // other as a vertex light of the base pass.
    m_Items.clear_dealloc();
    m_Queue->GetNodes().clear_dealloc();
    m_Queue->SetNodeCount(0);
    AddLight(kLightPoint, Vector3f(0, 1, 11), 5.0f).SetIntensity(0.5f);
    AddLitObject(Vector3f(0, 0, 11), -11.0f);
    EXPECT_EQ("apply Base VERTEXLIGHT_ON pos(0 0 0 0) color(0 0 0 0)\ndraw 0\n"
              "apply Add POINT VERTEXLIGHT_ON pos(0 0 10 1) color(1 1 1 1)\ndraw 0\n",
              RunLit(1));
}

TEST_F(ForwardLitLoopTest, VertexLitPassesGetTheObjectsLightsPerVertex)
{
    m_Material = NewMaterial(NewShader({{{"Vertex", "Vertex"}}}));
    Light& lamp = AddLight(kLightPoint, Vector3f(0, 0, 10), 5.0f);
    lamp.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    AddLitObject(Vector3f(0, 0, 11), -11.0f);
    EXPECT_EQ("apply Vertex POINT pos(0 0 0 0) color(0 0 0 0)\ndraw 0\n", RunLit(4));
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    int color = -1, params = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_LightColor0", &color));
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_VertexLightParams", &params));
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 1.0f), values.GetVectorParam(color));
    EXPECT_EQ(Vector4f(1, 0, 1, 0), values.GetVectorParam(params)) << "one light";
}

// Forward objects received no shadows: no shadowed light's map was made or sampled. A shadowed spot
// lighting two objects through the additive pass gives its map to the one that receives shadows;
// the map stays in the camera's cache for the render's later loops.
TEST_F(ForwardLitLoopTest, AShadowedLightsMapReachesOnlyTheReceiversAdditivePass)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasDepthTextures = true;
    caps.hasRenderToCubemap = true;
    caps.npotRT = 1;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    InstallShadowMapServices();
    m_Quality->SetShadowQuality(QualitySettings::kShadowsAll);
    m_Quality->SetShadowDistance(50.0f);
    ShadowMapCache cache;
    m_Context->camera = m_Camera;
    m_Context->shadowMapCache = &cache;
    Light& lamp = AddLight(kLightSpot, Vector3f(0, 5, 11), 20.0f);
    lamp.SetShadowType(kShadowHard);
    AddLitObject(Vector3f(0, 0, 11), -11.0f);
    m_Queue->GetNode(0).rendererData.m_RendererFlags |= BaseRenderer::kReceiveShadowsBit;
    AddLitObject(Vector3f(0.5f, 0, 12), -12.0f);
    const std::string log = RunLit(4);
    EXPECT_EQ("apply Base pos(0 0 0 0) color(0 0 0 0)\ndraw 0\n"
              "apply Base pos(0 0 0 0) color(0 0 0 0)\ndraw 1\n"
              "apply Add SPOT SHADOWS_DEPTH pos(0 5 11 1) color(1 1 1 1)\ndraw 0\n"
              "apply Add SPOT pos(0 5 11 1) color(1 1 1 1)\ndraw 1\n",
              log);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(5)) << "shadow keywords off after the call";
    cache.Clear();
    m_Context->camera = nullptr;
    m_Context->shadowMapCache = nullptr;
    GetRenderBufferManager().Cleanup();
    GetGraphicsCaps() = saved;
}

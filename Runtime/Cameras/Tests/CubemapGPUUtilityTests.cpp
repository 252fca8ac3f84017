// The cubemap blend on a recording null device: one quad per face and mip level of the target with
// the blend factor held to 0..1 and each face's level, the face's corner directions as texture
// coordinates, and nothing drawn without the blend shader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// "pass value=<v> level=<l>" per applied pass, "quad", "tc <x> <y> <z>" per vertex.
std::vector<std::string> s_CubeBlendLog;
ChannelAssigns s_CubeBlendChannels;

std::string CubeBlendSheetFloat(const ShaderPropertySheet& sheet, const char* name)
{
    const int position = sheet.FindProperty(Lumivex::FastPropertyName(name), ShaderPropertySheet::kFloat);
    if (position < 0)
        return "none";
    char text[32];
    snprintf(text, sizeof(text), "%g", *sheet.GetFloatValue(position));
    return text;
}

MaterialShaderServices CubeBlendRecordingServices()
{
    return CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet& sheet, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            s_CubeBlendLog.push_back("pass value=" + CubeBlendSheetFloat(sheet, "_value") +
                                     " level=" + CubeBlendSheetFloat(sheet, "_Level"));
            return &s_CubeBlendChannels;
        });
}

class FaceRecordingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        s_CubeBlendLog.push_back(type == kPrimitiveQuads ? "quad" : "other");
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        s_CubeBlendLog.push_back("tc " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                                 std::to_string(int(z)));
    }
};

class CubemapGPUBlendTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedServices = SetMaterialShaderServices(CubeBlendRecordingServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        caps.supportsRenderTextureFormat[0] = true;
        m_Mapper = New<ScriptMapper>();
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_SavedPassContext = g_SharedPassContext;
        if (g_SharedPassContext == nullptr)
            g_SharedPassContext = &m_PassContext;
        s_CubeBlendLog.clear();
    }
    void TearDown() override
    {
        g_SharedPassContext = m_SavedPassContext;
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        GetGraphicsCaps() = m_SavedCaps;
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
    void AddBlendShader()
    {
        Shader* shader = New<Shader>();
        shader->SetName("Hidden/CubeBlend");
        shader->GetParsedForm()->m_Name = "Hidden/CubeBlend";
        Lumivex::SerializedSubShader subShader;
        Lumivex::SerializedPass pass;
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        m_Mapper->AddShader(*shader);
    }
    RenderTexture* NewCube(int size, bool mipMap)
    {
        RenderTexture* texture = New<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCUBE);
        texture->SetMipMap(mipMap);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    static int Count(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& line : s_CubeBlendLog)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    FaceRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    MaterialShaderServices m_SavedServices;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    ShaderPassContext m_PassContext;
    ShaderPassContext* m_SavedPassContext = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(CubemapGPUBlendTest, WithoutTheBlendShaderNothingIsDrawnAndTheAnswerIsFalse)
{
    RenderTexture* a = NewCube(4, false);
    RenderTexture* target = NewCube(4, false);
    EXPECT_FALSE(CubemapGPUBlend(a, a, 0.5F, target));
    EXPECT_TRUE(s_CubeBlendLog.empty());
}

TEST_F(CubemapGPUBlendTest, EveryFaceOfEveryLevelIsDrawnWithTheClampedFactor)
{
    AddBlendShader();
    RenderTexture* a = NewCube(4, false);
    RenderTexture* b = NewCube(4, false);
    const struct
    {
        bool mipMap;
        float blend;
        int quads;
        const char* value;
    } cases[] = {{false, 0.25F, 6, "0.25"}, {true, 1.7F, 18, "1"}, {false, -3.0F, 6, "0"}};
    for (const auto& c : cases)
    {
        s_CubeBlendLog.clear();
        RenderTexture* target = NewCube(4, c.mipMap);
        EXPECT_TRUE(CubemapGPUBlend(a, b, c.blend, target));
        EXPECT_EQ(c.quads, Count("quad")) << c.blend;
        EXPECT_EQ(4 * c.quads, Count("tc "));
        ASSERT_FALSE(s_CubeBlendLog.empty());
        EXPECT_EQ(std::string("pass value=") + c.value + " level=0", s_CubeBlendLog[0]);
        if (c.mipMap)
        {
            EXPECT_EQ(std::string("pass value=") + c.value + " level=2", s_CubeBlendLog[s_CubeBlendLog.size() - 6]);
        }
    }
    // Face 0 (+X): corners (1, 1, 1), (1, -1, 1), (1, -1, -1), (1, 1, -1) in drawing order.
    s_CubeBlendLog.clear();
    CubemapGPUBlend(a, b, 0.5F, NewCube(4, false));
    ASSERT_GE(s_CubeBlendLog.size(), 6u);
    EXPECT_EQ("tc 1 1 1", s_CubeBlendLog[2]);
    EXPECT_EQ("tc 1 -1 1", s_CubeBlendLog[3]);
    EXPECT_EQ("tc 1 -1 -1", s_CubeBlendLog[4]);
    EXPECT_EQ("tc 1 1 -1", s_CubeBlendLog[5]);
}
} // namespace

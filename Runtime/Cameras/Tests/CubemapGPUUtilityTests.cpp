// Cubemap blending and convolution on a recording null device: which face of which mip level of
// which texture each quad draws, from which source and at which "_Level", the face depths, the
// results by face mask, and a device that cannot draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Runs cubemap blending and convolution on a device that draws nothing but writes a line of text
// for each quad. The device remembers the target, the shader properties and the vertex data as
// they are set, and the draw call joins them into that line. The fixture puts the device,
// permissive capabilities, a shader callback and a script mapper in place, and restores the former
// ones afterwards. Tests register small shaders and named cubes, call the utility and compare the
// log with the expected order of levels, faces and sources. The static channels here are what the
// shader callback returns for every pass.
ChannelAssigns s_CubeChannels;

// One line per quad: "<target> m<mip> f<face> <source> L<level>"; z values of every vertex.
class CubeRecordingDevice : public TestNullDevice
{
public:
    // The target is only remembered here; it enters the log when a quad is drawn, so a target set
    // without a draw leaves no line.
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        TestNullDevice::SetRenderTargetsImpl(setup);
        m_Mip = setup.mipLevel;
        m_Face = setup.cubemapFace;
        m_Color = setup.color[0];
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // Both are reset first, so a sheet without these properties logs "-" instead of the values
        // of the previous draw.
        m_Source = "-";
        m_Level = "-";
        const int tex = sheet.FindProperty(Lumivex::FastPropertyName("_MainTex"), ShaderPropertySheet::kTexture);
        // The sheet holds a texture ID, which is matched against the registered cubes. A texture
        // that is not in the list leaves the source as "-".
        if (tex >= 0)
            for (const auto& [name, texture] : names)
                if (texture->GetTextureID().m_ID == uint32_t(sheet.GetTextureProperty(tex)->texEnv.m_TextureID))
                    m_Source = name;
        const int level = sheet.FindProperty(Lumivex::FastPropertyName("_Level"), ShaderPropertySheet::kFloat);
        if (level >= 0)
        {
            char text[32];
            // Three fixed decimals let levels be compared as text: 2.0634 is logged as "2.063".
            snprintf(text, sizeof(text), "%.3f", double(*sheet.GetFloatValue(level)));
            m_Level = text;
        }
    }
    // The face quad: six vertices of 28 bytes (position, colour, direction).
    void UpdateBuffer(GfxBuffer*, GfxBufferMode, GfxBufferLabel, size_t size, const void* data, uint32_t) override
    {
        // The bytes are copied because the draw call that reads them comes later, when the
        // caller's memory may have been reused.
        m_Vertices.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        // Exactly one range of six vertices and 168 bytes is accepted. Anything else is logged as
        // unexpected, which spoils the comparison in the test and keeps the reads below inside the
        // buffer.
        if (rangeCount != 1 || ranges[0].vertexCount != 6 || m_Vertices.size() != 6 * 28)
        {
            log.push_back("unexpected draw");
            return;
        }
        for (int v = 0; v < 6; ++v)
        {
            float z = 0.0f;
            // The depth is the third float of the position, 8 bytes into the vertex; for vertex 2
            // that is byte 64.
            memcpy(&z, m_Vertices.data() + v * 28 + 8, 4);
            depths.push_back(z);
            // Only the first quad fills this list: its six vertices with three components each
            // make 18 values, and later quads find it full.
            if (firstDirections.size() < 18)
                for (int c = 0; c < 3; ++c)
                {
                    float value = 0.0f;
                    // The direction starts at byte 16, after 12 bytes of position and 4 of colour.
                    memcpy(&value, m_Vertices.data() + v * 28 + 16 + c * 4, 4);
                    firstDirections.push_back(value);
                }
        }
        // Stays "screen" when the colour surface belongs to none of the registered cubes.
        std::string target = "screen";
        for (const auto& [name, texture] : names)
            if (m_Color.IsValid() && texture->GetColorSurfaceHandle() == m_Color)
                target = name;
        log.push_back(target + " m" + std::to_string(m_Mip) + " f" + std::to_string(m_Face) + " " + m_Source + " L" +
                      m_Level);
    }
    void BeginFrame() override
    {
        // The counts let a test see that a frame opened by the utility is closed again, even when
        // nothing could be drawn.
        ++begun;
        TestNullDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++ended;
        TestNullDevice::EndFrame();
    }

    // The textures are borrowed; the fixture that adds them also destroys them.
    std::vector<std::pair<std::string, RenderTexture*>> names;
    std::vector<std::string> log;
    // Holds six values per quad, in drawing order.
    std::vector<float> depths;
    std::vector<float> firstDirections;
    int begun = 0;
    int ended = 0;

private:
    int m_Mip = 0;
    int m_Face = -1;
    RenderSurfaceHandle m_Color;
    std::string m_Source = "-";
    std::string m_Level = "-";
    std::vector<uint8_t> m_Vertices;
};

// Each global it replaces is saved first and put back in TearDown. The device is a member, so each
// test starts with an empty log.
class CubemapGPUUtilityTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The callback ignores its arguments and returns non-null channels, so no real shader
        // program is needed for a pass to be drawn.
        m_SavedServices = SetMaterialShaderServices(CameraTesting::RecordingShaderServices(
            [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
               Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns* { return &s_CubeChannels; }));
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // This is a copy, while the next line takes a reference to the live capabilities; the
        // changes below go to the global ones only.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToCubemap = true;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // The mapper must exist before AddHiddenShader is called, since that registers the shader
        // with it.
        m_Mapper = New<ScriptMapper>();
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // Buffers and objects are released while the recording device is still current, because
        // they were used with it. The earlier device comes back only after that, and the base
        // fixture is torn down last.
        ReleaseCubemapGPUBuffers();
        RenderTexture::SetActive(nullptr);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        // Goes backwards so that the mapper, the first object made, outlives the shaders
        // registered with it.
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
        // Recording the object here is what gets it destroyed in TearDown, so callers must not
        // destroy it themselves.
        m_Objects.push_back(object);
        return object;
    }
    void AddHiddenShader(const char* name)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = name;
        shader->SetName(name);
        Lumivex::SerializedSubShader subShader;
        Lumivex::SerializedPass pass;
        // Bits 1 and 2 are set to match the two program slots that get one subprogram each below.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        // The pass is copied into the subshader and the subshader into the form, so each has to be
        // complete before it is added.
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        // The shader is built from the parsed form, which therefore has to be filled in by now; it
        // is registered with the mapper after that.
        shader->CreateAndPostLoad();
        m_Mapper->AddShader(*shader);
    }
    RenderTexture* NewCube(const char* name, int size, bool mips = true)
    {
        RenderTexture* texture = New<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCUBE);
        texture->SetMipMap(mips);
        texture->SetName(name);
        // Registering the name is what makes the cube appear in the log as a target or source.
        m_Device.names.emplace_back(name, texture);
        return texture;
    }

    CubeRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    MaterialShaderServices m_SavedServices;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    std::vector<Object*> m_Objects;
};

// Expands one expected line into six by putting the face after the second word: "A m1 B L1.000"
// becomes "A m1 f0 B L1.000" up to f5.
std::vector<std::string> FacesOf(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (int face = 0; face < 6; ++face)
    {
        const size_t space = prefix.find(' ', prefix.find(' ') + 1);
        lines.push_back(prefix.substr(0, space) + " f" + std::to_string(face) + prefix.substr(space));
    }
    return lines;
}

// A 128 cube in one call: the blur alternates between the two textures level by level, the even
// levels go back into B, and A's levels are remapped from B's blurred chain.
TEST_F(CubemapGPUUtilityTest, AWholeConvolutionBlursCopiesAndRemapsEveryLevel)
{
    AddHiddenShader("Hidden/CubeCopy");
    AddHiddenShader("Hidden/CubeBlur");
    RenderTexture* a = NewCube("A", 128);
    RenderTexture* b = NewCube("B", 128);
    // The mask 63 has the six face bits set. A cube 128 wide has levels 0 to 7.
    EXPECT_EQ(1, CubemapGPUConvolution(a, b, false, 63, 0, 0xFFFFFFFFu, true));

    std::vector<std::string> want;
    auto add = [&](const char* target, int mip, const char* source, const char* level)
    {
        for (const std::string& line :
             FacesOf(std::string(target) + " m" + std::to_string(mip) + " " + source + " L" + level))
            want.push_back(line);
    };
    const char* const blurLevels[] = {"0.000", "1.000", "2.000", "3.000", "4.000", "5.000", "6.000"};
    // Each level is blurred from the one above it. Level 1 goes into B from A's level 0, level 2
    // into A from B's level 1, and so on, so neither texture is read while it is the target.
    for (int mip = 1; mip <= 7; ++mip)
        add(mip % 2 == 0 ? "A" : "B", mip, mip % 2 == 0 ? "B" : "A", blurLevels[mip - 1]);
    // The blur left the even levels in A only. Copying them at the same level gives B the whole
    // chain, which the remap then reads.
    for (int mip : {0, 2, 4, 6})
        add("B", mip, "A", blurLevels[mip]);
    char remap[7][16];
    for (int mip = 1; mip <= 7; ++mip)
    {
        // The expected levels come from the utility's own function, so the log comparison checks
        // where they are used; the two literal values further down check the numbers themselves.
        snprintf(remap[mip - 1], sizeof(remap[0]), "%.3f", double(CubemapConvolutionRemapLevel(128, mip)));
        add("A", mip, "B", remap[mip - 1]);
    }
    EXPECT_EQ(want, m_Device.log);
    EXPECT_STREQ("2.063", remap[0]);
    EXPECT_STREQ("7.000", remap[6]);
    // Each face lies 2^-16 nearer than the one before, from 0.99998474.
    ASSERT_EQ(want.size() * 6, m_Device.depths.size());
    // The three stages draw 7, 4 and 7 levels of six faces, 108 quads in all. The last one is 107
    // steps of 1/65536 nearer than the first, at about 0.99835.
    EXPECT_FLOAT_EQ(0.99998474f, m_Device.depths[0]);
    EXPECT_NEAR(0.99998474 - double(want.size() - 1) / 65536.0, double(m_Device.depths.back()), 1e-6);
    EXPECT_EQ(2, a->GetSettings().m_FilterMode) << "a finished chain is sampled trilinearly";
    // +X: the corners (0, 0), (0, 1), (1, 1) and (1, 0) look along c0, c3, c2 and c1.
    const std::vector<float> plusX = {1, 1, 1, 1, -1, 1, 1, -1, -1, 1, 1, 1, 1, -1, -1, 1, 1, -1};
    // The 18 numbers are two triangles that share the diagonal from (1, 1, 1) to (1, -1, -1).
    EXPECT_EQ(plusX, m_Device.firstDirections);
}

// Level 7 of a 128 cube and level 2 of a 4 cube are both one texel wide, and both expect 7. The
// last case, a level 16 texels wide, expects 7 + 7 = 14.
TEST_F(CubemapGPUUtilityTest, RemapLevelsFollowTheSizeOfTheLevel)
{
    const struct
    {
        int size, level;
        float want;
    } cases[] = {{128, 1, 2.0634f}, {128, 7, 7.0f}, {4, 1, -1.0f}, {4, 2, 7.0f}, {1024, 6, 7.0f + 1792.0f / 256.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.want, CubemapConvolutionRemapLevel(c.size, c.level), 2e-3) << c.size << " level " << c.level;
}

// Masks, missing shaders and textures, and a device that cannot draw: the result and what is drawn.
TEST_F(CubemapGPUUtilityTest, ResultsByMaskAndRefusals)
{
    RenderTexture* a = NewCube("A", 8);
    RenderTexture* b = NewCube("B", 8);
    // The shaders are added one at a time, so each refusal has a single cause; the log check after
    // them shows that none of these calls drew anything.
    EXPECT_EQ(-1, CubemapGPUConvolution(a, b, false, 63, 0, 0xFFFFFFFFu, true)) << "no shaders";
    AddHiddenShader("Hidden/CubeCopy");
    EXPECT_EQ(-1, CubemapGPUConvolution(a, b, false, 63, 0, 0xFFFFFFFFu, true)) << "no blur shader";
    AddHiddenShader("Hidden/CubeBlur");
    EXPECT_EQ(-1, CubemapGPUConvolution(nullptr, b, false, 63, 0, 0xFFFFFFFFu, true));
    EXPECT_TRUE(m_Device.log.empty());

    // Mask 1 selects face 0 alone. The faces are drawn but the result is 0, unlike the 1 returned
    // when all six are done.
    EXPECT_EQ(0, CubemapGPUConvolution(a, b, false, 1, 0, 0xFFFFFFFFu, true));
    for (const std::string& line : m_Device.log)
        EXPECT_NE(std::string::npos, line.find(" f0 ")) << line;
    // The loop above would also pass on an empty log, so drawing has to be checked separately.
    EXPECT_FALSE(m_Device.log.empty());
    m_Device.log.clear();

    // A device outside a frame that cannot draw: the frame begun is ended and nothing is drawn.
    m_Device.SetValidState(false);
    // Earlier calls may have opened frames too, so the counts are compared with their values from
    // just before this call.
    const int begun = m_Device.begun, ended = m_Device.ended;
    EXPECT_EQ(-1, CubemapGPUConvolution(a, b, false, 63, 0, 0xFFFFFFFFu, true));
    EXPECT_TRUE(m_Device.log.empty());
    EXPECT_EQ(begun + 1, m_Device.begun);
    EXPECT_EQ(ended + 1, m_Device.ended);
    EXPECT_FALSE(m_Device.IsInsideFrame());
    m_Device.SetValidState(true);

    // A range that ends at the last level without finishing copies the odd levels back into A.
    EXPECT_EQ(1, CubemapGPUConvolution(a, b, false, 63, 0, 0xFFFFFFFFu, false));
    // An 8-wide cube has levels 0 to 3, so the last two odd levels make 12 lines. Level 2 needs no
    // copy because the blur already wrote it into A.
    std::vector<std::string> tail(m_Device.log.end() - 12, m_Device.log.end());
    std::vector<std::string> want = FacesOf("A m1 B L1.000");
    for (const std::string& line : FacesOf("A m3 B L3.000"))
        want.push_back(line);
    EXPECT_EQ(want, tail);
    m_Device.log.clear();

    RenderTexture* one = NewCube("One", 1);
    // A cube one texel wide has no level below 0, so there is nothing to convolve and the result
    // is 0 without a draw.
    EXPECT_EQ(0, CubemapGPUConvolution(one, one, false, 63, 0, 0xFFFFFFFFu, true)) << "a 1-wide cube";
    EXPECT_TRUE(m_Device.log.empty());
}

TEST_F(CubemapGPUUtilityTest, ABlendClampsItsFactorAndDrawsEveryLevelOfTheDestination)
{
    RenderTexture* a = NewCube("A", 4);
    RenderTexture* b = NewCube("B", 4);
    RenderTexture* mips = NewCube("Mips", 4);
    RenderTexture* flat = NewCube("Flat", 4, false);
    EXPECT_FALSE(CubemapGPUBlend(a, b, 0.5f, mips)) << "no blend shader";
    AddHiddenShader("Hidden/CubeBlend");
    // Pairs of the factor passed in and the one expected in the material: -0.5 becomes 0, 1.5
    // becomes 1, and 0.25 is kept.
    for (const auto& c : {std::pair<float, float>{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}})
    {
        // Cleared for each factor so that the count of 18 covers a single blend: levels 4, 2 and 1
        // wide, with six faces each.
        m_Device.log.clear();
        ASSERT_TRUE(CubemapGPUBlend(a, b, c.first, mips));
        ScriptMapper& mapper = *m_Mapper;
        Material* material = nullptr;
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Material>(), materials);
        // The blend does not hand out its material, so it is found among all loaded materials by
        // its shader.
        for (Object* object : materials)
            if (static_cast<Material*>(object)->GetShader() == mapper.FindShader("Hidden/CubeBlend"))
                material = static_cast<Material*>(object);
        ASSERT_NE(nullptr, material);
        EXPECT_FLOAT_EQ(c.second, material->GetFloat(Lumivex::FastPropertyName("_value"))) << c.first;
        EXPECT_EQ(18u, m_Device.log.size()) << "three levels of six faces";
    }
    // The source is "-" because no registered cube was set as "_MainTex" for the blend; the level
    // sampled equals the level drawn.
    EXPECT_EQ("Mips m2 f5 - L2.000", m_Device.log.back());
    m_Device.log.clear();
    ASSERT_TRUE(CubemapGPUBlend(a, b, 0.5f, flat));
    // Without mip levels only level 0 is drawn, one quad per face.
    EXPECT_EQ(FacesOf("Flat m0 - L0.000"), m_Device.log);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "back on the back buffer";
}
} // namespace

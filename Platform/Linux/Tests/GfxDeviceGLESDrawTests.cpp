// Draws through the GL device's program path on Xvfb's software renderer: prepared values reach the
// default block and the constant buffers, built-in matrices reach the block holding them, and the
// picture is read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/VertexStateGLES.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Copies the characters one by one, without the string's terminating zero, so the blob is as long
// as the text and an empty text gives an empty blob.
dynamic_array<uint8_t> Blob(const std::string& text)
{
    dynamic_array<uint8_t> blob;
    for (char c : text)
        blob.push_back(uint8_t(c));
    return blob;
}

// The object-to-world matrix lives in one block and the material's values in another, a 3x3 matrix
// and an array among them; the gain is a default-block uniform.
const char* const kBlockGlsl =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "layout(std140) uniform PerDraw { vec4 hlslcc_mtx4x4tavlo_ObjectToWorld[4]; };\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4tavlo_ObjectToWorld[0] * in_POSITION0.x +\n"
    "        hlslcc_mtx4x4tavlo_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4tavlo_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tavlo_ObjectToWorld[3] * in_POSITION0.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform float _Gain;\n"
    "layout(std140) uniform Material { vec4 _Tint; mat3 _Turn; vec4 _Arr[2]; float _Bias; };\n"
    "out vec4 colour;\n"
    "void main() { colour = _Tint * _Gain + _Arr[1] + vec4(_Turn[2], 0.0) + vec4(0.0, 0.0, _Bias, 0.0); }\n"
    "#endif\n";

// Gives each test a 16x16 colour target, already bound and cleared to opaque black, and a way to
// draw one triangle and read one pixel back. The vertex buffer is made by the first DrawTriangle
// and shared by later draws of the same test; DrawTriangleAgain relies on both that buffer and the
// program set before it.
class GfxDeviceGLESDrawTest : public GfxDeviceGLESLiveTest
{
protected:
    // The base set-up comes first because it provides m_Device. A skip or a failed assertion there
    // only returns from the base method, so both are asked about before the device is touched.
    void SetUp() override
    {
        GfxDeviceGLESLiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Names are compared by their registry identifiers, which this test owns for its length.
        m_OwnRegistry = Lumivex::GetFastPropertyIndexByName("gles_DrawProbe") == -1;
        // The registry is initialised only if the probe name was not found. The flag is kept so
        // that TearDown cleans up just what was set up here and leaves a registry that was already
        // running alone.
        if (m_OwnRegistry)
            CommonPropertyNames::StaticInitialize(nullptr);
        m_Color = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
        ASSERT_EQ(0u, m_Color.object->createFlags & kSurfaceCreateFailedPlatform);
        m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
        m_Device->SetViewport(RectInt(0, 0, 16, 16));
        // Alpha is 1, so a pixel that nothing drew over reads back as {0, 0, 0, 255}. Tests
        // compare against that to show that a draw missed.
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->Clear(1, clear, 1.0f, 0);
    }
    // GoogleTest runs this even after SetUp skipped or failed, hence the checks for a buffer and a
    // surface that were never made. Both are released through m_Device, so that has to happen
    // before the base class takes the device down; the name registry goes last.
    void TearDown() override
    {
        if (m_Vertices != nullptr)
            m_Device->DeleteBuffer(m_Vertices);
        if (m_Color.IsValid())
            m_Device->DestroyRenderSurface(m_Color);
        GfxDeviceGLESLiveTest::TearDown();
        if (m_OwnRegistry)
            CommonPropertyNames::StaticCleanup(nullptr);
    }

    // A triangle left of the centre; moved 2 to the right it covers the whole target's middle.
    void DrawTriangle(GpuProgram* program, const GpuProgramParameters& params, const ChannelAssigns& channels,
                      const dynamic_array<uint8_t>& values)
    {
        // Uploaded once for each test; later draws reuse the same three vertices, and movement
        // comes from the world matrix alone.
        if (m_Vertices == nullptr)
        {
            // Four floats a vertex: (-4, -1), (-4, 3) and (0, -1). The slanted edge is x + y = -1,
            // so the centre at about (0.06, 0.06) lies outside. Moved by 2 the edge becomes x + y
            // = 1 and the centre is inside.
            const float positions[] = {-4, -1, 0, 1, -4, 3, 0, 1, 0, -1, 0, 1}; // clockwise: the front
            m_Vertices = m_Device->CreateVertexBuffer();
            m_Device->UpdateBuffer(m_Vertices, 0, 0, sizeof(positions), positions, 0);
        }
        // The three arrays run in parallel, one entry a stage. The program goes in at index 1, the
        // same index the tests pass to IsShaderActive, and the remaining entries are null.
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParameters* paramsOf[6] = {nullptr, &params};
        const uint8_t* data[6] = {nullptr, values.data()};
        m_Device->SetShadersThreadable(programs, paramsOf, data);
        DrawTriangleAgain(channels);
    }
    // The triangle through the program set last.
    void DrawTriangleAgain(const ChannelAssigns& channels)
    {
        // Zeroing matters: a channel left with dimension 0 counts as absent. Only the position is
        // described, as four floats at offset 0 of stream 0, which agrees with the 16-byte stride
        // below.
        VertexChannelsInfo layout = {};
        layout.channels[kShaderChannelVertex].format = kChannelFormatFloat;
        layout.channels[kShaderChannelVertex].dimension = 4;
        VertexStreamSource stream;
        stream.buffer = m_Vertices;
        stream.stride = 16;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
    }
    // Reads the whole target and picks the pixel at column 8, row 8, as red, green, blue and
    // alpha.
    std::vector<int> CentrePixel()
    {
        std::vector<uint8_t> pixels(16 * 16 * 4);
        // An EXPECT rather than an ASSERT, since an ASSERT can only return from a function without
        // a result. If the capture fails, the test is marked failed and the zeroed pixels are
        // still indexable.
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
        // Row 8 of 16 pixels plus column 8 is pixel 136, at byte 544.
        const size_t at = (8 * 16 + 8) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    // Lets each channel differ by up to 2, because values such as 0.5 fall between two bytes
    // (127.5) and drivers may round either way. Both vectors need at least four entries.
    static bool Near(const std::vector<int>& pixel, const std::vector<int>& expected)
    {
        for (size_t i = 0; i < 4; ++i)
            if (std::abs(pixel[i] - expected[i]) > 2)
                return false;
        return true;
    }

    // True when SetUp initialised the name registry, and TearDown therefore has to clean it up.
    bool m_OwnRegistry = false;
    RenderSurfaceHandle m_Color;
    // Null until the first DrawTriangle; deleted in TearDown.
    GfxBuffer* m_Vertices = nullptr;
};

// Draws three times with one program: with all values prepared, with the tint alone replaced, and
// with the triangle moved off the centre. Each expected pixel is chosen so that a value that was
// lost, stale or read from the wrong place changes it.
TEST_F(GfxDeviceGLESDrawTest, BlockValuesAndTheWorldMatrixInABlockReachTheDraw)
{
    CreateGpuProgramOutput output;
    GpuProgram* program = Lumivex::CreateGpuProgram(6, Blob(kBlockGlsl), output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, output.params);
    const GpuProgramParameters& params = *output.params;
    // PerDraw from the vertex stage and Material from the fragment stage; _Gain stands outside
    // both and so adds no buffer.
    ASSERT_EQ(2u, params.GetConstantBuffers().size());
    // Set-up announced both blocks to the device.
    EXPECT_EQ(2u, m_Device->GetConstantBuffersGLES().GetCount());

    ShaderPropertySheet local, global;
    local.SetFloat(Lumivex::FastPropertyName("_Gain"), 0.5f);
    local.SetVector(Lumivex::FastPropertyName("_Tint"), Vector4f(0.8f, 0.4f, 0.2f, 1.0f));
    Matrix4x4f turn;
    // Elements 8 to 10 are the third column of this column-major matrix. Identity leaves a 1 in
    // element 10, which has to be cleared or blue would gain 1.0. The shader then reads _Turn[2]
    // as (0, 0.3, 0), which raises green only.
    turn.SetIdentity();
    turn.m_Data[8] = 0.0f;
    turn.m_Data[9] = 0.3f;
    turn.m_Data[10] = 0.0f;
    local.SetMatrix(Lumivex::FastPropertyName("_Turn"), turn);
    // The shader reads element 1. Element 0 is filled with 0.9 so that an array written or read
    // one place off would show up in all four channels.
    const Vector4f array[2] = {Vector4f(0.9f, 0.9f, 0.9f, 0.9f), Vector4f(0.5f, 0.0f, 0.0f, 0.5f)};
    local.SetArrayProperty(Lumivex::FastPropertyName("_Arr"), ShaderPropertySheet::kVector, array, sizeof(Vector4f),
                           2);
    local.SetFloat(Lumivex::FastPropertyName("_Bias"), 0.1f);
    dynamic_array<uint8_t> values;
    // Under std140 the block is laid out as _Tint at byte 0, the three columns of _Turn at 16, 32
    // and 48, _Arr at 64 and 80, and _Bias at 96. A 3x3 matrix copied as nine tightly packed
    // floats would put its last column in the wrong place.
    params.PrepareValues(local, global, values, 0, nullptr, nullptr);

    Matrix4x4f world;
    world.SetTranslate(Vector3f(2.0f, 0.0f, 0.0f));
    // The matrix is given to the device and not to a property sheet, so the draw has to write it
    // into PerDraw itself. Without it the triangle would miss the centre.
    m_Device->SetWorldMatrix(world);
    // Reset and started just before the draw, so the counts checked below are those of this one
    // draw.
    m_Device->GetFrameStats().ResetFrame();
    m_Device->GetFrameStats().BeginFrameStats();
    DrawTriangle(program, params, *output.channelAssigns, values);
    // 0.8 * 0.5 + 0.5, 0.4 * 0.5 + 0.3 (the 3x3 matrix's last column), 0.2 * 0.5 + 0.1, 0.5 + 0.5.
    EXPECT_TRUE(Near(CentrePixel(), {230, 128, 51, 255})) << testing::PrintToString(CentrePixel());
    const GfxDeviceStats::DrawStats& stats = m_Device->GetFrameStats().GetDrawStats();
    EXPECT_EQ(1, stats.batches);
    EXPECT_EQ(1, stats.calls);
    EXPECT_EQ(1, stats.triangles);
    EXPECT_EQ(3, stats.vertices);

    // Values the sheet itself holds are applied again over the current program.
    ShaderPropertySheet changed;
    // The sheet holds nothing but the tint. With it at zero the remaining terms give red 0.5,
    // green 0.3 and blue 0.1, or 128, 77 and 26. That shows the array, the matrix and the bias
    // keep their values in the block when one member is rewritten.
    changed.SetVector(Lumivex::FastPropertyName("_Tint"), Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    m_Device->SetShaderPropertiesCopied(changed);
    DrawTriangleAgain(*output.channelAssigns);
    EXPECT_TRUE(Near(CentrePixel(), {128, 77, 26, 255})) << testing::PrintToString(CentrePixel());

    // Back where it started, the triangle misses the centre: the world matrix is written again.
    m_Device->Clear(1, std::vector<float>{0, 0, 0, 1}.data(), 1.0f, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The prepared values are the first draw's again, so a stale matrix would bring back {230,
    // 128, 51, 255} here instead of the cleared black.
    m_Device->SetWorldMatrix(identity);
    DrawTriangle(program, params, *output.channelAssigns, values);
    EXPECT_TRUE(Near(CentrePixel(), {0, 0, 0, 255})) << testing::PrintToString(CentrePixel());
    m_Device->GetFrameStats().EndClientFrameStats();
    // The program is still the current one at this point; destroying it must also leave stage 1
    // without an active shader.
    m_Device->DestroyGpuProgram(program);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
}

TEST_F(GfxDeviceGLESDrawTest, AProgramSamplingMoreTexturesThanTheDeviceHasUnitsIsUnsupported)
{
    // All three samplers feed the output colour. A linker may drop a uniform that has no effect,
    // and then fewer than three would be counted.
    const std::string glsl = "#version 330\n"
                             "#ifdef VERTEX\n"
                             "in vec4 in_POSITION0;\n"
                             "void main() { gl_Position = in_POSITION0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform sampler2D _A; uniform sampler2D _B; uniform sampler2D _C;\n"
                             "out vec4 colour;\n"
                             "void main() { colour = texture(_A, vec2(0.0)) + texture(_B, vec2(0.0)) +"
                             " texture(_C, vec2(0.0)); }\n"
                             "#endif\n";
    // The output takes a pointer to this pointer, so the name has to be a variable that lives
    // through program creation, not a bare literal.
    const char* const name = "Sampling";
    // Three samplers against three units sits exactly at the limit and is accepted; against two
    // units it is one too many.
    const struct
    {
        int units;
        bool supported;
    } cases[] = {{3, true}, {2, false}};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().maxTexImageUnits = c.units;
        // A new capture each time round, so the warning of one case cannot be found in the log of
        // another.
        LogCapture log;
        CreateGpuProgramOutput output;
        output.name = &name;
        GpuProgram* program = Lumivex::CreateGpuProgram(6, Blob(glsl), output);
        // Going over the limit does not make creation fail: a program and its parameters come back
        // either way, and only IsSupported tells them apart. The program therefore has to be
        // destroyed in both cases.
        ASSERT_NE(nullptr, program);
        ASSERT_NE(nullptr, output.params);
        EXPECT_EQ(3u, output.params->GetTextureParams().size());
        EXPECT_EQ(c.supported, program->IsSupported()) << c.units;
        EXPECT_EQ(!c.supported,
                  log.Text().find("Warning: Shader 'Sampling' exceeds the number of texture image units, marking as "
                                  "unsupported.\n") != std::string::npos)
            << log.Text();
        m_Device->DestroyGpuProgram(program);
    }
}

// A buffer is identified by its name together with its size. Updating the same pair reuses its
// record, while the same name with another size gets a record of its own.
TEST_F(GfxDeviceGLESDrawTest, ConstantBuffersAreKeptByNameAndSize)
{
    // Null data makes the 32-byte buffer without filling it; the next call finds that buffer and
    // writes the eight floats into it.
    m_Device->UpdateConstantBuffer(7, 32, nullptr);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->UpdateConstantBuffer(7, 32, values);
    // The same name at 16 bytes makes the second record. The count would be 1 if the name alone
    // were the key and 3 if each call made a buffer.
    m_Device->UpdateConstantBuffer(7, 16, values);
    ConstantBuffersGLES& buffers = m_Device->GetConstantBuffersGLES();
    ASSERT_EQ(2u, buffers.GetCount());
    // Record 0 is the 32-byte buffer. All eight floats are compared, so the later 16-byte update
    // cannot have touched it unnoticed.
    EXPECT_EQ(0, std::memcmp(buffers.GetRecord(0).data, values, sizeof(values)));
    // Sizes a buffer binding cannot describe are refused before anything is made.
    LogCapture log;
    m_Device->UpdateConstantBuffer(7, 0x10000, nullptr);
    m_Device->UpdateConstantBuffer(-1, 16, nullptr);
    EXPECT_EQ(2u, buffers.GetCount());
    EXPECT_NE(std::string::npos, log.Text().find("Constant buffer 7 of 65536 bytes refused")) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("Constant buffer -1 of 16 bytes refused")) << log.Text();
}
// Sets the vertex state directly and asks GL what each attribute location holds. Locations are
// handed out in the order the channels were bound, and a channel the layout lacks still uses up
// its location, which is left switched off.
TEST_F(GfxDeviceGLESDrawTest, EachChannelAProgramReadsFeedsTheNextLocation)
{
    GfxBuffer* stream = m_Device->CreateVertexBuffer();
    // Eight vertices of 20 bytes: 12 for the position, 4 for the colour and 4 for one texture
    // coordinate.
    const std::vector<uint8_t> bytes(20 * 8, 0);
    m_Device->UpdateBuffer(stream, 0, 0, bytes.size(), bytes.data(), 0);
    // Position, normal, colour and tangent are read; the layout has no normal, and its tangent comes
    // from the stream one past the given one: the device's default buffer.
    ChannelAssigns channels;
    // This order fixes the locations: position 0, normal 1, colour 2 and tangent 3.
    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTangent})
        channels.Bind(channel, -1);
    // Each entry gives stream, byte offset, format and dimension. The normal stays zeroed, and
    // dimension 0 marks it as missing from the layout.
    VertexChannelsInfo layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTangent] = {1, 0, kChannelFormatFloat, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 1}; // not read
    VertexStreamSource source;
    source.buffer = stream;
    source.stride = 20;
    // Location 5 is switched on by hand beforehand, as if left over from an earlier draw. The call
    // below has to switch it off, because no channel uses it.
    gGL.EnableVertexArrayAttrib(5, uint32_t(m_Device->GetNativeVertexBufferPointer(stream)),
                                gl::kVertexArrayAttribFloat, 2, kChannelFormatFloat, 20, nullptr);
    // Drawing starts at vertex 2, so pointers into the stream move on by 2 * 20 = 40 bytes. The
    // position is expected at 40 and the colour at 40 + 12 = 52.
    SetVertexStateGLES(*m_Device, channels, layout, &source, 2, 1, 4);

    // Starts from -1 so that a query GL rejects is not mistaken for a real 0.
    const auto attrib = [](GLuint location, GLenum what) {
        GLint value = -1;
        gGL.glGetVertexAttribiv(location, what, &value);
        return value;
    };
    // This query is looked up through GLX at run time; the assertion below stops the test if there
    // is no such entry point.
    const auto getPointer = reinterpret_cast<PFNGLGETVERTEXATTRIBPOINTERVPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGetVertexAttribPointerv")));
    ASSERT_NE(nullptr, getPointer);
    const GLint streamName = GLint(m_Device->GetNativeVertexBufferPointer(stream));
    const struct
    {
        // In the table -1 marks a value that is not checked: all details of a location that is
        // off, and the stride of the tangent, which does not come from the given stream.
        GLuint location;
        GLint enabled, size, normalized, stride;
        bool fromStream;
        uintptr_t offset;
    } cases[] = {{0, 1, 3, 0, 20, true, 40}, {1, 0, -1, -1, -1, false, 0}, {2, 1, 4, 1, 20, true, 52},
                 {3, 1, 4, 0, -1, false, 0},   {4, 0, -1, -1, -1, false, 0}, {5, 0, -1, -1, -1, false, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.enabled, attrib(c.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED)) << c.location;
        if (c.enabled == 0)
            continue;
        EXPECT_EQ(c.size, attrib(c.location, GL_VERTEX_ATTRIB_ARRAY_SIZE)) << c.location;
        // The colour is stored as four bytes and has to be normalised so that 255 reaches the
        // shader as 1.0; the float channels are passed on as they are.
        EXPECT_EQ(c.normalized, attrib(c.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED)) << c.location;
        EXPECT_EQ(c.fromStream, attrib(c.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) == streamName)
            << c.location;
        // For the default buffer only the size, the normalisation and the fact that it is not the
        // stream are checked, not its stride or offset.
        if (!c.fromStream)
            continue;
        EXPECT_EQ(c.stride, attrib(c.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE)) << c.location;
        void* pointer = nullptr;
        getPointer(c.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // With a buffer bound, the attribute pointer is not an address but a byte offset into that
        // buffer, hence the comparison as an integer.
        EXPECT_EQ(c.offset, reinterpret_cast<uintptr_t>(pointer)) << c.location;
    }
    // The table showed that location 3 does not read the stream; a non-zero binding adds that it
    // does read some buffer and not client memory.
    EXPECT_NE(0, attrib(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));

    // Past the attribute limit a channel is reported and left off.
    g_GraphicsCapsGLES.maxVertexAttributes = 3;
    // Location 3 is still on from the first call. Switching it off here makes the later check mean
    // that the second call did not switch it on again.
    gGL.DisableVertexArrayAttrib(3);
    LogCapture log;
    SetVertexStateGLES(*m_Device, channels, layout, &source, 0, 1, 4);
    // With a limit of 3 the usable locations are 0 to 2. The tangent would get location 3, and
    // that is the number the message gives. Comparing the entire log also shows that nothing else
    // was reported.
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 3 max is 3).\n", log.Text());
    EXPECT_EQ(0, attrib(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    EXPECT_EQ(1, attrib(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    m_Device->DeleteBuffer(stream);
}
// Checks the source rectangle arithmetic first, then a real blit of half a texture into half the
// target, and finally that the scissor and viewport set before the blit are in force again after
// it.
TEST_F(GfxDeviceGLESDrawTest, ARectangleBlitDrawsItsSourceRegionIntoItsDestinationOnly)
{
    float vector[4];
    // The offset comes first and the scale second, each divided by the texture's size: 16 / 128
    // and 8 / 64 give 0.125, 64 / 128 and 32 / 64 give 0.5.
    gles::BlitSourceRectVector(128, 64, 16, 8, 64, 32, vector);
    EXPECT_EQ((std::vector<float>{0.125f, 0.125f, 0.5f, 0.5f}), std::vector<float>(vector, vector + 4));

    // A 4x2 texture: red on the left half, green on the right.
    std::vector<uint8_t> texels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t texel[4] = {uint8_t(x < 2 ? 255 : 0), uint8_t(x < 2 ? 0 : 255), 0, 255};
            texels.insert(texels.end(), texel, texel + 4);
        }
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, 2, texels.data(), int(texels.size()), 4, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    gles::BlitFramebufferDrawQuad quad;
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(quad, gles::kBlitAlphaKeep, gles::kBlitNoConversion));
    // A 2x2 scissor at (1, 1) would cut away all the pixels checked below if it were still on
    // during the blit.
    m_Device->SetScissorRect(RectInt(1, 1, 2, 2));
    // The source is the 2x2 region at (2, 0), the green half, and the destination is 8 wide and 16
    // high at the origin. Any red in the result would mean the source offset was ignored.
    gles::BlitFramebuffer(quad, *m_Device, 4, 2, texture, 2, 0, 2, 2, 0, 0, 8, 16);

    EXPECT_TRUE(m_Device->IsScissorEnabled());
    GLint box[4] = {};
    // Asks GL itself instead of the device, so the box is known to be restored in the driver and
    // not just in the device's own record.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::vector<GLint>{1, 1, 2, 2}), std::vector<GLint>(box, box + 4));
    EXPECT_EQ(RectInt(0, 0, 16, 16), m_Device->GetViewport());
    m_Device->DisableScissor();
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    const auto pixel = [&](int x, int y) {
        const size_t at = size_t(y * 16 + x) * 4;
        return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    };
    // The scissor set before the blit did not clip it; only the destination's left half was drawn.
    for (int x : {0, 7})
        for (int y : {0, 15})
            EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), pixel(x, y)) << x << "," << y;
    // Column 8 is the first one outside the destination and column 15 the last of the target; both
    // keep the cleared black.
    for (int x : {8, 15})
        EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), pixel(x, 8)) << x;
    gles::UninitializeBlitFramebuffer(quad);
    m_Device->DeleteTexture(texture);
}
// The texels of level 0 of a surface's GL texture.
std::vector<uint8_t> TextureTexels(RenderSurfaceHandle surface)
{
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface.object->textureID));
    // The result has its full size even when there is no GL texture. Callers can then index it
    // freely, and the zeros fail their comparison.
    std::vector<uint8_t> texels(size_t(surface.object->width) * size_t(surface.object->height) * 4, 0);
    if (record == nullptr || record->texture == 0)
        return texels;
    // This bind and the read go past the device's record of what is bound to unit 0. The record is
    // invalidated afterwards, as the device could otherwise skip a bind it believes is still in
    // place.
    gGL.BindTexture(0, record->texture, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    if (g_DeviceStateGLES != nullptr)
        gles::Invalidate(g_DeviceStateGLES->textures[0]);
    return texels;
}

// Every renderbuffer the device makes, passed on to the driver.
int g_RenderbuffersMade = 0;
// The driver's own function while the counting one stands in the table. It has to be stored before
// the swap, or the counting function would call through a null pointer.
PFNGLGENRENDERBUFFERSPROC g_RealGenRenderbuffers = nullptr;
// Has the driver function's signature and calling convention, so it can take its place in the
// table of entry points.
void GLAPIENTRY CountGenRenderbuffers(GLsizei count, GLuint* names)
{
    // Counts names, not calls, since one call may ask for several renderbuffers.
    g_RenderbuffersMade += count;
    g_RealGenRenderbuffers(count, names);
}

// Grabbing the whole of a multisampled target into a texture of its format resolves straight into
// it; a part of it, or another format, goes through a resolved copy.
TEST_F(GfxDeviceGLESDrawTest, AWholeMultisampledGrabOfTheSameFormatResolvesStraightIntoTheTexture)
{
    RenderSurfaceHandle msaa = m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 4, 1, 2, 0, 0);
    ASSERT_EQ(0u, msaa.object->createFlags & kSurfaceCreateFailedPlatform);
    // A driver may give fewer samples than the four asked for, and with one sample there is
    // nothing to resolve. The surface is destroyed first because GTEST_SKIP returns from the test
    // at once.
    if (msaa.object->samples <= 1)
    {
        m_Device->DestroyRenderSurface(msaa);
        GTEST_SKIP() << "no multisampled render surfaces here";
    }
    m_Device->SetRenderTargets(Targets(msaa, RenderSurfaceHandle()));
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Device->Clear(1, colour, 1.0f, 0);
    // Whole and same format needs no temporary; half the width, or a half-float destination, needs
    // one each.
    const struct
    {
        int format; // of the destination
        int width;
        int copies; // temporary renderbuffers made
    } cases[] = {{0, 16, 0}, {0, 8, 1}, {kRTFormatARGBHalf, 16, 1}};
    // The counting function goes in after the multisampled surface exists, so that surface's own
    // storage is not counted.
    g_RealGenRenderbuffers = gGL.glGenRenderbuffers;
    gGL.glGenRenderbuffers = CountGenRenderbuffers;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.width << " wide");
        RenderSurfaceHandle grabbed =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, c.format, 0);
        // A grab reads from the current target, so the multisampled surface is bound again for
        // each case. The counter is reset after the destination has been made, which leaves only
        // what the grab itself creates.
        m_Device->SetRenderTargets(Targets(msaa, RenderSurfaceHandle()));
        g_RenderbuffersMade = 0;
        m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 0, 0, c.width, 16);
        EXPECT_EQ(c.copies, g_RenderbuffersMade);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // Pixels are compared for the same-format cases. 0.2, 0.4 and 0.6 of 255 are exactly 51,
        // 102 and 153, so no tolerance is needed.
        if (c.format == 0)
        {
            const std::vector<uint8_t> texels = TextureTexels(grabbed);
            const std::vector<uint8_t> expected = {51, 102, 153, 255};
            EXPECT_EQ(expected, std::vector<uint8_t>(texels.begin(), texels.begin() + 4));
            // The last texel of the grabbed area, in row 15: at width 8 it is texel 247 at byte
            // 988, at width 16 texel 255 at byte 1020.
            const size_t lastGrabbed = (15 * 16 + size_t(c.width) - 1) * 4;
            EXPECT_EQ(expected, std::vector<uint8_t>(texels.begin() + lastGrabbed, texels.begin() + lastGrabbed + 4));
        }
        m_Device->DestroyRenderSurface(grabbed);
    }
    // The table of entry points outlives this test, so the driver's function has to go back. The
    // loop above uses EXPECT and no ASSERT, so a failed check there does not skip this line.
    gGL.glGenRenderbuffers = g_RealGenRenderbuffers;
    // The fixture's target is bound again before the multisampled surface is destroyed, so the
    // current target is never a destroyed one.
    m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
    m_Device->DestroyRenderSurface(msaa);
}

// Clears one multisampled surface to a known colour and takes it out in four ways: a screenshot,
// an image readback, a grab and an explicit resolve. Then come the destinations a resolve must
// turn down with a message.
TEST_F(GfxDeviceGLESDrawTest, AMultisampledTargetIsResolvedBeforeItIsReadCopiedOrGrabbed)
{
    // Multisampled storage is a renderbuffer: the surface has no texture of its own.
    RenderSurfaceHandle msaa = m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 4, 1, 2, 0, 0);
    ASSERT_EQ(0u, msaa.object->createFlags & kSurfaceCreateFailedPlatform);
    if (msaa.object->samples <= 1)
    {
        m_Device->DestroyRenderSurface(msaa);
        GTEST_SKIP() << "no multisampled render surfaces here";
    }
    RenderSurfaceHandle grabbed = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceHandle resolved =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
    m_Device->SetRenderTargets(Targets(msaa, RenderSurfaceHandle()));
    // Compared with the surface's actual sample count and not with the 4 requested, which the
    // driver may have changed.
    EXPECT_EQ(msaa.object->samples, m_Device->GetCurrentTargetAA());
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Device->Clear(1, colour, 1.0f, 0);
    const std::vector<uint8_t> expected = {51, 102, 153, 255};

    std::vector<uint8_t> pixels(16 * 16 * 4);
    // GL does not allow glReadPixels on a multisampled framebuffer, so the capture can only
    // succeed through a single-sampled copy.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(expected, std::vector<uint8_t>(pixels.end() - 4, pixels.end()));
    // Through the converting path: RGB bytes.
    Image image(4, 4, kTexFormatRGB24);
    ImageReference reference = image;
    // Reads the 4x4 area at (2, 2) into the image's origin. The image has three bytes a pixel, so
    // the alpha has to be dropped on the way.
    ASSERT_TRUE(m_Device->ReadbackImage(reference, 2, 2, 4, 4, 0, 0));
    EXPECT_EQ((std::vector<uint8_t>{51, 102, 153}), std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 3));

    m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 0, 0, 16, 16);
    m_Device->ResolveColorSurface(msaa, resolved);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    for (RenderSurfaceHandle target : {grabbed, resolved})
    {
        const std::vector<uint8_t> texels = TextureTexels(target);
        EXPECT_EQ(expected, std::vector<uint8_t>(texels.begin(), texels.begin() + 4));
        EXPECT_EQ(expected, std::vector<uint8_t>(texels.end() - 4, texels.end()));
    }
    // Still drawing into the multisampled target.
    EXPECT_EQ(msaa, m_Device->GetActiveRenderColorSurface(0));
    // Reading a second time shows that the grab and the resolve kept the multisampled contents and
    // did not leave another framebuffer as the one to read from.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(expected, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));

    // Nothing to resolve into: a depth surface, or a colour surface without a texture.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, 2, 2, 0);
    RenderSurfaceHandle untextured = m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 1, 1, 2, 0, 0);
    {
        // Each refusal gets its own scope and capture, so each message is tied to the call that
        // caused it.
        LogCapture log;
        m_Device->ResolveColorSurface(msaa, depth);
        EXPECT_NE(std::string::npos, log.Text().find("RenderTexture: Resolving non-color surfaces.")) << log.Text();
    }
    {
        LogCapture log;
        m_Device->ResolveColorSurface(msaa, untextured);
        EXPECT_NE(std::string::npos, log.Text().find("RenderTexture: Resolving NULL buffers.")) << log.Text();
    }
    m_Device->DestroyRenderSurface(depth);
    m_Device->DestroyRenderSurface(untextured);
    // Going back to the single-sampled target brings the reported sample count down to 1, and it
    // unbinds the multisampled surface before it is destroyed.
    m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
    EXPECT_EQ(1, m_Device->GetCurrentTargetAA());
    for (RenderSurfaceHandle surface : {msaa, grabbed, resolved})
        m_Device->DestroyRenderSurface(surface);
}

// Discarding reached nothing on the GL device: a discarded surface of the bound setup is invalidated
// when the setup is left; one that is not bound keeps its contents and a null handle is ignored.
TEST_F(GfxDeviceGLESDrawTest, ADiscardedBoundSurfaceIsInvalidatedWhenItsSetupIsLeft)
{
    ASSERT_TRUE(g_GraphicsCapsGLES.hasInvalidateFramebuffer);
    // A second surface serves twice: first as one that is not bound when it is discarded, then as
    // the target that replaces the discarded one.
    RenderSurfaceHandle other = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Device->Clear(1, colour, 1.0f, 0);
    m_Device->DiscardContents(other);
    EXPECT_EQ(0, other.object->storeAction) << "not bound";
    EXPECT_EQ(0, other.object->loadAction) << "a desktop GPU loads what it draws over";
    m_Device->DiscardContents(m_Color);
    // The discard only marks the surface here. The mark stays at 1 as long as its setup is bound,
    // so further drawing into it is not affected yet.
    EXPECT_EQ(1, m_Color.object->storeAction);
    RenderSurfaceHandle none;
    m_Device->DiscardContents(none);
    m_Device->SetRenderTargets(Targets(other, RenderSurfaceHandle()));
    // The clear needs the new targets in place, so by the time the mark is checked the old setup
    // has been left.
    m_Device->Clear(1, colour, 1.0f, 0);
    EXPECT_EQ(0, m_Color.object->storeAction) << "invalidated as its setup was left";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
    m_Device->DestroyRenderSurface(other);
}

// Clears a depth surface to a known value, copies it into a second one and reads that one back as
// floats.
TEST_F(GfxDeviceGLESDrawTest, TheTargetsDepthIsCopiedIntoADepthTexture)
{
    ASSERT_TRUE(g_GraphicsCapsGLES.hasFramebufferBlit);
    // Both surfaces are given texture identifiers, because the copy is read back as a texture at
    // the end.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 16, 16, 1, 2, 2, 0);
    RenderSurfaceHandle copy = m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 16, 16, 1, 2, 2, 0);
    ASSERT_EQ(0u, depth.object->createFlags & kSurfaceCreateFailedPlatform);
    ASSERT_EQ(0u, copy.object->createFlags & kSurfaceCreateFailedPlatform);
    m_Device->SetRenderTargets(Targets(m_Color, depth));
    const float colour[4] = {0, 0, 0, 1};
    // Clears the depth and leaves the colour alone. 0.25 is unlike the 1.0 passed to the other
    // clears, so it can only have come from here.
    m_Device->Clear(2, colour, 0.25f, 0);
    m_Device->ResolveDepthIntoTexture(depth, copy);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(copy.object->textureID));
    ASSERT_NE(nullptr, record);
    // Filled with -1, which no depth can be, so a read that wrote nothing is noticed.
    std::vector<float> values(16 * 16, -1.0f);
    gGL.BindTexture(0, record->texture, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    if (g_DeviceStateGLES != nullptr)
        gles::Invalidate(g_DeviceStateGLES->textures[0]);
    // Depth may be stored in fixed point. Even with 16 bits 0.25 becomes 16384 / 65535, which is
    // off by about 0.000004 and well within the tolerance.
    for (size_t i : {size_t(0), values.size() - 1})
        EXPECT_NEAR(0.25f, values[i], 1e-4f) << i;
    m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
    m_Device->DestroyRenderSurface(depth);
    m_Device->DestroyRenderSurface(copy);
}
// Level 0 (or another level) of a GL texture as RGBA bytes.
std::vector<uint8_t> TexelsOf(TextureID id, int level, size_t count)
{
    // The count has to be the number of texels in the level asked for: GL writes the whole level
    // whatever the size of this vector. Without a GL texture the result stays all zeros.
    std::vector<uint8_t> texels(count * 4, 0);
    const GLESTexture* record = TextureIdMapGLES_Query(id);
    if (record == nullptr || record->texture == 0)
        return texels;
    gGL.BindTexture(0, record->texture, 2);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    if (g_DeviceStateGLES != nullptr)
        gles::Invalidate(g_DeviceStateGLES->textures[0]);
    return texels;
}

// Copies a whole texture, then a region, then tries two copies that have to be refused: one
// between formats of different texel size and one into a texture that has no storage.
TEST_F(GfxDeviceGLESDrawTest, TexturesCopyWithinTheirFormatGroupOnly)
{
    ASSERT_TRUE(g_GraphicsCapsGLES.hasCopyImage);
    std::vector<uint8_t> source(4 * 4 * 4), blank(4 * 4 * 4, 0);
    // The last byte is 63 * 3 + 1 = 190, so nothing wraps: all 64 bytes differ and none is zero. A
    // texel from the wrong place, or one never written, cannot pass for the right one.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 3 + 1);
    const TextureID from = m_Device->CreateTextureID(), to = m_Device->CreateTextureID();
    const TextureID region = m_Device->CreateTextureID(), half = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(from, 2, source.data(), int(source.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(to, 2, blank.data(), int(blank.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(region, 2, blank.data(), int(blank.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // Half-float RGBA takes 8 bytes a texel against 4 for RGBA32, so 4x4 texels need 128 bytes.
    // That difference also puts the two formats in different copy groups.
    const std::vector<uint8_t> halfBlank(4 * 4 * 8, 0);
    m_Device->UploadTexture2D(half, 2, halfBlank.data(), int(halfBlank.size()), 4, 4, kTexFormatRGBAHalf, 1, 0, 0, 0);

    m_Device->CopyTexture(from, to);
    EXPECT_EQ(source, TexelsOf(to, 0, 16));
    // The 2x2 block at (1, 1) lands at (2, 0): row 0 gets texels 5 and 6, row 1 texels 9 and 10.
    m_Device->CopyTexture(from, 0, 0, 0, 1, 1, 2, 2, region, 0, 0, 0, 2, 0);
    const std::vector<uint8_t> copied = TexelsOf(region, 0, 16);
    // Pairs of destination and source texel, counted along rows of four: source (1, 1) is 1 * 4 +
    // 1 = 5 and goes to (2, 0), texel 2; source (2, 2) is 10 and goes to (3, 1), texel 7.
    for (const auto& [target, texel] : {std::pair{2, 5}, {3, 6}, {6, 9}, {7, 10}})
        EXPECT_EQ(std::vector<uint8_t>(source.begin() + texel * 4, source.begin() + texel * 4 + 4),
                  std::vector<uint8_t>(copied.begin() + target * 4, copied.begin() + target * 4 + 4))
            << target;
    // Texel 0 lies outside the copied region and keeps the blank upload.
    EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(copied.begin(), copied.begin() + 4));

    LogCapture log;
    m_Device->CopyTexture(from, half);
    EXPECT_NE(std::string::npos, log.Text().find("Graphics.CopyTexture can only copy between same texture format "
                                                 "groups (OpenGL internal formats: src="))
        << log.Text();
    // A new identifier that nothing was uploaded to has no GL texture behind it yet.
    m_Device->CopyTexture(from, m_Device->CreateTextureID());
    EXPECT_NE(std::string::npos,
              log.Text().find("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                              "RenderTexture that is not created yet?"))
        << log.Text();
    for (TextureID id : {from, to, region, half})
        m_Device->DeleteTexture(id);
}

TEST_F(GfxDeviceGLESDrawTest, ProceduralDrawsUseTheCurrentProgramWithoutVertexArrays)
{
    // The corners come from the vertex number alone: 0 gives (-1, -1), 1 gives (-1, 3) and 2 gives
    // (3, -1). That one triangle covers the whole target, in the same winding as the fixture's.
    const std::string glsl = "#version 330\n"
                             "#ifdef VERTEX\n"
                             "void main() { vec2 p = vec2(gl_VertexID == 2 ? 3.0 : -1.0, gl_VertexID == 1 ? 3.0 : -1.0);\n"
                             "    gl_Position = vec4(p, 0.0, 1.0); }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform vec4 _Tint;\n"
                             "out vec4 colour;\n"
                             "void main() { colour = _Tint; }\n"
                             "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = Lumivex::CreateGpuProgram(6, Blob(glsl), output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ShaderPropertySheet local, global;
    local.SetVector(Lumivex::FastPropertyName("_Tint"), Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    dynamic_array<uint8_t> values;
    // _Tint is a plain uniform here, not part of a block, so this also takes a vector through the
    // default block.
    output.params->PrepareValues(local, global, values, 0, nullptr, nullptr);
    GpuProgram* programs[6] = {nullptr, program};
    const GpuProgramParameters* params[6] = {nullptr, output.params};
    const uint8_t* data[6] = {nullptr, values.data()};
    m_Device->SetShadersThreadable(programs, params, data);
    // Setting the program activates stage 1 and no geometry stage is switched on along with it.
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    EXPECT_FALSE(m_Device->IsShaderActive(3));
    // Three vertices, one instance and no buffer. Green at the centre shows the draw went through
    // without any vertex input.
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(Near(CentrePixel(), {0, 255, 0, 255})) << testing::PrintToString(CentrePixel());
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GfxDeviceGLESDrawTest, RandomWriteTargetsOutsideTheEightSlotsAreRefused)
{
    LogCapture log;
    // The slots are 0 to 7, so 8 is the first index past the end and -1 the first before the
    // start. Neither may leave a target active.
    m_Device->SetRandomWriteTargetTexture(8, m_Device->CreateTextureID());
    m_Device->SetRandomWriteTargetBuffer(-1, 5);
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    EXPECT_NE(std::string::npos, log.Text().find("Random write target index out of bounds")) << log.Text();
    // The last valid slot is accepted, which pins the upper limit from the other side.
    m_Device->SetRandomWriteTargetBuffer(7, 5);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
}

TEST_F(GfxDeviceGLESDrawTest, ARenderSurfacesMipsAreMadeFromItsTopLevel)
{
    RenderSurfaceHandle surface =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, kSurfaceHasMipmaps);
    ASSERT_EQ(0u, surface.object->createFlags & kSurfaceCreateFailedPlatform);
    m_Device->SetRenderTargets(Targets(surface, RenderSurfaceHandle()));
    const float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    m_Device->Clear(1, colour, 1.0f, 0);
    // Another target is bound first, so the surface is no longer being drawn into while its lower
    // levels are written.
    m_Device->SetRenderTargets(Targets(m_Color, RenderSurfaceHandle()));
    m_Device->GenerateRenderSurfaceMips(surface.object);
    const TextureID id(surface.object->textureID);
    // Level 2 is 4x4: made from the cleared top level, not left undefined.
    const std::vector<uint8_t> level2 = TexelsOf(id, 2, 16);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(level2.begin(), level2.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(level2.end() - 4, level2.end()));
    m_Device->DestroyRenderSurface(surface);
}
TEST_F(GfxDeviceGLESDrawTest, ASparseTextureGLRefusesHasSinglePixelPagesAndNoRecord)
{
    // The refusal can only be seen on a GL without sparse textures, so the test is skipped where
    // they exist.
    if (GetGraphicsCaps().sparseTextures != 0)
        GTEST_SKIP() << "this GL has sparse textures";
    // One 64x64 page of four bytes a texel, 16384 bytes, all holding the same value.
    const std::vector<uint8_t> page(64 * 64 * 4, 7);
    // Unsupported: nothing is asked of GL. Claimed but refused by GL: its refusal is logged.
    for (const int claimed : {0, 1})
    {
        // The capability is overwritten to steer the device: at 0 it must not try at all, at 1 it
        // goes ahead and meets the driver's refusal.
        GetGraphicsCaps().sparseTextures = claimed;
        const TextureID texture = m_Device->CreateTextureID();
        LogCapture log;
        const SparseTextureInfo info = m_Device->CreateSparseTexture(texture, 256, 256, kTexFormatRGBA32, 1, 0);
        // Both cases report a page of one pixel and keep no sparse record, so a caller cannot tell
        // them apart by the result; only the log differs.
        EXPECT_EQ(1, info.tileWidth) << claimed;
        EXPECT_EQ(1, info.tileHeight) << claimed;
        EXPECT_EQ(nullptr, FindSparseTextureGLES(texture)) << claimed;
        EXPECT_EQ(claimed != 0, log.Text().find("Sparse textures on OpenGL must be multiple of tile size") !=
                                     std::string::npos)
            << log.Text();
        // glGetError hands out one flag at a time, so it is called until none is left. Otherwise
        // an error from the refused creation would be blamed on the upload below.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        // There is no sparse record for this texture, so the upload has to come to nothing without
        // raising a GL error.
        m_Device->UploadSparseTextureTile(texture, 0, 0, 0, page.data(), int(page.size()), 64 * 4);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        m_Device->DeleteTexture(texture);
    }
}
TEST_F(GfxDeviceGLESDrawTest, DrawsOfAnotherTopologyThanTheGeometryStageReadsAreReported)
{
    ASSERT_TRUE(g_GraphicsCapsGLES.hasGeometryShaders);
    // The geometry stage takes points. A triangle draw therefore does not match, while the points
    // draw at the end does.
    const std::string glsl = "#version 330\n"
                             "#ifdef VERTEX\n"
                             "in vec4 in_POSITION0;\n"
                             "void main() { gl_Position = in_POSITION0; }\n"
                             "#endif\n"
                             "#ifdef GEOMETRY\n"
                             "layout(points) in; layout(points, max_vertices = 1) out;\n"
                             "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "out vec4 colour;\n"
                             "void main() { colour = vec4(1.0); }\n"
                             "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = Lumivex::CreateGpuProgram(6, Blob(glsl), output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ShaderPropertySheet local, global;
    dynamic_array<uint8_t> values;
    // The shaders have no uniforms, but the values are prepared all the same because DrawTriangle
    // hands their data to the device with the program.
    output.params->PrepareValues(local, global, values, 0, nullptr, nullptr);
    const char* const message =
        "The given primitive topology does not match with the topology expected by the geometry shader";
    {
        LogCapture log;
        // Draws triangles and so provokes the message. It also makes m_Vertices, which the points
        // draw below uses again.
        DrawTriangle(program, *output.params, *output.channelAssigns, values);
        EXPECT_NE(std::string::npos, log.Text().find(message)) << log.Text();
    }
    EXPECT_TRUE(m_Device->IsShaderActive(GlslGpuProgramGLES::kStageGeometry));
    // GL refused the mismatched draw; the points draw below is one it takes.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // A fresh capture for the matching draw, so the message from the first one cannot be found in
    // it.
    LogCapture log;
    VertexChannelsInfo layout = {};
    layout.channels[kShaderChannelVertex].format = kChannelFormatFloat;
    layout.channels[kShaderChannelVertex].dimension = 4;
    VertexStreamSource stream;
    stream.buffer = m_Vertices;
    stream.stride = 16;
    DrawBuffersRange range;
    // The same three vertices are now drawn as points, the topology the geometry stage declares.
    range.topology = kPrimitivePoints;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout),
                          *output.channelAssigns);
    EXPECT_EQ(std::string::npos, log.Text().find(message)) << log.Text();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    m_Device->DestroyGpuProgram(program);
}
// The copy rule of grabs: ES refuses copies a desktop GL converts.
TEST_F(GfxDeviceGLESLiveTest, AGrabCopiesOnlyBetweenFormatsTheSourceCovers)
{
    // Formats found by what they hold: one unsigned-normalised red channel, four integer channels.
    gl::TexFormat red = 0, integer = 0;
    // Starts at 1 because 0 serves as the mark for nothing found yet. The first match of each kind
    // is kept, and the assertions below fail if either is missing.
    for (gl::TexFormat format = 1; format < gl::kTexFormatCount; ++format)
    {
        const gl::FormatDesc& desc = gGL.Translate().GetFormatDesc(format);
        // One red byte can also describe other kinds of format, so compressed, float, half and
        // integer ones are ruled out by their flags.
        if (red == 0 && desc.externalFormat == GL_RED && desc.type == GL_UNSIGNED_BYTE &&
            (desc.flags & (gl::kFormatCompressed | gl::kFormatFloat | gl::kFormatHalf | gl::kFormatInteger)) == 0)
            red = format;
        if (integer == 0 && desc.externalFormat == GL_RGBA_INTEGER)
            integer = format;
    }
    ASSERT_NE(0u, red);
    ASSERT_NE(0u, integer);
    const gl::TexFormat rgba8 = 3, rgb8 = 1;
    const gl::TexFormat half = gGL.Translate().GetFormatRT(kRTFormatARGBHalf, 0);
    ASSERT_TRUE(gl::IsFormatIEEE754(half));
    // On ES the source must have all the channels the destination needs: RGBA may go to RGB or
    // red, but RGB cannot supply an alpha. Mixing half-float with normalised formats is refused
    // there too. Desktop GL converts these. Integer formats copy only to integer ones under either
    // rule.
    const struct
    {
        gl::TexFormat source, destination;
        bool es, desktop;
    } cases[] = {
        {rgba8, rgba8, true, true},     {rgba8, rgb8, true, true},        {rgba8, red, true, true},
        {rgb8, rgba8, false, true},     {red, rgb8, false, true},         {red, red, true, true},
        {rgba8, half, false, true},     {half, rgba8, false, true},       {half, half, true, true},
        {rgba8, integer, false, false}, {integer, rgba8, false, false},   {integer, integer, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.destination);
        // The last argument picks the rules: false for ES, true for desktop GL.
        EXPECT_EQ(c.es, gles::CanCopyFramebufferIntoTexture(c.source, c.destination, false));
        EXPECT_EQ(c.desktop, gles::CanCopyFramebufferIntoTexture(c.source, c.destination, true));
    }
}

// Under those rules a grab from a renderbuffer the formats do not let copy blits, or without blits
// goes through memory into an RGBA8 texture; any other destination is reported and left as it was.
// A texture source is drawn into the destination, whatever the two formats.
TEST_F(GfxDeviceGLESLiveTest, AGrabThatCannotCopyBlitsOrReadsThroughMemory)
{
    // The blit capability is switched on again below, so the test first makes sure this GL really
    // has it.
    ASSERT_TRUE(g_GraphicsCapsGLES.hasFramebufferBlit);
    const struct
    {
        int source, destination; // render-texture formats
        bool blit;
        bool textured; // the source's storage is a texture, else a renderbuffer
        bool grabbed;
    } cases[] = {
        {kRTFormatARGB32, kRTFormatARGB32, false, false, true},   // copied
        {kRTFormatARGB32, kRTFormatARGBHalf, true, false, true},  // blitted
        {kRTFormatARGBHalf, kRTFormatARGB32, false, false, true}, // read and uploaded
        {kRTFormatARGB32, kRTFormatARGBHalf, false, false, false},
        {kRTFormatARGB32, kRTFormatARGBHalf, false, true, true}, // drawn
        {kRTFormatARGBHalf, kRTFormatARGB32, false, true, true},
        {kRTFormatARGB32, kRTFormatARGB32, true, true, true},
    };
    // In bytes this is 63.75, 127.5 and 191.25, giving 64, 128 and 191. The destination starts out
    // blue, {0, 0, 255, 255}, so a grab that did nothing is told apart in the first three
    // channels.
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.destination << (c.blit ? " with blits" : "")
                                        << (c.textured ? " from a texture" : ""));
        // The desktop flag goes off for each case so that the stricter ES copy rules apply,
        // although the driver underneath is a desktop one.
        g_GraphicsCapsGLES.isDesktopGL = false;
        g_GraphicsCapsGLES.hasFramebufferBlit = c.blit;
        // Without a texture identifier the surface is stored in a renderbuffer, which cannot be
        // sampled and so cannot be drawn into the destination.
        RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(
            c.textured ? m_Device->CreateTextureID() : TextureID(), 16, 16, 1, 1, 2, c.source, 0);
        RenderSurfaceHandle destination =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, c.destination, 0);
        ASSERT_EQ(0u, source.object->createFlags & kSurfaceCreateFailedPlatform);
        ASSERT_EQ(0u, destination.object->createFlags & kSurfaceCreateFailedPlatform);
        // Confirms that the case tests what its row says: a surface stored in a texture has no
        // renderbuffer.
        ASSERT_EQ(c.textured, static_cast<RenderSurfaceGLES*>(source.object)->buffer == 0);
        m_Device->SetRenderTargets(Targets(destination, RenderSurfaceHandle()));
        m_Device->Clear(1, blue, 1.0f, 0);
        // The source is bound last because the grab reads from the current target.
        m_Device->SetRenderTargets(Targets(source, RenderSurfaceHandle()));
        m_Device->Clear(1, colour, 1.0f, 0);
        LogCapture log;
        m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 0, 0, 16, 16);
        const int expected[4] = {c.grabbed ? 64 : 0, c.grabbed ? 128 : 0, c.grabbed ? 191 : 255, 255};
        const std::vector<uint8_t> texels = TextureTexels(destination);
        // The first and the last texel, at bytes 0 and 1020, stand for the whole image. A
        // difference of 1 is allowed, as half-float sources and the different routes may round
        // differently.
        for (size_t i : {size_t(0), texels.size() - 4})
            for (size_t channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(expected[channel], int(texels[i + channel]), 1) << "texel " << i / 4 << " channel " << channel;
        // The message names the device's own format number, so the destination's render-texture
        // format is translated before it is searched for.
        const int format = int(gGL.Translate().GetFormatRT(c.destination, 0));
        const bool reported =
            log.Text().find("Unsupported render texture format :" + std::to_string(format)) != std::string::npos;
        // The report and the grab exclude each other: each case either fills the destination
        // without the message or leaves it blue with it.
        EXPECT_EQ(!c.grabbed, reported) << log.Text();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // Both capabilities are put back before the clean-up and the next case, which then starts
        // from desktop behaviour again.
        g_GraphicsCapsGLES.isDesktopGL = true;
        g_GraphicsCapsGLES.hasFramebufferBlit = true;
        // The back buffer takes over as target, since the fixture used here has no colour surface
        // of its own, and both surfaces are unbound before they are destroyed.
        m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
        m_Device->DestroyRenderSurface(source);
        m_Device->DestroyRenderSurface(destination);
    }
}
} // namespace

// Constants through the Metal device: built-in matrices, constant buffers, material values and the
// constant ring.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
class PlainProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};

// A parameter set with one constant buffer (name index 7, bind index 0) holding the given built-in
// matrices at the given offsets.
GpuProgramParameters MatrixParams(int size, const std::vector<std::pair<const char*, int>>& matrices)
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name.index = 7;
    buffer.m_Size = size;
    buffer.m_BindIndex = 0;
    params.GetConstantBuffers().push_back(buffer);
    for (const auto& matrix : matrices)
        params.AddMatrixParam(matrix.first, matrix.second, 0, 0, 4, 4, 0, nullptr);
    return params;
}

// A view with a mirrored axis and a perspective projection, set on the device; the view returned.
Matrix4x4f SetMatrixTestCamera(GfxDeviceMetal& device)
{
    Matrix4x4f view;
    view.SetTRS(Vector3f(-4.0f, 1.0f, -10.0f), Quaternionf(-0.1f, 0.3f, 0.0f, 0.95f), Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    return view;
}

glm::mat4 ToGlm(const Matrix4x4f& matrix)
{
    return glm::make_mat4(matrix.m_Data);
}

// Built-in matrices were written at offsets the shader asset stores, unchecked against their
// constant buffer: one past its end wrote into the next buffer of the block or past the ring.
TEST_F(MetalDeviceTest, BuiltInMatricesGoIntoTheirConstantBufferAndOneOutsideItIsSkipped)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const char* const names[6] = {
        "glstate_matrix_mvp",  "glstate_matrix_modelview0",           "tavlo_ObjectToWorld",
        "tavlo_WorldToObject", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};
    std::vector<std::pair<const char*, int>> all;
    for (int i = 0; i < 6; ++i)
        all.emplace_back(names[i], 16 + 64 * i);
    const GpuProgramParameters vertexParams = MatrixParams(16 + 64 * 6, all);
    // 32 + 64 passes the end of a 64-byte buffer.
    const GpuProgramParameters fragmentParams = MatrixParams(64, {{"glstate_matrix_mvp", 32}});
    PlainProgram vertex;
    PlainProgram fragment;
    GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* params[6] = {nullptr, &vertexParams, &fragmentParams, nullptr, nullptr, nullptr};

    Matrix4x4f world;
    world.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2.0f, 0.5f, 1.5f));
    const Matrix4x4f view = SetMatrixTestCamera(device);
    device.SetWorldMatrix(world);

    LogCapture log;
    device.SetShadersThreadable(programs, params, nullptr);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    // Vertex buffer 0 and fragment buffer 0 each bound once, then moved to the second draw's block.
    ASSERT_GE(pass.binds.size(), 4u);
    const StandInMetal::Bind vertexBind = pass.binds[0];
    EXPECT_EQ(vertexBind.target, 1);
    EXPECT_EQ(vertexBind.index, 0);
    ASSERT_NE(vertexBind.buffer, nullptr);
    EXPECT_EQ(pass.binds[1].target, 2);
    EXPECT_EQ(pass.binds[1].buffer, vertexBind.buffer);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    EXPECT_EQ(blockSize, 512u + 256u);
    EXPECT_EQ(pass.binds[2].buffer, nullptr); // the offset only
    EXPECT_EQ(pass.binds[2].offset, vertexBind.offset + blockSize);

    const std::vector<uint8_t> ring = m_Gpu.Contents(vertexBind.buffer);
    const glm::mat4 w = ToGlm(world);
    const glm::mat4 wv = ToGlm(view) * w;
    const glm::mat4 expected[6] = {ToGlm(device.GetDeviceProjectionMatrix()) * wv,
                                   wv,
                                   w,
                                   glm::inverse(w),
                                   glm::transpose(wv),
                                   glm::transpose(glm::inverse(wv))};
    for (int draw = 0; draw < 2; ++draw)
    {
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(testing::Message() << "draw " << draw << ", matrix " << i);
            float written[16];
            memcpy(written, ring.data() + vertexBind.offset + draw * blockSize + 16 + 64 * i, sizeof(written));
            const float* reference = glm::value_ptr(expected[i]);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(written[k], reference[k], 1e-4f * std::max(1.0f, std::abs(reference[k]))) << k;
        }
    }
    // The fragment buffer (at 512 in the block) and what follows it stay untouched.
    const size_t fragmentStart = size_t(pass.binds[1].offset);
    for (size_t k = fragmentStart; k < vertexBind.offset + blockSize; ++k)
        ASSERT_EQ(ring[k], 0) << k;
    const std::string text = log.Text();
    const std::string error = "Built-in matrix 0 at offset 32 does not fit in its constant buffer of 64 bytes";
    const size_t first = text.find(error);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(error, first + 1), std::string::npos) << text;
    device.PresentFrame();
    // The frame published what it wrote before its commit.
    EXPECT_GE(m_Gpu.PublishedBytes(vertexBind.buffer), vertexBind.offset + 2 * blockSize);
}

// Each draw's block starts as a copy of the one before, but a draw writes its matrices over it
// only where they go: the values around them must come along, a value written between draws must
// reach the next draw and no earlier one, and a matrix two programs read goes to both. Two buffers
// of a program at one index share their place in the block, so the matrices of both land there
// one after the other in program order: the second buffer's.
TEST_F(MetalDeviceTest, EachDrawsBlockKeepsTheValuesAroundItsOwnMatrices)
{
    InitializeBuiltinShaderParamNames();
    for (const bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "two buffers at one index" : "one buffer");
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        GpuProgramParameters vertexParams =
            shared ? MatrixParams(168, {{"tavlo_ObjectToWorld", 16}})
                   : MatrixParams(168, {{"glstate_matrix_mvp", 16}, {"tavlo_ObjectToWorld", 80}});
        if (shared)
        {
            GpuProgramParameters::ConstantBuffer second = vertexParams.GetConstantBuffers()[0];
            second.m_Name.index = 8;
            vertexParams.GetConstantBuffers().push_back(second);
            vertexParams.AddMatrixParam("glstate_matrix_mvp", 16, 0, 0, 4, 4, 1, nullptr);
        }
        const GpuProgramParameters fragmentParams = MatrixParams(80, {{"glstate_matrix_mvp", 8}});
        PlainProgram vertex;
        PlainProgram fragment;
        GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[6] = {nullptr, &vertexParams, &fragmentParams, nullptr, nullptr, nullptr};
        const Matrix4x4f view = SetMatrixTestCamera(device);
        device.SetShadersThreadable(programs, params, nullptr);
        metal::ConstantBuffersMetal& ring = device.GetConstantBuffers();
        // Values of the programs' own, before and after the matrices.
        const auto mark = [&ring](uint8_t vertexValue, uint8_t fragmentValue)
        {
            memset(ring.GetConstants(1, 0), vertexValue, 16);
            memset(ring.GetConstants(1, 0) + 144, vertexValue, 24);
            memset(ring.GetConstants(2, 0), fragmentValue, 8);
            memset(ring.GetConstants(2, 0) + 72, fragmentValue, 8);
        };
        mark(0xA1, 0xB1);
        Matrix4x4f worlds[3];
        for (int d = 0; d < 3; ++d)
        {
            worlds[d].SetTRS(Vector3f(1.0f + d, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f + 0.1f * d, 0.1f, 0.88f),
                             Vector3f(2.0f, 0.5f, 1.5f + d));
            if (d == 2)
                mark(0xA2, 0xB2);
            device.SetWorldMatrix(worlds[d]);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(pass.draws.size(), 3u);
        ASSERT_GE(pass.binds.size(), 2u);
        const size_t vertexStart = pass.binds[0].offset, fragmentStart = pass.binds[1].offset;
        const size_t blockSize = size_t(ring.GetBlockSize());
        // Three blocks made, the fourth waiting: the second buffer's place is the one bound.
        EXPECT_EQ(int64_t(vertexStart) - (ring.GetCurrentOffset() - 3 * int64_t(blockSize)), shared ? 256 : 0);
        device.PresentFrame();
        const std::vector<uint8_t> bytes = m_Gpu.Contents(pass.binds[0].buffer);
        for (size_t d = 0; d < 3; ++d)
        {
            SCOPED_TRACE(testing::Message() << "draw " << d);
            const uint8_t* vertexBlock = bytes.data() + vertexStart + d * blockSize;
            const uint8_t* fragmentBlock = bytes.data() + fragmentStart + d * blockSize;
            const uint8_t vertexValue = d < 2 ? 0xA1 : 0xA2, fragmentValue = d < 2 ? 0xB1 : 0xB2;
            for (size_t k = 0; k < 16; ++k)
                ASSERT_EQ(vertexBlock[k], vertexValue) << k;
            for (size_t k = 144; k < 168; ++k)
                ASSERT_EQ(vertexBlock[k], vertexValue) << k;
            for (size_t k : {0, 1, 7, 72, 79})
                ASSERT_EQ(fragmentBlock[k], fragmentValue) << k;
            const glm::mat4 w = ToGlm(worlds[d]);
            const glm::mat4 mvp = ToGlm(device.GetDeviceProjectionMatrix()) * ToGlm(view) * w;
            // The floats expected in the vertex buffer from 16 on, and in the fragment one from 8.
            std::vector<float> vertexFloats(glm::value_ptr(mvp), glm::value_ptr(mvp) + 16);
            if (!shared)
                vertexFloats.insert(vertexFloats.end(), glm::value_ptr(w), glm::value_ptr(w) + 16);
            const std::pair<const uint8_t*, std::vector<float>> expected[2] = {
                {vertexBlock + 16, vertexFloats},
                {fragmentBlock + 8, std::vector<float>(glm::value_ptr(mvp), glm::value_ptr(mvp) + 16)}};
            for (const auto& [at, floats] : expected)
                for (size_t k = 0; k < floats.size(); ++k)
                {
                    float written;
                    memcpy(&written, at + 4 * k, 4);
                    EXPECT_NEAR(written, floats[k], 1e-4f * std::max(1.0f, std::abs(floats[k]))) << k;
                }
        }
        DestroyDevice();
    }
}

// Constant-buffer sizes come from the shader asset, and a draw whose buffers need more than a 2 MiB
// ring buffer had its values and matrices written past the buffer's end.
TEST_F(MetalDeviceTest, ConstantBuffersBeyondARingBufferAreNeitherWrittenNorBound)
{
    InitializeBuiltinShaderParamNames();
    const int mib = 1048576;
    const int cases[][2] = {{3 * mib, 64}, {mib + mib / 2, mib}};
    for (const auto& sizes : cases)
    {
        SCOPED_TRACE(testing::Message() << sizes[0] << " and " << sizes[1] << " bytes");
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        LogCapture log;
        const GpuProgramParameters huge = MatrixParams(sizes[0], {{"glstate_matrix_mvp", 16}});
        const GpuProgramParameters second = MatrixParams(sizes[1], {{"glstate_matrix_mvp", 0}});
        const GpuProgramParameters plain = MatrixParams(80, {{"glstate_matrix_mvp", 16}});
        PlainProgram vertex;
        PlainProgram fragment;
        GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[6] = {nullptr, &huge, &second, nullptr, nullptr, nullptr};
        SetMatrixTestCamera(device);
        for (int frame = 0; frame < 2; ++frame)
        {
            device.SetShadersThreadable(programs, params, nullptr);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            EXPECT_EQ(device.GetConstantBuffers().GetConstants(1, 0), nullptr);
            const StandInMetal::Pass pass = m_Gpu.Passes().back();
            EXPECT_EQ(pass.draws.size(), 2u);
            EXPECT_TRUE(pass.binds.empty());
            device.PresentFrame();
        }
        const std::string error = "Metal: the constant buffers of a draw need more than the 2097152 bytes of a "
                                  "constant buffer; their values are not written";
        const std::string text = log.Text();
        const size_t first = text.find(error);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(error, first + 1), std::string::npos) << text;
        // Programs that fit are written and bound again.
        const GpuProgramParameters* fitting[6] = {nullptr, &plain, nullptr, nullptr, nullptr, nullptr};
        device.SetShadersThreadable(programs, fitting, nullptr);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(pass.binds.size(), 1u);
        float written;
        memcpy(&written, m_Gpu.Contents(pass.binds[0].buffer).data() + pass.binds[0].offset + 16, 4);
        EXPECT_NE(written, 0.0f);
        device.PresentFrame();
        DestroyDevice();
    }
}

// The two inverses: the affine ones while world and view are affine (the view's kept until it
// changes), the general one for a world carrying a projection; each draw's against glm's.
TEST_F(MetalDeviceTest, InverseBuiltInMatricesFollowEachWorldAndViewAffineOrNot)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const GpuProgramParameters params =
        MatrixParams(128, {{"tavlo_WorldToObject", 0}, {"glstate_matrix_invtrans_modelview0", 64}});
    PlainProgram vertex;
    GpuProgram* programs[6] = {nullptr, &vertex, nullptr, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    Matrix4x4f affine;
    affine.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2.0f, 0.5f, 1.5f));
    Matrix4x4f projective = affine;
    projective.m_Data[3] = 0.25f;
    Matrix4x4f view;
    view.SetTRS(Vector3f(-4.0f, 1.0f, -10.0f), Quaternionf(-0.1f, 0.3f, 0.0f, 0.95f), Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f otherView;
    otherView.SetTRS(Vector3f(3.0f, 0.0f, 2.0f), Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f), Vector3f(1.0f, 2.0f, 1.0f));
    struct Draw
    {
        const Matrix4x4f* world;
        const Matrix4x4f* view;
    };
    const Draw draws[] = {{&affine, &view}, {&affine, &otherView}, {&projective, &otherView}, {&affine, &view}};
    device.SetShadersThreadable(programs, sets, nullptr);
    for (const Draw& draw : draws)
    {
        device.SetViewMatrix(*draw.view);
        device.SetWorldMatrix(*draw.world);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(4u, pass.draws.size());
    ASSERT_FALSE(pass.binds.empty());
    const std::vector<uint8_t> ring = m_Gpu.Contents(pass.binds[0].buffer);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    for (size_t d = 0; d < 4; ++d)
    {
        SCOPED_TRACE(testing::Message() << "draw " << d);
        const glm::mat4 w = ToGlm(*draws[d].world);
        const glm::mat4 wv = ToGlm(*draws[d].view) * w;
        glm::mat4 inverseWorld = glm::inverse(w);
        if (d == 2) // the world's inverse is the affine one whatever its bottom row says
        {
            glm::mat4 upper = w;
            upper[0][3] = upper[1][3] = upper[2][3] = 0.0f;
            inverseWorld = glm::inverse(upper);
        }
        const glm::mat4 expected[2] = {inverseWorld, glm::transpose(glm::inverse(wv))};
        for (int i = 0; i < 2; ++i)
        {
            float written[16];
            memcpy(written, ring.data() + pass.binds[0].offset + d * blockSize + 64 * i, sizeof(written));
            const float* reference = glm::value_ptr(expected[i]);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(written[k], reference[k], 1e-4f * std::max(1.0f, std::abs(reference[k])))
                    << "matrix " << i << ", element " << k;
        }
    }
    device.PresentFrame();
}

dynamic_array<uint8_t> ProgramBlob(const char* entry, const char* source)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    const uint32_t offset = uint32_t(4 + strlen(entry) + 1);
    blob.resize_initialized(offset + strlen(source));
    memcpy(blob.data(), &offset, 4);
    memcpy(blob.data() + 4, entry, strlen(entry) + 1);
    memcpy(blob.data() + offset, source, strlen(source));
    return blob;
}

// One constant buffer (bind index 0, 256 bytes) with a value of each shape and type.
GpuProgramParameters MaterialParams()
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("mw_Material");
    buffer.m_Size = 256;
    buffer.m_BindIndex = 0;
    params.GetConstantBuffers().push_back(buffer);
    params.AddVectorParam("mw_Tint", 0, 0, 0, 4, 0, nullptr);
    params.AddVectorParam("mw_Count", 16, 0, 1, 1, 0, nullptr);    // int
    params.AddVectorParam("mw_Flags", 20, 3, 2, 1, 0, nullptr);    // bool[3]
    params.AddVectorParam("mw_Gloss", 24, 0, 3, 1, 0, nullptr);    // half
    params.AddVectorParam("mw_Offsets", 32, 3, 0, 2, 0, nullptr);  // float2[3]
    params.AddMatrixParam("mw_Bones", 64, 2, 0, 4, 4, 0, nullptr); // float4x4[2]
    params.AddVectorParam("mw_Outside", 252, 0, 0, 4, 0, nullptr); // ends past the buffer
    params.UpdateParamBufferSize();
    return params;
}

template<typename T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST_F(MetalDeviceTest, MaterialValuesGoIntoTheRingInTheSourcesLayoutAndOverridesIntoTheNextDraw)
{
    PropertyNameRegistryScope names;
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device.CreateGpuProgram(
        Lumivex::kGpuProgramMetalVS, ProgramBlob("vs_main", "vertex float4 vs_main(uint v [[vertex_id]]) {}"), output);
    GpuProgram* fragment = device.CreateGpuProgram(Lumivex::kGpuProgramMetalFS,
                                                   ProgramBlob("fs_main", "fragment half4 fs_main() {}"), output);
    ASSERT_TRUE(vertex != nullptr && fragment != nullptr);
    ASSERT_TRUE(vertex->IsSupported() && fragment->IsSupported());

    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    local.SetVector(Lumivex::FastPropertyName("mw_Tint"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    local.SetFloat(Lumivex::FastPropertyName("mw_Count"), 2.9f);
    const float flags[3] = {0.0f, 2.5f, -1.0f};
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Flags"), ShaderPropertySheet::kFloat, flags, 4, 3);
    local.SetFloat(Lumivex::FastPropertyName("mw_Gloss"), 1.0f);
    const Vector4f offsets[3] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Offsets"), ShaderPropertySheet::kVector, offsets, 16, 3);
    float bones[32];
    for (int i = 0; i < 32; ++i)
        bones[i] = float(i) - 3.5f;
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Bones"), ShaderPropertySheet::kMatrix, bones, 64, 2);
    local.SetVector(Lumivex::FastPropertyName("mw_Outside"), Vector4f(7, 7, 7, 7));

    const GpuProgramParameters params = MaterialParams();
    dynamic_array<uint8_t> vertexValues(kMemTempAlloc);
    params.PrepareValues(local, global, vertexValues, 0, nullptr, nullptr);
    GpuProgram* programs[6] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* values[6] = {nullptr, vertexValues.data(), nullptr, nullptr, nullptr, nullptr};
    LogCapture log;
    device.SetShadersThreadable(programs, sets, values);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    ShaderPropertySheet overrides(kMemShader);
    overrides.SetFloat(Lumivex::FastPropertyName("mw_Count"), -2.9f);
    device.SetShaderPropertiesCopied(overrides);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    ASSERT_GE(pass.binds.size(), 2u);
    const StandInMetal::Bind bind = pass.binds[0];
    ASSERT_EQ(bind.target, 1);
    ASSERT_NE(bind.buffer, nullptr);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    // The second draw reads the next block: only the offset moves.
    EXPECT_EQ(pass.binds.back().buffer, nullptr);
    EXPECT_EQ(pass.binds.back().offset, bind.offset + blockSize);

    const std::vector<uint8_t> ring = m_Gpu.Contents(bind.buffer);
    for (int draw = 0; draw < 2; ++draw)
    {
        SCOPED_TRACE(testing::Message() << "draw " << draw);
        const size_t base = bind.offset + size_t(draw) * blockSize;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 4 * i), 0.25f * float(i + 1));
        EXPECT_EQ(ReadAt<int32_t>(ring, base + 16), draw == 0 ? 2 : -2);
        EXPECT_EQ(ring[base + 20], 0);
        EXPECT_EQ(ring[base + 21], 1);
        EXPECT_EQ(ring[base + 22], 1);
        EXPECT_EQ(ReadAt<uint16_t>(ring, base + 24), 0x3C00);
        const float packed[6] = {1, 2, 5, 6, 9, 10};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 32 + 4 * i), packed[i]) << i;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 64 + 4 * i), bones[i]) << i;
        for (size_t k = 252; k < 256; ++k)
            EXPECT_EQ(ring[base + k], 0) << k;
    }
    device.SetShadersThreadable(programs, sets, values);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // The value that leaves its buffer is said once for the program, however often it is applied.
    const std::string outside = "Metal: a value of 16 bytes at offset 252 does not fit in its constant buffer of 256 "
                                "bytes";
    const std::string text = log.Text();
    EXPECT_NE(text.find(outside), std::string::npos) << text;
    EXPECT_EQ(text.find(outside, text.find(outside) + 1), std::string::npos) << text;

    // The pipeline is made with the programs' entry functions.
    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(m_Gpu.FunctionName(pipelines[0].vertexFunction), "vs_main");
    EXPECT_EQ(m_Gpu.FunctionName(pipelines[0].fragmentFunction), "fs_main");
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    // Destroying the programs takes their pipeline and functions with them.
    device.DestroyGpuProgram(vertex);
    device.DestroyGpuProgram(fragment);
    EXPECT_EQ(m_Gpu.LivePipelines(), 0);
    EXPECT_EQ(m_Gpu.LiveFunctions(), 0);
    EXPECT_FALSE(device.IsShaderActive(1));
}

// Two constant buffers of a stage stored with one bind index share the room of the later one:
// values and built-in matrices of the earlier, larger one were bounded by its own stored size and
// written past the block (past the ring buffer's end for a block at its end).
TEST_F(MetalDeviceTest, BuffersSharingABindIndexAreWrittenOnlyWithinTheRoomTheyShare)
{
    PropertyNameRegistryScope names;
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device.CreateGpuProgram(
        Lumivex::kGpuProgramMetalVS, ProgramBlob("vs_main", "vertex float4 vs_main(uint v [[vertex_id]]) {}"), output);
    GpuProgram* fragment = device.CreateGpuProgram(Lumivex::kGpuProgramMetalFS,
                                                   ProgramBlob("fs_main", "fragment half4 fs_main() {}"), output);
    ASSERT_TRUE(vertex != nullptr && fragment != nullptr);

    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer large;
    large.m_Name = Lumivex::FastPropertyName("mw_Large");
    large.m_Size = 4096;
    large.m_BindIndex = 0;
    GpuProgramParameters::ConstantBuffer small = large;
    small.m_Name = Lumivex::FastPropertyName("mw_Small");
    small.m_Size = 256;
    params.GetConstantBuffers().push_back(large);
    params.GetConstantBuffers().push_back(small);
    params.AddVectorParam("mw_Near", 16, 0, 0, 4, 0, nullptr);
    params.AddVectorParam("mw_Far", 1024, 0, 0, 4, 0, nullptr);
    params.AddMatrixParam("glstate_matrix_mvp", 2048, 0, 0, 4, 4, 0, nullptr);
    params.AddVectorParam("mw_Own", 32, 0, 0, 4, 1, nullptr);
    params.UpdateParamBufferSize();

    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    local.SetVector(Lumivex::FastPropertyName("mw_Near"), Vector4f(1, 2, 3, 4));
    local.SetVector(Lumivex::FastPropertyName("mw_Far"), Vector4f(5, 6, 7, 8));
    local.SetVector(Lumivex::FastPropertyName("mw_Own"), Vector4f(9, 10, 11, 12));
    dynamic_array<uint8_t> values(kMemTempAlloc);
    params.PrepareValues(local, global, values, 0, nullptr, nullptr);
    SetMatrixTestCamera(device);
    GpuProgram* programs[6] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* streams[6] = {nullptr, values.data(), nullptr, nullptr, nullptr, nullptr};
    LogCapture log;
    device.SetShadersThreadable(programs, sets, streams);
    const metal::ConstantBuffersMetal& ring = device.GetConstantBuffers();
    EXPECT_EQ(ring.GetAllocatedSize(1, 0), 256);
    const int room = ring.GetBlockOffset(1, 0);
    const size_t blockSize = size_t(ring.GetBlockSize());
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 1u);
    ASSERT_FALSE(pass.binds.empty());
    const StandInMetal::Bind bind = pass.binds[0];
    ASSERT_EQ(bind.target, 1);
    const std::vector<uint8_t> bytes = m_Gpu.Contents(bind.buffer);
    // The bind is the shared room at the block's end; what fits in it is written, and nothing
    // that the larger buffer's offsets would reach past it.
    EXPECT_EQ(size_t(room) + 256, blockSize);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ReadAt<float>(bytes, bind.offset + 16 + 4 * i), float(i + 1)) << i;
        EXPECT_EQ(ReadAt<float>(bytes, bind.offset + 32 + 4 * i), float(i + 9)) << i;
    }
    const auto bytesAt = [&](size_t from, size_t count)
    {
        return std::vector<uint8_t>(bytes.begin() + long(bind.offset + from),
                                    bytes.begin() + long(bind.offset + from + count));
    };
    EXPECT_EQ(bytesAt(1024, 16), std::vector<uint8_t>(16, 0)) << "the value past the room";
    EXPECT_EQ(bytesAt(2048, 64), std::vector<uint8_t>(64, 0)) << "the matrix past the room";
    const std::string error = "Built-in matrix 0 at offset 2048 does not fit in its constant buffer of 256 bytes";
    EXPECT_NE(log.Text().find(error), std::string::npos) << log.Text();
    const std::string valueError = "Metal: a value of 16 bytes at offset 1024 does not fit in its constant buffer of "
                                   "256 bytes";
    EXPECT_NE(log.Text().find(valueError), std::string::npos) << log.Text();
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    device.DestroyGpuProgram(vertex);
    device.DestroyGpuProgram(fragment);
}

// The ring on its own over the stand-in, the frame numbers set by hand.
class ConstantRingTest : public testing::Test
{
protected:
    ConstantRingTest() : m_SavedFrame(g_FrameCounter.load()), m_SavedSafe(g_SafeFrame.load())
    {
        g_FrameCounter = 1;
        g_SafeFrame = 0;
    }
    ~ConstantRingTest() override
    {
        g_FrameCounter = m_SavedFrame;
        g_SafeFrame = m_SavedSafe;
    }
    StandInMetal m_Gpu;
    uint32_t m_SavedFrame;
    uint32_t m_SavedSafe;
};

TEST_F(ConstantRingTest, BuffersAreReusedOnlyOnceTheGpuCompletedTheirFrame)
{
    ConstantBuffersMetal ring(m_Gpu);
    ring.Clear();
    ring.Reset();
    BufferHandle first = ring.GetCurrentBuffer();
    ASSERT_NE(first, nullptr);
    // Frames 2..5 while the GPU completed none: each needs a buffer of its own.
    std::vector<BufferHandle> seen = {first};
    for (uint32_t frame = 2; frame <= 5; ++frame)
    {
        g_FrameCounter = frame;
        ring.Reset();
        seen.push_back(ring.GetCurrentBuffer());
    }
    EXPECT_EQ(std::set<BufferHandle>(seen.begin(), seen.end()).size(), 5u);
    // Each is labelled with the frame that made it.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(m_Gpu.BufferLabelOf(seen[i]), "ConstBuffer_" + std::to_string(i + 1));
    EXPECT_EQ(ring.GetBufferCount(), 5);
    EXPECT_EQ(ring.GetFreeBuffersNum(), 0);
    EXPECT_EQ(m_Gpu.LiveBuffers(), 5);

    // Once frame 1 completed, the ring comes round to the first buffer and takes it again.
    g_SafeFrame = 1;
    g_FrameCounter = 6;
    ring.Reset();
    EXPECT_EQ(ring.GetCurrentBuffer(), first);
    EXPECT_EQ(ring.GetBufferCount(), 5);

    // A block that no longer fits moves to another buffer, at offset 0, its offsets kept.
    ring.BeginAllocConstants();
    ring.AllocConstantSpace(1, 100, 0);
    ring.AllocConstantSpace(2, 300, 3);
    ring.EndAllocConstants();
    EXPECT_EQ(ring.GetBlockSize(), 256 + 512);
    uint8_t* vertexConstants = ring.GetConstants(1, 0);
    ASSERT_NE(vertexConstants, nullptr);
    vertexConstants[0] = 42;
    EXPECT_EQ(ring.GetConstants(2, 3) - vertexConstants, 256);
    int draws = 1;
    while (ring.GetCurrentBuffer() == first)
    {
        ring.CopyPreviousBlockForNewDrawCall();
        ++draws;
        // Every draw sees the values of the one before at the same place in its block.
        ASSERT_EQ(ring.GetConstants(1, 0)[0], 42) << draws;
    }
    EXPECT_EQ(ring.GetCurrentOffset(), 0);
    EXPECT_EQ(draws, ConstantBuffersMetal::kBufferSize / (256 + 512) + 1);
    EXPECT_EQ(m_Gpu.PublishedBytes(first), size_t(ConstantBuffersMetal::kBufferSize / (256 + 512) * (256 + 512)));

    // Sixty idle frames with everything completed shrink the ring.
    g_SafeFrame = 1000;
    const int before = ring.GetBufferCount();
    for (int frame = 0; frame < 59; ++frame)
        ring.Sync();
    EXPECT_EQ(ring.GetBufferCount(), before);
    ring.Sync();
    EXPECT_EQ(ring.GetBufferCount(), before - std::max(1, (before - 1) / 3));
    EXPECT_EQ(m_Gpu.LiveBuffers(), ring.GetBufferCount());
    ring.Clear();
    EXPECT_EQ(m_Gpu.LiveBuffers(), 0);
}
// A block's rooms are forgotten when the next block starts, also after more allocations than
// the ring lists one by one (a shader asset may store that many constant buffers): a room left
// over would let a writer of the next draw write outside that draw's block.
TEST_F(ConstantRingTest, TheNextBlockForgetsEveryRoomOfThePreviousOne)
{
    ConstantBuffersMetal ring(m_Gpu);
    ring.Clear();
    ring.Reset();
    const int allocations[] = {3, ConstantBuffersMetal::kStages * ConstantBuffersMetal::kBindIndices + 40};
    for (const int count : allocations)
    {
        SCOPED_TRACE(testing::Message() << count << " allocations");
        ring.BeginAllocConstants();
        // One room taken again and again, then rooms of their own.
        for (int i = 0; i < count; ++i)
            ring.AllocConstantSpace(1, 16, 0);
        for (int bind = 0; bind < 10; ++bind)
            ring.AllocConstantSpace(3, 16, bind);
        ring.EndAllocConstants();
        EXPECT_EQ(ring.GetAllocatedSize(3, 9), 16);
        EXPECT_EQ(ring.GetAllocatedSize(1, 0), 16);
        ring.CopyPreviousBlockForNewDrawCall();

        ring.BeginAllocConstants();
        ring.AllocConstantSpace(2, 32, 4);
        ring.EndAllocConstants();
        int leftOver = 0;
        for (int stage = 0; stage < ConstantBuffersMetal::kStages; ++stage)
            for (int bind = 0; bind < ConstantBuffersMetal::kBindIndices; ++bind)
                if ((stage != 2 || bind != 4) &&
                    (ring.GetAllocatedSize(stage, bind) != 0 || ring.GetBlockOffset(stage, bind) != 0))
                    ++leftOver;
        EXPECT_EQ(leftOver, 0);
        EXPECT_EQ(ring.GetAllocatedSize(2, 4), 32);
        ring.CopyPreviousBlockForNewDrawCall();
    }
    ring.Clear();
}
} // namespace metal

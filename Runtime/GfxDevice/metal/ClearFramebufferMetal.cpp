#include "Runtime/GfxDevice/metal/ClearFramebufferMetal.h"

#include <cstring>

#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace metal
{
const char* const kClearShaderSource =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"
    "struct ClearInput { float4 position [[attribute(0)]]; half4 color [[attribute(1)]]; };\n"
    "struct ClearOutput { float4 position [[position]]; half4 color; };\n"
    "vertex ClearOutput mtlClearVertexShader(ClearInput input [[stage_in]],\n"
    "                                        constant Globals& globals [[buffer(0)]])\n"
    "{\n"
    "    ClearOutput output;\n"
    "    output.position = globals.glstate_matrix_mvp * float4(input.position.xyz, 1.0);\n"
    "    output.color = input.color;\n"
    "    return output;\n"
    "}\n"
    "fragment half4 mtlClearFragmentShader(ClearOutput input [[stage_in]])\n"
    "{\n"
    "    return input.color;\n"
    "}\n";

namespace
{
struct ClearVertex
{
    float position[4];
    float color[4];
};

GpuProgramMetal* CompileClearProgram(GfxDeviceMetal& device, int stage, const char* entry)
{
    GpuProgramMetal* program = TAVLO_NEW(GpuProgramMetal, kMemGfxDevice)(device.GetApi());
    if (!program->CreateFromSource(stage, kClearShaderSource, strlen(kClearShaderSource), entry))
    {
        TAVLO_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    program->SetName("Hidden/InternalClearMetal");
    return program;
}
} // namespace

bool InitializeClearFramebuffer(ClearFramebufferDrawQuad& quad, GfxDeviceMetal& device)
{
    if (quad.vertexProgram != nullptr)
        return true;
    quad.vertexProgram = CompileClearProgram(device, kStageVertex, "mtlClearVertexShader");
    if (quad.vertexProgram == nullptr)
        return false;
    quad.fragmentProgram = CompileClearProgram(device, kStageFragment, "mtlClearFragmentShader");
    if (quad.fragmentProgram == nullptr)
    {
        UninitializeClearFramebuffer(quad, device);
        return false;
    }

    // The model-view-projection matrix, written by the draw path, is all the vertex stage reads:
    // "Globals" at buffer 0, the matrix at its offset 0.
    quad.vertexParams = TAVLO_NEW(GpuProgramParameters, kMemGfxDevice)();
    GpuProgramParameters::ConstantBuffer globals;
    globals.m_Name = Lumivex::FastPropertyName("Globals");
    globals.m_Size = 64;
    globals.m_BindIndex = 0;
    quad.vertexParams->GetConstantBuffers().push_back(globals);
    quad.vertexParams->AddMatrixParam("glstate_matrix_mvp", 0, 0, metal::kShaderParamFloat, 4, 4, 0, nullptr);
    quad.vertexParams->UpdateParamBufferSize();
    quad.fragmentParams = TAVLO_NEW(GpuProgramParameters, kMemGfxDevice)();
    quad.fragmentParams->UpdateParamBufferSize();

    quad.channels = ChannelAssigns();
    quad.channels.Bind(kShaderChannelVertex, 0);
    quad.channels.Bind(kShaderChannelColor, 1);
    for (int32_t& slot : quad.vertexProgram->m_ChannelSlots)
        slot = -1;
    quad.vertexProgram->m_ChannelSlots[kShaderChannelVertex] = 0;
    quad.vertexProgram->m_ChannelSlots[kShaderChannelColor] = 1;

    VertexChannelsInfo layout;
    layout.channels[kShaderChannelVertex] = {0, uint8_t(offsetof(ClearVertex, position)), kChannelFormatFloat, 4};
    layout.channels[kShaderChannelColor] = {0, uint8_t(offsetof(ClearVertex, color)), kChannelFormatFloat, 4};
    quad.declaration = device.GetVertexDeclaration(layout);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    quad.indices = device.CreateIndexBuffer();
    device.UpdateBuffer(quad.indices, 0, kGfxBufferLabelInternal, sizeof(indices), indices, 0);
    quad.vertices = device.CreateVertexBuffer();
    return true;
}

void ClearFramebuffer(ClearFramebufferDrawQuad& quad, GfxDeviceMetal& device, uint32_t flags, const float color[4])
{
    enum
    {
        kStages = 6
    };
    const DeviceBlendState* blend = device.GetBlendState();
    const DeviceRasterState* raster = device.GetRasterState();
    const DeviceDepthState* depth = device.GetDepthState();
    const DeviceStencilState* stencil = device.GetStencilState();
    const int stencilReference = device.GetStencilReference();
    GpuProgram* savedPrograms[kStages] = {};
    const GpuProgramParameters* savedParams[kStages] = {};
    for (int stage = 1; stage < kStages; ++stage)
    {
        savedPrograms[stage] = device.GetActiveProgram(stage);
        savedParams[stage] = device.GetActiveParams(stage);
    }

    GpuProgram* programs[kStages] = {nullptr, quad.vertexProgram, quad.fragmentProgram};
    const GpuProgramParameters* params[kStages] = {nullptr, quad.vertexParams, quad.fragmentParams};
    device.SetShadersThreadable(programs, params, nullptr);

    GfxBlendState blendRecord = {};
    for (GfxBlendState::RenderTarget& target : blendRecord.renderTarget)
    {
        target.writeMask = (flags & 1) != 0 ? 15 : 0;
        target.srcBlend = target.srcBlendAlpha = 1; // One
        target.dstBlend = target.dstBlendAlpha = 0; // Zero
    }
    GfxDepthState depthRecord = {};
    depthRecord.depthWrite = (flags & 2) != 0 ? 1 : 0;
    depthRecord.depthFunc = kFuncAlways;
    GfxStencilState stencilRecord = {};
    stencilRecord.readMask = stencilRecord.writeMask = 255;
    stencilRecord.stencilFuncFront = stencilRecord.stencilFuncBack = kFuncAlways;
    if ((flags & 4) != 0)
    {
        stencilRecord.stencilEnable = 1;
        stencilRecord.stencilPassOpFront = stencilRecord.stencilPassOpBack = kStencilOpZero;
    }
    GfxRasterState rasterRecord = {};
    rasterRecord.cullMode = kCullOff;
    device.SetBlendState(device.CreateBlendState(blendRecord));
    device.SetDepthState(device.CreateDepthState(depthRecord));
    device.SetStencilState(device.CreateStencilState(stencilRecord), 0);
    device.SetRasterState(device.CreateRasterState(rasterRecord));
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    {
        DeviceMVPMatricesState savedMatrices(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        // At the far plane: a quad clear leaves the far depth.
        const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        ClearVertex vertices[4];
        for (int i = 0; i < 4; ++i)
            vertices[i] = {{corners[i][0], corners[i][1], -100.0f, 1.0f}, {color[0], color[1], color[2], color[3]}};
        device.UpdateBuffer(quad.vertices, 1, kGfxBufferLabelInternal, sizeof(vertices), vertices, 0);
        VertexStreamSource stream;
        stream.buffer = quad.vertices;
        stream.stride = sizeof(ClearVertex);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        device.DrawBuffers(quad.indices, &stream, 1, &range, 1, quad.declaration, quad.channels);

        device.SetWireframe(wireframe);
        device.SetShadersThreadable(savedPrograms, savedParams, nullptr);
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetStencilState(stencil, stencilReference);
        device.SetRasterState(raster);
        device.InvalidateState();
    }
}

void UninitializeClearFramebuffer(ClearFramebufferDrawQuad& quad, GfxDeviceMetal& device)
{
    if (quad.vertexProgram != nullptr)
        TAVLO_DELETE(quad.vertexProgram, kMemGfxDevice);
    if (quad.fragmentProgram != nullptr)
        TAVLO_DELETE(quad.fragmentProgram, kMemGfxDevice);
    if (quad.vertexParams != nullptr)
        TAVLO_DELETE(quad.vertexParams, kMemGfxDevice);
    if (quad.fragmentParams != nullptr)
        TAVLO_DELETE(quad.fragmentParams, kMemGfxDevice);
    if (quad.vertices != nullptr)
        device.DeleteBuffer(quad.vertices);
    if (quad.indices != nullptr)
        device.DeleteBuffer(quad.indices);
    quad = ClearFramebufferDrawQuad();
}
} // namespace metal

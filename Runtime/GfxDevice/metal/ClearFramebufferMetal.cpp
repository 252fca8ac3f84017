/*
 * Clears and copies framebuffers by drawing quads with shaders compiled at run time from the Metal
 * source held here. The clear half goes through the device's regular state and immediate-mode
 * calls, so it saves what it replaces and puts it back; the blit half encodes its own render pass
 * directly. Each half keeps what it builds in a quad struct owned by the caller, and a non-null
 * vertex program or function marks that struct as built. Initialisation has to succeed before the
 * matching draw, and uninitialising returns the struct to its empty state so that it can be built
 * again.
 */
#include "Runtime/GfxDevice/metal/ClearFramebufferMetal.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace metal
{
// The entry point names, the attribute numbers and the name glstate_matrix_mvp are repeated in
// InitializeClearFramebuffer, so a change here has to be made there too. The vertex stage takes
// only xyz and sets w to 1.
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
// Gives back a program that is ready to use or null, never a half-built one: a failed compile
// deletes the object before returning. The caller owns the result.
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
    // Testing the vertex program alone is enough, because a failure further down empties the whole
    // quad. A non-null pointer therefore means that everything else was built as well.
    if (quad.vertexProgram != nullptr)
        return true;
    quad.vertexProgram = CompileClearProgram(device, kStageVertex, "mtlClearVertexShader");
    if (quad.vertexProgram == nullptr)
        return false;
    quad.fragmentProgram = CompileClearProgram(device, kStageFragment, "mtlClearFragmentShader");
    if (quad.fragmentProgram == nullptr)
    {
        // Drops the vertex program that did compile; if it stayed, the next call would take the
        // early return above with no fragment program.
        UninitializeClearFramebuffer(quad);
        return false;
    }

    // The model-view-projection matrix, written by the draw path, is all the vertex stage reads:
    // "Globals" at buffer 0, the matrix at its offset 0.
    quad.vertexParams = TAVLO_NEW(GpuProgramParameters, kMemGfxDevice)();
    GpuProgramParameters::ConstantBuffer globals;
    globals.m_Name = Lumivex::FastPropertyName("Globals");
    // Sixteen floats of four bytes, the size of one float4x4.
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
    // Every channel starts as unused, then the two the shader reads get their slots. These slots,
    // the bindings in quad.channels and the attribute numbers in the shader source must agree:
    // position 0, colour 1.
    for (int32_t& slot : quad.vertexProgram->m_ChannelSlots)
        slot = -1;
    quad.vertexProgram->m_ChannelSlots[kShaderChannelVertex] = 0;
    quad.vertexProgram->m_ChannelSlots[kShaderChannelColor] = 1;
    return true;
}

// Expects a quad that InitializeClearFramebuffer has built. The bits of flags combine: 5 (1 + 4)
// writes colour and zeroes stencil while depth writes stay off. One quad does it all in a single
// draw.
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
    // Stage indices start at 1, so entry 0 stays null in these arrays and in the ones passed for
    // the clear.
    for (int stage = 1; stage < kStages; ++stage)
    {
        savedPrograms[stage] = device.GetActiveProgram(stage);
        savedParams[stage] = device.GetActiveParams(stage);
    }

    // The entries after the first three are null too, so no program of the interrupted draw is
    // passed on for the later stages.
    GpuProgram* programs[kStages] = {nullptr, quad.vertexProgram, quad.fragmentProgram};
    const GpuProgramParameters* params[kStages] = {nullptr, quad.vertexParams, quad.fragmentParams};
    device.SetShadersThreadable(programs, params, nullptr);

    GfxBlendState blendRecord = {};
    for (GfxBlendState::RenderTarget& target : blendRecord.renderTarget)
    {
        // A clear without colour still draws the quad, with all four channels masked off. With
        // factors One and Zero the result is colour * 1 + old * 0, so the clear colour replaces
        // the old one even when its alpha is below 1.
        target.writeMask = (flags & 1) != 0 ? 15 : 0;
        target.srcBlend = target.srcBlendAlpha = 1; // One
        target.dstBlend = target.dstBlendAlpha = 0; // Zero
    }
    GfxDepthState depthRecord = {};
    depthRecord.depthWrite = (flags & 2) != 0 ? 1 : 0;
    // The quad lies at the far depth, so an ordinary depth comparison would reject it wherever
    // something nearer was drawn.
    depthRecord.depthFunc = kFuncAlways;
    GfxStencilState stencilRecord = {};
    stencilRecord.readMask = stencilRecord.writeMask = 255;
    stencilRecord.stencilFuncFront = stencilRecord.stencilFuncBack = kFuncAlways;
    if ((flags & 4) != 0)
    {
        stencilRecord.stencilEnable = 1;
        // Zero is written by the pass operation, which is enough because both the stencil and the
        // depth test let every fragment through.
        stencilRecord.stencilPassOpFront = stencilRecord.stencilPassOpBack = kStencilOpZero;
    }
    GfxRasterState rasterRecord = {};
    rasterRecord.cullMode = kCullOff;
    device.SetBlendState(device.CreateBlendState(blendRecord));
    device.SetDepthState(device.CreateDepthState(depthRecord));
    device.SetStencilState(device.CreateStencilState(stencilRecord), 0);
    device.SetRasterState(device.CreateRasterState(rasterRecord));
    // In wireframe the quad would cover only its edges, so the mode is turned off for this draw
    // and restored below.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    {
        DeviceMVPMatricesState savedMatrices(device);
        // The near and far distances are -1 and 100 and the view looks down negative z, so
        // vertices at z = -100 land on the far plane. The corners run from 0 to 1 in x and y,
        // which spans the whole target.
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        // At the far plane: a quad clear leaves the far depth.
        device.ImmediateBegin(kPrimitiveQuads, &quad.channels);
        device.ImmediateColor(color[0], color[1], color[2], color[3]);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();

        // The saved state goes back only after ImmediateEnd, so the quad is drawn with the clear
        // state. Invalidating comes last, so that the next draw sets up the encoder again from the
        // restored values.
        device.SetWireframe(wireframe);
        device.SetShadersThreadable(savedPrograms, savedParams, nullptr);
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetStencilState(stencil, stencilReference);
        device.SetRasterState(raster);
        device.InvalidateState();
    }
}

void UninitializeClearFramebuffer(ClearFramebufferDrawQuad& quad)
{
    if (quad.vertexProgram != nullptr)
        TAVLO_DELETE(quad.vertexProgram, kMemGfxDevice);
    if (quad.fragmentProgram != nullptr)
        TAVLO_DELETE(quad.fragmentProgram, kMemGfxDevice);
    if (quad.vertexParams != nullptr)
        TAVLO_DELETE(quad.vertexParams, kMemGfxDevice);
    if (quad.fragmentParams != nullptr)
        TAVLO_DELETE(quad.fragmentParams, kMemGfxDevice);
    // With all pointers null again, a second call deletes nothing and a later
    // InitializeClearFramebuffer rebuilds the quad.
    quad = ClearFramebufferDrawQuad();
}

// Positions are already in clip space, so no matrix is needed: one float4 carries x and y in its
// first half and the texture coordinates in its second.
const char* const kBlitShaderSource =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct BlitInput { float4 position [[attribute(0)]]; };\n"
    "struct BlitOutput { float4 position [[position]]; float2 uv; };\n"
    "vertex BlitOutput vprog(BlitInput input [[stage_in]])\n"
    "{\n"
    "    BlitOutput output;\n"
    "    output.position = float4(input.position.xy, 0.0, 1.0);\n"
    "    output.uv = input.position.zw;\n"
    "    return output;\n"
    "}\n"
    "constexpr sampler blitSampler(filter::linear, address::clamp_to_edge);\n"
    "fragment half4 fshader(BlitOutput input [[stage_in]], texture2d<half> source [[texture(0)]])\n"
    "{\n"
    "    return source.sample(blitSampler, input.uv);\n"
    "}\n";

namespace
{
// (x, y, u, v) with v = 0 at the top of the screen, and the two triangles.
const float kBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Both triangles share the diagonal from vertex 0 at (-1, 1) to vertex 2 at (1, -1).
const uint16_t kBlitIndices[6] = {0, 1, 2, 2, 3, 0};

uint64_t TexturePixelFormat(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && surface->texture != nullptr ? surface->pixelFormat : 0;
}
} // namespace

// Works in two parts: functions, buffers and vertex layout are made on the first call, the
// pipeline whenever the destination's format changes. A pipeline that fails to build is logged and
// left null while the result is still true; BlitFramebuffer then draws nothing and the next call
// tries again.
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceMetal& device, RenderSurfaceMetal* destination)
{
    MetalApi& api = device.GetApi();
    if (quad.vertexFunction == nullptr)
    {
        LibraryHandle library = CreateMTLLibraryFromSource(api, kBlitShaderSource, strlen(kBlitShaderSource));
        if (library == nullptr)
            return false;
        quad.vertexFunction = api.NewFunctionWithName(library, "vprog");
        quad.fragmentFunction = api.NewFunctionWithName(library, "fshader");
        api.ReleaseLibrary(library);
        if (quad.vertexFunction == nullptr || quad.fragmentFunction == nullptr)
        {
            // Releases whichever of the two functions was found, so the next call starts from an
            // empty quad.
            UninitializeBlitFramebuffer(quad, api);
            return false;
        }
        quad.vertices = api.NewBuffer(kBlitVertices, sizeof(kBlitVertices));
        quad.indices = api.NewBuffer(kBlitIndices, sizeof(kBlitIndices));
        RenderPipelineDescriptor& layout = quad.vertexDescriptor;
        layout.attributes[0].format = kVertexFormatFloat4;
        layout.attributes[0].offset = 0;
        layout.attributes[0].bufferIndex = 0;
        // Four floats of four bytes for each vertex, so the sixteen floats of kBlitVertices make
        // four vertices.
        layout.layouts[0].stride = 16;
        layout.layouts[0].stepFunction = 1;
        layout.layouts[0].stepRate = 1;
    }
    const uint64_t format = TexturePixelFormat(destination);
    // A pipeline is tied to the pixel format of its colour target, not to one texture, so moving
    // between two surfaces of equal format only swaps the pointer. The previous destination is
    // read here and has to be alive still.
    if (quad.destination != nullptr && quad.pipeline != nullptr && TexturePixelFormat(quad.destination) == format)
    {
        quad.destination = destination;
        return true;
    }
    if (quad.pipeline != nullptr)
        api.ReleasePipeline(quad.pipeline);
    // Works on a copy, so the stored descriptor keeps only the vertex layout and nothing of one
    // format reaches the next pipeline.
    RenderPipelineDescriptor descriptor = quad.vertexDescriptor;
    descriptor.vertexFunction = quad.vertexFunction;
    descriptor.fragmentFunction = quad.fragmentFunction;
    descriptor.colorCount = 1;
    descriptor.sampleCount = 1;
    descriptor.colors[0].pixelFormat = format;
    descriptor.colors[0].blendingEnabled = false;
    descriptor.label = "Final Blit";
    core::string error, reason;
    quad.pipeline = api.NewRenderPipelineState(descriptor, error, reason);
    if (quad.pipeline == nullptr)
        printf_console("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), reason.c_str());
    quad.destination = destination;
    return true;
}

void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceMetal& device, TextureID source)
{
    if (quad.pipeline == nullptr || quad.destination == nullptr || quad.destination->texture == nullptr)
        return;
    MetalApi& api = device.GetApi();
    RenderPassDescriptor pass;
    pass.color[0].texture = quad.destination->texture;
    // The quad covers every pixel, so loading the old contents would be wasted work.
    pass.color[0].loadAction = kLoadActionDontCare;
    pass.color[0].storeAction = kStoreActionStore;
    EncoderHandle encoder = device.BeginOwnPass(pass);
    if (encoder == nullptr)
        return;
    api.SetRenderPipelineState(encoder, quad.pipeline);
    api.SetCullMode(encoder, 0);
    // The binding cache described the previous encoder: this one gets the buffer whatever it says.
    device.SetBufferFiltered(1, quad.vertices, 0, 0);
    api.SetTexture(encoder, 2, device.GetTextures().GetNativeTexture(source), 0);
    api.DrawIndexedPrimitives(encoder, kPrimitiveTypeTriangle, 6, quad.indices, 0, 1);
    device.EndOwnPass();
}

// Needs only the API, not the device, and accepts a partly built quad because each handle is
// tested by itself.
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, MetalApi& api)
{
    if (quad.vertexFunction != nullptr)
        api.ReleaseFunction(quad.vertexFunction);
    if (quad.fragmentFunction != nullptr)
        api.ReleaseFunction(quad.fragmentFunction);
    if (quad.vertices != nullptr)
        api.ReleaseBuffer(quad.vertices);
    if (quad.indices != nullptr)
        api.ReleaseBuffer(quad.indices);
    if (quad.pipeline != nullptr)
        api.ReleasePipeline(quad.pipeline);
    quad = BlitFramebufferDrawQuad();
}
} // namespace metal

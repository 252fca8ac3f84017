// A material's pass drawn on the Metal device over the stand-in, directly and through the threaded
// client: its programs become Metal functions in the pipeline, and the draw's constant buffers hold
// the material's colour and the built-in matrix the program reads. The device once took passes on
// the main-thread path, which it ignores, so a material drew with no programs and no values.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestQuad.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShader.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/RuntimeStartup.h"

namespace metal
{
namespace
{
// make_mat4 copies the 16 floats column by column, so products of these matrices come out in the
// same order as the floats in the constant buffer.
glm::mat4 AsGlm(const Matrix4x4f& matrix)
{
    return glm::make_mat4(matrix.m_Data);
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copied with memcpy because a byte offset need not be aligned for a float; at + 4 must not
    // pass the end of the bytes.
    float value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The runtime with the object model and the shader registries, as the engine has them before a
// shader loads.
class MetalMaterialDrawTest : public testing::Test
{
protected:
    MetalMaterialDrawTest() : m_SavedCaps(GetGraphicsCaps())
    {
        // An earlier test in the process may have left the types registered. They are started here
        // only if Shader is missing or has no factory, and m_StartedTypes then tells the
        // destructor to clean up what this object started.
        if (Tavlo::Type::FindTypeByName("Shader") == nullptr || TypeOf<Shader>()->GetFactory() == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
            TypeManager::Get().CallInitializeTypes();
            TypeManager::Get().CallPostInitializeTypes();
            m_StartedTypes = true;
        }
        keywords::Initialize();
        shadertag::Initialize();
    }
    ~MetalMaterialDrawTest() override
    {
        if (m_StartedTypes)
            TypeManager::Get().CleanupAllTypes();
        GetGraphicsCaps() = m_SavedCaps;
    }
    bool m_StartedTypes = false;

    // Built before the constructor's body and destroyed after the destructor's, so the types are
    // started and cleaned up while the runtime is up.
    RuntimeStartupScope m_Runtime;
    GraphicsCaps m_SavedCaps;
};

TEST_F(MetalMaterialDrawTest, AMaterialPassDrawsWithItsFunctionsColourAndMatricesDirectAndThreaded)
{
    InitializeBuiltinShaderParamNames();
    // Asked before the call below, which may make the context: the test cleans up at its end only
    // a context that was not there before.
    const bool startedContext = g_SharedPassContext == nullptr;
    ShaderPassContextInitialize();
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        StandInMetal gpu;
        StandInShell shell(&gpu, 320, 200);
        SetMetalShell(&shell);
        GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
            threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 256 * 1024);
        // Threaded, the client's worker starts the real device; otherwise the test makes it and
        // has to delete it at the end.
        GfxThreadableDevice* real = threaded ? client->GetGfxDeviceWorker()->Startup(kGfxRendererMetal, true, false)
                                             : static_cast<GfxThreadableDevice*>(CreateMetalGfxDevice());
        ASSERT_NE(real, nullptr);
        client->SetRealGfxDevice(real);
        client->FinishRendering();
        GfxDevice* savedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(client);

        // The shader and its material are made on the client, as the engine makes them.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(client->GetRenderer(), kGfxRendererMetal);
        EXPECT_EQ(Lumivex::CheckGpuProgramUsable(Lumivex::kGpuProgramMetalVS), 0);
        ASSERT_NE(shader->GetParsedForm(), nullptr);
        BuildMetalTestShader(*shader, false);
        ASSERT_NE(shader->GetLumivexShader(), nullptr);
        Material* material = Material::CreateMaterial(*shader, 0);
        // Four different values that floats hold exactly, so the checks can use equality and a
        // swapped channel would show.
        const ColorRGBAf tint(0.25f, 0.5f, 0.75f, 0.125f);
        material->SetColor(Lumivex::FastPropertyName("_Color"), tint);

        // Rotation, offset and uneven scale together make a transposed or wrongly ordered product
        // show up. The quaternions are only close to unit length, which does not matter here, as
        // the expected matrix is built from these same matrices.
        Matrix4x4f world;
        world.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2.0f, 0.5f, 1.5f));
        Matrix4x4f view;
        view.SetTRS(Vector3f(-4.0f, 1.0f, -10.0f), Quaternionf(-0.1f, 0.3f, 0.0f, 0.95f), Vector3f(1, 1, -1));
        Matrix4x4f projection;
        // The aspect 1.6 is the shell's 320 / 200.
        projection.SetPerspective(60.0f, 1.6f, 0.3f, 1000.0f);

        RunClientThreadBounded([&] {
            SetThreadedGfxDevice(client); // the material's pass reaches the device of its thread
            {
                // The block ends the quad's life on this thread before the last FinishRendering,
                // so anything its destructor sends to the client comes before that call.
                MetalTestQuad quad(*client);
                client->BeginFrame();
                const float black[4] = {0, 0, 0, 1};
                client->Clear(3, black, 1.0f, 0); // colour and depth
                client->SetProjectionMatrix(projection);
                client->SetViewMatrix(view);
                client->SetWorldMatrix(world);
                ShaderPassContext context;
                // With the material's display-list cache, as the renderers apply passes: a client
                // without a worker once recorded the pass and never replayed it.
                const ChannelAssigns* channels = material->SetPassSlow(0, context, -1, true);
                ASSERT_NE(channels, nullptr);
                quad.Draw(*channels);
                client->EndFrame();
                client->PresentFrame();
                client->FinishRendering();
            }
            client->FinishRendering();
            SetThreadedGfxDevice(nullptr);
        });
        gpu.WaitForIdle();

        const std::vector<StandInMetal::Pass> passes = gpu.Passes();
        ASSERT_EQ(passes.size(), 1u);
        const StandInMetal::Pass& pass = passes[0];
        EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionClear); // the clear folded into the pass
        ASSERT_EQ(pass.draws.size(), 1u);
        EXPECT_EQ(pass.draws[0].count, 6);
        const std::vector<RenderPipelineDescriptor> pipelines = gpu.Pipelines();
        ASSERT_EQ(pipelines.size(), 1u);
        EXPECT_EQ(pass.draws[0].pipeline, gpu.PipelineAt(0));
        EXPECT_EQ(gpu.FunctionName(pipelines[0].vertexFunction), "vs_color");
        EXPECT_EQ(gpu.FunctionName(pipelines[0].fragmentFunction), "fs_color");
        EXPECT_EQ(pipelines[0].attributes[0].format, kVertexFormatFloat3);

        // The constant buffers bound for the draw: vertex index 0, fragment index 0, one ring buffer.
        const StandInMetal::Bind* vertexBind = nullptr;
        const StandInMetal::Bind* fragmentBind = nullptr;
        for (const StandInMetal::Bind& bind : pass.binds)
        {
            // The first bind at index 0 is kept for each stage; later ones do not replace it.
            if (bind.target == 1 && bind.index == 0 && vertexBind == nullptr)
                vertexBind = &bind;
            if (bind.target == 2 && bind.index == 0 && fragmentBind == nullptr)
                fragmentBind = &bind;
        }
        ASSERT_TRUE(vertexBind != nullptr && fragmentBind != nullptr);
        ASSERT_EQ(vertexBind->buffer, fragmentBind->buffer);
        const std::vector<uint8_t> ring = gpu.Contents(vertexBind->buffer);
        const float color[4] = {tint.r, tint.g, tint.b, tint.a};
        for (int i = 0; i < 4; ++i)
        {
            // The vertex block starts with a matrix of 16 floats, 64 bytes, and the colour
            // follows; the fragment block starts with the colour. For i = 2 the blue 0.75 is at
            // vertex offset + 72 and fragment offset + 8.
            EXPECT_EQ(FloatAt(ring, vertexBind->offset + 64 + 4 * i), color[i]) << i;
            EXPECT_EQ(FloatAt(ring, fragmentBind->offset + 4 * i), color[i]) << i;
        }
        // The projection is read back from the real device, as it may differ from the one handed
        // to the client. World applies first, then view, then projection.
        const GfxDeviceMetal& metalDevice = *static_cast<GfxDeviceMetal*>(real);
        const glm::mat4 mvp = AsGlm(metalDevice.GetDeviceProjectionMatrix()) * AsGlm(view) * AsGlm(world);
        const float* expected = glm::value_ptr(mvp);
        // The tolerance is relative above 1 and absolute below: an expected 50 allows 0.005, an
        // expected 0.2 allows 0.0001.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(FloatAt(ring, vertexBind->offset + 4 * k), expected[k],
                        1e-4f * std::max(1.0f, std::abs(expected[k])))
                << k;
        EXPECT_EQ(gpu.Commits(), 1);

        // The material goes before the shader it was made from, and both while the client is still
        // the current device; FinishRendering follows for any work their destruction queued.
        DestroySingleObject(material);
        DestroySingleObject(shader);
        client->FinishRendering();
        SetGfxDevice(savedDevice);
        if (!threaded)
        {
            // The client lets go of the real device before that is deleted, so it holds no
            // dangling pointer when it is deleted in turn.
            client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(real, kMemGfxDevice);
        }
        TAVLO_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        gpu.WaitForIdle();
        SetMetalShell(nullptr);
        EXPECT_EQ(gpu.LiveFunctions(), 0);
        EXPECT_EQ(gpu.LivePipelines(), 0);
    }
    if (startedContext)
        ShaderPassContextCleanup();
}
} // namespace
} // namespace metal

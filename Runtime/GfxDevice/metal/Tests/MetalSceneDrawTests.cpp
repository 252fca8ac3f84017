// A camera drawing a mesh renderer with a textured material through the Metal device over the
// stand-in, the device made as the engine makes it (directly, behind the unthreaded client, behind
// the render thread's client): per frame one pass with the camera's clear folded in, one draw of the
// mesh's indices with the material's functions, texture and sampler, and the renderer's matrices in
// the ring; nothing of the stand-in's left once the objects and the device are gone.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShader.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace metal
{
namespace
{
float SceneFloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

class MetalSceneDrawTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        InitializeBuiltinShaderParamNames();
        CameraTesting::s_ScreenWidth = 64;
        CameraTesting::s_ScreenHeight = 48;
        m_SavedCaps = GetGraphicsCaps();
        m_SavedPass = g_SharedPassContext;
        // The shared context is replaced by the fixture's own, the one the tests also hand to the
        // camera's Render, so both routes see the same state.
        g_SharedPassContext = &m_Pass;
        m_SavedDevice = GetUncheckedGfxDevice();
    }
    void TearDown() override
    {
        g_SharedPassContext = m_SavedPass;
        // The device and the threading mode are restored here as well, because a test that stops
        // at a failed ASSERT does not reach DestroySceneAndDevice. The base class, set up first,
        // is torn down last.
        SetGfxDevice(m_SavedDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        GetGraphicsCaps() = m_SavedCaps;
        CameraFixture::TearDown();
    }
    // Lists the object for DestroySceneAndDevice. A null is reported as a failure and returned,
    // but not listed, so the clean-up has no null to handle.
    template<class T>
    T* Keep(T* object)
    {
        EXPECT_NE(nullptr, object);
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    template<class T>
    T* New()
    {
        return Keep(static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault)));
    }
    // The objects go latest first while the device that drew them is there, then the device.
    void DestroySceneAndDevice()
    {
        // The game objects go first, since their renderers refer to meshes and materials in
        // m_Objects; the renderer update runs between the two, before those are destroyed.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        Renderer::UpdateAllRenderersInternal(true);
        // In the textured mesh test this gives mesh, material, texture, shader, so the material
        // goes before the texture and shader it refers to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        RenderTexture::SetActive(nullptr);
        // A map that was running before StartDevice is left alone; the flag is then cleared for
        // the next mode.
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        m_StartedMap = false;
        // As the graphics clean-up does: the meshes' declarations went with the device.
        CleanupMeshVertexFormatManager();
        DestroyGfxDevice();
        SetGfxDevice(m_SavedDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }

    enum Mode
    {
        kDirect,
        kClient,
        kRenderThread
    };
    static const char* ModeName(Mode mode)
    {
        return mode == kDirect ? "direct" : mode == kClient ? "client" : "render thread";
    }
    // The device over the shell's stand-in as the engine makes it in that mode, made the current
    // one with the mesh formats and the render-texture map started.
    GfxDevice* StartDevice(Mode mode, StandInShell& shell)
    {
        // The shell must be in place before a device is made over it. The flags matter to the two
        // client modes only; kDirect does not use them.
        SetMetalShell(&shell);
        const uint32_t flags = mode == kRenderThread ? uint32_t(kGfxCreateDeviceThreaded) : 0u;
        GfxDevice* device = mode == kDirect ? CreateRealGfxDevice(kGfxRendererMetal, false)
                                            : CreateClientGfxDevice(kGfxRendererMetal, flags);
        if (device == nullptr)
            return nullptr;
        SetGfxDevice(device);
        InitializeMeshVertexFormatManager();
        // Asked before Initialize, since afterwards it could no longer tell who started the map.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        return device;
    }

    ShaderPassContext m_Pass;
    ShaderPassContext* m_SavedPass = nullptr;
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_SavedDevice = nullptr;
    std::vector<Object*> m_Objects;
    bool m_StartedMap = false;
};

TEST_F(MetalSceneDrawTest, ACameraDrawsATexturedMeshRendererPerFrameDirectAndThreaded)
{
    for (Mode mode : {kDirect, kClient, kRenderThread})
    {
        SCOPED_TRACE(ModeName(mode));
        StandInMetal gpu;
        StandInShell shell(&gpu, 64, 48);
        GfxDevice* device = StartDevice(mode, shell);
        ASSERT_NE(device, nullptr);
        GfxDeviceClient* client = GfxDeviceClient::FromDevice(*device);
        EXPECT_EQ(client != nullptr, mode != kDirect);
        // Native texture handles and the device projection are asked of the real device, which
        // sits behind the client in two of the modes.
        GfxDevice& real = client != nullptr ? *client->GetRealDevice() : *device;

        Shader* shader = New<Shader>();
        BuildMetalTestShader(*shader, true);
        ASSERT_TRUE(shader->IsSupported());
        Texture2D* texture = New<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
        // i % 2 is the column and i / 2 the row: i = 3 sets pixel (1, 1) to red 0.75. The pixels
        // and the filter are set before UpdateImageData, so they are in place when it runs.
        for (int i = 0; i < 4; ++i)
            texture->SetPixel(0, i % 2, i / 2, ColorRGBAf(0.25f * float(i), 0.5f, 1.0f, 1.0f));
        texture->SetFilterMode(1); // bilinear
        texture->UpdateImageData();
        Material* material = Keep(Material::CreateMaterial(*shader, 0));
        material->SetTexture("_MainTex", texture);
        const ColorRGBAf tint(0.5f, 0.25f, 1.0f, 1.0f);
        material->SetColor(Lumivex::FastPropertyName("_Color"), tint);
        Mesh* quad = Keep(SampleScene::MakeQuadMesh());

        GameObject& drawn = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&drawn);
        drawn.SetSupportedMessagesDirty();
        Transform& transform = *drawn.QueryComponentTransform();
        // The object's centre is 6 units from the camera in depth, from z = -5 to z = 1, inside
        // the near and far planes of 0.3 and 100. The offset and scale make a missing world matrix
        // show in the product.
        transform.SetPosition(Vector3f(0.5f, -0.25f, 1.0f));
        transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        MeshRenderer& renderer = *drawn.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(quad);
        renderer.SetMaterial(material, 0);

        Camera& camera = MakeCamera();
        TransformOf(camera).SetPosition(Vector3f(0, 0, -5));
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.4f, 1.0f));
        camera.SetFov(60.0f);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        camera.SetRenderingPath(kRenderPathForward);

        // Three equal frames: nothing moves between them, so one expected matrix serves all three
        // passes, and a pass or commit too many or too few shows in the counts.
        for (int frame = 0; frame < 3; ++frame)
        {
            device->BeginFrame();
            Renderer::UpdateAllRenderersInternal(true);
            CullResults results;
            camera.Cull(results, 0);
            // Starts after culling, so it counts only what is logged while the camera renders.
            LogCapture log;
            camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
            EXPECT_EQ(0u, log.Count()) << log.Text();
            device->EndFrame();
            device->PresentFrame();
        }
        device->FinishRendering();
        gpu.WaitForIdle();

        const TextureHandle native =
            reinterpret_cast<TextureHandle>(real.GetNativeTexturePointer(texture->GetTextureID()));
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(gpu.TextureOf(native).width, 2);
        const std::vector<StandInMetal::Pass> passes = gpu.Passes();
        ASSERT_EQ(passes.size(), 3u);
        EXPECT_EQ(gpu.Commits(), 3);
        // The device's projection of the camera's, with the camera's view and the renderer's world.
        Matrix4x4f projection;
        projection = camera.GetProjectionMatrix();
        // Turns the camera's projection in place into the one the device uses, so that the
        // expected matrix can be compared with what reached the constant buffer.
        real.CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLTextureCoords, false);
        const glm::mat4 mvp = glm::make_mat4(projection.m_Data) *
                              glm::make_mat4(camera.GetWorldToCameraMatrix().m_Data) *
                              glm::make_mat4(transform.GetLocalToWorldMatrix().m_Data);
        for (size_t p = 0; p < passes.size(); ++p)
        {
            SCOPED_TRACE(p);
            const StandInMetal::Pass& pass = passes[p];
            EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionClear);
            EXPECT_FLOAT_EQ(pass.descriptor.clearColor[0][2], 0.4f);
            ASSERT_EQ(pass.draws.size(), 1u);
            const StandInMetal::Draw& draw = pass.draws[0];
            EXPECT_EQ(uint32_t(draw.count), quad->GetSubMesh(0).indexCount);
            const RenderPipelineDescriptor pipeline = *static_cast<const RenderPipelineDescriptor*>(draw.pipeline);
            EXPECT_EQ(gpu.FunctionName(pipeline.vertexFunction), "vs_color");
            EXPECT_EQ(gpu.FunctionName(pipeline.fragmentFunction), "fs_textured");
            // The handle is the one the real device gives for the material's own texture, so a
            // default texture bound in its place would fail here.
            EXPECT_EQ(draw.textures[1][0], native);
            ASSERT_NE(draw.samplers[1][0], nullptr);
            EXPECT_EQ(gpu.SamplerOf(draw.samplers[1][0]).minFilter, 1); // bilinear

            const StandInMetal::Bind* vertexBind = nullptr;
            // The loop does not stop at a match, so the last vertex bind at index 0 that has a
            // buffer is the one checked.
            for (const StandInMetal::Bind& bind : pass.binds)
                if (bind.target == 1 && bind.index == 0 && bind.buffer != nullptr)
                    vertexBind = &bind;
            ASSERT_NE(vertexBind, nullptr);
            const std::vector<uint8_t> ring = gpu.Contents(vertexBind->buffer);
            const float* expected = glm::value_ptr(mvp);
            // Element k is 4 * k bytes in, column by column: k = 12 starts the last column at byte
            // 48, and the tint follows at byte 64. The error allowed grows with values above 1, so
            // an expected 20 may be off by 0.002.
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(SceneFloatAt(ring, vertexBind->offset + 4 * k), expected[k],
                            1e-4f * std::max(1.0f, std::abs(expected[k])))
                    << k;
            EXPECT_EQ(SceneFloatAt(ring, vertexBind->offset + 64), tint.r);
        }

        DestroySceneAndDevice();
        gpu.WaitForIdle();
        SetMetalShell(nullptr);
        EXPECT_EQ(gpu.LiveTextures(), 0);
        EXPECT_EQ(gpu.LiveSamplers(), 0);
        EXPECT_EQ(gpu.LivePipelines(), 0);
        EXPECT_EQ(gpu.LiveFunctions(), 0);
        EXPECT_EQ(gpu.LiveLibraries(), 0);
    }
}
TEST_F(MetalSceneDrawTest, ACameraRendersIntoARenderTextureThatIsReadBackDirectAndThreaded)
{
    // A render texture's surfaces had no Metal texture: the camera's pass attached nothing and a
    // read of it failed. Anti-aliased, the pass resolves into the texture that is sampled and read.
    for (const int samples : {1, 4})
        for (Mode mode : {kDirect, kClient, kRenderThread})
        {
            SCOPED_TRACE(ModeName(mode));
            SCOPED_TRACE(samples);
            StandInMetal gpu;
            StandInShell shell(&gpu, 64, 48);
            GfxDevice* device = StartDevice(mode, shell);
            ASSERT_NE(device, nullptr);
            GfxDeviceClient* client = GfxDeviceClient::FromDevice(*device);
            GfxDevice& real = client != nullptr ? *client->GetRealDevice() : *device;

            RenderTexture* target = New<RenderTexture>();
            // A size unlike the 64 by 48 screen lets the width check below tell this texture from
            // the back buffer. Size, formats and sample count are all set before Create, so that
            // the surfaces are made with them.
            target->SetWidth(16);
            target->SetHeight(8);
            target->SetColorFormat(kRTFormatARGB32);
            target->SetDepthFormat(kDepthFormat24);
            target->SetAntiAliasing(samples);
            ASSERT_TRUE(target->Create());
            Camera& camera = MakeCamera();
            TransformOf(camera).SetPosition(Vector3f(0, 0, -5));
            camera.SetClearFlags(kClearSolidColor);
            // In 8 bits these are exactly 51, 153 and 102 of 255, so storing them loses nothing.
            // The test adds no renderers, so the clear is what the read should find.
            camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.6f, 0.4f, 1.0f));
            camera.SetRenderingPath(kRenderPathForward);
            camera.SetTargetTexture(target);

            device->BeginFrame();
            CullResults results;
            camera.Cull(results, 0);
            LogCapture log;
            camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
            // Read back the render texture's pixels, the camera's clear in every one.
            RenderTexture::SetActive(target);
            Texture2D* copy = New<Texture2D>();
            ASSERT_TRUE(copy->InitTexture(16, 8, kTexFormatRGBA32, 0, 1, 1));
            // The render texture was made active first because the read takes its pixels from the
            // active target. It happens before EndFrame, so the camera's pass has to be carried
            // out by then for the values to be right.
            copy->ReadPixels(0, 0, 0, 16, 8, 0, 0, false, false);
            EXPECT_EQ(0u, log.Count()) << log.Text();
            // The steps of 7 and 15 visit the four corners: (0, 0), (15, 0), (0, 7) and (15, 7).
            for (int y = 0; y < 8; y += 7)
                for (int x = 0; x < 16; x += 15)
                {
                    const ColorRGBAf pixel = copy->GetPixel(0, x, y);
                    // One 8-bit step is 1 / 255, about 0.0039, so a tolerance of 0.003 rejects a
                    // channel that is off by one step.
                    EXPECT_NEAR(pixel.r, 0.2f, 0.003f) << x << ", " << y;
                    EXPECT_NEAR(pixel.g, 0.6f, 0.003f) << x << ", " << y;
                    EXPECT_NEAR(pixel.b, 0.4f, 0.003f) << x << ", " << y;
                }
            RenderTexture::SetActive(nullptr);
            device->EndFrame();
            device->PresentFrame();
            device->FinishRendering();
            gpu.WaitForIdle();

            // The camera's pass drew into the render texture's own Metal textures.
            const TextureHandle native =
                reinterpret_cast<TextureHandle>(real.GetNativeTexturePointer(target->GetTextureID()));
            ASSERT_NE(native, nullptr);
            EXPECT_EQ(gpu.TextureOf(native).width, 16);
            bool drawnInto = false;
            // Other passes may be recorded too, so the loop looks for those that end in this
            // texture. With one sample the pass draws straight into it; with four it draws into a
            // separate multisampled texture and this one is the resolve target.
            for (const StandInMetal::Pass& pass : gpu.Passes())
                if ((samples == 1 ? pass.descriptor.color[0].texture : pass.descriptor.color[0].resolveTexture) ==
                    native)
                {
                    drawnInto = true;
                    if (samples > 1)
                    {
                        EXPECT_EQ(gpu.TextureOf(pass.descriptor.color[0].texture).sampleCount, samples);
                        EXPECT_EQ(pass.descriptor.color[0].storeAction, kStoreActionMultisampleResolve);
                    }
                    EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionClear);
                    ASSERT_NE(pass.descriptor.depth.texture, nullptr);
                    EXPECT_EQ(gpu.TextureOf(pass.descriptor.depth.texture).pixelFormat, 260);
                    // Depth and stencil share one texture, so both attachments must name the same
                    // handle.
                    EXPECT_EQ(pass.descriptor.stencil.texture, pass.descriptor.depth.texture);
                }
            EXPECT_TRUE(drawnInto);

            // The target's colour, depth and multisampled textures and the read-back copy all have
            // to be gone for the count below to be 0.
            DestroySceneAndDevice();
            gpu.WaitForIdle();
            SetMetalShell(nullptr);
            EXPECT_EQ(gpu.LiveTextures(), 0);
        }
}
} // namespace
} // namespace metal

/*
 * Runs a small GLSL compute kernel on a real OpenGL core device and compares the buffer it writes
 * with values worked out on the CPU. The fixture builds its environment in layers: runtime, X
 * server, window, master context and then the device, whose capabilities decide whether the tests
 * can run. Teardown releases the shader and device before the context and display they depend on,
 * then restores the global capabilities. Each test gets its shader from LoadScaleShader, which
 * assembles a variant in memory in place of a loaded asset. Log output is captured throughout,
 * both to explain failures and to check error messages.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using Lumivex::FastPropertyName;

// One kernel that scales a storage buffer by a loose uniform and adds a constant-buffer value and
// the element's index; its resource lists are left for the device to find.
const char kScaleKernel[] = R"(#version 430
layout(local_size_x = 4) in;
layout(std430, binding = 2) buffer CSGLResult { float values[]; };
layout(std140, binding = 1) uniform CSGLParams { vec4 bias; };
uniform float scale;
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * scale + bias.y + float(i);
}
)";

// Compute on the GL device of Xvfb's software renderer.
class ComputeShaderGLTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        RuntimeStartupTest::SetUp();
        // Teardown also runs after a skip, and this flag tells it whether the base class was
        // started and has to be shut down.
        m_Started = true;
        // Class registration outlives a single test, so it is done only if nothing has registered
        // the shader class yet.
        if (TypeOf<ComputeShader>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        // The capabilities are a process-wide object, so they are copied before the device is
        // created and put back in TearDown.
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "GL compute", 64, 32, m_Display, m_Visual, m_Window));
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        SetMainGraphicsContext(GetMasterGraphicsContext());
        ASSERT_TRUE(ActivateMainContextGL());
        m_Device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        // Asked only now because the answer depends on the context and device just created.
        if (!GetGraphicsCaps().hasComputeShaders)
            GTEST_SKIP() << "the GL context has no compute shaders";
    }
    void TearDown() override
    {
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        m_Shader = nullptr;
        // SetUp may have stopped before a device was installed, so its presence is checked first.
        if (IsGfxDevice())
            DestroyGfxDevice();
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        GetGraphicsCaps() = m_SavedCaps;
        g_GraphicsCapsGLES = GraphicsCapsGLES();
        if (m_Started)
            RuntimeStartupTest::TearDown();
    }
    ComputeShader* LoadScaleShader()
    {
        m_Shader = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, m_Shader);
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        // Taking the level from the running context makes the variant match whatever version the
        // software renderer offers.
        variant.targetLevel = GetGraphicsCaps().gles.featureLevel;
        // Leaves the resource lists empty and marks them as such, so the device has to look up the
        // blocks, buffers and uniforms in the kernel itself.
        variant.resourcesResolved = false;
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName("CSMain");
        // The length comes from strlen, so the terminating zero is not part of the stored code.
        kernel.code.assign(reinterpret_cast<const uint8_t*>(kScaleKernel),
                           reinterpret_cast<const uint8_t*>(kScaleKernel) + strlen(kScaleKernel));
        variant.kernels.push_back(kernel);
        m_Shader->GetVariants().push_back(variant);
        // Has to follow the filling of the variants, since it works on what the object holds at
        // that moment.
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return m_Shader;
    }

    LogCapture m_Log;
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    GfxDevice* m_Device = nullptr;
    ComputeShader* m_Shader = nullptr;
    bool m_Started = false;
};

TEST_F(ComputeShaderGLTest, AKernelResolvedByTheDeviceScalesABufferThatReadsBackExactly)
{
    ComputeShader* shader = LoadScaleShader();
    const int kernel = shader->FindKernel(FastPropertyName("CSMain"));
    ASSERT_EQ(0, kernel) << m_Log.Text();
    unsigned sizes[3] = {};
    ASSERT_TRUE(shader->GetKernelThreadGroupSizes(0, sizes));
    // The kernel declares only local_size_x = 4; GLSL gives the other dimensions a size of 1.
    EXPECT_EQ(4u, sizes[0]);
    EXPECT_EQ(1u, sizes[1]);
    // The device found the block, the storage buffer and the loose uniform.
    const ComputeShaderVariant& variant = shader->GetCompatibleVariant(kComputeRunningRenderer, 0);
    ASSERT_EQ(1u, variant.constantBuffers.size());
    // The block holds one vec4, four floats of 4 bytes each. The bind point checked below is the
    // binding = 2 written in the kernel.
    EXPECT_EQ(16, variant.constantBuffers[0].byteSize);
    ASSERT_EQ(1u, variant.kernels[0].outBuffers.size());
    EXPECT_EQ(2, variant.kernels[0].outBuffers[0].bindPoint);

    ComputeBuffer buffer(16, 4, 0);
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = float(i) * 0.5f;
    ASSERT_EQ(64u, buffer.SetData(values.data(), 64));
    EXPECT_TRUE(shader->SetBufferParam(0, FastPropertyName("CSGLResult"), buffer.GetBufferHandle()));
    const float scale = 3.0f;
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("scale"), 4, &scale));
    // The kernel reads only bias.y, so the 100 in x would show up in the results if the wrong
    // component were used.
    const float bias[4] = {100.0f, 10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("bias"), 16, bias));
    // Four groups of four invocations cover the 16 elements exactly once.
    ASSERT_TRUE(shader->DispatchComputeShader(0, 4, 1, 1)) << m_Log.Text();
    std::vector<float> result(16, -1.0f);
    ASSERT_EQ(64u, buffer.GetData(result.data(), 64));
    // Element 2 starts at 1.0 and becomes 1.0 * 3 + 10 + 2 = 15. All the values involved are
    // exactly representable as floats, so equality is a fair test, and none is negative, so the -1
    // fill cannot pass for a result.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i) * 0.5f * 3.0f + 10.0f + float(i), result[size_t(i)]) << i;

    // The uploaded block stays; only the uniform changes for the next dispatch.
    const float one = 1.0f;
    shader->SetValueParam(FastPropertyName("scale"), 4, &one);
    ASSERT_TRUE(shader->DispatchComputeShader(0, 4, 1, 1));
    std::vector<float> again(16);
    buffer.GetData(again.data(), 64);
    // The second run works on the output of the first: element 2 goes from 15 to 15 * 1 + 10 + 2 =
    // 27. The 10 is there only if the bias set earlier is still in effect.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(result[size_t(i)] + 10.0f + float(i), again[size_t(i)]) << i;
}

TEST_F(ComputeShaderGLTest, UnknownKernelsAndBadIndicesAreReportedAndNothingIsDispatched)
{
    ComputeShader* shader = LoadScaleShader();
    // Drops whatever start-up and loading logged, so that the two failed calls account for the
    // only lines counted.
    m_Log.Clear();
    EXPECT_EQ(-1, shader->FindKernel(FastPropertyName("nope")));
    EXPECT_FALSE(shader->DispatchComputeShader(5, 1, 1, 1));
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    // A find result of 0 requires the message to begin the line, while text after it is allowed.
    EXPECT_EQ(0u, lines[0].text.find("Kernel 'nope' not found\n"));
    EXPECT_EQ(0u, lines[1].text.find("Kernel index (5) out of range\n"));
}
} // namespace

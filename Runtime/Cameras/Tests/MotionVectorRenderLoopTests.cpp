// The motion vector step on a recording null device: when a camera gets its motion vector texture,
// how the camera motion is drawn, which objects are drawn over it with which values, how the work
// is split into device jobs, the sort order, and what a refused texture leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/MotionVectorRenderLoop.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderingSupport.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Cameras/Tests/ThreadedJobsDevice.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Runs the motion vector step against a device and shader services that write text lines into one
// shared log, then compares the log, the published texture and the loop's temporary buffer with
// the expected result. The fixture builds the camera, context, loop and a three-pass motion
// shader; AddObject appends a node and its matching opaque object for DoMotionVectorRenderLoop to
// draw. Passes, per-object values, job ranges and draws share the log, so their relative order can
// be checked. The last test runs the same step on threaded devices and reads the recorded device
// calls. The log is global, so a test that repeats the step must clear it before comparing text.
std::vector<std::string> s_MotionLog;
// Passes are applied on job workers too.
std::mutex s_MotionLogMutex;
// Its address is handed out by the services below, so it has static storage and outlives the draws
// that use it.
ChannelAssigns s_MotionChannels;

// Returns NaN for a missing property, so absence cannot be confused with a stored 0 or -1. Callers
// must test it with isnan, because NaN does not compare equal even to itself.
float SheetFloat(const ShaderPropertySheet& sheet, const char* name)
{
    const int at = sheet.FindProperty(Lumivex::FastPropertyName(name), ShaderPropertySheet::kFloat);
    return at < 0 ? std::numeric_limits<float>::quiet_NaN() : *sheet.GetFloatValue(at);
}

// Builds on the shared recording services and replaces the apply step, so that each applied pass
// leaves a line such as "apply Objects". If "_ForceNoMotion" has leaked into the pass context, the
// line gets a suffix and the exact comparisons fail.
MaterialShaderServices MotionServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            std::string line = "apply " + std::string(pass.GetName().c_str());
            // Per-object values belong in the batch's sheet, never in the pass context.
            if (!std::isnan(SheetFloat(context.properties, "_ForceNoMotion")))
                line += " with values in the context";
            std::lock_guard<std::mutex> lock(s_MotionLogMutex);
            s_MotionLog.push_back(line);
            return &s_MotionChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_MotionChannels; };
    return services;
}

// The expected texts depend on this format: %g prints the bias as "-0.001" and a small step as
// "2e-05", and a missing value comes out as "nan". With its default six digits the result fits the
// 32 bytes easily.
std::string SheetNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

class MotionRecordingDevice : public TestNullDevice
{
public:
    // The per-object values as they reach the device: the mode flags, the bias, the previous world
    // matrix's x translation and whether both camera matrices came along.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int previous = sheet.FindProperty(Lumivex::FastPropertyName("_PreviousM"), ShaderPropertySheet::kMatrix);
        // A sheet without the previous matrix does not carry per-object values and is kept out of
        // the log.
        if (previous < 0)
            return;
        // Both matrices must be present; otherwise the line ends in " no cameras", which no
        // expected text contains.
        const bool cameras =
            sheet.FindProperty(Lumivex::FastPropertyName("_PreviousVP"), ShaderPropertySheet::kMatrix) >= 0 &&
            sheet.FindProperty(Lumivex::FastPropertyName("_NonJitteredVP"), ShaderPropertySheet::kMatrix) >= 0;
        std::string line = "values force " + SheetNumber(SheetFloat(sheet, "_ForceNoMotion")) + " last " +
                           SheetNumber(SheetFloat(sheet, "_HasLastPositionData")) + " bias " +
                           SheetNumber(SheetFloat(sheet, "_MotionVectorDepthBias")) + " moved " +
                           SheetNumber(sheet.GetMatrixValue(previous).Get(0, 3)) + (cameras ? "" : " no cameras");
        std::lock_guard<std::mutex> lock(s_MotionLogMutex);
        s_MotionLog.push_back(line);
    }
    // The camera motion is drawn in immediate mode, so one "quad" line stands for one drawing of
    // it.
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { s_MotionLog.push_back("quad"); }
    void ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::ArgScratch** scratches,
                      const GfxDeviceAsyncCommand::Arg* arg, JobFence& dependsOn) override
    {
        // Logs each job's range before forwarding, so the line comes ahead of what the jobs log
        // themselves. The end is exclusive: one job over four objects reads "jobs 0-4".
        std::string line = "jobs";
        for (int i = 0; i < count; ++i)
        {
            const auto* scratch = static_cast<const MotionVectorRenderLoopScratch*>(scratches[i]);
            line += " " + std::to_string(scratch->m_FirstObject) + "-" + std::to_string(scratch->m_EndObject);
        }
        s_MotionLog.push_back(line);
        TestNullDevice::ExecuteAsync(count, function, scratches, arg, dependsOn);
    }
};

void DrawMotionNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    s_MotionLog.push_back("draw node " + std::to_string(nodeIndex));
}

// Same signature as DrawMotionNode but different text, so the log tells which of a node's two
// callbacks was used.
void DrawMotionNodeOverride(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    s_MotionLog.push_back("draw override " + std::to_string(nodeIndex));
}

// Draws the node as a clear marked 7777 with its index, on the device of the job that draws it.
void ClearForMotionNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    // The index travels in a colour channel. A float holds whole numbers of this size exactly, so
    // it comes back unchanged in the recorded call.
    const float color[4] = {float(nodeIndex), 7777.0f, 0, 1};
    GetGfxDevice().Clear(1, color, 1.0f, 0);
}

// Turns down requests for colour format 13, the one the motion texture uses, and lets other
// requests through.
bool RefuseMotionTexture(const RenderBufferManager::RenderTextureParameters& parameters, void*)
{
    return parameters.colorFormat != 13;
}

// Replaces process-wide state: the shader services, the current device, the graphics caps, the
// graphics settings manager and the current camera. What SetUp changes, TearDown must put back, or
// later tests run on this fixture's objects.
class MotionVectorRenderLoopTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        keywords::Initialize();
        m_SavedServices = SetMaterialShaderServices(MotionServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // Saved by value before the lines below overwrite fields in place.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().npotRT = 1;
        // Reports each render texture format as supported, so that a test can switch off the
        // single one it is about.
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        m_Scene = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_Graphics = New<GraphicsSettings>();
        // The step's shader settings come from this manager, so it must be in place before
        // InstallMotionShader fills them in.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        m_Slots.reserve(512);
        m_Camera = &MakeCamera();
        // Mode 5 asks for both depth and motion. With 1, depth only, the step makes no texture.
        m_Camera->SetDepthTextureMode(5);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
        m_Context = new RenderLoopContext(kMemTempJobAlloc);
        m_Context->camera = m_Camera;
        m_Context->nodeQueue = &m_Scene->GetRenderNodeQueue();
        m_Context->renderLoop = m_Loop;
        m_Context->worldToCameraMatrix.SetIdentity();
        // The step publishes its texture in this shared context. A property left by an earlier
        // test would make Published() report a texture that was never made here.
        GetDefaultPassContext().properties.Clear(false);
        // The pass order matters: pass 0 draws the objects, pass 1 the camera motion when the
        // target's depth is borrowed, and pass 2 the camera motion when the texture has its own
        // depth.
        InstallMotionShader({{"Objects", "MOTIONVECTORS"}, {"CameraBorrowed", ""}, {"CameraOwn", ""}});
        // This shader has no motion pass, so its objects are drawn with the shared "Objects" pass.
        // The second material's shader brings its own, "OwnMotion", which takes precedence.
        m_Plain = NewMaterial(NewShader({{{{"Base", ""}}}}));
        m_Own = NewMaterial(NewShader({{{{"Base", ""}, {"OwnMotion", "MOTIONVECTORS"}}}}));
        // Comes last, so that nothing logged while setting up shows in a test's text.
        s_MotionLog.clear();
    }
    void TearDown() override
    {
        // The camera lets go of its target before the buffer manager cleans up the textures.
        m_Camera->SetCurrentRenderTexture(nullptr);
        // The filter is global and one test leaves a refusing one installed, so it is removed here
        // for all.
        GetRenderBufferManager().SetRequestFilter(nullptr, nullptr);
        GetRenderBufferManager().Cleanup();
        // The reset hands the shared material to the caller, who must destroy it; null means there
        // was none. It goes before the shader it was built from, which is destroyed with
        // m_Objects.
        if (Material* material = ResetMotionVectorMaterial())
            DestroySingleObject(material);
        GetDefaultPassContext().properties.Clear(false);
        delete m_Context;
        DeleteRenderLoop(m_Loop);
        GetRenderManager().SetCurrentCamera(nullptr);
        // The saved manager is put back before the loop below destroys the settings object made in
        // SetUp.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        m_Scene->Release();
        // Goes in reverse order of creation, so a material is destroyed before the shader it was
        // given.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        GetGraphicsCaps() = m_SavedCaps;
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    // Makes an object that m_Objects owns and TearDown destroys, so a test must not destroy it
    // itself.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    Shader* NewShader(const std::vector<CameraTesting::TestSubShader>& subShaders)
    {
        Shader* shader = New<Shader>();
        CameraTesting::BuildTestShader(*shader, "Test/Motion", subShaders);
        return shader;
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // Changes the settings alone. A shared motion material that already exists is not touched,
    // which is why the first test resets it before installing another shader. Mode 1 enables the
    // shader, 0 turns the step off.
    void InstallMotionShader(const CameraTesting::TestSubShader::Passes& passes, int mode = 1)
    {
        BuiltinShaderSettings& settings = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
        settings.m_Shader = NewShader({CameraTesting::TestSubShader(passes)});
        settings.m_Mode = mode;
    }
    // An opaque object of motion vector mode `mode` whose world matrix moved by `step` in x.
    void AddObject(Material* material, int mode, float step, uint32_t extraFlags = 0, float depth = 5.0f)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        // Taken before the queue grows, so it is the new node's index: the first object added gets
        // 0.
        const uint32_t index = queue.GetNodeCount();
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        // The node below points into this inner vector's buffer. When the outer vector grows it
        // moves the inner vectors, and their buffers stay where they are, so the pointers hold
        // even beyond the 512 slots reserved.
        m_Slots.push_back(std::vector<RenderNodeMaterial>{{material->GetInstanceID(), -1}});
        // Taken after the resize, which may move the nodes and would leave an earlier reference
        // dangling.
        RenderNode& node = queue.GetNode(index);
        node.materialCount = 1;
        node.materials = m_Slots.back().data();
        node.renderCallback = &DrawMotionNode;
        TransformInfo& transform = node.rendererData.m_TransformInfo;
        transform.worldMatrix.SetIdentity();
        transform.prevWorldMatrix.SetIdentity();
        // The step goes into the previous matrix while the current one stays identity. The "moved"
        // number in the log is therefore the step itself.
        transform.prevWorldMatrix.Get(0, 3) = step;
        node.rendererData.m_RendererFlags = WithMotionVectorMode(extraFlags, mode);
        RenderObjectData object = {};
        object.shader = material->GetShader();
        object.materialInstanceID = material->GetInstanceID();
        object.nodeIndex = index;
        object.queue = 2000;
        object.subShaderIndex = -1;
        // The key is the negated depth, so nearer objects have larger keys: depth 1 gives -1,
        // which sorts ahead of -5 for depth 5.
        object.distance = -depth;
        object.cameraDepth = depth;
        m_Context->opaqueObjects.push_back(object);
    }
    // Returns null until the step has set the camera motion texture in the default pass context.
    // The pointer leads into that sheet, so it should be used before the context changes.
    const ShaderPropertySheet::TextureProperty* Published() const
    {
        const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
        const int at = sheet.FindProperty(Lumivex::FastPropertyName("_CameraMotionVectorsTexture"),
                                          ShaderPropertySheet::kTexture);
        return at < 0 ? nullptr : sheet.GetTextureProperty(at);
    }
    // The lines that start with any of the prefixes, in their order.
    std::string LogLines(const std::vector<std::string>& prefixes) const
    {
        std::string text;
        // The outer loop runs over the log, so lines keep their logged order whatever the order of
        // the prefixes. The break keeps a line that matches two prefixes from appearing twice.
        for (const std::string& line : s_MotionLog)
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                {
                    text += line + "\n";
                    break;
                }
        return text;
    }
    // Returns the lines that begin with the prefix, each ended by a newline, or the whole log when
    // the prefix is null. No match gives an empty string.
    std::string LogText(const char* prefix = nullptr) const
    {
        std::string text;
        for (const std::string& line : s_MotionLog)
            if (prefix == nullptr || line.rfind(prefix, 0) == 0)
                text += line + "\n";
        return text;
    }

    MotionRecordingDevice m_Device;
    bool m_OwnJobs = false;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    MaterialShaderServices m_SavedServices;
    Object* m_SavedGraphics = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    SharedRendererScene* m_Scene = nullptr;
    Camera* m_Camera = nullptr;
    RenderLoop* m_Loop = nullptr;
    RenderLoopContext* m_Context = nullptr;
    Material* m_Plain = nullptr;
    Material* m_Own = nullptr;
    // Owns the material slots that the queue's nodes point to, so entries must stay for as long as
    // the nodes are used.
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<Object*> m_Objects;
};

// Changes one condition at a time from a working setup: the camera's depth mode, the settings
// mode, the number of passes, and the light mode of the first pass. A failed condition must leave
// no texture, nothing published and no quad.
TEST_F(MotionVectorRenderLoopTest, OnlyDepthAndMotionWithAUsableShaderMakeTheTexture)
{
    struct Case
    {
        const char* name;
        int depthMode;
        int settingsMode;
        CameraTesting::TestSubShader::Passes passes;
        bool made;
    };
    const CameraTesting::TestSubShader::Passes good = {{"O", "MOTIONVECTORS"}, {"B", ""}, {"W", ""}};
    const std::vector<Case> cases = {
        {"depth and motion", 5, 1, good, true},
        {"depth only", 1, 1, good, false},
        {"settings off", 5, 0, good, false},
        {"two passes", 5, 1, {{"O", "MOTIONVECTORS"}, {"B", ""}}, false},
        {"no motion pass", 5, 1, {{"O", ""}, {"B", ""}, {"W", ""}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left before this one runs: the material, the published
        // property and, below, the loop's buffer. Without that, the first case's texture would
        // still be found in the cases that must make none.
        if (Material* material = ResetMotionVectorMaterial())
            DestroySingleObject(material);
        GetDefaultPassContext().properties.Clear(false);
        m_Camera->SetDepthTextureMode(c.depthMode);
        InstallMotionShader(c.passes, c.settingsMode);
        AddRenderLoopTempBuffer(m_Loop, kRenderLoopMotionVectorBuffer, nullptr);
        s_MotionLog.clear();
        DoMotionVectorRenderLoop(*m_Context);
        RenderTexture* texture = GetRenderLoopTempBuffer(m_Loop, kRenderLoopMotionVectorBuffer);
        EXPECT_EQ(c.made, texture != nullptr);
        EXPECT_EQ(c.made, Published() != nullptr);
        // The camera quad must appear exactly once with a texture and not at all without one.
        EXPECT_EQ(c.made ? "quad\n" : "", LogText("quad"));
        if (c.made && texture != nullptr && Published() != nullptr)
        {
            // The published property has to name the same texture the loop holds; it is not enough
            // that both exist.
            EXPECT_EQ(int32_t(texture->GetTextureID().m_ID), Published()->texEnv.m_TextureID);
        }
    }
}

TEST_F(MotionVectorRenderLoopTest, OwnDepthOnScreenOrMultisampledTargetBorrowedOtherwise)
{
    struct Case
    {
        const char* name;
        int target; // 0 screen, else the target's anti-aliasing
        int depthFormat;
        int width, height; // with a borrowed depth buffer
        int cameraPass;
    };
    // Rows with depth format 2 have their own depth and are checked against the viewport, so their
    // width and height are not used. The multisampled row therefore lists 64 by 32 without
    // expecting it.
    const Case cases[] = {
        {"screen", 0, 2, 0, 0, 2},
        {"target without anti-aliasing", 1, 0, 64, 32, 1},
        {"multisampled target", 4, 2, 64, 32, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* target = nullptr;
        if (c.target != 0)
        {
            target = GetRenderBufferManager().GetTempBuffer(64, 32, 2, 0, 0, 0, 0, c.target);
            ASSERT_NE(nullptr, target);
            target->Create();
        }
        m_Camera->SetCurrentRenderTexture(target);
        DoMotionVectorRenderLoop(*m_Context);
        RenderTexture* texture = GetRenderLoopTempBuffer(m_Loop, kRenderLoopMotionVectorBuffer);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(13, texture->GetColorFormat());
        // Depth format 0 means the texture has no depth buffer of its own and uses the target's,
        // so its size has to match the target. Format 2 means it has one.
        EXPECT_EQ(c.depthFormat, texture->GetDepthFormat());
        // With its own depth the texture takes the camera's screen viewport, else the target's size.
        const RectInt viewport = m_Camera->GetScreenViewportRectInt();
        EXPECT_EQ(c.depthFormat == 2 ? viewport.width : c.width, texture->GetWidth());
        EXPECT_EQ(c.depthFormat == 2 ? viewport.height : c.height, texture->GetHeight());
        EXPECT_EQ(c.cameraPass, GetSharedMotionVectorMaterial()->GetLastSetPass());
        // The target is detached from the camera before it is released, so the camera is not left
        // pointing at a buffer that has gone back to the pool.
        m_Camera->SetCurrentRenderTexture(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(texture);
        if (target != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(target);
    }
}

// Seven objects cover the reasons to draw or skip. Numbers 2 to 5 are drawn, for movement, a
// forced mode, a last position and an own pass; 0, 1 and 6 are skipped. The movement tolerance
// lies between the steps 1e-5 and 2e-5.
TEST_F(MotionVectorRenderLoopTest, MovedMarkedAndOwnPassObjectsAreDrawnOverTheCameraMotion)
{
    AddObject(m_Plain, 0, 1.0f);                                    // 0: mode 0, moved: never
    AddObject(m_Plain, 1, 1e-5f);                                   // 1: within the tolerance
    AddObject(m_Plain, 1, 2e-5f);                                   // 2: moved
    AddObject(m_Plain, 2, 0.0f);                                    // 3: forced
    AddObject(m_Plain, 1, 0.0f, kRendererFlagHasLastPositionData); // 4: supplies its last position
    AddObject(m_Own, 1, 0.0f);                                      // 5: its own pass
    AddObject(m_Plain, 1, 0.0f);                                    // 6: still
    DoMotionVectorRenderLoop(*m_Context);
    // Each object's pass comes first, then its values, then its draw. Mode 2 shows as force 1 and
    // the last-position flag as last 1. Distances are equal, so the objects come in index order.
    EXPECT_EQ("apply CameraOwn\n"
              "apply Objects\n"
              "values force 0 last 0 bias -0.001 moved 2e-05\n"
              "draw node 2\n"
              "apply Objects\n"
              "values force 1 last 0 bias -0.001 moved 0\n"
              "draw node 3\n"
              "apply Objects\n"
              "values force 0 last 1 bias -0.001 moved 0\n"
              "draw node 4\n"
              "apply OwnMotion\n"
              "values force 0 last 0 bias -0.001 moved 0\n"
              "draw node 5\n",
              LogLines({"apply", "values", "draw"}));
    // The range counts the four objects that were kept and not the seven that were added.
    EXPECT_EQ("jobs 0-4\n", LogText("jobs"));
    EXPECT_NE(nullptr, Published());
}

TEST_F(MotionVectorRenderLoopTest, EachObjectReachesTheDeviceWithItsOwnPreviousMatrixAfterItsPass)
{
    // Same pass, same material, nearest first: only the values tell the draws apart.
    AddObject(m_Plain, 1, 1.0f, 0, 1.0f);
    AddObject(m_Plain, 1, 2.0f, 0, 2.0f);
    AddObject(m_Plain, 1, 3.0f, 0, 3.0f);
    DoMotionVectorRenderLoop(*m_Context);
    // The pass is applied again for each object although neither pass nor material changes, and
    // the values follow it each time. Values sent once, or ahead of the pass, would break this
    // sequence.
    EXPECT_EQ("apply Objects\n"
              "values force 0 last 0 bias -0.001 moved 1\n"
              "draw node 0\n"
              "apply Objects\n"
              "values force 0 last 0 bias -0.001 moved 2\n"
              "draw node 1\n"
              "apply Objects\n"
              "values force 0 last 0 bias -0.001 moved 3\n"
              "draw node 2\n",
              LogLines({"apply Objects", "values", "draw"}));
    // Nothing of the objects is left behind in the shared pass context.
    EXPECT_TRUE(std::isnan(SheetFloat(GetDefaultPassContext().properties, "_ForceNoMotion")));
    // Passes when the index is negative, which means the property was not found.
    EXPECT_GT(0, GetDefaultPassContext().properties.FindProperty(Lumivex::FastPropertyName("_PreviousM"),
                                                                  ShaderPropertySheet::kMatrix));
}

// Only a renderer that supplies its last position draws through its node's single-draw override;
// a node without one draws as usual.
TEST_F(MotionVectorRenderLoopTest, ARendererWithItsLastPositionDrawsThroughItsNodesOverride)
{
    AddObject(m_Plain, 1, 1.0f, kRendererFlagHasLastPositionData, 1.0f);
    AddObject(m_Plain, 1, 2.0f, 0, 2.0f);
    AddObject(m_Plain, 1, 0.0f, kRendererFlagHasLastPositionData, 3.0f);
    // The overrides are set after the objects are added, because adding more could move the nodes.
    // Node 0 has flag and override, node 1 the override alone, node 2 the flag alone, so just node
    // 0 may take the override.
    RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
    queue.GetNode(0).renderSingleOverride = &DrawMotionNodeOverride;
    queue.GetNode(1).renderSingleOverride = &DrawMotionNodeOverride;
    DoMotionVectorRenderLoop(*m_Context);
    EXPECT_EQ("draw override 0\n"
              "draw node 1\n"
              "draw node 2\n",
              LogLines({"draw"}));
}

TEST_F(MotionVectorRenderLoopTest, AnEmptyListStillDrawsTheCameraMotionInOneEmptyJob)
{
    DoMotionVectorRenderLoop(*m_Context);
    EXPECT_EQ("quad\n", LogText("quad"));
    // With nothing to draw the step still issues one job whose start equals its end.
    EXPECT_EQ("jobs 0-0\n", LogText("jobs"));
    EXPECT_NE(nullptr, Published());
}

TEST_F(MotionVectorRenderLoopTest, ObjectsSplitIntoJobsOfAtLeast128AndEachIsDrawnOnce)
{
    struct Case
    {
        uint32_t count, jobs, perJob;
    };
    // The rows fit count / jobs + 1 with a lower limit of 128: 300 / 2 + 1 = 151 and 2000 / 8 + 1
    // = 251, while 100 / 8 + 1 = 13 is raised to 128. The last row has zero jobs and must yield
    // 128 without a division by zero.
    const Case cases[] = {{300, 2, 151}, {0, 4, 128}, {100, 8, 128}, {2000, 8, 251}, {5, 0, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(c.perJob, CalculateMotionVectorObjectsPerJob(c.count, c.jobs)) << c.count << " on " << c.jobs;

    const int count = 300;
    for (int i = 0; i < count; ++i)
        AddObject(m_Plain, 1, 1.0f, 0, 1.0f + float(i));
    DoMotionVectorRenderLoop(*m_Context);
    // The thread count depends on the machine and may be zero, so the expected ranges are worked
    // out here and not written down.
    const uint32_t jobs = std::max(GetJobQueueThreadCount(), 1u);
    const uint32_t perJob = CalculateMotionVectorObjectsPerJob(count, jobs);
    std::string expected = "jobs";
    // With two threads the 300 objects give "0-151 151-300"; with four, 76 is raised to 128 and
    // gives "0-128 128-256 256-300". The last range ends at the count.
    for (uint32_t start = 0; start < uint32_t(count); start += perJob)
        expected += " " + std::to_string(start) + "-" + std::to_string(std::min(start + perJob, uint32_t(count)));
    EXPECT_EQ(expected + "\n", LogText("jobs"));
    std::vector<int> drawn(count, 0);
    for (const std::string& line : s_MotionLog)
        if (line.rfind("draw node ", 0) == 0)
            ++drawn[size_t(std::stoi(line.substr(10)))];
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1, drawn[size_t(i)]) << "node " << i;
}

TEST_F(MotionVectorRenderLoopTest, SortsByLayerQueueBandSubsetDistanceThenIndexAndStaysInBoundsWithNaN)
{
    for (int i = 0; i < 6; ++i)
        AddObject(m_Plain, 1, 1.0f);
    RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
    auto& objects = m_Context->opaqueObjects;
    // Each object gets one differing key, and the rest of its keys stay equal, so the final order
    // shows which key outranks which.
    queue.GetNode(0).rendererData.m_SortingKey = 0x80018000; // a later sorting layer: last
    objects[1].queue = 2001;                                    // a later queue
    objects[2].meshSubsetKey = 7;                               // higher subset key first
    objects[3].distance = -2.0f;                                // nearer (larger) first within a band
    objects[4].distance = -3.0f;
    objects[5].distance = -3.0f;
    // Built by hand because the comparator reads its keys through the loop: it needs the context
    // for the nodes and its own copy of the objects.
    MotionVectorRenderLoop* loop = TAVLO_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)();
    loop->m_Context = m_Context;
    loop->m_Objects.assign(objects.begin(), objects.end());
    std::vector<RPDataMotionVector> entries(6);
    for (int i = 0; i < 6; ++i)
        entries[size_t(i)].objectIndex = i;
    const MotionVectorRenderLoop::RenderObjectSorter less{loop};
    std::stable_sort(entries.begin(), entries.end(), less);
    std::string order;
    for (const RPDataMotionVector& e : entries)
        order += std::to_string(e.objectIndex);
    // Object 2 leads by subset key, then 3 by distance; 4 and 5 tie and fall back to their index.
    // Object 1 follows for its later queue, and 0 comes last for its sorting layer although its
    // queue is lower.
    EXPECT_EQ("234510", order);

    // An unordered distance is neither before nor after within the same band.
    loop->m_Objects[4].distance = -std::numeric_limits<float>::quiet_NaN();
    loop->m_Objects[5].distance = -std::numeric_limits<float>::quiet_NaN();
    // After the sort, positions 2 and 3 hold objects 4 and 5, the two that now have NaN distances.
    // Both directions must be false, so the index does not decide between them.
    EXPECT_FALSE(less(entries[2], entries[3]));
    EXPECT_FALSE(less(entries[3], entries[2]));
    TAVLO_DELETE(loop, kMemTempJobAlloc);

    // Many unordered keys through the whole step: the sort neither leaves the array nor drops one.
    m_Context->opaqueObjects.clear();
    // The six earlier nodes stay in the queue but no longer have objects, so the new ones start at
    // node 6. Each third depth is NaN, 67 of the 200, mixed among ordinary ones.
    for (int i = 0; i < 200; ++i)
        AddObject(m_Plain, 1, 1.0f, 0, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(i));
    s_MotionLog.clear();
    DoMotionVectorRenderLoop(*m_Context);
    int draws = 0;
    for (const std::string& line : s_MotionLog)
        draws += line.rfind("draw node ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(200, draws);
}

TEST_F(MotionVectorRenderLoopTest, ARefusedTextureDrawsNothingAndLeavesThePublishedTextureAlone)
{
    // Forced motion would normally be drawn, so an empty log can be put down to the refused
    // texture.
    AddObject(m_Plain, 2, 0.0f);
    GetRenderBufferManager().SetRequestFilter(&RefuseMotionTexture, nullptr);
    DoMotionVectorRenderLoop(*m_Context);
    EXPECT_EQ(nullptr, Published());
    EXPECT_EQ(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopMotionVectorBuffer));
    // The three parts are joined, so a line of any of these kinds makes the comparison with the
    // empty string fail.
    EXPECT_EQ("", LogText("quad") + LogText("draw") + LogText("jobs"));
    // The material's shared data holds no reference the step forgot to drop.
    SharedMaterialData* data = GetSharedMotionVectorMaterial()->AcquireSharedMaterialData();
    // Read while the test still holds the reference it acquired above. The expected 2 is the
    // material's reference plus that one; a reference kept by the step would make it 3.
    const uint32_t references = data->GetRefCount();
    data->Release();
    EXPECT_EQ(2u, references);
}

TEST_F(MotionVectorRenderLoopTest, SupportNeedsTheHalfFloatTwoChannelFormat)
{
    EXPECT_TRUE(SupportsMotionVectors());
    // Format 13 is the one the motion texture is made in. TearDown restores the caps, so the
    // change does not reach other tests.
    GetGraphicsCaps().supportsRenderTextureFormat[13] = false;
    EXPECT_FALSE(SupportsMotionVectors());
    DoMotionVectorRenderLoop(*m_Context);
    EXPECT_EQ(nullptr, Published());
}
} // namespace

// Through a threaded device with graphics jobs, the render jobs record on job workers into devices of
// their own, and the render thread plays their streams in the main stream's order: the objects reach
// the device in the sorted order, each once, whatever the number of workers.
TEST_F(MotionVectorRenderLoopTest, ObjectsReachAThreadedDeviceInTheSortedOrderOnOneTwoAndEightWorkers)
{
    const int count = 1000;
    for (int i = 0; i < count; ++i)
    {
        // Distances in a scrambled order, so that the sort has work to do.
        AddObject(m_Plain, 1, 1.0f, 0, 1.0f + float((i * 7919) % count));
        // Each node draws as a marked clear, because the log callbacks would not show the order in
        // which the render thread plays the calls.
        m_Scene->GetRenderNodeQueue().GetNode(uint32_t(i)).renderCallback = &ClearForMotionNode;
    }
    // Nearest (largest distance key, the smallest depth) first.
    std::vector<std::string> expected;
    // 7919 and 1000 share no factor, so i * 7919 % 1000 gives each depth from 0 to 999 exactly
    // once: i = 0 gives 0, i = 1 gives 919, i = 2 gives 838. The inner loop thus finds one node
    // per depth, and the list has 1000 entries.
    for (int depth = 0; depth < count; ++depth)
        for (int i = 0; i < count; ++i)
            if ((i * 7919) % count == depth)
                expected.push_back("Clear 1 " + std::to_string(i) + " 7777 0 1 1 0");

    // The same context and objects are used for each worker count, so the expected order is the
    // same in the three runs.
    CameraTesting::ForEachThreadedJobsDevice({1, 2, 8}, m_Device,
                                             [&](GfxDeviceClient& client, WorkerTestDevice& device, int workers)
                                             {
                                                 {
                                                     LogCapture log;
                                                     DoMotionVectorRenderLoop(*m_Context);
                                                     client.EndAsyncJobFrame();
                                                     // The recorded calls are read only after the client
                                                     // has ended the job frame and finished rendering;
                                                     // before that, the render thread may still be
                                                     // playing streams.
                                                     client.FinishRendering();
                                                     // No job ran on the calling thread for want of a job device.
                                                     EXPECT_EQ(std::string::npos, log.Text().find("ExecuteAsync"))
                                                         << log.Text();
                                                 }
                                                 // Ranges hold at least 128 objects, so 1000 objects
                                                 // still split into 8 of them: seven of 128 and one
                                                 // of 104. There is work enough for each of eight
                                                 // workers to need a device.
                                                 EXPECT_GE(GetReleasedClientDeviceCount(), std::min(workers, 8))
                                                     << workers << " workers";
                                                 std::vector<std::string> drawn;
                                                 // Keeps the clears that carry the marker, so a clear
                                                 // the step makes for its own texture does not enter
                                                 // the comparison.
                                                 for (const std::string& call : device.calls)
                                                     if (call.find(" 7777 ") != std::string::npos)
                                                         drawn.push_back(call);
                                                 EXPECT_EQ(expected, drawn) << workers << " workers";
                                                 // A device still reserved at this point would mean
                                                 // that a job took one and its stream was never
                                                 // played and given back.
                                                 EXPECT_EQ(0, GetReservedClientDeviceCount()) << workers << " workers";
                                                 // The loop's textures go back to the pool of this device before it
                                                 // goes.
                                                 GetRenderBufferManager().Cleanup();
                                             });
}

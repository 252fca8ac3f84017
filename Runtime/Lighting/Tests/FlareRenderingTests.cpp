/*
 * Draws flares through the cameras' render hook on a null device and checks the recorded draw
 * calls and vertices. A test adds sources with AddSource and calls RenderFlares; the device's
 * vertex buffer then keeps what was drawn, in m_Draws and m_Chunks. The world is set to not
 * playing, so a flare in view reaches full visibility in a single render. The fixture supplies its
 * own graphics settings and shader, and a test can take the shader away to check that drawing
 * stops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/LensFlare.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Keeps each chunk's vertices when it is released, and every draw with the device's world and
// view matrices at that moment.
class FlareRecordingVBO : public DynamicVBO
{
public:
    // One entry per drawn range. The matrices are copies, because the renderer puts the device's
    // own back after drawing.
    struct Draw
    {
        DrawBuffersRange range;
        uint32_t stride;
        Matrix4x4f world, view;
    };
    // With create set, the list grows to reach the id: id 2 on an empty list makes three records.
    // Growth can move the records, so a pointer returned earlier may no longer be valid.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
            return nullptr;
        if (create && handle.chunkId >= m_Records.size())
            m_Records.resize(handle.chunkId + 1);
        return handle.chunkId < m_Records.size() ? &m_Records[handle.chunkId] : nullptr;
    }
    std::vector<std::vector<FlareVertex>> m_Chunks;
    std::vector<Draw> m_Draws;

protected:
    // Vertex and index memory both come from plain heap blocks, so the code under test can write
    // to them as usual.
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) override
    {
        for (uint32_t i = 0; i < rangeCount; ++i)
            m_Draws.push_back({ranges[i], stride, GetGfxDevice().GetWorldMatrix(), GetGfxDevice().GetViewMatrix()});
    }
    // Copies the vertices out at release, when the final count is known. A chunk without vertex
    // memory leaves no entry.
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t) override
    {
        if (handle.vbPtr == nullptr)
            return;
        // The cast assumes that the buffer holds flare vertices and nothing else, which is true as
        // long as the tests draw only flares.
        const FlareVertex* vertices = reinterpret_cast<const FlareVertex*>(handle.vbPtr);
        m_Chunks.emplace_back(vertices, vertices + vertexCount);
    }

private:
    void* Allocate(uint32_t bytes)
    {
        // The extra byte keeps even a request for zero bytes a real block. Blocks live as long as
        // this object, and growing the list moves the owners, not the memory, so the pointers stay
        // valid.
        m_Blocks.push_back(std::make_unique<uint8_t[]>(bytes + 1));
        return m_Blocks.back().get();
    }
    std::vector<DynamicVBOChunk> m_Records;
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
};

class FlareRecordingDevice : public TestNullDevice
{
public:
    // The cast is valid because CreateDynamicVBO below makes exactly this type.
    FlareRecordingVBO& Vbo() { return static_cast<FlareRecordingVBO&>(GetDynamicVBO()); }

protected:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(FlareRecordingVBO, kMemGfxDevice)(); }
};

// A camera at the origin looking along +z with a flare layer's record, graphics settings naming a
// one-pass lens-flare shader, and flare assets over two textures.
class FlareRenderingTest : public CameraFixture
{
protected:
    // The recording device is set before the shader, textures and camera are made, so that they
    // are created against it.
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedPlaying = IsWorldPlaying();
        SetIsWorldPlaying(false); // whole fade steps: a flare in view is fully visible after one render
        m_SavedSettings = GetManagerPtrFromContext(6);
        m_Settings = New<GraphicsSettings>();
        SetManagerPtrInContext(6, m_Settings);
        m_Shader = New<Shader>();
        const CameraTesting::TestSubShader::Passes passes = {{"Flare", ""}};
        CameraTesting::BuildTestShader(*m_Shader, "Hidden/Test Lens Flare", {CameraTesting::TestSubShader(passes)});
        m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = PPtr<Shader>(m_Shader);
        for (Texture2D*& texture : m_Textures)
            texture = New<Texture2D>();
        m_Camera = &MakeCamera(0.0F, "Flares");
        GetFlareManager().AddCamera(*m_Camera);
    }
    void TearDown() override
    {
        for (int handle : m_Handles)
            GetFlareManager().DeleteFlare(handle);
        GetFlareManager().RemoveCamera(*m_Camera);
        GetRenderManager().SetCurrentCamera(nullptr);
        SetManagerPtrInContext(6, m_SavedSettings);
        // Destroys in reverse order of creation. Looking objects up by id skips those that are
        // already gone.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        SetIsWorldPlaying(m_SavedPlaying);
        // The old device returns only after the objects made under the recording one are
        // destroyed.
        SetGfxDevice(m_SavedDevice);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    // Makes an object and lists its id, so TearDown destroys it without further work by the test.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // A flare asset of `elements` elements over the texture (null: none), as a source in the slot.
    int AddSource(Texture* texture, size_t elements, const Vector3f& position)
    {
        Flare* flare = New<Flare>();
        flare->Reset();
        // The extra elements copy the first one, so Reset must leave at least one in the list.
        flare->m_Elements.resize(elements, flare->m_Elements.front());
        flare->m_UseFog = false;
        if (texture != nullptr)
            flare->m_FlareTexture = PPtr<Texture>(texture);
        FlareManager& manager = GetFlareManager();
        const int handle = manager.AddFlare();
        // Speed 3 with a whole step goes past 1 and is held there, so one render is enough for
        // full visibility.
        manager.UpdateFlare(handle, flare, position, false, 1.0F, ColorRGBAf(1, 1, 1, 1), 3.0F, 0);
        m_Handles.push_back(handle);
        return handle;
    }
    // Goes through the hook as a camera's render loop would, with no separate call to the
    // manager's Update.
    void RenderFlares()
    {
        GetRenderManager().SetCurrentCamera(m_Camera);
        GetRenderLoopStageHooks().flares(*m_Camera, m_Camera->GetWorldToCameraMatrix());
    }

    FlareRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_OwnJobs = false;
    bool m_SavedPlaying = false;
    Object* m_SavedSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Shader* m_Shader = nullptr;
    Texture2D* m_Textures[2] = {};
    Camera* m_Camera = nullptr;
    std::vector<int> m_Handles;
    std::vector<int> m_Objects;
};
} // namespace

// Flares that share a texture are drawn in one call; a flare of another texture starts the next,
// at the byte offset after the vertices drawn before it. Flares out of view, or without a
// texture, draw nothing. The world and view matrices are identity while the flares draw and come
// back afterwards.
TEST_F(FlareRenderingTest, FlaresSharingATextureAreDrawnInOneCallAndTheMatricesComeBack)
{
    // The two visible sources with the first texture come to five elements, and the last source
    // starts a second draw with one. The two in between must add no vertices.
    AddSource(m_Textures[0], 3, Vector3f(1, 1, 10));
    AddSource(m_Textures[0], 2, Vector3f(-1, 0, 10));
    AddSource(nullptr, 2, Vector3f(0, 1, 10));         // no texture
    AddSource(m_Textures[0], 1, Vector3f(0, 0, -10));  // behind the camera: never visible
    AddSource(m_Textures[1], 1, Vector3f(0, -1, 10));
    ASSERT_NE(nullptr, GetRenderLoopStageHooks().flares) << "the flare layer class installs the cameras' hook";

    GfxDevice& device = GetGfxDevice();
    // Both matrices differ from identity and from each other, so a missing or swapped restore
    // would be noticed.
    Matrix4x4f world, view;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(-4, 0, 2));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    RenderFlares();

    FlareRecordingVBO& vbo = m_Device.Vbo();
    ASSERT_EQ(2u, vbo.m_Draws.size());
    const DrawBuffersRange& first = vbo.m_Draws[0].range;
    const DrawBuffersRange& second = vbo.m_Draws[1].range;
    EXPECT_EQ(20u, first.vertexCount) << "3 + 2 elements of four vertices";
    // Six indices for each of the five quads.
    EXPECT_EQ(30u, first.indexCount);
    // The offset may sit in either field, so the sum is compared.
    EXPECT_EQ(0u, first.baseVertex + first.firstVertex);
    EXPECT_EQ(4u, second.vertexCount);
    EXPECT_EQ(6u, second.indexCount);
    // Twenty vertices of 24 bytes put the second run at byte 480.
    EXPECT_EQ(20u * 24u, second.baseVertex + second.firstVertex) << "the byte offset after the first run's vertices";
    for (const FlareRecordingVBO::Draw& draw : vbo.m_Draws)
    {
        EXPECT_EQ(24u, draw.stride);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, draw.world, 0.0F));
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, draw.view, 0.0F));
    }
    EXPECT_TRUE(CompareApproximately(world, device.GetWorldMatrix(), 0.0F));
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix(), 0.0F));
    // The one chunk holds every drawn flare's vertices, each element at its source's depth.
    ASSERT_EQ(1u, vbo.m_Chunks.size());
    // 20 vertices from the first run and 4 from the second; the match with the 24-byte stride is a
    // coincidence.
    ASSERT_EQ(24u, vbo.m_Chunks[0].size());
    // View space looks down -z, so a source ten units ahead of the camera has z -10.
    for (const FlareVertex& vertex : vbo.m_Chunks[0])
        EXPECT_FLOAT_EQ(-10.0F, vertex.position.z);
}

// Without the graphics settings' lens-flare shader, or for a camera without a record, nothing is
// drawn.
TEST_F(FlareRenderingTest, WithoutTheShaderOrACameraRecordNothingIsDrawn)
{
    AddSource(m_Textures[0], 1, Vector3f(0, 0, 10));
    // With no shader there is nothing to build a material from, so the load gives null and the
    // hook draws nothing.
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = PPtr<Shader>();
    EXPECT_EQ(nullptr, GetFlareManager().LoadFlareMaterial());
    RenderFlares();
    EXPECT_TRUE(m_Device.Vbo().m_Draws.empty());

    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = PPtr<Shader>(m_Shader);
    Material* material = GetFlareManager().LoadFlareMaterial();
    ASSERT_NE(nullptr, material);
    // The manager made this material, not New, so its id is listed by hand for TearDown to
    // destroy.
    m_Objects.push_back(material->GetInstanceID());
    EXPECT_EQ(m_Shader, material->GetShader());
    EXPECT_EQ(material, GetFlareManager().LoadFlareMaterial()) << "made once";
    GetFlareManager().RemoveCamera(*m_Camera);
    RenderFlares();
    EXPECT_TRUE(m_Device.Vbo().m_Draws.empty());
    // The new record starts at zero, yet a single render is enough to show the flare because of
    // the whole fade step.
    GetFlareManager().AddCamera(*m_Camera);
    RenderFlares();
    // The list of draws is not cleared between renders, so 1 is the total over all three.
    EXPECT_EQ(1u, m_Device.Vbo().m_Draws.size());
}

/*
 * Tests what the GfxDevice base gives its devices: matrix products, default buffers, surfaces,
 * thread slots, identifiers, statistics, asynchronous jobs and shared payloads. They run on a null
 * device whose matrix calls are routed back to the base and which records uploads and surface
 * destruction. Tests that need the global device slot fill it through a scope object that empties
 * it again. Capabilities, the VR device and the job system are process-wide as well, so a test
 * that changes one puts it back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The null device with the base's matrix bodies (the null device's own setters ignore matrices),
// the uploads it is given recorded, and a platform that can be told to fail surface creation.
class BaseDevice : public NullGfxDevice
{
public:
    // The qualified calls bypass NullGfxDevice. A setter and its getter have to be routed
    // together, or the getter would not see the state the base has stored.
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { GfxDevice::SetProjectionMatrix(m); }
    void SetInvertProjectionMatrix(bool b) override { GfxDevice::SetInvertProjectionMatrix(b); }
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GfxDevice::GetDeviceProjectionMatrix(); }

    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        NullGfxDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        // The bytes are copied because callers pass temporaries that are gone after the call. Each
        // upload replaces the last one, and the counter shows whether an upload happened at all.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        lastUpload.assign(bytes, bytes + size);
        ++uploads;
    }
    // Replaces only the platform step. The base's creation code around it still runs, and that
    // code is what the failure test examines.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { return !failPlatform; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { return !failPlatform; }
    // Counts destructions that get as far as the platform; one the base stops earlier, as for a
    // back buffer, does not appear.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { ++platformDestroys; }

    std::vector<uint8_t> lastUpload;
    int uploads = 0;
    bool failPlatform = false;
    int platformDestroys = 0;
};

// Installs a device in the global slot for the length of a block. Declare it after the device, so
// that it is destroyed first and the slot is emptied while the device still lives. The destructor
// stores null and not the previous device, so these scopes do not nest.
struct DeviceScope
{
    explicit DeviceScope(GfxDevice* device) { SetGfxDevice(device); }
    ~DeviceScope() { SetGfxDevice(nullptr); }
};

// A perspective projection in the OpenGL convention (clip depth -1 at near, +1 at far).
Matrix4x4f Perspective(float nearPlane, float farPlane)
{
    Matrix4x4f m;
    // Every entry not set below must be 0, including (3, 3), which an identity matrix would leave
    // at 1.
    memset(m.m_Data, 0, sizeof(m.m_Data));
    m.Get(0, 0) = 1.0f;
    m.Get(1, 1) = 1.0f;
    // For near 1 and far 100 this entry is -101/99 and the next -200/99. A point at distance 1
    // gets depth (101 - 200)/99 = -1. One at distance 100 gets (10100 - 200)/99 = 100, which the
    // division by w = 100 turns into +1.
    m.Get(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    // Makes w equal to -z, the distance in front of the camera, so that dividing by w gives the
    // perspective.
    m.Get(3, 2) = -1.0f;
    return m;
}

// Normalised (y, depth) of the camera-space point (0, 1, -distance) through m.
std::pair<float, float> Project(const Matrix4x4f& m, float distance)
{
    // The camera looks along -z, so the distance goes in negated.
    const float in[4] = {0.0f, 1.0f, -distance, 1.0f};
    float out[4] = {};
    // Get takes the row first: this is the matrix times a column vector.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += m.Get(r, c) * in[c];
    // The perspective divide. For matrices from Perspective out[3] equals the distance, which
    // therefore must not be 0.
    return {out[1] / out[3], out[2] / out[3]};
}

// Compares the converted matrix by its effect on a near and a far point, not entry by entry, so a
// different but equivalent way of building it would still pass.
TEST(GfxDevice, DeviceProjectionMapsDepthAndFlipsByTheCapsAndInversion)
{
    struct Case
    {
        bool openGLCoords, invertY, reversedZ;
        float nearDepth, farDepth, ySign;
    };
    // Without OpenGL coordinates depth goes from -1..1 to 0..1, or to 1..0 when Z is reversed, and
    // inversion flips y. With OpenGL coordinates both switches are ignored, which the second case
    // shows by turning both on.
    const Case cases[] = {
        {true, false, false, -1.0f, 1.0f, 1.0f}, {true, true, true, -1.0f, 1.0f, 1.0f}, // OpenGL: unchanged
        {false, false, false, 0.0f, 1.0f, 1.0f}, {false, true, false, 0.0f, 1.0f, -1.0f},
        {false, false, true, 1.0f, 0.0f, 1.0f},  {false, true, true, 1.0f, 0.0f, -1.0f},
    };
    // A reference to the shared capabilities, so writes through it are seen by other tests until
    // the saved value goes back.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedReverse = caps.usesReverseZ;
    BaseDevice device;
    const Matrix4x4f gl = Perspective(1.0f, 100.0f);
    // The height before conversion, 1.0 with this matrix; the cases expect it with a plus or a
    // minus sign.
    const float yAtOne = Project(gl, 1.0f).first;
    for (const Case& c : cases)
    {
        caps.usesReverseZ = c.reversedZ;
        // The conversion works in place, so each case needs a fresh copy of the original.
        Matrix4x4f m = gl;
        device.CalculateDeviceProjectionMatrix(m, c.openGLCoords, c.invertY);
        const auto nearPoint = Project(m, 1.0f);
        const auto farPoint = Project(m, 100.0f);
        EXPECT_NEAR(c.nearDepth, nearPoint.second, 1e-5f) << c.openGLCoords << c.invertY << c.reversedZ;
        EXPECT_NEAR(c.farDepth, farPoint.second, 1e-5f) << c.openGLCoords << c.invertY << c.reversedZ;
        EXPECT_FLOAT_EQ(c.ySign * yAtOne, nearPoint.first) << c.openGLCoords << c.invertY << c.reversedZ;
    }
    caps.usesReverseZ = savedReverse;
}

// Takes one device through a chain of changes, where each check depends on the state left by the
// steps before. Setting the view refreshes its inverse and view-projection at once; setting the
// projection does not refresh view-projection.
TEST(GfxDevice, MatricesKeepTheirDerivedProductsAsTheyChange)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedCoords = caps.usesOpenGLTextureCoords;
    caps.usesOpenGLTextureCoords = true; // the projection is stored as given
    BaseDevice device;
    DeviceScope scope(&device);
    Matrix4x4f projection;
    projection.SetIdentity();
    // A scale of 2 on x makes the projection's share of a product easy to recognise.
    projection.Get(0, 0) = 2.0f;
    device.SetProjectionMatrix(projection);
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(0, 3) = 3.0f; // translate x by 3
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(1, 3) = 2.0f;
    // Set ahead of the view to show that the view discards it; it has to be set again before the
    // world-view checks.
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity()); // the view resets the world
    // The inverse of a shift by 3 is a shift by -3.
    EXPECT_FLOAT_EQ(-3.0f, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatInvView).Get(0, 3));
    // The view's shift of 3 scaled by the projection's 2 gives 6.
    EXPECT_FLOAT_EQ(6.0f, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).Get(0, 3));
    device.SetWorldMatrix(world);
    // Both matrices only translate, so their shifts add up: x comes from the view, y from the
    // world.
    EXPECT_FLOAT_EQ(3.0f, device.GetWorldViewMatrix().Get(0, 3));
    EXPECT_FLOAT_EQ(2.0f, device.GetWorldViewMatrix().Get(1, 3));

    // A new projection leaves view-projection until it is asked for.
    projection.Get(0, 0) = 4.0f;
    device.SetProjectionMatrix(projection);
    // Still the old scale of 2, although the projection now has 4.
    EXPECT_FLOAT_EQ(2.0f, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).Get(0, 0));
    device.UpdateViewProjectionMatrix();
    EXPECT_FLOAT_EQ(4.0f, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).Get(0, 0));
    // The shift follows the new scale as well: 4 x 3 = 12.
    EXPECT_FLOAT_EQ(12.0f, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).Get(0, 3));

    // Inverting flips rows once however often it is asked, and says so in _ProjectionParams.x.
    projection.Get(1, 1) = 4.0f;
    // An offset beside the scale shows that the whole row changes sign and not only its diagonal
    // entry.
    projection.Get(1, 3) = 5.0f;
    device.SetProjectionMatrix(projection);
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    // Storage is by columns, index = row + 4 x column, so 5 is entry (1, 1) and 13 is entry (1,
    // 3). A second flip by the repeated call would have made both positive again.
    EXPECT_FLOAT_EQ(-4.0f, device.GetDeviceProjectionMatrix()[5]);
    EXPECT_FLOAT_EQ(-5.0f, device.GetDeviceProjectionMatrix()[13]);
    EXPECT_FLOAT_EQ(-1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
    EXPECT_FLOAT_EQ(4.0f, device.GetProjectionMatrix()[5]); // what the caller set stays
    device.SetInvertProjectionMatrix(false);
    EXPECT_FLOAT_EQ(4.0f, device.GetDeviceProjectionMatrix()[5]);
    EXPECT_FLOAT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
    caps.usesOpenGLTextureCoords = savedCoords;
}

// Follows the device's shared vertex buffers through creation, growth, reuse and cleanup. Buffers
// made by the test stand beside them to show that the two kinds are counted separately.
TEST(GfxDevice, DefaultVertexBuffersGrowInPowersOfTwoAndAreNotCounted)
{
    BaseDevice device;
    GfxBuffer* counted = device.CreateVertexBuffer();
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // throughout the call.
    device.UpdateBuffer(counted, 0, kGfxBufferLabelDefault, 100, std::vector<uint8_t>(100).data(), 0);
    GfxBuffer* index = device.CreateIndexBuffer();
    device.UpdateBuffer(index, 0, kGfxBufferLabelDefault, 12, std::vector<uint8_t>(12).data(), 0);

    // A request for no vertices still returns a real buffer.
    VertexStreamSource source = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferWhite, 0);
    ASSERT_NE(nullptr, source.buffer);
    EXPECT_EQ(8u, source.stride);
    EXPECT_EQ(8u, source.buffer->GetBufferSize()); // room for one vertex
    // One vertex is four bytes of 0xFF followed by four zero bytes.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), device.lastUpload);
    source = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferWhite, 5);
    // 5 vertices are rounded up to 8, and 8 x 8 bytes make 64.
    EXPECT_EQ(64u, source.buffer->GetBufferSize());
    const int uploads = device.uploads;
    // 3 vertices fit into the 8 already there, so the same buffer comes back.
    EXPECT_EQ(source.buffer, device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferWhite, 3).buffer);
    EXPECT_EQ(uploads, device.uploads); // reused, not uploaded again

    source = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlueGreen, 2);
    ASSERT_EQ(16u, device.lastUpload.size());
    const std::vector<uint8_t> blueGreen = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    // Starts at byte 8, the second vertex, to show that the pattern is repeated for each vertex
    // and not written just once.
    EXPECT_TRUE(std::equal(blueGreen.begin(), blueGreen.end(), device.lastUpload.begin() + 8));

    // Only the two buffers of label 0 count; the default ones are internal.
    EXPECT_EQ(2, device.GetTotalBufferCount());
    // 100 bytes of vertex data and 12 of index data.
    EXPECT_EQ(112u, device.GetTotalBufferBytes());
    EXPECT_EQ(2, device.GetBufferCount(kGfxBufferLabelInternal, kGfxBufferTargetVertex));
    // 64 bytes for white and 16 for blue-green. The 8-byte white buffer that was outgrown is no
    // longer part of the sum.
    EXPECT_EQ(80u, device.GetBufferBytes(kGfxBufferLabelInternal, kGfxBufferTargetVertex));
    device.DeleteBuffer(counted);
    EXPECT_EQ(1, device.GetTotalBufferCount());
    // Removes the default buffers but not the caller's: the index buffer is still counted until it
    // is deleted below.
    device.CleanupSharedBuffers();
    EXPECT_EQ(0, device.GetBufferCount(kGfxBufferLabelInternal, kGfxBufferTargetVertex));
    device.DeleteBuffer(index);
    EXPECT_EQ(0, device.GetTotalBufferCount());
}

TEST(GfxDevice, ASurfaceThePlatformCannotMakeIsReturnedFlagged)
{
    // A surface the platform failed to make was freed and a null handle returned, so the caller
    // could not tell the failure from a missing device.
    BaseDevice device;
    DeviceScope scope(&device);
    device.failPlatform = true;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(TextureID(12), 64, 32, 2, 1, 2, 0, 0x800);
    ASSERT_TRUE(color.IsValid());
    // The failure bit is added to the flags the caller asked for, so 0x800 is still there. The
    // checks that follow show that the rest of the description is kept too.
    EXPECT_EQ(0x800u | kSurfaceCreateFailedPlatform, color.object->createFlags);
    EXPECT_EQ(12u, color.object->textureID);
    EXPECT_EQ(64, color.object->width);
    EXPECT_EQ(2, color.object->samples);
    EXPECT_TRUE(color.object->colorSurface);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 5, 2, 0);
    ASSERT_TRUE(depth.IsValid());
    EXPECT_EQ(uint32_t(kSurfaceCreateFailedPlatform), depth.object->createFlags);
    EXPECT_EQ(2, depth.object->depth); // a two-dimensional array target
    // A flagged surface still has to be destroyed by the caller, and its destruction reaches the
    // platform. The call also clears the caller's handle.
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    EXPECT_FALSE(color.IsValid());
    EXPECT_EQ(2, device.platformDestroys);

    device.failPlatform = false;
    RenderSurfaceHandle made = device.CreateRenderColorSurface(TextureID(), 4, 4, 1, 1, 2, 0, 0);
    EXPECT_EQ(0u, made.object->createFlags);
    device.DestroyRenderSurface(made);

    // A back-buffer surface is the device's own: destroying it does nothing.
    RenderSurfaceHandle back = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(back);
    EXPECT_TRUE(back.IsValid());
    // The two flagged surfaces and the good one; the back buffer added nothing.
    EXPECT_EQ(3, device.platformDestroys);
}

TEST(GfxDevice, ThreadSlotsAndRealDeviceOwnership)
{
    BaseDevice main;
    BaseDevice real;
    DeviceScope scope(&main);
    // What a thread finds on its own side: its slot, the device returned without a check, and
    // whether it may call the real device.
    struct Seen
    {
        GfxDevice* slot;
        GfxDevice* unchecked;
        bool owner;
    };
    const auto onOtherThread = []
    {
        // A new thread for each call, so nothing an earlier one stored can be in its slot. The
        // join comes before the return, so seen is complete when it is read.
        Seen seen{};
        std::thread(
            [&] {
                seen = {GetThreadedGfxDevice(), GetUncheckedGfxDevice(), IsRealGfxDeviceThreadOwner()};
            })
            .join();
        return seen;
    };
    Seen seen = onOtherThread();
    EXPECT_EQ(nullptr, seen.slot);
    EXPECT_EQ(&main, seen.unchecked);
    EXPECT_TRUE(seen.owner); // no real device yet: every thread may call it
    // With no separate real device set, the main device takes that part as well.
    EXPECT_EQ(&main, &GetRealGfxDevice());

    // The thread that sets the real device becomes its owner, and from then on other threads are
    // not.
    SetRealGfxDevice(&real);
    EXPECT_EQ(&real, GetUncheckedRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    EXPECT_FALSE(onOtherThread().owner);
    EXPECT_EQ(&main, &GetGfxDevice()); // the main thread keeps its device

    // A job thread given its own device sees it; the main thread's slot is untouched.
    GfxDevice* jobSlot = nullptr;
    std::thread(
        [&]
        {
            // The slot belongs to the calling thread, so it must be set on the thread that will
            // use it.
            SetThreadedGfxDevice(&real);
            jobSlot = &GetGfxDevice();
        })
        .join();
    EXPECT_EQ(&real, jobSlot);
    EXPECT_EQ(&main, GetThreadedGfxDevice());
    // The slot holds a plain pointer to a local device, so it is emptied before that device goes
    // away.
    SetRealGfxDevice(nullptr);
}

TEST(GfxDevice, AskingForTheDeviceOnAThreadWithoutOneIsReported)
{
    // GetGfxDevice on a thread without a device handed back a null reference without a word.
    BaseDevice main;
    DeviceScope scope(&main);
    LogCapture log;
    GfxDevice* answered = nullptr;
    std::thread(
        [&]
        {
            // If the thread already had a device, the answer would prove nothing. In that case
            // answered stays null and the assertion below fails.
            if (GetThreadedGfxDevice() == nullptr)
                answered = &GetGfxDevice();
        })
        .join();
    EXPECT_NE(std::string::npos, log.Text().find("GetGfxDevice called on a thread without a graphics device"));
    ASSERT_NE(nullptr, answered);
    EXPECT_NE(&main, answered);                                  // not the main thread's device either
    answered->ImmediateShape(0, 0, 0, 1, GfxDevice::kShapeCube); // and harmless to use
    // Emptied first, so that the count covers only the next call, which must log nothing on a
    // thread that has a device.
    log.Clear();
    EXPECT_EQ(&main, &GetGfxDevice());
    EXPECT_EQ(0u, log.Count());
}

TEST(GfxDevice, IdentifiersFromManyThreadsAreUnique)
{
    BaseDevice device;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // One list for each thread, created before the threads start. Each thread appends to its own
    // list only, so no lock is needed while identifiers are drawn.
    std::vector<std::vector<uint32_t>> textures(kThreads), buffers(kThreads);
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it. The rest can be captured by
        // reference, since the threads are joined before those locals end.
        threads.emplace_back(
            [&, t]
            {
                {
                    // Start together, so that the counters are really contended.
                    std::unique_lock<std::mutex> lock(mutex);
                    ++ready;
                    go.notify_all();
                    // The predicate handles early wake-ups as well as the last thread, which
                    // arrives with ready already at 4. The time limit lets the others go on if one
                    // never starts.
                    go.wait_for(lock, std::chrono::seconds(30), [&] { return ready == kThreads; });
                }
                for (int i = 0; i < kEach; ++i)
                {
                    textures[t].push_back(device.CreateTextureID().m_ID);
                    buffers[t].push_back(device.CreateComputeBufferID());
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::vector<std::vector<uint32_t>>* ids : {&textures, &buffers})
    {
        std::vector<uint32_t> all;
        for (const std::vector<uint32_t>& part : *ids)
            all.insert(all.end(), part.begin(), part.end());
        std::sort(all.begin(), all.end());
        // Sorting puts equal identifiers side by side, so adjacent_find reaches the end only when
        // there are none.
        EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
        // 4 x 2000 = 8000 identifiers must span exactly 8000 values.
        EXPECT_EQ(all.back() - all.front() + 1, all.size()); // nothing skipped
        // Texture identifiers must not start below 11, nor buffer identifiers below 1, so 0 is
        // never handed out here.
        EXPECT_GE(all.front(), ids == &textures ? 11u : 1u);
    }
}

TEST(GfxDevice, FlipRectForViewportMeasuresFromTheBottom)
{
    struct Case
    {
        RectInt in;
        int height;
        RectInt out;
    };
    // The new y is height - y - rectangle height: 100 - 0 - 20 = 80. In the second case 100 - 90 -
    // 20 = -10, so y becomes 0 and 10 rows are lost. In the third more is cut off than there is,
    // and the height stops at 0. The last runs past the top and is not clipped.
    const Case cases[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}},
        {{5, 90, 10, 20}, 100, {5, 0, 10, 10}},   // runs off the bottom: clipped
        {{0, 120, 10, 20}, 100, {0, 0, 10, 0}},   // wholly below
        {{0, -10, 10, 20}, 100, {0, 90, 10, 20}}, // above the top
    };
    for (const Case& c : cases)
    {
        RectInt rect = c.in;
        GfxDevice::FlipRectForViewport(rect, c.height);
        EXPECT_EQ(c.out, rect) << c.in.y << " " << c.in.height;
    }
}

TEST(GfxDevice, StereoEyeAndRenderTargetPositionAreRecorded)
{
    BaseDevice device;
    // Before any target has been set there is no cube face, which -1 stands for.
    EXPECT_EQ(-1, device.GetActiveCubeFace());
    device.SetStereoActiveEye(kStereoscopicEyeRight);
    EXPECT_EQ(Vector4f(1, 0, 0, 0), device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex));
    // A value of 2 is not passed on as an index; the parameter goes back to 0.
    device.SetStereoActiveEye(StereoscopicEye(2));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex));

    // The position inside the target is part of the setup, and the device must report it back
    // after SetRenderTargets.
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.cubemapFace = 3;
    setup.mipLevel = 2;
    setup.depthSlice = 1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(3, device.GetActiveCubeFace());
    EXPECT_EQ(2, device.GetActiveMipLevel());
    EXPECT_EQ(1, device.GetActiveDepthSlice());
}

TEST(GfxDevice, SavedDrawStatisticsComeBackAndSetPassesCount)
{
    BaseDevice device;
    device.BeginFrameStats();
    device.AddSetPassStat();
    // 6 elements make 2 triangles.
    device.GetFrameStats().AddDrawRange(kPrimitiveTriangles, 6, 4, 0, true);
    // The saved state holds one set pass and 2 triangles. The second round raises the live
    // numbers, and restoring drops that round instead of adding to it.
    device.SaveDrawStats();
    device.AddSetPassStat();
    device.GetFrameStats().AddDrawRange(kPrimitiveTriangles, 6, 4, 0, true);
    EXPECT_EQ(2, device.GetFrameStats().GetDrawStats().setPassCalls);
    device.RestoreDrawStats();
    EXPECT_EQ(1, device.GetFrameStats().GetDrawStats().setPassCalls);
    EXPECT_EQ(2, device.GetFrameStats().GetDrawStats().triangles);
    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetFrameStats().GetDrawStats().batches);
}
// The job function is a lambda without captures, so the counter it raises has to live outside the
// test. It is atomic because jobs can run on several threads at once.
std::atomic<int> s_AsyncRuns{0};

TEST(GfxDevice, AsyncJobsRunOnTheJobQueueAndTheFrameEndWaitsForThem)
{
    // An earlier test may have left a job system running; only one created here is destroyed at
    // the end.
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobSystem();
    {
        // The inner block ends the device, the dispatcher and the fence before the job system they
        // work with is destroyed.
        BaseDevice device;
        // All five jobs get this one command, so it has to live until they are done, which
        // EndAsyncJobFrame ensures.
        GfxDeviceAsyncCommand command;
        JobBatchDispatcher dispatcher;
        JobFence none;
        s_AsyncRuns = 0;
        for (int i = 0; i < 5; ++i)
            device.ScheduleAsyncJob([](GfxDeviceAsyncCommand*) { s_AsyncRuns.fetch_add(1); }, &command, none,
                                    dispatcher);
        dispatcher.KickJobs();
        device.EndAsyncJobFrame();
        EXPECT_EQ(5, s_AsyncRuns.load()); // every job done once the frame's async work is ended
        device.EndAsyncJobFrame();        // nothing left to wait for
        EXPECT_EQ(5, s_AsyncRuns.load());
    }
    if (ownQueue)
        DestroyJobSystem();
}
// Shared payloads whose destruction a test can see.
std::atomic<int> s_PayloadsDestroyed{0};
// Released through base pointers, so the count also depends on the base destructor being virtual.
struct CountedTextureData : SharedTextureData
{
    CountedTextureData() : SharedTextureData(kMemTexture) {}
    ~CountedTextureData() override { s_PayloadsDestroyed.fetch_add(1); }
};
struct CountedMeshData : SharedMeshData
{
    CountedMeshData() : SharedMeshData(kMemVertexData) {}
    ~CountedMeshData() override { s_PayloadsDestroyed.fetch_add(1); }
};

// Each payload starts with its creator's reference, and Retain makes it two. Every release through
// the device takes one away, so the count goes 2, 1, 0 and the payload is destroyed at the last
// step.
TEST(GfxDevice, SharedPayloadsHandedToTheDeviceAreReleasedByIt)
{
    BaseDevice device;
    s_PayloadsDestroyed = 0;
    CountedTextureData* texture = TAVLO_NEW(CountedTextureData, kMemTexture)();
    CountedMeshData* mesh = TAVLO_NEW(CountedMeshData, kMemVertexData)();
    texture->Retain(); // the device's reference, beside the owner's
    mesh->Retain();
    device.ReleaseSharedTextureData(texture);
    device.ReleaseSharedMeshData(mesh);
    EXPECT_EQ(1u, texture->GetRefCount());
    EXPECT_EQ(1u, mesh->GetRefCount());
    EXPECT_EQ(0, s_PayloadsDestroyed.load());
    // The device holding the last reference destroys the payload.
    device.ReleaseSharedTextureData(texture);
    device.ReleaseSharedMeshData(mesh);
    EXPECT_EQ(2, s_PayloadsDestroyed.load());
    // Releasing null is allowed and must simply return.
    device.ReleaseSharedTextureData(nullptr);
    device.ReleaseSharedMeshData(nullptr);
}

// Keeps the events it is sent in order. The other two overrides are there so that the class can be
// instantiated.
class RecordingVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    void SendVRDeviceEvent(uint32_t type, uint32_t data) override { events.push_back({type, data}); }
    std::vector<std::pair<uint32_t, uint32_t>> events;
};

TEST(GfxDevice, DeviceEventsReachTheActiveVRDeviceOnly)
{
    BaseDevice device;
    // The global pointer will refer to a local object for a while, so the old value is kept and
    // put back before that object ends.
    IVRDevice* saved = GetIVRDevice();
    RecordingVRDevice vr;
    SetIVRDevice(nullptr);
    device.SendVRDeviceEvent(1, 2); // no VR device: nothing to tell
    SetIVRDevice(&vr);
    // All 32 bits set, to show that the data arrives unchanged.
    device.SendVRDeviceEvent(3, 0xFFFFFFFFu);
    device.SendVRDeviceEvent(0, 7);
    SetIVRDevice(saved);
    // Goes to whatever device was set before the test, so this pair must not appear in vr's list.
    device.SendVRDeviceEvent(4, 4);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{3u, 0xFFFFFFFFu}, {0u, 7u}};
    EXPECT_EQ(expected, vr.events);
}
} // namespace

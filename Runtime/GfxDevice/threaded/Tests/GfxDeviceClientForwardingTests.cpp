// The client's forwarded operations reach the real device alike with and without a render thread;
// client surfaces keep their own real surfaces; resolve tracking, recovery and native pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/TransformVertices.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Logs the operations the shared test device leaves silent.
class ForwardingTestDevice : public WorkerTestDevice
{
public:
    // IsValidState answers with this flag, and HandleInvalidState overwrites it with recovers, so
    // a failed recovery leaves the device invalid while a successful one makes it valid again.
    bool valid = true;
    bool recovers = true;
    // The pose buffer this device hands out, and the objects its skinning was given.
    int poseStorage = 0;
    // The address of an int stands in as the pose buffer and is used for comparison alone, not
    // read through. The log can then say "own" or "foreign" in place of an address, so a client
    // pose buffer that slipped through to the device would show as "foreign".
    GPUSkinPoseBuffer* const pose = reinterpret_cast<GPUSkinPoseBuffer*>(&poseStorage);
    // Filled by SkinOnGPU in the order stream buffer, source buffer, destination. They are kept as
    // pointers outside the log because the logs of the two modes are compared for equality, and
    // addresses may differ between runs.
    const void* skinnedFrom[4] = {};

    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        Log("CreateGPUSkinPoseBuffer");
        return pose;
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override
    {
        Log("DeleteGPUSkinPoseBuffer %s", buffer == pose ? "own" : "foreign");
    }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override
    {
        // Two elements per bone are enough to tell the test's matrices apart: element 0 is 1 for
        // both, and element 13 is the y translation. An identity logs "1/0" and a translation by
        // (0, 7, 0) logs "1/7".
        std::string text = Format("UpdateSkinPoseBuffer %s %d", buffer == pose ? "own" : "foreign", boneCount);
        for (int i = 0; i < boneCount; ++i)
            text += Format(" %g/%g", bones[i].GetPtr()[0], bones[i].GetPtr()[13]);
        calls.push_back(text);
    }
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destination, int vertexCount, int boneCount, uint32_t channelMask,
                   bool lastThisFrame) override
    {
        skinnedFrom[0] = source.buffer;
        skinnedFrom[1] = sourceBuffer;
        skinnedFrom[2] = destination;
        Log("SkinOnGPU stride %u %s %d %d %u %d", source.stride, poseBuffer == pose ? "own" : "foreign", vertexCount,
            boneCount, channelMask, int(lastThisFrame));
    }

    void SetInvertProjectionMatrix(bool enable) override
    {
        Log("SetInvertProjectionMatrix %d", int(enable));
        // The value is stored as well as logged, so that the test can read it back through
        // GetInvertProjectionMatrix and see that the state itself arrived at the device.
        m_InvertProjectionMatrix = enable;
    }
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); }
    void RenderTargetBarrier() override { Log("RenderTargetBarrier"); }
    void UpdateConstantBuffer(int id, size_t size, const void* data) override
    {
        // The bytes are turned to text while the call runs, since the data pointer need not
        // outlive it. Null data is a case of its own because Hex would read size bytes through the
        // pointer: 16 bytes of null log as "UpdateConstantBuffer 4 16 null".
        Log("UpdateConstantBuffer %d %zu %s", id, size, data != nullptr ? Hex(data, size).c_str() : "null");
    }
    void DestroyGpuProgram(const GpuProgram* program) override
    {
        Log("DestroyGpuProgram %lu", (unsigned long)uintptr_t(program));
    }
    void AddSetPassStat() override { Log("AddSetPassStat"); }
    void SetNextDrawCallType(int type) override { Log("SetNextDrawCallType %d", type); }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
    {
        Log("CopyRenderSurfaceDesc %d", source->width);
        // The base class does the copying. Without it the destination would lack the source's
        // width, and the tests that expect 48 or 40 on a cloned real surface would fail.
        NullGfxDevice::CopyRenderSurfaceDesc(destination, source);
    }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID texture) override
    {
        Log("AliasRenderSurfacePlatform %u %u", surface->textureID, texture.m_ID);
    }
    void GenerateRenderSurfaceMips(RenderSurfaceBase* surface) override
    {
        // A null surface logs -1, which cannot be mistaken for a width the tests set.
        Log("GenerateRenderSurfaceMips %d", surface != nullptr ? surface->width : -1);
    }
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Log("ResolveDepthIntoTexture %d %d", color.IsValid() ? color.object->width : -1,
            depth.IsValid() ? depth.object->width : -1);
    }
    void RegisterNativeTexture(TextureID texture, intptr_t native, int dimension) override
    {
        Log("RegisterNativeTexture %u %ld %d", texture.m_ID, long(native), dimension);
    }
    void UnregisterNativeTexture(TextureID texture) override { Log("UnregisterNativeTexture %u", texture.m_ID); }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        Log("CopyTexture %u %u", source.m_ID, destination.m_ID);
    }
    using WorkerTestDevice::CopyTexture;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mips,
                                          int colorSpace) override
    {
        Log("CreateSparseTexture %u %d %d %d %d %d", texture.m_ID, width, height, format, mips, colorSpace);
        SparseTextureInfo info;
        // The two sizes differ from each other and from the 256 by 128 texture the test asks for,
        // so the caller can see that this answer came back to it with its fields in place.
        info.tileWidth = 128;
        info.tileHeight = 64;
        return info;
    }
    void UploadSparseTextureTile(TextureID texture, int x, int y, int mip, const uint8_t* data, int size,
                                 int pitch) override
    {
        // The tile is read when the device runs the call, not when the client issued it. The hex
        // text therefore shows whether the bytes were copied in time: the caller changes its first
        // byte right after the upload.
        Log("UploadSparseTextureTile %u %d %d %d %d %d %s", texture.m_ID, x, y, mip, size, pitch,
            Hex(data, size_t(size)).c_str());
    }
    void ReleaseSharedTextureData(SharedTextureData* data) override
    {
        Log("ReleaseSharedTextureData %lu", (unsigned long)uintptr_t(data));
    }
    void ImmediateNormal(float x, float y, float z) override { Log("ImmediateNormal %g %g %g", x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        Log("ImmediateTexCoord %d %g %g %g", unit, x, y, z);
    }
    void InsertCustomMarker(int eventID) override { Log("InsertCustomMarker %d", eventID); }
    void InsertCustomMarkerCallback(void (*callback)(int), int eventID) override
    {
        Log("InsertCustomMarkerCallback %d", eventID);
        // The callback really runs, so a test can count its effects and not just find the log
        // line.
        callback(eventID);
    }
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override
    {
        Log("GetNativeVertexBufferPointer %d", int(buffer != nullptr));
        // Differs from the 0x66 that the texture query returns, so an answer also tells which
        // query produced it.
        return 0x77;
    }
    intptr_t GetNativeTexturePointer(TextureID texture) override
    {
        Log("GetNativeTexturePointer %u", texture.m_ID);
        return 0x66;
    }
    void AcquireThreadOwnership() override { Log("AcquireThreadOwnership"); }
    void ReleaseThreadOwnership() override { Log("ReleaseThreadOwnership"); }
    void BeginFrame() override { Log("BeginFrame"); }
    void EndFrame() override { Log("EndFrame"); }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        Log("HandleInvalidState");
        // Recovery decides the validity from here on; the return value and a later IsValidState
        // agree.
        valid = recovers;
        return recovers;
    }
    int GetDefaultRTFormat() const override { return 7; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t size) override
    {
        Log("CreateComputeProgram %zu", size);
        // An invented handle value, passed around but not read through. It is 39168 in decimal,
        // which is the number SetComputeUniform logs when the client has passed on the device's
        // own program and not a handle of its own.
        return ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(0x9900)));
    }
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam&, size_t size, const void* data) override
    {
        // The data is read as one float whatever the size says, so a caller must pass at least
        // four bytes.
        Log("SetComputeUniform %lu %zu %g", (unsigned long)uintptr_t(program.object), size,
            *static_cast<const float*>(data));
    }
};

// Holds the sum of the event IDs, not the number of calls: two callbacks with ID 5 leave 10. A
// test must set it to 0 before counting, as it lives for the whole program.
int g_MarkerCalls = 0;
void CountMarker(int eventID)
{
    g_MarkerCalls += eventID;
}

// A client in front of a test device, with a render thread or without; deleted in order.
struct ForwardingClient
{
    // The fixture deletes the client in both modes. It deletes the device itself only in direct
    // mode; in threaded mode the device has been handed to the worker, and a second delete here
    // would free it twice.
    GfxDeviceClient* client = nullptr;
    ForwardingTestDevice* device = nullptr;
    bool threaded = false;

    // withDevice: a device of the caller's making (the fixture owns it from here), or null for the plain one.
    explicit ForwardingClient(bool withRenderThread, ForwardingTestDevice* withDevice = nullptr)
        : threaded(withRenderThread)
    {
        client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                   32)(threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
        device = withDevice != nullptr ? withDevice : TAVLO_NEW(ForwardingTestDevice, kMemGfxDevice)();
        if (threaded)
        {
            // The worker must have the device before any command is queued for it. FinishRendering
            // then waits for the render thread to catch up, so that the lines below can touch the
            // device from this thread.
            EXPECT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
            RunClientThreadBounded([&] { client->FinishRendering(); });
        }
        client->SetRealGfxDevice(device);
        // Drops whatever startup logged, so a test sees its own calls alone. This has to follow
        // FinishRendering, because until then the render thread may still be appending to the same
        // vector.
        device->calls.clear();
    }
    ~ForwardingClient()
    {
        // Without a worker the client is detached from the device before the device is deleted, so
        // the client's own destructor, which runs after this block, finds no pointer to freed
        // memory.
        if (!threaded)
        {
            client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(device, kMemGfxDevice);
        }
        TAVLO_DELETE(client, kMemGfxDevice);
        // This is the free function, not the client's method of the same name. It clears the
        // global pointer, which would otherwise still name the deleted device when the next
        // fixture is built.
        SetRealGfxDevice(nullptr);
    }
};

// One fixed sequence for both modes, so that any difference between the two logs comes from the
// path and not from the calls. The sparse texture's answer goes out through the reference, as the
// log shows only the request.
void ForwardedOperations(GfxDeviceClient& client, SparseTextureInfo& sparse)
{
    client.SetInvertProjectionMatrix(true);
    client.SetInvertProjectionMatrix(true); // the value it has: nothing
    client.UpdateViewProjectionMatrix();
    client.RenderTargetBarrier();
    const uint8_t constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    client.UpdateConstantBuffer(3, sizeof(constants), constants);
    client.UpdateConstantBuffer(4, 16, nullptr);
    // An invented address that the test device only prints: 0x4242 appears as 16962. The shared
    // texture data further down works alike, with 0x5151 appearing as 20817.
    client.DestroyGpuProgram(reinterpret_cast<const GpuProgram*>(uintptr_t(0x4242)));
    client.AddSetPassStat();
    client.SetNextDrawCallType(2);
    client.SetNextDrawCallType(0);

    // The size is filled in before the platform surface is created and before the clone is taken,
    // so both real surfaces carry it. The log then shows 48 for the copied description, for the
    // mips and for both sides of the depth resolve.
    RenderSurfaceBase* surface = client.AllocRenderSurface(true);
    surface->width = 48;
    surface->height = 24;
    client.CreateColorRenderSurfacePlatform(surface, 0);
    RenderSurfaceBase* clone = client.CloneRenderSurface(surface);
    client.GenerateRenderSurfaceMips(clone);
    client.ResolveDepthIntoTexture(RenderSurfaceHandle(surface), RenderSurfaceHandle(clone));
    client.DeallocRenderSurface(clone);
    client.DeallocRenderSurface(surface);

    client.RegisterNativeTexture(TextureID(31), 9001, 2);
    client.UnregisterNativeTexture(TextureID(31));
    client.CopyTexture(TextureID(31), TextureID(32));
    client.CopyTexture(TextureID(31), 1, 2, 3, TextureID(32), 4, 5, 6);
    // The arguments count upwards and do not repeat within a call, so a swapped, dropped or
    // doubled one changes the logged line. With equal numbers such a mistake would pass unseen.
    client.CopyTexture(TextureID(31), 1, 2, 3, 4, 5, 6, 7, TextureID(32), 8, 9, 10, 11, 12);
    sparse = client.CreateSparseTexture(TextureID(33), 256, 128, 4, 3, 1);
    uint8_t tile[4] = {0xC1, 0xC2, 0xC3, 0xC4};
    client.UploadSparseTextureTile(TextureID(33), 1, 2, 0, tile, 4, 16);
    tile[0] = 0; // the tile travelled by value
    client.ReleaseSharedTextureData(reinterpret_cast<SharedTextureData*>(uintptr_t(0x5151)));

    // With no channel assignment the expected log line is "ImmediateBegin 0 -1", the -1 standing
    // where a channel map would be.
    const ChannelAssigns* noChannels = nullptr;
    client.ImmediateBegin(kPrimitiveTriangles, noChannels);
    client.ImmediateNormal(0, 0, 1);
    // Here and in the calls below the fractions are exact in binary, so %g prints them in short
    // form and the expected text needs no rounding.
    client.ImmediateColor(1, 0.5f, 0.25f, 1);
    client.ImmediateTexCoord(1, 0.5f, 0.5f, 0);
    client.ImmediateVertex(1, 2, 3);
    client.ImmediateEnd();
    client.SetGlobalDepthBias(2.0f, 1.5f);
    client.InsertCustomMarker(12);
    client.InsertCustomMarkerCallback(CountMarker, 5);
    // A loose compute uniform reaches the program the render thread made, in order.
    const uint8_t code[4] = {1, 2, 3, 4};
    ComputeProgramHandle program = client.CreateComputeProgram(code, sizeof(code));
    ComputeShaderParam param;
    const float value = 0.75f;
    client.SetComputeUniform(program, param, sizeof(value), &value);
    client.DestroyComputeProgram(program);
    // Waits until the device has run everything above. Without it the caller would read the
    // device's log in threaded mode while the render thread is still writing to it.
    client.FinishRendering();
}

TEST(GfxDeviceClientForwarding, ForwardedOperationsReachTheRealDeviceAlikeDirectAndThreaded)
{
    // Index 0 holds the direct run and index 1 the threaded run, here and in the arrays below,
    // matching the loop variable.
    std::vector<std::string> logs[2];
    SparseTextureInfo sparse[2];
    bool inverted[2] = {};
    float depthBias[2] = {};
    std::string borrowed;
    g_MarkerCalls = 0;
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        ForwardingClient fixture(threaded != 0);
        RunClientThreadBounded([&] { ForwardedOperations(*fixture.client, sparse[threaded]); });
        // The borrowing of the device for the loose uniform is the render thread's alone.
        for (const std::string& call : ClientCallsWithoutAddresses(fixture.device->calls))
        {
            if (call.find("ThreadOwnership") == std::string::npos)
                logs[threaded].push_back(call);
            else if (threaded != 0)
                borrowed += call + "\n";
        }
        // The inversion is read from the device, which shows that the state arrived there. The
        // depth bias is read from the client, which shows that the client also remembers what it
        // forwarded.
        inverted[threaded] = fixture.device->GetInvertProjectionMatrix();
        depthBias[threaded] = fixture.client->GetGlobalDepthBias();
        // Asked of the real device, without a command.
        EXPECT_EQ(7, fixture.client->GetDefaultRTFormat());
    }
    std::string all;
    for (const std::string& call : logs[0])
        all += call + "\n";
    // Each string must occur as one unbroken run, so order is checked within a group. Calls that
    // fall between groups, such as those from creating and freeing surfaces, are not pinned down
    // here; the comparison of the two whole logs still covers them.
    for (const char* expected :
         {"SetInvertProjectionMatrix 1\nUpdateViewProjectionMatrix\nRenderTargetBarrier\n"
          "UpdateConstantBuffer 3 8 0102030405060708\nUpdateConstantBuffer 4 16 null\nDestroyGpuProgram 16962\n"
          "AddSetPassStat\nSetNextDrawCallType 2\nSetNextDrawCallType 0\n",
          "CopyRenderSurfaceDesc 48\nGenerateRenderSurfaceMips 48\nResolveDepthIntoTexture 48 48\n",
          "RegisterNativeTexture 31 9001 2\nUnregisterNativeTexture 31\nCopyTexture 31 32\n"
          "CopyTexture 31 1 2 3 32 4 5 6\nCopyTexture 31 1 2 3 4 5 6 7 32 8 9 10 11 12\n"
          "CreateSparseTexture 33 256 128 4 3 1\nUploadSparseTextureTile 33 1 2 0 4 16 c1c2c3c4\n"
          "ReleaseSharedTextureData 20817\n",
          "ImmediateBegin 0 -1\nImmediateNormal 0 0 1\nImmediateColor 1 0.5 0.25 1\nImmediateTexCoord 1 0.5 0.5 0\n"
          "ImmediateVertex 1 2 3\nImmediateEnd\nSetGlobalDepthBias 2 1.5\nInsertCustomMarker 12\n"
          "InsertCustomMarkerCallback 5\nCreateComputeProgram 4\nSetComputeUniform 39168 4 0.75\n"})
        EXPECT_NE(std::string::npos, all.find(expected)) << expected << " in\n" << all;
    EXPECT_EQ(logs[0], logs[1]);
    // One borrowing makes four entries: the render thread lets go, the client's thread takes the
    // device, lets go again, and the render thread takes it back. Four entries for the whole
    // sequence therefore mean that a single operation borrowed the device.
    EXPECT_EQ("ReleaseThreadOwnership\nAcquireThreadOwnership\nReleaseThreadOwnership\nAcquireThreadOwnership\n",
              borrowed);
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        EXPECT_TRUE(inverted[threaded]) << threaded;
        EXPECT_EQ(2.0f, depthBias[threaded]) << threaded;
        EXPECT_EQ(128, sparse[threaded].tileWidth) << threaded;
        EXPECT_EQ(64, sparse[threaded].tileHeight) << threaded;
    }
    EXPECT_EQ(10, g_MarkerCalls); // the callback ran once in each mode
}

// Pose buffers are the client's own; the render thread (or the direct path) gives the real device
// its own pose buffer and real vertex buffers, and the pose travels by value.
TEST(GfxDeviceClientForwarding, GPUSkinningReachesTheRealDeviceWithRealObjectsDirectAndThreaded)
{
    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        ForwardingClient fixture(threaded != 0);
        GfxDeviceClient& client = *fixture.client;
        RunClientThreadBounded(
            [&]
            {
                GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
                ASSERT_NE(nullptr, pose);
                // The client hands out a wrapper at once; the device's own pose buffer stays
                // behind it. If the two were equal, client code would be holding a render-thread
                // object.
                EXPECT_NE(fixture.device->pose, pose);
                GfxBuffer* source = client.CreateVertexBuffer();
                GfxBuffer* destination = client.CreateVertexBuffer();
                Matrix4x4f bones[2];
                bones[0].SetIdentity();
                bones[1].SetTranslate(Vector3f(0, 7, 0));
                client.UpdateSkinPoseBuffer(pose, bones, 2);
                bones[1].SetIdentity(); // the pose was taken at the call
                // The wrapper records the bone count on the client's side at the call, so it can
                // be asked for before the render thread has run the update.
                EXPECT_EQ(2, ThreadedGPUSkinPoseBuffer::Of(pose)->GetBoneCount());
                // The source buffer is passed twice, inside the stream and as an argument of its
                // own. Both must be translated to the real buffer, which is why slots 0 and 1 of
                // skinnedFrom are checked separately.
                VertexStreamSource stream = {};
                stream.buffer = source;
                stream.stride = 24;
                client.SkinOnGPU(stream, source, pose, destination, 36, 2, 0x3, true);
                // The real buffers behind the wrappers and the skinnedFrom entries are written as
                // the commands run. They may be read from here on, but not before this wait in
                // threaded mode.
                client.FinishRendering();
                const GfxBuffer* realSource = static_cast<ThreadedBuffer*>(source)->realBuffer;
                const GfxBuffer* realDestination = static_cast<ThreadedBuffer*>(destination)->realBuffer;
                EXPECT_EQ(realSource, fixture.device->skinnedFrom[0]);
                EXPECT_EQ(realSource, fixture.device->skinnedFrom[1]);
                EXPECT_EQ(realDestination, fixture.device->skinnedFrom[2]);
                // The wrapper's address must not reach the device, which would treat it as a
                // buffer of its own kind.
                EXPECT_NE(static_cast<const void*>(source), fixture.device->skinnedFrom[0]);
                client.DeleteGPUSkinPoseBuffer(pose);
                client.DeleteBuffer(source);
                client.DeleteBuffer(destination);
                // Refused before anything is written or stored.
                GPUSkinPoseBuffer* another = client.CreateGPUSkinPoseBuffer();
                {
                    LogCapture log;
                    // Each of the three calls breaks one precondition: no pose buffer, no bones
                    // for a count of 3, and a negative count. Each must log exactly one message,
                    // and none may reach the device.
                    client.UpdateSkinPoseBuffer(nullptr, bones, 2);
                    client.UpdateSkinPoseBuffer(another, nullptr, 3);
                    client.UpdateSkinPoseBuffer(another, bones, -1);
                    EXPECT_EQ(3u, log.Count());
                    EXPECT_NE(std::string::npos, log.Text().find("UpdateSkinPoseBuffer with 3 bones is refused"));
                }
                // Still 0 and not 3: a refused update leaves the stored count alone, so the
                // wrapper does not claim bones that were not delivered.
                EXPECT_EQ(0, ThreadedGPUSkinPoseBuffer::Of(another)->GetBoneCount());
                client.DeleteGPUSkinPoseBuffer(another);
                client.FinishRendering();
            });
        // The word "Skin" picks out the pose buffer calls and the skinning itself, and leaves out
        // any other call the device logged, such as one for a buffer.
        for (const std::string& call : fixture.device->calls)
            if (call.find("Skin") != std::string::npos)
                logs[threaded].push_back(call);
    }
    // The second bone reads 1/7 although the test reset it to identity right after the update; had
    // the matrices been read late, it would read 1/0. Nothing stands between the last create and
    // delete, which shows that the refused updates sent no command.
    const std::vector<std::string> expected = {
        "CreateGPUSkinPoseBuffer", "UpdateSkinPoseBuffer own 2 1/0 1/7", "SkinOnGPU stride 24 own 36 2 3 1",
        "DeleteGPUSkinPoseBuffer own", "CreateGPUSkinPoseBuffer", "DeleteGPUSkinPoseBuffer own"};
    EXPECT_EQ(expected, logs[0]);
    EXPECT_EQ(logs[0], logs[1]);
}

// A copy of a surface's description (a clone of the back buffer, say) must not take the source's
// real surface: freeing the copy would free the source's.
TEST(GfxDeviceClientForwarding, ACloneOfAClientSurfaceHasARealSurfaceOfItsOwn)
{
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        ForwardingClient fixture(threaded != 0);
        // Declared outside the lambda because the checks and the second client run below need them
        // after the first run has ended.
        ClientDeviceRenderSurface* source = nullptr;
        ClientDeviceRenderSurface* clone = nullptr;
        RunClientThreadBounded(
            [&]
            {
                source = static_cast<ClientDeviceRenderSurface*>(fixture.client->AllocRenderSurface(true));
                source->width = 40;
                source->height = 20;
                fixture.client->CreateColorRenderSurfacePlatform(source, 0);
                clone = static_cast<ClientDeviceRenderSurface*>(fixture.client->CloneRenderSurface(source));
                // The real surfaces are made as the commands run, so internalHandle may be read
                // only once this has returned.
                fixture.client->FinishRendering();
            });
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(40, clone->width);
        EXPECT_EQ(20, clone->height);
        ASSERT_NE(nullptr, clone->internalHandle);
        EXPECT_NE(source->internalHandle, clone->internalHandle);
        EXPECT_EQ(40, clone->internalHandle->width); // the real copy has the description too
        RunClientThreadBounded(
            [&]
            {
                // Both are freed in the same run, followed by a wait, so the deletions reach the
                // device while the fixture still exists.
                fixture.client->DeallocRenderSurface(clone);
                fixture.client->DeallocRenderSurface(source);
                fixture.client->FinishRendering();
            });
    }
}

TEST(GfxDeviceClientForwarding, ResolveTrackingFollowsClearsDrawsAndTargetChangesWhileStatisticsRun)
{
    // Direct mode is enough, since tracking is kept on the client's surfaces and each value can be
    // read straight after the call that changes it.
    ForwardingClient fixture(false);
    GfxDeviceClient& client = *fixture.client;
    RenderSurfaceHandle color(client.AllocRenderSurface(true));
    RenderSurfaceHandle depth(client.AllocRenderSurface(false));
    RenderSurfaceHandle other(client.AllocRenderSurface(true));
    for (RenderSurfaceHandle* handle : {&color, &depth, &other})
    {
        // All three get the same size, because a mismatch between colour and depth logs an error
        // in SetRenderTargets; the last part of this test provokes that on purpose.
        handle->object->width = 16;
        handle->object->height = 16;
    }
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    const float black[4] = {};
    // One digit per surface, in the order colour, depth, other. As the test drives it, 0 is
    // untouched or reset, 1 cleared, 2 drawn to and 3 switched away from. "320" thus reads: colour
    // was switched away, depth was drawn to and is still bound, other is untouched.
    const auto values = [&]
    {
        return std::to_string(GfxDeviceClient::GetResolveTracking(color)) +
               std::to_string(GfxDeviceClient::GetResolveTracking(depth)) +
               std::to_string(GfxDeviceClient::GetResolveTracking(other));
    };

    // Without statistics nothing moves.
    client.SetRenderTargets(setup);
    // The flags 7 include both the colour bit 1 and the depth bit 2 used below, so this clear
    // would move both values if tracking were running.
    client.Clear(7, black, 1.0f, 0);
    client.BeforeDrawCall();
    EXPECT_EQ("000", values());

    client.BeginFrameStats();
    // With no flag set nothing is cleared, so no value may change even though statistics are now
    // running.
    client.Clear(0, black, 1.0f, 0);
    EXPECT_EQ("000", values());
    client.Clear(1, black, 1.0f, 0);
    EXPECT_EQ("100", values());
    client.Clear(2, black, 1.0f, 0);
    EXPECT_EQ("110", values());
    client.BeforeDrawCall();
    EXPECT_EQ("220", values());
    // Switching the colour target away marks it; the depth target stays bound.
    GfxRenderTargetSetup next = setup;
    // Copying the old setup keeps the same depth handle, so only the colour target counts as
    // switched away.
    next.color[0] = other;
    client.SetRenderTargets(next);
    EXPECT_EQ("320", values());
    // This acts on the bound targets only. Depth goes from 2 to 0 and other is 0 already, while
    // colour keeps its 3 because it is no longer bound.
    client.IgnoreNextUnresolveOnCurrentRenderTarget();
    EXPECT_EQ("300", values());
    client.IgnoreNextUnresolveOnRS(color);
    // An invalid handle must be accepted and change nothing.
    client.IgnoreNextUnresolveOnRS(RenderSurfaceHandle());
    EXPECT_EQ("000", values());
    client.BeforeDrawCall();
    // The draw has set both bound surfaces to 2. Discarding resets just the one it is given, which
    // leaves "020".
    client.DiscardContents(other);
    EXPECT_EQ("020", values());
    client.EndFrameStats();

    // A present and the start of statistics clear the back buffer's values.
    client.BeginFrameStats();
    GfxRenderTargetSetup back;
    back.colorCount = 1;
    back.color[0] = client.GetBackBufferColorSurface();
    back.depth = client.GetBackBufferDepthSurface();
    client.SetRenderTargets(back);
    client.BeforeDrawCall();
    EXPECT_EQ(2u, GfxDeviceClient::GetResolveTracking(client.GetBackBufferColorSurface()));
    // The back buffer's colour stood at 2 after the draw. Presenting ends the use of its contents,
    // so both its values must return to 0.
    client.PresentFrame();
    EXPECT_EQ(0u, GfxDeviceClient::GetResolveTracking(client.GetBackBufferColorSurface()));
    EXPECT_EQ(0u, GfxDeviceClient::GetResolveTracking(client.GetBackBufferDepthSurface()));
    client.EndFrameStats();

    // Targets of different sizes are set anyway, with an error; a back-buffer colour target never logs.
    depth.object->width = 8;
    {
        LogCapture log;
        client.SetRenderTargets(setup);
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos,
                  log.Text().find("Dimensions of color surface does not match dimensions of depth surface"));
        // The same depth surface, 8 wide, now goes with the back buffer's colour. The message
        // count must stay at 1, so a second message would show that the exception for the back
        // buffer is gone.
        back.depth = depth;
        client.SetRenderTargets(back);
        EXPECT_EQ(1u, log.Count()) << log.Text();
    }
    // The depth surface is bound in spite of its different size: SetRenderTargets reports a
    // mismatch but does not refuse it.
    EXPECT_EQ(depth.object, client.GetActiveRenderDepthSurface().object);
    client.SetRenderTargets(setup);
    for (RenderSurfaceHandle* handle : {&color, &depth, &other})
        client.DeallocRenderSurface(handle->object);
}

TEST(GfxDeviceClientForwarding, RecoveryEndsTheFrameBorrowsTheDeviceAndBeginsAgainOnlyWhenItWorked)
{
    struct Case
    {
        bool threaded, recovers;
        // The whole expected log from the moment the device turns invalid, joined with spaces. An
        // exact match also rules out additional calls, such as a BeginFrame after a failed
        // recovery.
        const char* calls;
    };
    const Case cases[] = {
        {false, true, "EndFrame HandleInvalidState BeginFrame"},
        {false, false, "EndFrame HandleInvalidState"},
        {true, true,
         "EndFrame ReleaseThreadOwnership AcquireThreadOwnership HandleInvalidState ReleaseThreadOwnership "
         "AcquireThreadOwnership BeginFrame"},
        {true, false,
         "EndFrame ReleaseThreadOwnership AcquireThreadOwnership HandleInvalidState ReleaseThreadOwnership "
         "AcquireThreadOwnership"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.threaded ? "threaded " : "direct ") + (c.recovers ? "recovers" : "fails"));
        ForwardingClient fixture(c.threaded);
        bool result = false;
        bool validResult = false;
        RunClientThreadBounded(
            [&]
            {
                // Asked first while the device is valid: the answer must be true. What it may have
                // logged is cleared below, so only the return value is checked.
                GfxDeviceClient& client = *fixture.client;
                // A valid device is left alone.
                validResult = client.HandleInvalidState();
                // Recovery can only end a frame that is open, so one is begun here; the EndFrame
                // in the expected calls belongs to it.
                client.BeginFrame();
                // The render thread must be idle before this thread clears the log and changes the
                // device's flags, since those fields have no lock of their own.
                fixture.client->FinishRendering();
                fixture.device->calls.clear();
                fixture.device->valid = false;
                fixture.device->recovers = c.recovers;
                result = client.HandleInvalidState();
                // The BeginFrame after a successful recovery is an ordinary queued command in
                // threaded mode. Without this wait it could be absent when the log is compared.
                client.FinishRendering();
                EXPECT_EQ(c.threaded, client.IsThreaded()); // the device was handed back
            });
        EXPECT_TRUE(validResult);
        EXPECT_EQ(c.recovers, result);
        std::string calls;
        for (const std::string& call : fixture.device->calls)
            calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(c.calls, calls);
    }
}

TEST(GfxDeviceClientForwarding, NativePointersBorrowTheDeviceOnceAndNullAsksNothing)
{
    ForwardingClient fixture(true);
    // Starts at -1 so that the expected 0 must come from the call; answer starts at 0 for the same
    // reason, as 0x77 is expected there.
    intptr_t none = -1;
    intptr_t noCompute = -1;
    intptr_t answer = 0;
    RunClientThreadBounded(
        [&]
        {
            GfxDeviceClient& client = *fixture.client;
            none = client.GetNativeVertexBufferPointer(nullptr);
            noCompute = client.GetNativeComputeBufferPointer(0);
            client.FinishRendering();
            // Empty means that not even a borrowing took place: a null buffer and compute buffer 0
            // are answered on the client's side, without stopping the render thread.
            EXPECT_TRUE(fixture.device->calls.empty());
            GfxBuffer* buffer = client.CreateVertexBuffer();
            client.FinishRendering();
            // The buffer's creation has finished by now, so clearing here leaves the pointer query
            // as the first thing in the log.
            fixture.device->calls.clear();
            answer = client.GetNativeVertexBufferPointer(buffer);
            // The borrowing is balanced: once the answer is back, the client holds no ownership
            // and the render thread may drive the device again.
            EXPECT_EQ(0, client.GetThreadOwnershipCount());
            client.DeleteBuffer(buffer);
            client.FinishRendering();
        });
    EXPECT_EQ(0, none);
    EXPECT_EQ(0, noCompute);
    EXPECT_EQ(0x77, answer);
    std::string calls;
    for (const std::string& call : fixture.device->calls)
        calls += (calls.empty() ? "" : " ") + call;
    // The 1 says that a non-null real buffer reached the device. The two pairs around the query
    // are one borrowing, so the device is handed over once and handed back once.
    EXPECT_EQ("ReleaseThreadOwnership AcquireThreadOwnership GetNativeVertexBufferPointer 1 ReleaseThreadOwnership "
              "AcquireThreadOwnership",
              calls);

    // A graphics-job client cannot have the device handed over: it asks nothing rather than asking
    // from its own thread while the render thread drives the device.
    GfxDeviceClient* job = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                             32)(true, uint32_t(GfxDeviceClient::kCreateJobClient), 64 * 1024);
    // The job client starts no worker of its own but uses the fixture's, so two clients now stand
    // before the same render thread and device.
    job->ShareWorker(fixture.client->GetGfxDeviceWorker());
    job->SetRealGfxDevice(fixture.device);
    fixture.device->calls.clear();
    intptr_t fromJob = -1;
    RunClientThreadBounded([&] { fromJob = job->GetNativeTexturePointer(TextureID(5)); });
    EXPECT_EQ(0, fromJob);
    // The main client drains the worker, so that a call the job client might have queued would be
    // in the log before it is checked.
    RunClientThreadBounded([&] { fixture.client->FinishRendering(); });
    // The front element is read only if the check fails, because gtest evaluates the streamed
    // message on failure alone. On success the vector is empty and front() would be invalid.
    EXPECT_TRUE(fixture.device->calls.empty()) << fixture.device->calls.front();
    // The job client goes first, because the worker it shares belongs to the fixture's client,
    // which is deleted when the fixture leaves scope.
    TAVLO_DELETE(job, kMemGfxDevice);
}
} // namespace

namespace
{
// A pooled job client takes the main client's context for each job: what the job before it bound
// must not be answered as this job's targets.
TEST(GfxDeviceClientForwarding, TakingAnotherClientsContextLeavesNoTargetsOfTheLastJob)
{
    GfxDeviceClient* main = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                              32)(false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    GfxDeviceClient* job = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                             32)(false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    // The surface belongs to the job client and plays the target that an earlier job left bound.
    RenderSurfaceBase* earlier = job->AllocRenderSurface(true);
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = RenderSurfaceHandle(earlier);
    job->SetRenderTargets(setup);
    ASSERT_EQ(earlier, job->GetActiveRenderColorSurface(0).object);
    // Two settings are changed on the main client so that the checks below can tell a real copy
    // from a mere reset of the job client.
    main->SetSRGBWrite(true);
    main->SetInvertProjectionMatrix(true);

    job->CopyContextDataFrom(main);
    EXPECT_EQ(0, job->GetActiveRenderTargetCount());
    // The fallback is the job client's own back buffer, not the main client's and not the surface
    // bound before.
    EXPECT_EQ(job->GetBackBufferColorSurface().object, job->GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(job->GetBackBufferDepthSurface().object, job->GetActiveRenderDepthSurface().object);
    EXPECT_TRUE(job->GetSRGBWrite());
    EXPECT_TRUE(job->GetInvertProjectionMatrix());
    // Taking its own context changes nothing.
    job->SetRenderTargets(setup);
    // The targets are bound again first, as the copy above has reset them. Copying from itself
    // must return without that reset, so the count stays 1.
    job->CopyContextDataFrom(job);
    EXPECT_EQ(1, job->GetActiveRenderTargetCount());

    job->DeallocRenderSurface(earlier);
    TAVLO_DELETE(job, kMemGfxDevice);
    TAVLO_DELETE(main, kMemGfxDevice);
}
} // namespace

namespace
{
// Keeps what each released chunk of the dynamic vertex buffer held, and what it was drawn with.
class BatchRecordingVBO : public DynamicVBO
{
public:
    // What one released chunk contained, copied out so that it can be checked after the batch.
    // Vertices are kept as floats, which suits strides that are a multiple of four.
    struct Chunk
    {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        int drawn = 0;
        VertexDeclaration* declaration = nullptr;
    };
    std::vector<Chunk> chunks;

    // Finds the record for a chunk ID, growing the list when asked to create: ID 2 on an empty
    // list makes three records. An invalid ID, or an unknown one without create, gives null.
    // Growing may move the records, so a pointer from here must not be kept across a later create.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
            return nullptr;
        if (create && handle.chunkId >= m_Records.size())
            m_Records.resize(handle.chunkId + 1);
        return handle.chunkId < m_Records.size() ? &m_Records[handle.chunkId] : nullptr;
    }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t,
                           VertexDeclaration* declaration, const DrawBuffersRange*, uint32_t, uint32_t) override
    {
        // A draw is credited to the chunk released last, so this counts correctly when each chunk
        // is released before it is drawn. A draw with nothing released is not counted and would
        // leave drawn at 0.
        if (!chunks.empty())
        {
            ++chunks.back().drawn;
            chunks.back().declaration = declaration;
        }
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override
    {
        Chunk chunk;
        // The stride comes from the chunk's record, so the handle must name a chunk that was
        // created earlier; the lookup would give null otherwise. Seven vertices of 12 bytes become
        // 7 * 12 / 4 = 21 floats.
        const uint32_t stride = HandleToChunk(handle, false)->vertexStride;
        chunk.vertices.resize(vertexCount * stride / 4);
        memcpy(chunk.vertices.data(), handle.vbPtr, vertexCount * stride);
        chunk.indices.assign(handle.ibPtr, handle.ibPtr + indexCount);
        chunks.push_back(chunk);
    }

private:
    // Every block lives as long as this object, so the pointers handed out stay valid after a
    // chunk is released. Growing m_Blocks moves only the owning pointers, not the memory they own.
    void* Allocate(uint32_t bytes)
    {
        m_Blocks.push_back(std::make_unique<uint8_t[]>(bytes));
        return m_Blocks.back().get();
    }
    std::vector<DynamicVBOChunk> m_Records;
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
};

// Logs the batching calls it receives and runs the device's own batching into a recording buffer.
class BatchingTestDevice : public ForwardingTestDevice
{
public:
    // The test sets this and callerIndices before the batch starts, so that the log can say
    // "caller's" or "other" in place of an address that may change from run to run.
    const uint8_t* callerVertices = nullptr;
    const uint16_t* callerIndices = nullptr;

    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t vertexCount, size_t indexCount,
                              GfxPrimitiveType topology) override
    {
        Log("BeginDynamicBatching %u %u %u decl %s %zu %zu %d", channels.GetSourceMap(), channelMask, stride,
            declaration == reinterpret_cast<VertexDeclaration*>(uintptr_t(0x5000)) ? "real" : "other", vertexCount,
            indexCount, int(topology));
        // GfxDevice is named outright so that the shared batching code runs, whatever the classes
        // in between do. That code fills the recording buffer which the test inspects afterwards.
        GfxDevice::BeginDynamicBatching(channels, channelMask, stride, declaration, vertexCount, indexCount,
                                        topology);
    }
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                          uint32_t transformFlags) override
    {
        // Matrix element 0 is the x scale, and 12 and 13 are the x and y translation, so a move by
        // (10, 20, 0) logs "1 10 20". The vertex record's fields are spelled out to show that it
        // arrived whole.
        Log("DynamicBatchMesh %g %g %g buffer %s %u %u stream %u/%u channel %u/%u %u %u indices %s %u %u",
            matrix.GetPtr()[0], matrix.GetPtr()[12], matrix.GetPtr()[13],
            vertices.buffer == callerVertices ? "caller's" : "other", vertices.bufferSize, vertices.vertexCount,
            vertices.streams[0].channelMask, vertices.streams[0].stride, vertices.channels[kShaderChannelVertex].format,
            vertices.channels[kShaderChannelVertex].dimension, firstVertex, vertexCount,
            indices == callerIndices ? "caller's" : "other", indexCount, transformFlags);
        GfxDevice::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, transformFlags);
    }
    void EndDynamicBatching(TransformType transformType) override
    {
        Log("EndDynamicBatching %d", int(transformType));
        GfxDevice::EndDynamicBatching(transformType);
    }
    // The cast holds because CreateDynamicVBO below makes a BatchRecordingVBO and nothing else.
    BatchRecordingVBO& Vbo() { return static_cast<BatchRecordingVBO&>(GetDynamicVBO()); }
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(BatchRecordingVBO, kMemGfxDevice)(); }
};
} // namespace

// The batch runs on the real device: the same calls arrive direct and through the render thread,
// with the real declaration, the caller's vertex and index memory and the mesh record copied whole;
// the device's batching turns them into one chunk with both meshes' vertices and joined indices.
TEST(GfxDeviceClientForwarding, DynamicBatchesRunOnTheRealDeviceAlikeDirectAndThreaded)
{
    // The four corners of a unit square, three floats each. That makes a stride of 12 bytes and a
    // buffer of 48, the numbers in the expected log.
    const float positions[4 * 3] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    // These indices count from the start of the vertex buffer, not from the first vertex used.
    // Passed with firstVertex 1, they name the last three corners.
    const uint16_t fan[3] = {1, 2, 3};
    VertexBufferData vertices;
    vertices.channels[kShaderChannelVertex].format = kChannelFormatFloat;
    vertices.channels[kShaderChannelVertex].dimension = 3;
    vertices.streams[0].channelMask = 1u << kShaderChannelVertex;
    vertices.streams[0].stride = 12;
    vertices.buffer = reinterpret_cast<const uint8_t*>(positions);
    vertices.bufferSize = sizeof(positions);
    vertices.vertexCount = 4;

    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        // Created here and not by the fixture, because the caller's pointers must be set on it
        // before any batch arrives. The fixture takes it over in the next step, so this test must
        // not delete it.
        BatchingTestDevice* device = TAVLO_NEW(BatchingTestDevice, kMemGfxDevice)();
        device->callerVertices = vertices.buffer;
        device->callerIndices = quad;
        ForwardingClient fixture(threaded != 0, device);
        GfxDeviceClient& client = *fixture.client;
        RunClientThreadBounded(
            [&]
            {
                VertexChannelsInfo layout = {};
                layout.channels[kShaderChannelVertex] = vertices.channels[kShaderChannelVertex];
                VertexDeclaration* declaration = client.GetVertexDeclaration(layout);
                ChannelAssigns channels;
                channels.Bind(kShaderChannelVertex, 0);
                Matrix4x4f moved;
                moved.SetTranslate(Vector3f(10, 20, 0));
                // The totals are announced up front: 4 + 3 = 7 vertices and 6 + 3 = 9 indices.
                // They must cover both meshes added below.
                client.BeginDynamicBatching(channels, vertices.streams[0].channelMask, 12, declaration, 7, 9,
                                            kPrimitiveTriangles);
                // The batch is the real device's; the client opens none of its own.
                EXPECT_FALSE(client.IsDynamicBatchingActive());
                client.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 4, quad, 6, 0);
                // Takes three vertices from the second on, with a matrix and a transform flag of
                // its own, so both the offset into the buffer and the per-mesh state are put to
                // the test. The flag shows as 16 in the log.
                client.DynamicBatchMesh(moved, vertices, 1, 3, fan, 3, kNormalizeNormals);
                client.EndDynamicBatching(TransformType(3));
                client.FinishRendering();
            });
        for (const std::string& call : ClientCallsWithoutAddresses(device->calls))
            logs[threaded].push_back(call);
        // Both meshes must end up in a single chunk. This is an ASSERT because the next line reads
        // element 0, which would be out of range if nothing had been released.
        ASSERT_EQ(1u, device->Vbo().chunks.size());
        const BatchRecordingVBO::Chunk& chunk = device->Vbo().chunks[0];
        // The second mesh's vertices 1..3 follow the first's four, so its indices move by 4 - 1.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}), chunk.indices);
        ASSERT_EQ(7u * 3, chunk.vertices.size());
        EXPECT_EQ((std::vector<float>(positions, positions + 12)),
                  std::vector<float>(chunk.vertices.begin(), chunk.vertices.begin() + 12));
        // Corners 1 to 3 are (1, 0, 0), (1, 1, 0) and (0, 1, 0); moved by (10, 20, 0) they become
        // (11, 20, 0), (11, 21, 0) and (10, 21, 0). The first mesh used the identity and so
        // matches the input unchanged.
        EXPECT_EQ((std::vector<float>{11, 20, 0, 11, 21, 0, 10, 21, 0}),
                  std::vector<float>(chunk.vertices.begin() + 12, chunk.vertices.end()));
        EXPECT_EQ(1, chunk.drawn);
        EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(uintptr_t(0x5000)), chunk.declaration);
    }
    std::string all;
    for (const std::string& call : logs[0])
        all += call + "\n";
    // The second mesh logs "other" for its indices because callerIndices was set to the first
    // mesh's quad; its vertices still log "caller's", as both meshes share one buffer.
    for (const char* expected : {"BeginDynamicBatching 1 1 12 decl real 7 9 0\n",
                                 "DynamicBatchMesh 1 0 0 buffer caller's 48 4 stream 1/12 channel 0/3 0 4 indices "
                                 "caller's 6 0\n",
                                 "DynamicBatchMesh 1 10 20 buffer caller's 48 4 stream 1/12 channel 0/3 1 3 indices "
                                 "other 3 16\n",
                                 "EndDynamicBatching 3\n"})
        EXPECT_NE(std::string::npos, all.find(expected)) << expected << " in\n" << all;
    EXPECT_EQ(logs[0], logs[1]);
}

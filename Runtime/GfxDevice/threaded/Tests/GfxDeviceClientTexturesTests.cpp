// The client's textures, properties, programs, buffer writes, render targets and readback reach the
// real device alike with and without a render thread.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Runs fn on another thread; a client wait that does not end within a generous bound ends the
// program, as a hang cannot be undone.
void TexClientRunBounded(const std::function<void()>& fn)
{
    std::packaged_task<void()> task(fn);
    // The future has to be taken before the task is moved into the thread, since the move leaves
    // the local task without its shared state.
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        // A join here would wait on the hung call forever, and returning with the thread still
        // joinable would terminate without a message, so the reason is printed first.
        fprintf(stderr, "a client wait on the render thread did not end\n");
        abort();
    }
    thread.join();
}

// The log with every address replaced, so that proxies and real objects compare equal.
std::vector<std::string> TexClientCallsWithoutAddresses(const std::vector<std::string>& calls)
{
    std::vector<std::string> result;
    for (std::string call : calls)
    {
        // "BeginBufferWrite 0x7f10 0 8" becomes "BeginBufferWrite P 0 8". The search resumes just
        // behind the inserted P, so a call with several addresses has each one replaced. A null
        // pointer printed as "(nil)" has no 0x and stays distinguishable from a real object.
        for (size_t at = call.find("0x"); at != std::string::npos; at = call.find("0x", at + 1))
        {
            size_t end = at + 2;
            // The cast matters because isxdigit is undefined for negative char values.
            while (end < call.size() && isxdigit(static_cast<unsigned char>(call[end])))
                ++end;
            call.replace(at, end - at, "P");
        }
        result.push_back(call);
    }
    return result;
}

// Logs the operations the shared test device leaves silent; the screenshot writes a pattern.
class TexClientDevice : public WorkerTestDevice
{
public:
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width,
                                int height, int format, int colorSpace) override
    {
        // The payload is logged as hex during the call itself, so a command that arrived with
        // stale or overwritten bytes shows up as a difference in the log.
        Log("UploadTextureSubData2D %u %d %d %d %d %d %d %d %d %s", texture.m_ID, dataSize, mip, x, y, width, height,
            format, colorSpace, Hex(data, size_t(dataSize)).c_str());
    }
    void DeleteTexture(TextureID texture) override { Log("DeleteTexture %u", texture.m_ID); }
    // As a real device: the buffer knows its size, which the render thread checks a write against.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        WorkerTestDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        if (buffer != nullptr)
            buffer->SetBufferInfo(mode, label, size);
    }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        Log("CaptureScreenshot %d %d %d %d", left, bottom, width, height);
        // Byte i holds i * 7 + 1 modulo 256, so a 2 by 2 capture runs from 1 at byte 0 to 106 at
        // byte 15. The start at 1 keeps the first byte different from a zeroed buffer.
        for (int i = 0; i < width * height * 4; ++i)
            rgba32[i] = uint8_t(i * 7 + 1);
        return true;
    }
    void SetBackBufferSize(int width, int height, int colorBytes, int depthBytes, int stencilBytes,
                           int samples) override
    {
        Log("SetBackBufferSize %d %d %d %d %d %d", width, height, colorBytes, depthBytes, stencilBytes, samples);
        WorkerTestDevice::SetBackBufferSize(width, height, colorBytes, depthBytes, stencilBytes, samples);
    }
};

// What the frame hands back to its caller, as opposed to what the device logged. The frame fills
// it on another thread, and the test reads it only after that thread is joined.
struct TexClientFrameResult
{
    GpuProgram* program = nullptr;
    bool captured = false;
    // Sixteen zero bytes for a 2 by 2 capture at four bytes a pixel; a readback that never arrives
    // leaves them zero and fails the check of the first byte.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(2 * 2 * 4, 0);
    // Minus one can't be mistaken for a target count, so a value never written is noticed.
    int activeTargets = -1;
};

// Issues one fixed sequence of client calls, identical for both modes. Source arrays are wiped
// right after use to prove that the client copied them, objects are deleted only after their last
// use, and the closing FinishRendering makes the device's log complete before the caller reads it.
void TexClientScriptedFrame(GfxDeviceClient& client, TexClientFrameResult& result)
{
    client.SetBackBufferSize(64, 32, 4, 4, 1, 1);
    const GfxTextureParam textures[2] = {{0, 0, 21}, {1, 1, 22}};
    client.SetTextures(1, 2, textures);
    client.SetTextureParams(TextureID(21), 2, 1, 0, 4, 0.5f, true, 1, 0);
    uint8_t pixels[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = uint8_t(0xA0 + i);
    client.UploadTexture2D(TextureID(21), 2, pixels, 16, 2, 2, 4, 1, 0, 0, 1);
    // Four bytes for a single texel, so only the start of the array, a0a1a2a3, may turn up in the
    // log.
    client.UploadTextureSubData2D(TextureID(21), pixels, 4, 0, 1, 1, 1, 1, 4, 1);
    memset(pixels, 0, sizeof(pixels)); // the uploads carried their own copy

    ShaderPropertySheet empty;
    client.SetShaderPropertiesCopied(empty); // nothing at all
    ShaderPropertySheet sheet;
    sheet.SetFloat(Lumivex::FastPropertyName("_TexClientFloat"), 1.5f);
    client.SetShaderPropertiesCopied(sheet);

    dynamic_array<uint8_t> source(kMemTempAlloc);
    source.assign(reinterpret_cast<const uint8_t*>("void main(){}"),
                  reinterpret_cast<const uint8_t*>("void main(){}") + 13);
    CreateGpuProgramOutput output;
    result.program = client.CreateGpuProgram(3, source, output);

    GfxBuffer* buffer = client.CreateVertexBuffer();
    uint8_t vertices[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    client.UpdateBuffer(buffer, 0, kGfxBufferLabelDefault, sizeof(vertices), vertices, 0);
    // Wiped like the pixels above: the log must still show 0102030405060708.
    memset(vertices, 0, sizeof(vertices));
    // Offset 0 and size 0 stand for the whole buffer.
    if (uint8_t* target = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 0, 0)))
    {
        // Values 0x10 to 0x17 differ from the 1 to 8 of the update, so the two payloads can't be
        // confused.
        for (int i = 0; i < 8; ++i)
            target[i] = uint8_t(0x10 + i);
        client.EndBufferWrite(buffer, 8);
    }

    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = client.GetBackBufferColorSurface();
    setup.depth = client.GetBackBufferDepthSurface();
    client.SetRenderTargets(setup);
    // Asked straight after the targets are set, without waiting for the render thread first; the
    // one colour target must already be counted.
    result.activeTargets = client.GetActiveRenderTargetCount();
    result.captured = client.CaptureScreenshot(0, 0, 2, 2, result.pixels.data());
    client.DeleteTexture(TextureID(21));
    client.DeleteBuffer(buffer);
    client.FinishRendering();
}

TEST(GfxDeviceClientTextures, AFrameOfTexturesBuffersAndReadbackReachesTheRealDeviceAlikeDirectAndThreaded)
{
    PropertyNameRegistryScope names; // the frame sets a sheet property
    // Index 0 is the direct run, index 1 the threaded one.
    std::vector<std::string> logs[2];
    TexClientFrameResult results[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
            threaded != 0, threaded != 0 ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
        TexClientDevice* device = TAVLO_NEW(TexClientDevice, kMemGfxDevice)();
        if (threaded != 0)
        {
            ASSERT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
            // A first round trip, so that the render thread is known to answer before the test
            // goes further.
            TexClientRunBounded([&] { client->FinishRendering(); });
        }
        client->SetRealGfxDevice(device);
        // The client's back buffer stands for the real device's.
        EXPECT_EQ(device->GetBackBufferColorSurface().object,
                  static_cast<ClientDeviceRenderSurface*>(client->GetBackBufferColorSurface().object)->internalHandle);
        // Drops whatever startup logged, leaving just the scripted frame to compare.
        device->calls.clear();
        TexClientRunBounded([&] { TexClientScriptedFrame(*client, results[threaded]); });
        logs[threaded] = TexClientCallsWithoutAddresses(device->calls);
        if (threaded == 0)
        {
            // No worker holds the device in the direct run, so the test detaches it from the
            // client and deletes it itself. In the threaded run the device goes with the worker.
            client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(device, kMemGfxDevice);
        }
        TAVLO_DELETE(client, kMemGfxDevice);
        // Clears the global pointer too, so the next round or a later test doesn't meet a
        // destroyed device.
        SetRealGfxDevice(nullptr);
    }
    // Only the direct log is searched; the equality check below extends the findings to the
    // threaded one. The search is needed because two empty logs would also be equal.
    std::string all;
    for (const std::string& call : logs[0])
        all += call + "\n";
    for (const char* expected :
         {"SetBackBufferSize 64 32 4 4 1 1", "SetTextures 1 0/0/21 1/1/22", "SetTextureParams 21 2 1 0 4 0.5 1 1 0",
          "UploadTexture2D 21 2 16 2 2 4 1 0 0 1 a0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
          "UploadTextureSubData2D 21 4 0 1 1 1 1 4 1 a0a1a2a3", "SetShaderPropertiesCopied 1 1.5",
          "CreateGpuProgram 3 void main(){}", "0102030405060708", "BeginBufferWrite P 0 8", "EndBufferWrite P 8",
          "SetRenderTargets 1 P (nil) P", "CaptureScreenshot 0 0 2 2", "DeleteTexture 21"})
        EXPECT_NE(std::string::npos, all.find(expected)) << expected << " in\n" << all;
    // The empty sheet must be dropped by the client in both modes, not forwarded with a count of
    // zero.
    EXPECT_EQ(std::string::npos, all.find("SetShaderPropertiesCopied 0")) << all;
    // This comparison also covers the order of the calls, which the substring search ignores.
    EXPECT_EQ(logs[0], logs[1]);
    for (const TexClientFrameResult& result : results)
    {
        EXPECT_NE(nullptr, result.program);
        EXPECT_TRUE(result.captured);
        EXPECT_EQ(1, result.pixels[0]);
        EXPECT_EQ(uint8_t(15 * 7 + 1), result.pixels[15]);
        EXPECT_EQ(1, result.activeTargets);
    }
}

TEST(GfxDeviceClientTextures, ABufferWriteOutsideTheBufferWithoutABeginOrOfNothingSendsNothing)
{
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0, 64 * 1024);
    TexClientDevice* device = TAVLO_NEW(TexClientDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client->SetRealGfxDevice(device);
    TexClientRunBounded(
        [&]
        {
            GfxBuffer* buffer = client->CreateVertexBuffer();
            const uint8_t bytes[16] = {};
            client->UpdateBuffer(buffer, 0, kGfxBufferLabelDefault, 16, bytes, 0);
            LogCapture log;
            // Bytes 8 to 24 would run past the 16 byte buffer.
            EXPECT_EQ(nullptr, client->BeginBufferWrite(buffer, 8, 16));
            // Offset 17 lies beyond the end, so it is refused even though size 0 otherwise means
            // the rest of the buffer.
            EXPECT_EQ(nullptr, client->BeginBufferWrite(buffer, 17, 0));
            // No write is open, as both begins were refused; this is the third message.
            client->EndBufferWrite(buffer, 4);
            EXPECT_EQ(3u, log.Count()) << log.Text();
            EXPECT_NE(std::string::npos, log.Text().find("Illegal offset/size in BeginBufferWrite()"));
            // Nothing written: nothing is sent, and the staging memory is given up.
            ASSERT_NE(nullptr, client->BeginBufferWrite(buffer, 2, 4));
            client->EndBufferWrite(buffer, 0);
            // The empty end above already closed the write, so this one has no begin and adds the
            // fourth message.
            client->EndBufferWrite(buffer, 4);
            EXPECT_EQ(4u, log.Count()) << log.Text();
            client->DeleteBuffer(buffer);
            // Flushes the stream, so that the device's log can be read from the test thread and a
            // missing entry really means nothing was sent.
            client->FinishRendering();
        });
    std::string all;
    for (const std::string& call : device->calls)
        all += call + "\n";
    // Even the valid begin must be absent: a begin reaches the device only together with an end
    // that has bytes to deliver.
    EXPECT_EQ(std::string::npos, all.find("BeginBufferWrite")) << all;
    EXPECT_EQ(std::string::npos, all.find("EndBufferWrite")) << all;
    TAVLO_DELETE(client, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
}
} // namespace

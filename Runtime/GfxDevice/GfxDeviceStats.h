#pragma once
// What a frame cost the graphics device: state changes, draws and what they drew, client-side
// work, the screen's memory and the frame's CPU time. A device holds the current frame's record
// and a saved copy; draws add to the current record only while it is inside a frame. Owned by the
// thread that owns its device.
#include <cstdint>

class GfxDeviceStats
{
public:
    struct StateStats
    {
        int32_t renderTexture = 0; // render-target changes
        int32_t vboUploads = 0;
        int32_t vboUploadBytes = 0;
        int32_t ibUploads = 0;
        int32_t ibUploadBytes = 0;
        void Reset() { *this = StateStats(); }
    };

    struct DrawStats
    {
        int32_t batches = 0; // one per drawing operation, whatever its number of ranges
        int32_t calls = 0;   // one per range sent to the GPU
        int32_t triangles = 0;
        int32_t trianglesSecond = 0; // same amounts as triangles on every path
        int32_t vertices = 0;
        int32_t dynamicBatches = 0;
        int32_t dynamicBatchedMeshes = 0;
        int32_t dynamicBatchedTriangles = 0;
        int32_t dynamicBatchedVertices = 0;
        int32_t further[8] = {}; // kept, reset and copied; written outside the device layer
        int32_t setPassCalls = 0;
        int32_t furtherLate[2] = {};
        uint64_t dynamicBatchingTicks = 0;
        uint64_t furtherValue = 0;
        void Reset() { *this = DrawStats(); }
    };

    struct ClientStats
    {
        int32_t shadowCasters = 0;
        uint64_t value = 0;
        uint64_t clearTicks = 0; // framebuffer clears
        void Reset() { *this = ClientStats(); }
    };

    // Stores width and height, and each other value that is not negative; then the screen memory
    // from the stored values (anti-aliasing 0 or less counts once).
    virtual void SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                 int antiAliasing);
    virtual void AccumulateUsedTextureUsage() {}

    // Zeroes the state, draw and client statistics and the resource block; times stay.
    void ResetFrame();
    void ResetClientStats();
    void BeginFrameStats();
    void EndClientFrameStats();
    void EndRenderFrameStats();
    // Takes the seconds the render thread waited for commands out of its frame time.
    void ExcludeRenderWaitTime(double seconds) { m_RenderFrameTime -= float(seconds); }
    // Takes the seconds the main thread waited for room in the command queue out of its frame time.
    void ExcludeClientWaitTime(double seconds) { m_ClientFrameTime -= float(seconds); }
    void CopyAllDrawStats(const GfxDeviceStats& from);
    void CopyClientStats(const GfxDeviceStats& from);

    // A DrawBuffers range: the batch is counted on the first range only. Nothing outside a frame.
    void AddDrawRange(int topology, uint32_t elementCount, uint32_t vertexCount, uint32_t instanceCount,
                      bool firstRange);
    // A procedural draw of vertexCount vertices and instanceCount instances.
    void AddProceduralDraw(uint32_t vertexCount, uint32_t instanceCount);
    // An indirect draw, whose size only the GPU reads: one of each.
    void AddIndirectDraw();
    // The primitives that elementCount elements of a topology make.
    static uint32_t PrimitiveCount(int topology, uint32_t elementCount);

    StateStats& GetStateStats() { return m_State; }
    DrawStats& GetDrawStats() { return m_Draw; }
    ClientStats& GetClientStats() { return m_Client; }
    const StateStats& GetStateStats() const { return m_State; }
    const DrawStats& GetDrawStats() const { return m_Draw; }
    const ClientStats& GetClientStats() const { return m_Client; }

    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetScreenFrontBPP() const { return m_ScreenFrontBPP; }
    int GetScreenBackBPP() const { return m_ScreenBackBPP; }
    int GetScreenDepthBPP() const { return m_ScreenDepthBPP; }
    int GetScreenAntiAliasing() const { return m_ScreenAntiAliasing; }
    int GetScreenBytes() const { return m_ScreenBytes; }
    void ChangeRenderTextureBytes(int64_t delta) { m_RenderTextureBytes += delta; }
    int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    double GetFrameStart() const { return m_FrameStart; }
    float GetClientFrameTime() const { return m_ClientFrameTime; }
    float GetRenderFrameTime() const { return m_RenderFrameTime; }
    bool IsInsideFrame() const { return m_InsideFrame; }

private:
    StateStats m_State;
    DrawStats m_Draw;
    ClientStats m_Client;
    int32_t m_ScreenWidth = 64;
    int32_t m_ScreenHeight = 64;
    int32_t m_ScreenFrontBPP = 4;
    int32_t m_ScreenBackBPP = 4;
    int32_t m_ScreenDepthBPP = 4;
    int32_t m_ScreenAntiAliasing = 0;
    int32_t m_ScreenBytes = 64 * 64 * 12;
    int64_t m_RenderTextureBytes = 0;
    uint64_t m_Resources[8] = {};
    double m_FrameStart = 0.0;
    float m_ClientFrameTime = 0.0f;
    float m_RenderFrameTime = 0.0f;
    bool m_InsideFrame = false;
};

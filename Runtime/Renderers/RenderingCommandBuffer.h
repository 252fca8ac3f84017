#pragma once
// RenderingCommandBuffer: rendering work a script records to run at a fixed point of a camera's or
// a light's render path. Shared by the script's object and every event list that holds it, so it
// is reference counted and frees itself on its last release. This player records the commands
// (kind and arguments) without executing them yet.
//
// RenderEventsContext: one list of command buffers per event of a camera or a light.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RenderingCommandBuffer
{
public:
    enum CommandKind : int
    {
        kSetGlobalFloat,
        kSetGlobalFloatArray,
        kGetTempRT,
        kReleaseTempRT,
        kClearRenderTarget,
        kSetRenderTarget
    };
    struct Command
    {
        CommandKind kind;
        std::vector<int32_t> ints;
        std::vector<float> floats;
    };

    RenderingCommandBuffer() = default;
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the buffer when this was the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // The bytes the recorded commands take: each command's kind and its arguments.
    size_t GetBufferSize() const;
    void ClearCommands() { m_Commands.clear(); }
    const std::vector<Command>& GetCommands() const { return m_Commands; }

    void AddSetGlobalFloat(int nameID, float value);
    void AddSetGlobalFloatArray(int nameID, const float* values, int count);
    void AddGetTempRT(int nameID, int width, int height, int format, int depthFormat, int filter, int readWrite,
                      int antiAliasing);
    void AddReleaseTempRT(int nameID);
    void AddClearRenderTarget(int flags, const float color[4], float depth, int stencil);
    // Identifiers as three 32-bit values each (type, name, instance identifier).
    void AddSetRenderTarget(int count, const int32_t* colors, const int32_t* depth, int mipLevel, int face,
                            int depthSlice);

private:
    ~RenderingCommandBuffer() = default;

    std::atomic<int> m_RefCount{1};
    std::string m_Name;
    std::vector<Command> m_Commands;
};

class RenderEventsContext
{
public:
    explicit RenderEventsContext(int eventCount) : m_Lists(size_t(eventCount)) {}
    ~RenderEventsContext() { RemoveAllCommandBuffers(); }
    RenderEventsContext(const RenderEventsContext&) = delete;
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;

    int GetEventCount() const { return int(m_Lists.size()); }
    bool IsValidEvent(int event) const { return event >= 0 && event < GetEventCount(); }
    // Each entry holds one reference; the same buffer may stand in a list more than once.
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Drops every entry of the buffer from the event's list.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    const std::vector<RenderingCommandBuffer*>& GetCommandBuffers(int event) const { return m_Lists[size_t(event)]; }
    int GetCommandBufferCount() const;

private:
    std::vector<std::vector<RenderingCommandBuffer*>> m_Lists;
};

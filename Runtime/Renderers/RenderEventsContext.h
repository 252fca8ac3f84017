#pragma once
// One ordered list of command buffers per rendering event of a camera (23 events) or a light (4).
// Every entry holds one reference on its buffer; the same buffer may stand in a list more than once.
// Lists change on the main thread only; a whole list is flattened and executed at its event's point.
#include <cstddef>
#include <vector>

class RenderingCommandBuffer;
class RenderNodeQueue;
class RenderTexture;
struct ShaderPassContext;

class RenderEventsContext
{
public:
    explicit RenderEventsContext(int eventCount) : m_Lists(size_t(eventCount)) {}
    // Takes the source's very buffers, in order, and leaves a fresh copy of each in the source in
    // its place, so that scripts that keep editing a buffer edit the one this context holds.
    RenderEventsContext(RenderEventsContext& source);
    ~RenderEventsContext() { RemoveAllCommandBuffers(); }
    RenderEventsContext(const RenderEventsContext&) = delete;
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;

    int GetEventCount() const { return int(m_Lists.size()); }
    bool IsValidEvent(int event) const { return event >= 0 && event < GetEventCount(); }
    // Callers pass an event in range and a buffer.
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Drops every entry of the buffer from the event's list, one reference per entry.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    const std::vector<RenderingCommandBuffer*>& GetCommandBuffers(int event) const { return m_Lists[size_t(event)]; }
    int GetCommandBufferCount() const;

    // Each buffer of the event's list in order.
    void FlattenCommandBuffers(int event, ShaderPassContext& context, RenderNodeQueue& queue);
    void ExecuteCommandBuffers(int event, ShaderPassContext& context, const RenderNodeQueue& queue);
    void PostExecuteCommandBuffers(int event, ShaderPassContext& context, RenderTexture* texture);
    // Cleanup of every buffer of every event, after the owner's rendering.
    void Cleanup();

private:
    std::vector<std::vector<RenderingCommandBuffer*>> m_Lists;
};

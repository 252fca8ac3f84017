#include "Runtime/Renderers/RenderingCommandBuffer.h"

#include <algorithm>

void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

size_t RenderingCommandBuffer::GetBufferSize() const
{
    size_t size = 0;
    for (const Command& command : m_Commands)
        size += sizeof(int32_t) + command.ints.size() * sizeof(int32_t) + command.floats.size() * sizeof(float);
    return size;
}

void RenderingCommandBuffer::AddSetGlobalFloat(int nameID, float value)
{
    m_Commands.push_back(Command{kSetGlobalFloat, {nameID}, {value}});
}

void RenderingCommandBuffer::AddSetGlobalFloatArray(int nameID, const float* values, int count)
{
    m_Commands.push_back(Command{kSetGlobalFloatArray, {nameID, count}, std::vector<float>(values, values + count)});
}

void RenderingCommandBuffer::AddGetTempRT(int nameID, int width, int height, int format, int depthFormat, int filter,
                                          int readWrite, int antiAliasing)
{
    m_Commands.push_back(
        Command{kGetTempRT, {nameID, width, height, format, depthFormat, filter, readWrite, antiAliasing}, {}});
}

void RenderingCommandBuffer::AddReleaseTempRT(int nameID)
{
    m_Commands.push_back(Command{kReleaseTempRT, {nameID}, {}});
}

void RenderingCommandBuffer::AddClearRenderTarget(int flags, const float color[4], float depth, int stencil)
{
    m_Commands.push_back(
        Command{kClearRenderTarget, {flags, stencil}, {color[0], color[1], color[2], color[3], depth}});
}

void RenderingCommandBuffer::AddSetRenderTarget(int count, const int32_t* colors, const int32_t* depth, int mipLevel,
                                                int face, int depthSlice)
{
    Command command{kSetRenderTarget, {count, mipLevel, face, depthSlice}, {}};
    command.ints.insert(command.ints.end(), colors, colors + 3 * count);
    command.ints.insert(command.ints.end(), depth, depth + 3);
    m_Commands.push_back(std::move(command));
}

void RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    buffer->AddRef();
    m_Lists[size_t(event)].push_back(buffer);
}

void RenderEventsContext::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    std::vector<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    const auto kept = std::stable_partition(list.begin(), list.end(),
                                            [buffer](const RenderingCommandBuffer* entry) { return entry != buffer; });
    const size_t removed = size_t(list.end() - kept);
    list.erase(kept, list.end());
    for (size_t i = 0; i < removed; ++i)
        buffer->Release();
}

void RenderEventsContext::RemoveCommandBuffers(int event)
{
    std::vector<RenderingCommandBuffer*> list;
    list.swap(m_Lists[size_t(event)]);
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (size_t event = 0; event < m_Lists.size(); ++event)
        RemoveCommandBuffers(int(event));
}

int RenderEventsContext::GetCommandBufferCount() const
{
    int count = 0;
    for (const auto& list : m_Lists)
        count += int(list.size());
    return count;
}

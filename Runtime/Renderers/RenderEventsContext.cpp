/*
 * Keeps counted references to command buffers in one list per event and replays a list in the
 * order its entries were added. Adding takes one reference per entry, and the removal methods give
 * back exactly as many as the entries they drop. Flattening, executing and post-executing each
 * walk the same event's list, so they meet the same buffers only while nobody edits it in between.
 */
#include "Runtime/Renderers/RenderEventsContext.h"

#include <algorithm>

#include "Runtime/Renderers/RenderingCommandBuffer.h"

// Copying the vectors copies bare pointers without a Retain, and the source's slots are
// overwritten without a Release, so the counts stay balanced. A buffer that stands twice in the
// source is replaced there by two separate copies.
RenderEventsContext::RenderEventsContext(RenderEventsContext& source) : m_Lists(source.m_Lists)
{
    // The references move with the entries; the source's fresh copies start with one of their own.
    for (std::vector<RenderingCommandBuffer*>& list : source.m_Lists)
        for (RenderingCommandBuffer*& entry : list)
            entry = TAVLO_NEW(RenderingCommandBuffer, entry->GetMemoryLabel())(entry->GetMemoryLabel(), *entry);
}

void RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    buffer->Retain();
    m_Lists[size_t(event)].push_back(buffer);
}

void RenderEventsContext::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    std::vector<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    const auto kept = std::stable_partition(list.begin(), list.end(),
                                            [buffer](const RenderingCommandBuffer* entry) { return entry != buffer; });
    // Counted before the erase, which invalidates kept. Removing A from A, B, A leaves B and gives
    // 2, hence two releases.
    const size_t removed = size_t(list.end() - kept);
    list.erase(kept, list.end());
    for (size_t i = 0; i < removed; ++i)
        buffer->Release();
}

void RenderEventsContext::RemoveCommandBuffers(int event)
{
    // The event's list is already empty when the first Release runs, so it never shows a buffer
    // that may be gone.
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

void RenderEventsContext::FlattenCommandBuffers(int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : m_Lists[size_t(event)])
        buffer->FlattenCommandBuffer(context, queue);
}

void RenderEventsContext::ExecuteCommandBuffers(int event, ShaderPassContext& context, const RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : m_Lists[size_t(event)])
        buffer->ExecuteCommandBuffer(context, queue);
}

void RenderEventsContext::PostExecuteCommandBuffers(int event, ShaderPassContext& context, RenderTexture* texture)
{
    for (RenderingCommandBuffer* buffer : m_Lists[size_t(event)])
        buffer->PostExecuteCommandBuffer(context, texture);
}

void RenderEventsContext::Cleanup()
{
    // References and lists stay as they are; a buffer with several entries is cleaned up once per
    // entry.
    for (const std::vector<RenderingCommandBuffer*>& list : m_Lists)
        for (RenderingCommandBuffer* buffer : list)
            buffer->Cleanup();
}

// The threaded client's frame statistics.
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetClientStats();
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_ResetFrameStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    IgnoreNextUnresolveOnRS(m_BackBufferColor);
    IgnoreNextUnresolveOnRS(m_BackBufferDepth);
    m_Stats.BeginFrameStats();
    if (m_Threaded)
    {
        m_WriterWaitAtFrameStart = m_CurrentStream->GetWriterWaitTime();
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_BeginFrameStats);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats()
{
    m_Stats.EndClientFrameStats();
    if (m_Threaded)
    {
        // Time blocked on a full queue is not main-thread work.
        m_Stats.ExcludeClientWaitTime(m_CurrentStream->GetWriterWaitTime() - m_WriterWaitAtFrameStart);
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_EndFrameStats);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->EndFrameStats();
}

void GfxDeviceClient::SaveDrawStats()
{
    m_SavedStats.CopyClientStats(m_Stats);
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_SaveDrawStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SaveDrawStats();
}

void GfxDeviceClient::RestoreDrawStats()
{
    m_Stats.CopyClientStats(m_SavedStats);
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_RestoreDrawStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->RestoreDrawStats();
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_Stats.CopyAllDrawStats(m_RealDevice->GetFrameStats());
        return;
    }
    // What the render thread captured at the previous synchronisation; this command captures the next.
    if (m_Worker != nullptr)
        m_Worker->GetLastFrameStats(m_Stats);
    GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_SynchronizeStats);
}

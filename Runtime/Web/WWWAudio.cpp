#include "Runtime/Web/WWWAudio.h"

#include "Runtime/Web/WWW.h"

WWWAudio::WWWAudio(WWW& download) : m_Download(download)
{
    m_Download.Retain();
}

WWWAudio::~WWWAudio()
{
    m_Download.SetAudioClip(nullptr);
    m_Download.Release();
}

bool WWWAudio::IsDone() const
{
    return m_Download.IsDone();
}

void WWWAudio::LockPartialData()
{
    m_Download.LockPartialData();
}

void WWWAudio::UnlockPartialData()
{
    m_Download.UnlockPartialData();
}

uint64_t WWWAudio::GetCapacity() const
{
    // What has arrived is read under the download's lock, which the progress takes itself.
    m_Download.LockPartialData();
    const float partial = float(m_Download.GetPartialSize());
    m_Download.UnlockPartialData();
    const float progress = m_Download.GetProgress();
    // Before the first bytes the quotient has no finite value; what arrived is the best estimate.
    if (!(progress > 0.0f))
        return uint64_t(partial);
    return uint64_t(partial / progress);
}

const uint8_t* WWWAudio::GetPartialData() const
{
    return m_Download.GetPartialData();
}

size_t WWWAudio::GetPartialSize() const
{
    return m_Download.GetPartialSize();
}

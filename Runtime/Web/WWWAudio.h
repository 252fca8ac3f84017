#pragma once
// The audio module's view of a download that feeds a clip: holds one reference to the download,
// and on destruction (by the clip that owns it) clears the download's clip and releases it.
#include "Runtime/Core/Modules/Interfaces/IAudio.h"

class WWWAudio : public IWWWStream
{
public:
    explicit WWWAudio(WWW& download);
    ~WWWAudio() override;
    WWWAudio(const WWWAudio&) = delete;
    WWWAudio& operator=(const WWWAudio&) = delete;

    bool IsDone() const override;
    void LockPartialData() override;
    void UnlockPartialData() override;
    // The partial size over the progress; the partial size itself while no progress is known.
    uint64_t GetCapacity() const override;
    const uint8_t* GetPartialData() const override;
    size_t GetPartialSize() const override;

private:
    WWW& m_Download;
};

#pragma once
// MovieTexture: the asset that shows an Ogg Theora movie as a texture. It stores the movie's bytes
// (or streams them from a download), drives its own MoviePlayback and sends each new frame up
// through its video-texture base. Registered as texture class 152. Main thread.
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"

class AudioClip;
class WWW;

class MovieTexture : public BaseVideoTexture
{
    TAVLO_DECLARE_OBJECT(MovieTexture, BaseVideoTexture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    explicit MovieTexture(MemLabelIdentifier label = kMemTexture, ObjectCreationMode mode = kCreateObjectDefault);
    ~MovieTexture() override;

    // A movie texture for a download: made and awakened as from code (finding nothing to load
    // yet), then given the download; it loads once enough of it arrived.
    static MovieTexture* CreateFromWWW(WWW& download);
    // A download to stream from (retained); null forgets the clip.
    void InitStream(WWW* stream);
    void SetMovieData(const uint8_t* data, size_t length);
    const std::vector<uint8_t>& GetMovieData() const { return m_MovieData; }
    // Loads from the download or the stored bytes; a loaded movie with video sizes the buffer from
    // its picture.
    void TryLoadMovie();
    bool ReadyToPlay();
    bool IsLoaded() const { return m_MoviePlayback.IsLoaded(); }

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Rewind();
    bool IsPlaying() const override;
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    float GetMovieDuration() const { return m_MoviePlayback.GetMovieTotalDuration(); }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }

    void SetMovieAudioClip(AudioClip* clip);
    AudioClip* GetMovieAudioClip() const;

    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return false; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    AudioClip* MakeStreamAudioClip();
    std::vector<uint8_t> m_MovieData;
    // The clip this texture made for a download's sound (0 for none), destroyed with it.
    int m_MadeAudioClip = 0;
    MoviePlayback m_MoviePlayback;
    PPtr<AudioClip> m_AudioClip;
    WWW* m_StreamData = nullptr;
};

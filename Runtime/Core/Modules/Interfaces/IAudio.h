#pragma once
// What core code asks of the audio module (reached through GetIAudio; null without the module).
#include <cstddef>
#include <cstdint>
#include <string>

class MonoBehaviour;
class Object;
class WWW;
// A script behaviour's audio filter, owned by the audio module, and the mixer stage it runs in.
class AudioCustomFilter;
class AudioDSP;

// A download as the audio module streams a clip from it while it still arrives. The module locks
// the partial data around its reads.
class IWWWStream
{
public:
    virtual ~IWWWStream() {}
    virtual bool IsDone() const = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // The expected final size in bytes.
    virtual uint64_t GetCapacity() const = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;
};

class IAudio
{
public:
    virtual ~IAudio() {}
    // The number of audio output devices the audio manager knows; 0 without an audio manager.
    virtual int GetNumDevices() = 0;
    // Pauses every video (movie) texture; a single scene load does this before the old world goes.
    virtual void PauseVideoTextures() {}
    // The application's pause: true for every pause state but running.
    virtual void SetApplicationPause(bool) {}
    // The listener's pause (sources that do not ignore it pause with it).
    virtual void SetListenerPause(bool) {}
    // Whether the player runs without audio; true without an audio manager.
    virtual bool IsAudioDisabled() { return true; }
    // Stops every video texture; a confirmed quit does this (the audio itself keeps playing).
    virtual void StopVideoTextures() {}
    // An audio clip fed by the stream, which the clip then owns; null when the module makes none, the
    // stream destroyed.
    virtual Object* CreateAudioClipFromWWW(IWWWStream* download, const std::string& url, bool stream, bool compressed,
                                           int audioType)
    {
        (void)url, (void)stream, (void)compressed, (void)audioType;
        delete download;
        return nullptr;
    }
    // A movie texture playing the download; null when the module makes none.
    virtual Object* CreateMovieTextureFromWWW(WWW&) { return nullptr; }

    // A script behaviour's audio filter: the module's mixer thread calls the script's
    // OnAudioFilterRead through it (MonoBehaviour::CallAudioFilterRead). Null when the module makes none.
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) { return nullptr; }
    virtual AudioDSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) { return nullptr; }
    virtual AudioDSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) { return nullptr; }
    // A bypassed stage passes its input through without calling the filter.
    virtual void SetBypassOnDSP(AudioDSP*, bool) {}
    // Once it returns, the mixer thread no longer calls the filter (its behaviour is going away).
    virtual void DeleteAudioCustomFilter(AudioCustomFilter*) {}
    // The player loop's audio slots: the manager's fixed update, and its update (scheduled starts,
    // the kit's update, the sound manager).
    virtual void FixedUpdate() {}
    virtual void Update() {}
    // The listed video textures: each frame's new pictures, and the pause an application in the
    // background asks for and its end.
    virtual void UpdateVideoTextures() {}
    virtual void SuspendVideoTextures() {}
    virtual void ResumeVideoTextures() {}
    // Whether a clip's file extension ("ogg", "wav", ...) is a format this platform plays.
    virtual bool IsFormatSupportedByPlatform(const char* extension)
    {
        (void)extension;
        return false;
    }
    // The output device by the kit's 16-byte driver GUID (null: the system's default); false
    // without an audio manager or when the device cannot be had.
    virtual bool SetActiveOutputDriver(void* guid)
    {
        (void)guid;
        return false;
    }
    // The capture device microphone recordings use by default (null: none chosen).
    virtual void SetDefaultMicrophoneDriver(void* guid) { (void)guid; }
    // The audio manager takes its settings again (an AwakeFromLoadMode): the kit starts, or
    // restarts when a setting only a fresh start applies has changed.
    virtual void AudioManagerAwakeFromLoad(int mode) { (void)mode; }
};

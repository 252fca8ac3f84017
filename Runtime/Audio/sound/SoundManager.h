#pragma once
// The sound manager owns every kit sound the engine plays. Clips hold SoundHandles, counted weak
// references to a SoundHandle::Instance, which owns one kit sound and remembers the resource range
// it came from. An instance loads (blocking, or polled each Update when opened without blocking),
// lives while a handle refers to it, and is disposed when its last handle goes once it has loaded
// or failed and no voice of it plays any more; disposed instances are destroyed by the next Update.
// A sound that plays on one voice at a time (a stream) is opened again for a second voice, and the
// handle that asked moves to the new instance. Voices asked for before their sound has loaded
// wait in the instance's pending list; each Update starts the pending voices of every instance
// whose sound is ready (retrying those the kit could not start), and lets go of ended channels.
// Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Persistence/AsyncReadManager.h"

// The sound manager, its handles, channels and sample data are the main thread's: any other thread
// calling them is told in the log with the operation's signature (the operation still runs).
void __audio_mainthread_check_internal(const char* signature);
#define AUDIO_MAINTHREAD_CHECK() __audio_mainthread_check_internal(__PRETTY_FUNCTION__)

// What the audio code gives the kit as a sound's or a voice's user data: a tag of the owner's type
// (the CRC-32 of its type name), the owner and the name. Kit callbacks trust the owner only when
// the tag is that of the type they expect.
struct SoundUserDataGeneric
{
    uint32_t m_Type;
    void* m_Owner;
    const char* m_TypeName;
    static uint32_t GetUserDataType(const char* typeName);
};

class NamedObject;
class SampleClip;
class SoundManager;
class SoundChannel;
class SoundChannelInstance;

class SoundHandle
{
public:
    enum LoadState : uint32_t
    {
        kUnloaded = 0,
        kLoadingContainer = 1,
        kLoadingSubSound = 2,
        kLoaded = 3,
        kFailed = 4
    };

    class Instance
    {
    public:
        LoadState GetLoadState() const { return m_State; }
        FMOD::Sound* GetSound() const { return m_Sound; }
        const StreamedResource& GetResource() const { return m_Resource; }
        FMOD_MODE GetMode() const { return m_Mode; }
        bool IsDisposed() const { return m_Disposed; }
        // 0 unless loaded.
        uint32_t GetLengthPCM() const;
        float GetFrequency() const;
        int GetNumChannels() const;
        // Whether a voice made from it still plays (finished voices are forgotten).
        bool HasPlayingChannel();
        // Sample frames of interleaved floats written into, or read from, the loaded sound from
        // offset on (a range past its end continues at its start; more frames than it holds are
        // cut with a warning). Streams and compressed sounds are refused, and shared ones for
        // writing, each with an error naming the load type to choose; clip names the messages.
        bool SetData(const float* data, uint32_t frames, int offsetFrames, const NamedObject* clip);
        bool GetData(float* data, uint32_t frames, int offsetFrames, const NamedObject* clip) const;
        // Played from its file as it is decoded.
        bool IsStreamingFromDisk() const
        {
            return (m_Mode & FMOD_CREATESTREAM) != 0 && (m_Mode & FMOD_OPENMEMORY) == 0;
        }
        // The clip that loaded it (by instance identifier, 0 for none), which lets go of a stream's
        // sound when its voice ends.
        void SetClipInstanceID(int instanceID) { m_ClipInstanceID = instanceID; }
        int GetClipInstanceID() const { return m_ClipInstanceID; }
        // The clip the sound was made for (null for none).
        SampleClip* GetClip() const { return m_Clip; }
        // The kit's memory of the sound (its bank when it has one) while loaded, and the record's
        // own size always; with wholeRing, summed over every instance made for the same clip.
        uint32_t GetMemoryInfo(bool wholeRing) const;
        // The instance behind a kit sound's user data, or null when the sound is not one of ours.
        static Instance* FromFMODSound(FMOD::Sound* sound);

    private:
        friend class SoundHandle;
        friend class SoundManager;
        struct Shared
        {
            int count;
            Instance* instance;
        };
        Instance();
        ~Instance();
        uint32_t GetMemoryInfoInternal() const;
        // The played sound carries the record as its user data once it is open.
        void TagSound();
        void UpdateLoadState();
        // The opened container's sub-sound of the index becomes the sound that plays; a sound that
        // is no bank (or has no such sub-sound) plays itself.
        void ResolveSubSound();

        SoundManager* m_Manager = nullptr;
        // The bank the kit opened, kept while it is one; m_Sound is what plays (its sub-sound, or
        // the sound itself when it is no bank).
        FMOD::Sound* m_FSB = nullptr;
        FMOD::Sound* m_Sound = nullptr;
        LoadState m_State = kUnloaded;
        FMOD_MODE m_Mode = 0;
        uint32_t m_Flags = 0;
        int m_SubSoundIndex = -1;
        StreamedResource m_Resource;
        std::vector<FMOD::Channel*> m_Channels;
        // Channels waiting for the sound (or for a kit voice), in the order they were asked for.
        std::vector<std::shared_ptr<SoundChannelInstance>> m_Pending;
        bool m_Disposed = false;
        int m_ClipInstanceID = 0;
        SampleClip* m_Clip = nullptr;
        SoundUserDataGeneric m_UserData;
        // Every instance made for one clip, in a ring (a lone one is its own neighbour).
        Instance* m_RingNext = this;
        Instance* m_RingPrev = this;
        Shared* m_Shared = nullptr;
    };

    SoundHandle() = default;
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // The instance, or null when the handle is empty or its instance was disposed.
    Instance* operator->() const { return Get(); }
    Instance* Get() const { return m_Shared != nullptr ? m_Shared->instance : nullptr; }
    bool IsValid() const { return Get() != nullptr; }
    void Release();
    // A voice of the sound, paused or not: bound to a kit voice at once when the sound is loaded,
    // else pending until it is. Empty for a failed or disposed sound and when the kit has no voice
    // free. When the sound plays on one voice at a time (flag 2) and already plays, it is opened
    // again and this handle moves to the new instance.
    SoundChannel CreateChannel(bool paused);

private:
    friend class SoundManager;
    explicit SoundHandle(Instance* instance);
    void Drop();

    Instance::Shared* m_Shared = nullptr;
};

class SoundManager
{
public:
    // Registers its exit-play-mode handler.
    explicit SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Instance flags.
    enum : uint32_t
    {
        kShared = 1,
        kOneSoundPerChannel = 2
    };
    // A handle to a new instance loading the resource's range (clips never share an instance);
    // empty when the kit refuses it, and for ranges that do not fit the kit's 32-bit offsets.
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags);
    // The two halves of GetHandle: an instance opening the resource's range, made on any thread
    // (the loading thread's clips), null when the kit refuses it (logged); then, on the main thread,
    // the instance taken into the manager's lists.
    static SoundHandle::Instance* LoadFMODSound(FMOD::System* system, const StreamedResource& resource, FMOD_MODE mode);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subSoundIndex);
    // An instance never integrated (null is ignored).
    static void DestroySoundHandleInstance(SoundHandle::Instance* instance);
    // A sound of the caller's description (a user sound, or bytes in memory given as data), loaded at
    // once into a new instance of no resource; out is empty and the kit's result returned when the kit refuses it
    // (logged with name).
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info,
                                    SoundHandle& out, uint32_t flags, SampleClip* clip = nullptr,
                                    const void* data = nullptr);
    // Takes in an instance made elsewhere (LoadFMODSound of a web stream, a movie or a recording):
    // a handle to the live, loaded instance that already plays its sound when there is one, else
    // to the instance, which then loads as a clip's would. Empty for an instance without a sound.
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    // A channel of no sound bound at once to a voice the caller started (a unit played as a voice);
    // it ends with that voice as any channel does.
    SoundChannel CreateBoundChannel(FMOD::Channel* voice, bool paused);
    // The kit brackets each sound's creation with these (any thread): nothing is done; the push
    // answers FMOD_ERR_INVALID_PARAM, the pop FMOD_OK.
    static FMOD_RESULT OnCreateSoundPushAllocation(void* data);
    static FMOD_RESULT OnCreateSoundPopAllocation();
    // Disposes the handle's instance and destroys it now (the kit stops calling its callbacks).
    void DestroyNow(SoundHandle& handle);
    void Update();
    // Disposes every instance of the resource and destroys them.
    void UnloadResource(const StreamedResource& resource);
    void DisposeSound(SoundHandle::Instance* instance);
    // UnloadResource of the clip's resource; the clip leaves the modified-clip list.
    void UnloadClip(SampleClip& clip);
    // The clips whose loaded state differs from what they were stored with (loaded although not
    // preloaded, unloaded although preloaded), each once, latest last; by instance identifier.
    void RegisterModifiedClip(const SampleClip& clip);
    void UnregisterModifiedClip(const SampleClip& clip);
    const std::vector<int>& GetModifiedClips() const { return m_ModifiedClips; }
    // Leaving play mode puts each modified clip back: a preloading one is loaded again (from its
    // file when stored in one), any other unloaded.
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    // Lets go of a bound channel whose voice has ended (the kit's end callback): it is destroyed
    // here unless someone holds it for the moment.
    void ChannelEnded(SoundChannelInstance* channel);

    size_t GetLoadingCount() const { return m_Loading.size(); }
    // Channels not yet let go (pending, playing, or ended since the last Update).
    size_t GetChannelCount() const { return m_Channels.size(); }
    size_t GetLiveCount() const { return m_Live.size(); }
    size_t GetDisposedCount() const { return m_Disposed.size(); }

private:
    friend class SoundHandle;
    void ReleaseIfNotReferenced(SoundHandle::Instance* instance);
    void Unlink(SoundHandle::Instance* instance);
    void Destroy(SoundHandle::Instance* instance);
    SoundChannel AddChannel(const SoundHandle& sound, bool paused, bool pending);
    // Binds every pending channel of a ready instance that the kit can start; with
    // disposeWhenAllStopped, an instance all of whose pending channels were stopped goes.
    void StartPendingChannels(SoundHandle::Instance* instance, bool disposeWhenAllStopped);
    void UpdateChannels();

    FMOD::System* m_System;
    std::vector<std::shared_ptr<SoundChannelInstance>> m_Channels;
    std::vector<SoundHandle::Instance*> m_Loading;
    std::vector<SoundHandle::Instance*> m_Live;
    std::vector<SoundHandle::Instance*> m_Disposed;
    std::vector<int> m_ModifiedClips;
};

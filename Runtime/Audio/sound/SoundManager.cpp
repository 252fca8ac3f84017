/*
 * Opens FMOD sounds, shares them through counted handles and starts voices on them. An instance
 * still opening waits in m_Loading, moves to m_Live once its sound is ready, and passes through
 * m_Disposed before it is deleted; Update drives these moves, so nothing that waits gets further
 * without it. Handles point to a small Shared block and not to the instance, which lets disposal
 * empty them all at once while the instance lives on until its open has ended. A voice asked for
 * too early waits in m_Pending for Update to start it. The manager owns the channels, and a
 * channel made for a sound holds a handle that keeps that sound referenced.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/GlobalCallbacks.h"

// Reports the call and returns either way: a caller on the wrong thread still goes on with its
// work.
void __audio_mainthread_check_internal(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    char text[512];
    snprintf(text, sizeof(text), "Function %s may only be called from main thread!", signature);
    ErrorString(text);
}

namespace
{
// An instance that is not in the list leaves it as it was; Unlink relies on this when it tries all
// three lists.
void Remove(std::vector<SoundHandle::Instance*>& list, SoundHandle::Instance* instance)
{
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// Why a loaded sound gave no voice: none free, a stream not yet filled, or another failure.
void ReportPlayFailure(FMOD_RESULT result)
{
    char text[512];
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        WarningString("Ran out of virtual channels. Sound will not be played.");
    else if (result == FMOD_ERR_NOTREADY)
    {
        snprintf(text, sizeof(text), "Streaming system overload -- deferring playback. FMOD Error: %s",
                 FMOD_ErrorString(result));
        WarningString(text);
    }
    else
    {
        snprintf(text, sizeof(text), "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        ErrorString(text);
    }
}
} // namespace

// --- Instance

namespace
{
const char kSoundInstanceTypeName[] = "SoundHandle::Instance";
uint32_t SoundInstanceUserDataType()
{
    static const uint32_t s_Type = SoundUserDataGeneric::GetUserDataType(kSoundInstanceTypeName);
    return s_Type;
}
} // namespace

// The kit is given the address of m_UserData, and that record points back at this object, so an
// instance must stay at one address for its whole life.
SoundHandle::Instance::Instance() : m_UserData{SoundInstanceUserDataType(), this, kSoundInstanceTypeName}
{
    // The count starts at 1 for the instance's own reference, so with two handles out it reads 3.
    // A count of 1 therefore means that no handle is left, which is what ReleaseIfNotReferenced
    // looks for.
    m_Shared = new Shared{1, this};
}

// Finds the instance behind a kit sound through the record that TagSound or CreateSoundInternal
// attached. The record is read before its type is known, so whatever is set as a sound's user data
// has to be a SoundUserDataGeneric; one of another type gives null.
SoundHandle::Instance* SoundHandle::Instance::FromFMODSound(FMOD::Sound* sound)
{
    void* data = nullptr;
    if (sound == nullptr || sound->getUserData(&data) != FMOD_OK || data == nullptr)
        return nullptr;
    const auto* record = static_cast<const SoundUserDataGeneric*>(data);
    return record->m_Type == SoundInstanceUserDataType() ? static_cast<Instance*>(record->m_Owner) : nullptr;
}

void SoundHandle::Instance::TagSound()
{
    if (m_Sound != nullptr)
        m_Sound->setUserData(&m_UserData);
}

uint32_t SoundHandle::Instance::GetMemoryInfoInternal() const
{
    uint32_t used = 0;
    // While a bank is held, m_Sound is one of its sub-sounds, so the bank is measured as the
    // whole. An instance that has not loaded counts as its own size alone.
    FMOD::Sound* measured = m_FSB != nullptr ? m_FSB : m_Sound;
    if (m_State == kLoaded && measured != nullptr)
        measured->getMemoryInfo(FMOD_MEMORY_ALL, 0, &used);
    return used + uint32_t(sizeof(Instance));
}

uint32_t SoundHandle::Instance::GetMemoryInfo(bool wholeRing) const
{
    if (!wholeRing)
        return GetMemoryInfoInternal();
    // The sum is kept in 64 bits and clamped at the end, because several large banks could wrap a
    // 32-bit total round to a small number. The walk ends when it comes back to this instance, so
    // the ring must stay closed.
    uint64_t total = 0;
    const Instance* at = this;
    do
    {
        total += at->GetMemoryInfoInternal();
        at = at->m_RingNext;
    } while (at != this);
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

SoundHandle::Instance::~Instance()
{
    // Joins the two neighbours in the ring, so that a later GetMemoryInfo walk does not step onto
    // freed memory.
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    // A bank releases its sub-sounds with it.
    if (m_FSB != nullptr)
    {
        const FMOD_RESULT result = m_FSB->release();
        if (result != FMOD_OK)
            LogFMODFailedCall(result, "Runtime/Audio/sound/SoundManager.cpp", __LINE__, "m_FSB->release()");
    }
    else if (m_Sound != nullptr)
    {
        const FMOD_RESULT result = m_Sound->release();
        if (result != FMOD_OK)
            LogFMODFailedCall(result, "Runtime/Audio/sound/SoundManager.cpp", __LINE__, "m_Sound->release()");
    }
    // DisposeSound has already cleared m_Shared for an instance that went through it. Otherwise,
    // as when the manager is destroyed, handles may still be out: they are emptied here, and the
    // block stays until the last of them drops it. With two handles the count goes from 3 to 2
    // here, and their Drop calls take it to 0.
    if (m_Shared != nullptr)
    {
        m_Shared->instance = nullptr;
        if (--m_Shared->count == 0)
            delete m_Shared;
    }
}

// Answers 0 both while the sound is not loaded and when the kit call fails, as the two getters
// below do, so a caller cannot tell these cases apart by the value.
uint32_t SoundHandle::Instance::GetLengthPCM() const
{
    uint32_t frames = 0;
    if (m_State == kLoaded && m_Sound != nullptr)
        m_Sound->getLength(&frames);
    return frames;
}

float SoundHandle::Instance::GetFrequency() const
{
    float frequency = 0;
    if (m_State == kLoaded && m_Sound != nullptr)
        m_Sound->getFormat(nullptr, &frequency);
    return frequency;
}

int SoundHandle::Instance::GetNumChannels() const
{
    int channels = 0;
    if (m_State == kLoaded && m_Sound != nullptr)
        m_Sound->getFormat(&channels, nullptr);
    return channels;
}

// Also prunes m_Channels: voices that have ended, or that the kit no longer answers for, are
// dropped as it counts. With three voices of which only the last plays, that one is written to
// slot 0 and the list shrinks to 1.
bool SoundHandle::Instance::HasPlayingChannel()
{
    size_t kept = 0;
    for (FMOD::Channel* channel : m_Channels)
    {
        bool playing = false;
        if (channel->isPlaying(&playing) == FMOD_OK && playing)
            m_Channels[kept++] = channel;
    }
    m_Channels.resize(kept);
    return kept != 0;
}

// Expects the opened sound in m_FSB and m_SubSoundIndex already set. Afterwards m_Sound is the
// sound to play, and m_FSB is non-null only if m_Sound is a sub-sound of it.
void SoundHandle::Instance::ResolveSubSound()
{
    FMOD::Sound* container = m_FSB;
    int count = 0;
    const FMOD_RESULT counted = container->getNumSubSounds(&count);
    if (counted != FMOD_OK)
        LogFMODFailedCall(counted, "Runtime/Audio/sound/SoundManager.cpp", __LINE__,
                          "sound->getNumSubSounds (&numSubSounds)");
    FMOD::Sound* sub = nullptr;
    if (count > 0 && container->getSubSound(m_SubSoundIndex, &sub) == FMOD_OK && sub != nullptr)
        m_Sound = sub;
    else
    {
        // With no sub-sound to take, the container is itself the sound. Clearing m_FSB moves
        // ownership to m_Sound, so the destructor releases it once, and as a plain sound.
        m_Sound = container;
        m_FSB = nullptr;
    }
}

// Moves the state on as far as the kit allows without waiting. A container that has become ready
// falls through to the sub-sound check in the same call, so one call can go from kLoadingContainer
// to kLoaded. Once loaded or failed, further calls change nothing.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    if (m_State == kLoadingContainer)
    {
        // Nothing changes while the kit cannot say.
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
            m_State = kFailed;
        if (state != FMOD_OPENSTATE_READY)
            return;
        ResolveSubSound();
        // The kit opens a sub-sound when it is asked for it: it is open now, or it is none.
        m_State = kLoadingSubSound;
    }
    if (m_State != kLoadingSubSound)
        return;
    if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr) != FMOD_OK)
        return;
    if (state == FMOD_OPENSTATE_READY)
    {
        TagSound();
        m_State = kLoaded;
    }
    else if (state == FMOD_OPENSTATE_ERROR)
        m_State = kFailed;
}

// --- SoundHandle

SoundHandle::SoundHandle(Instance* instance) : m_Shared(instance->m_Shared)
{
    // The instance must not be disposed yet, since m_Shared is then null and is not checked here.
    ++m_Shared->count;
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        ++m_Shared->count;
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Shared != nullptr)
        ++other.m_Shared->count;
    Drop();
    m_Shared = other.m_Shared;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Drop();
}

void SoundHandle::Release()
{
    Drop();
}

void SoundHandle::Drop()
{
    Instance::Shared* shared = m_Shared;
    m_Shared = nullptr;
    if (shared == nullptr)
        return;
    // Read before the count drops, as the block may be deleted on the next step.
    Instance* instance = shared->instance;
    // The instance holds one reference itself, so 0 is reached only after it has given that up,
    // and there is then nothing left to dispose. In the other case this may have been the last
    // handle, and the manager decides whether the sound can go. A null m_Manager, set while the
    // manager is destroyed, keeps that from happening.
    if (--shared->count == 0)
        delete shared;
    else if (instance != nullptr && instance->m_Manager != nullptr)
        instance->m_Manager->ReleaseIfNotReferenced(instance);
}

// Gives an empty channel when there is no sound or it failed, a pending one while it loads or its
// stream is not ready, and a bound one otherwise. For a busy kOneSoundPerChannel sound it also
// points this handle at a new instance, so a caller must not count on the handle keeping the
// instance it had.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AUDIO_MAINTHREAD_CHECK();
    Instance* instance = Get();
    if (instance == nullptr || instance->m_State == kFailed)
        return SoundChannel();
    if (instance->m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager& manager = *instance->m_Manager;
    if ((instance->m_Flags & SoundManager::kOneSoundPerChannel) != 0 &&
        (instance->HasPlayingChannel() || !instance->m_Pending.empty()))
    {
        // The sound is busy: a sound of its own for this voice, from the same range. The instance
        // left behind goes when its voice ends and nothing else refers to it.
        SoundHandle fresh =
            manager.GetHandle(instance->m_Resource, instance->m_SubSoundIndex, instance->m_Mode, instance->m_Flags);
        if (!fresh.IsValid() || fresh->m_State == kFailed)
            return SoundChannel();
        // Made for the same clip: it joins the ring, before the instance it was made for.
        Instance* joined = fresh.Get();
        joined->m_Clip = instance->m_Clip;
        joined->m_ClipInstanceID = instance->m_ClipInstanceID;
        // Links the new instance in just before the old one; the old m_RingPrev has to be used
        // before it is overwritten. If the old instance X was alone, with both links on itself,
        // the new one gets X on both sides and X gets the new one on both sides.
        joined->m_RingNext = instance;
        joined->m_RingPrev = instance->m_RingPrev;
        instance->m_RingPrev->m_RingNext = joined;
        instance->m_RingPrev = joined;
        *this = fresh;
        // Goes one level deep: the new instance has no voices and nothing pending, so the busy
        // branch is not taken again.
        return CreateChannel(paused);
    }
    // Still loading: the voice waits for the sound.
    if (instance->m_State != kLoaded)
        return manager.AddChannel(*this, paused, true);
    FMOD::Channel* voice = nullptr;
    // The voice starts paused, so that SetFMODChannel can give it its settings before it is heard;
    // the caller's own paused value reaches it through the channel.
    const FMOD_RESULT result = manager.m_System->playSound(instance->m_Sound, true, &voice);
    if (result != FMOD_OK)
    {
        ReportPlayFailure(result);
        // A stream that cannot give its first samples yet is started by a later Update.
        return result == FMOD_ERR_NOTREADY ? manager.AddChannel(*this, paused, true) : SoundChannel();
    }
    instance->m_Channels.push_back(voice);
    SoundChannel channel = manager.AddChannel(*this, paused, false);
    channel->SetFMODChannel(voice);
    return channel;
}

// --- SoundManager

SoundManager::SoundManager(FMOD::System* system) : m_System(system)
{
    GlobalCallbacks::Get().exitPlayModeAfterOnEnableInEditMode.Register(&SoundManager::OnExitPlayModeStatic);
}

// The callback carries no object, so the manager is looked up when it fires; without an audio
// manager or sound manager nothing happens.
void SoundManager::OnExitPlayModeStatic()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (SoundManager* sounds = audio != nullptr ? audio->GetSoundManager() : nullptr)
        sounds->OnExitPlayMode();
}

void SoundManager::RegisterModifiedClip(const SampleClip& clip)
{
    // Removing the clip first keeps one entry per clip, however often it is registered.
    UnregisterModifiedClip(clip);
    // The ID is kept and not a pointer, since the clip may be gone by the time play mode ends;
    // OnExitPlayMode then finds no object for it and skips it.
    m_ModifiedClips.push_back(clip.GetInstanceID());
}

void SoundManager::UnregisterModifiedClip(const SampleClip& clip)
{
    m_ModifiedClips.erase(std::remove(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip.GetInstanceID()),
                          m_ModifiedClips.end());
}

void SoundManager::UnloadClip(SampleClip& clip)
{
    AUDIO_MAINTHREAD_CHECK();
    // Instances taken in by GetHandleFromFMODSound carry a default resource, so a clip without a
    // source could match them in UnloadResource and dispose of sounds that are not its own.
    if (!clip.m_Resource.m_Source.empty())
        UnloadResource(clip.m_Resource);
    UnregisterModifiedClip(clip);
}

void SoundManager::OnExitPlayMode()
{
    AUDIO_MAINTHREAD_CHECK();
    std::vector<int> clips;
    // The list is emptied before the loop, because unloading or reloading a clip may register or
    // unregister clips, which would change the vector being walked.
    clips.swap(m_ModifiedClips);
    for (int instanceID : clips)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || !object->Is<SampleClip>())
            continue;
        if (static_cast<SampleClip*>(object)->m_PreloadAudioData && object->Is<AudioClip>())
            static_cast<AudioClip*>(object)->Reload();
        else
            static_cast<SampleClip*>(object)->UnloadAudioData();
    }
    // Putting a clip back is no change of its own.
    m_ModifiedClips.clear();
}

SoundManager::~SoundManager()
{
    GlobalCallbacks::Get().exitPlayModeAfterOnEnableInEditMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    m_ModifiedClips.clear();
    // Channels hold handles: they go first, with nothing disposed on the way.
    for (std::vector<SoundHandle::Instance*>* list : {&m_Loading, &m_Live, &m_Disposed})
        for (SoundHandle::Instance* instance : *list)
        {
            // With no manager to call, handles that drop during the clean-up below leave their
            // instances alone; otherwise clearing the channels could dispose instances and change
            // these very lists.
            instance->m_Manager = nullptr;
            instance->m_Pending.clear();
        }
    m_Channels.clear();
    for (std::vector<SoundHandle::Instance*>* list : {&m_Loading, &m_Live, &m_Disposed})
    {
        std::vector<SoundHandle::Instance*> instances;
        instances.swap(*list);
        for (SoundHandle::Instance* instance : instances)
            delete instance;
    }
}

// Opens a new instance at each call, also for a range that is already open. An empty handle means
// the open was refused at once; with FMOD_NONBLOCKING a failure can also show later, as kFailed at
// an update.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags)
{
    AUDIO_MAINTHREAD_CHECK();
    // The kit takes 32-bit offsets and lengths: a range beyond them would read other bytes.
    if (resource.m_Offset > UINT32_MAX || resource.m_Size > UINT32_MAX)
    {
        char text[1024];
        snprintf(text, sizeof(text), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                 resource.m_Source.c_str(), "the range lies past the audio kit's 4 GB offsets");
        ErrorString(text);
        return SoundHandle();
    }
    SoundHandle::Instance* instance = LoadFMODSound(m_System, resource, mode);
    return instance != nullptr ? IntegrateFMODSound(instance, resource, flags, subSoundIndex) : SoundHandle();
}

// Touches no manager state: the new instance is in no list and has no m_Manager until
// IntegrateFMODSound takes it in. Until then the caller owns it.
SoundHandle::Instance* SoundManager::LoadFMODSound(FMOD::System* system, const StreamedResource& resource,
                                                   FMOD_MODE mode)
{
    SoundHandle::Instance* instance = new SoundHandle::Instance();
    // A non-blocking open has to wait for the container first. A blocking one has its container
    // open when createSound returns, so it starts one step further on.
    instance->m_State = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubSound;
    instance->m_Mode = mode;
    FMOD_CREATESOUNDEXINFO info;
    // GetHandle has refused ranges that do not fit these casts. An offset of 4294967296 would turn
    // into 0 here and open the start of the file.
    info.length = uint32_t(resource.m_Size);
    info.fileoffset = uint32_t(resource.m_Offset);
    // Clips' data is a bank of sub-sounds; a bare sound is opened as itself on a second try.
    if ((mode & FMOD_NONBLOCKING) == 0)
        info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(resource.m_Source.c_str(), mode, &info, &sound);
    if (result == FMOD_ERR_FORMAT)
    {
        info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(resource.m_Source.c_str(), mode, &info, &sound);
    }
    if (result != FMOD_OK)
    {
        char text[1024];
        snprintf(text, sizeof(text), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                 resource.m_Source.c_str(), FMOD_ErrorString(result));
        ErrorString(text);
        delete instance;
        return nullptr;
    }
    instance->m_FSB = sound;
    return instance;
}

// Takes ownership of the instance and files it by state. The manager and the sub-sound index have
// to be set first: dropping a handle uses the one, ResolveSubSound the other.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subSoundIndex)
{
    AUDIO_MAINTHREAD_CHECK();
    instance->m_Manager = this;
    instance->m_Flags = flags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_Resource = resource;
    // A sound opened while blocking is open now: its sub-sound is resolved at once. One opened
    // without blocking waits for Update.
    if ((instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        instance->ResolveSubSound();
        instance->UpdateLoadState();
    }
    if (instance->m_State == SoundHandle::kLoaded)
        instance->TagSound();
    (instance->m_State == SoundHandle::kLoaded ? m_Live : m_Loading).push_back(instance);
    // An instance whose blocking open failed was filed under m_Loading. Its handle still works and
    // shows kFailed until the next Update disposes of it.
    return SoundHandle(instance);
}

// Takes in an instance whose sound was opened elsewhere. If a live instance already plays the same
// kit sound, a handle to that one is returned and the instance passed in stays the caller's.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip)
{
    AUDIO_MAINTHREAD_CHECK();
    if (instance == nullptr || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    for (SoundHandle::Instance* live : m_Live)
        if (live != instance && live->m_State == SoundHandle::kLoaded && live->m_Sound == sound)
            return SoundHandle(live);
    // ResolveSubSound looks for the container in m_FSB, so the sound goes there whichever of the
    // two members held it.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    instance->m_Clip = clip;
    // Opened while blocking, it is resolved as it is taken in; else at the updates.
    instance->m_State =
        (instance->m_Mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubSound;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1);
}

// For an instance that is in none of the manager's lists: unlike Destroy, this does not unlink it,
// and a listed one would leave a dangling pointer behind.
void SoundManager::DestroySoundHandleInstance(SoundHandle::Instance* instance)
{
    delete instance;
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info,
                                              SoundHandle& out, uint32_t flags, SampleClip* clip, const void* data)
{
    AUDIO_MAINTHREAD_CHECK();
    // The handle is emptied before anything can fail, so on an error the caller holds no sound and
    // not the previous one.
    out.Release();
    // The instance is the sound's user data from its first callback on.
    SoundHandle::Instance* instance = new SoundHandle::Instance();
    instance->m_Clip = clip;
    FMOD_CREATESOUNDEXINFO described = info;
    described.userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    // What the kit opens is data, read as the mode says; name serves the error message alone.
    const FMOD_RESULT result = m_System->createSound(static_cast<const char*>(data), mode, &described, &sound);
    if (result != FMOD_OK)
    {
        char text[1024];
        snprintf(text, sizeof(text), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name,
                 FMOD_ErrorString(result));
        // Not ready is no failure: the bytes are still arriving, and the caller asks again.
        if (result != FMOD_ERR_NOTREADY)
            ErrorString(text);
        delete instance;
        return result;
    }
    instance->m_Manager = this;
    instance->m_Mode = mode;
    instance->m_Sound = sound;
    instance->m_Flags = flags;
    // The sound skips m_Loading and the search for a sub-sound: m_FSB stays unset, so the
    // destructor releases m_Sound itself.
    instance->m_State = SoundHandle::kLoaded;
    instance->TagSound();
    m_Live.push_back(instance);
    out = SoundHandle(instance);
    return FMOD_OK;
}

void SoundManager::DestroyNow(SoundHandle& handle)
{
    AUDIO_MAINTHREAD_CHECK();
    SoundHandle::Instance* instance = handle.Get();
    // Dropping the handle may already dispose the instance. The pointer stays good, since disposal
    // only moves it to m_Disposed, and DisposeSound then returns at once.
    handle.Release();
    if (instance == nullptr)
        return;
    DisposeSound(instance);
    // Blocks until every disposed sound is gone, not just this one, as a sound still opening
    // cannot be deleted yet. Each turn is a full Update, so waiting voices may start and other
    // sounds may be released on the way.
    while (!m_Disposed.empty())
        Update();
}

// The manager's list, and for a waiting voice the sound's m_Pending as well, own the channel; the
// caller gets a weak reference. With pending set, the sound handle must be valid.
SoundChannel SoundManager::AddChannel(const SoundHandle& sound, bool paused, bool pending)
{
    auto channel = std::make_shared<SoundChannelInstance>(sound, paused);
    m_Channels.push_back(channel);
    if (pending)
        sound->m_Pending.push_back(channel);
    return SoundChannel(channel);
}

FMOD_RESULT SoundManager::OnCreateSoundPushAllocation(void*)
{
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT SoundManager::OnCreateSoundPopAllocation()
{
    return FMOD_OK;
}

SoundChannel SoundManager::CreateBoundChannel(FMOD::Channel* voice, bool paused)
{
    AUDIO_MAINTHREAD_CHECK();
    if (voice == nullptr)
        return SoundChannel();
    // There is no sound behind this voice, so its end releases no instance.
    SoundChannel channel = AddChannel(SoundHandle(), paused, false);
    channel->SetFMODChannel(voice);
    return channel;
}

void SoundManager::StartPendingChannels(SoundHandle::Instance* instance, bool disposeWhenAllStopped)
{
    // A sound nobody has asked to play is left alone here, even with disposeWhenAllStopped set:
    // only one whose waiting voices were all stopped is disposed of.
    if (instance->m_Pending.empty())
        return;
    std::vector<std::shared_ptr<SoundChannelInstance>> pending;
    // The list is swapped out so that voices that fail again can be put back into m_Pending
    // without being visited twice in this pass.
    pending.swap(instance->m_Pending);
    bool anyAsked = false;
    for (const std::shared_ptr<SoundChannelInstance>& channel : pending)
    {
        // A channel stopped while it waited only leaves the list.
        if (channel->IsStopped())
            continue;
        anyAsked = true;
        FMOD::Channel* voice = nullptr;
        const FMOD_RESULT result = m_System->playSound(instance->m_Sound, true, &voice);
        if (result == FMOD_OK)
        {
            instance->m_Channels.push_back(voice);
            channel->SetFMODChannel(voice);
            continue;
        }
        // Tried again at every update until it starts or is stopped; said once.
        if (channel->TakeFirstStartFailure())
            ReportPlayFailure(result);
        instance->m_Pending.push_back(channel);
    }
    if (!anyAsked && disposeWhenAllStopped)
        DisposeSound(instance);
}

void SoundManager::UpdateChannels()
{
    // Bound channels go at their voices' end (ChannelEnded); a channel stopped while it waited
    // for its sound goes here.
    size_t kept = 0;
    for (size_t i = 0; i < m_Channels.size(); ++i)
    {
        const SoundChannelInstance& channel = *m_Channels[i];
        if (!(channel.IsPending() && channel.IsStopped()))
            m_Channels[kept++] = m_Channels[i];
    }
    // They let go of their handles here, which may dispose their instances.
    std::vector<std::shared_ptr<SoundChannelInstance>> ended(m_Channels.begin() + ptrdiff_t(kept), m_Channels.end());
    m_Channels.resize(kept);
    ended.clear();
    for (const std::shared_ptr<SoundChannelInstance>& channel : m_Channels)
        channel->Update();
}

void SoundManager::ChannelEnded(SoundChannelInstance* channel)
{
    const auto found =
        std::find_if(m_Channels.begin(), m_Channels.end(),
                     [channel](const std::shared_ptr<SoundChannelInstance>& c) { return c.get() == channel; });
    if (found == m_Channels.end())
        return;
    // Keeps the channel alive until the erase is done. Its handle is dropped as this goes out of
    // scope, which may dispose the sound, and m_Channels is whole again by then.
    const std::shared_ptr<SoundChannelInstance> ended = *found;
    m_Channels.erase(found);
}

void SoundManager::Update()
{
    AUDIO_MAINTHREAD_CHECK();
    // Comes first so that the handles of channels dropped here no longer count when the live
    // sounds are checked below.
    UpdateChannels();
    // An instance whose last handle went while a voice of it played goes once that voice ends.
    const std::vector<SoundHandle::Instance*> live = m_Live;
    // Walks a copy, because disposing takes instances out of m_Live. The pointers in the copy stay
    // good, since this loop only disposes and does not delete.
    for (SoundHandle::Instance* instance : live)
    {
        // Voices the kit could not start when they were asked for (or when the sound came in).
        StartPendingChannels(instance, false);
        ReleaseIfNotReferenced(instance);
    }
    std::vector<SoundHandle::Instance*> loading = m_Loading;
    for (SoundHandle::Instance* instance : loading)
    {
        instance->UpdateLoadState();
        if (instance->m_State == SoundHandle::kLoaded)
        {
            Remove(m_Loading, instance);
            // Joins m_Live before its voices start. Starting them may dispose the instance, which
            // unlinks it again but does not delete it, so m_Disposed can still be read below.
            m_Live.push_back(instance);
            StartPendingChannels(instance, true);
            // Its last handle went while it loaded: nothing will play it.
            if (!instance->m_Disposed)
                ReleaseIfNotReferenced(instance);
        }
        else if (instance->m_State == SoundHandle::kFailed)
            DisposeSound(instance);
    }
    std::vector<SoundHandle::Instance*> disposed;
    // Swapped out so that instances still opening can be put back while the loop runs.
    disposed.swap(m_Disposed);
    for (SoundHandle::Instance* instance : disposed)
    {
        // A disposed sound is still followed through its loading: it is deleted once its open has
        // ended, well or badly, and kept for the next update until then.
        instance->UpdateLoadState();
        if (instance->m_State == SoundHandle::kLoaded || instance->m_State == SoundHandle::kFailed)
            Destroy(instance);
        else
            m_Disposed.push_back(instance);
    }
}

void SoundManager::Unlink(SoundHandle::Instance* instance)
{
    Remove(m_Loading, instance);
    Remove(m_Live, instance);
    Remove(m_Disposed, instance);
}

void SoundManager::Destroy(SoundHandle::Instance* instance)
{
    Unlink(instance);
    delete instance;
}

// Empties the handles at once and leaves the deletion to Update, so callers up the stack may go on
// using the pointer. It does not look at the count or at playing voices; ReleaseIfNotReferenced
// does that where it matters.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance == nullptr || instance->m_Disposed)
        return;
    instance->m_Disposed = true;
    // Handles read as empty from now on; the instance drops its own reference.
    SoundHandle::Instance::Shared* shared = instance->m_Shared;
    instance->m_Shared = nullptr;
    shared->instance = nullptr;
    // Without handles the count goes from 1 to 0 and the block goes here. With one handle left it
    // goes from 2 to 1, and that handle's Drop deletes the block.
    if (--shared->count == 0)
        delete shared;
    Unlink(instance);
    m_Disposed.push_back(instance);
    // Its waiting voices will never start.
    std::vector<std::shared_ptr<SoundChannelInstance>> pending;
    // The stopped channels stay in m_Channels until the next UpdateChannels lets them go. The
    // handles they hold then find no instance in the block and only lower its count.
    pending.swap(instance->m_Pending);
    for (const std::shared_ptr<SoundChannelInstance>& channel : pending)
        channel->stop();
}

void SoundManager::ReleaseIfNotReferenced(SoundHandle::Instance* instance)
{
    // A count of 1 is the instance's own reference. A sound still loading is passed over, and
    // Update asks again once it has loaded; one with a playing voice is asked about at each update
    // until the voice ends.
    if (instance->m_Shared != nullptr && instance->m_Shared->count == 1 &&
        (instance->m_State == SoundHandle::kLoaded || instance->m_State == SoundHandle::kFailed) &&
        !instance->HasPlayingChannel())
        DisposeSound(instance);
}

// Disposes of every instance opened from this resource, whoever still holds handles to it, and
// returns once they are deleted.
void SoundManager::UnloadResource(const StreamedResource& resource)
{
    AUDIO_MAINTHREAD_CHECK();
    for (std::vector<SoundHandle::Instance*>* list : {&m_Loading, &m_Live})
    {
        // A copy is needed because DisposeSound removes the instance from the list being walked.
        const std::vector<SoundHandle::Instance*> instances = *list;
        for (SoundHandle::Instance* instance : instances)
            if (instance->m_Resource == resource)
                DisposeSound(instance);
    }
    while (!m_Disposed.empty())
        Update();
}

// Internal calls of TavloEngine.AudioSource and TavloEngine.AudioClip. A null or destroyed wrapper
// raises NullReferenceException, so a script's mistake ends its call and the game goes on; a one-shot
// of a missing clip returns before the source is looked at.
#include "Runtime/Audio/AudioBindings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioScriptObjects.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// The native object of the binding's own class behind the wrapper (the wrapper's class stands for
// it); a null or destroyed wrapper raises NullReferenceException (empty message).
template<class T>
T& Self(MonoObject* self)
{
    return audio::ScriptReceiver<T>(self);
}

// Wrappers are resolved anew on each call and the reference is not kept afterwards, since a script
// may destroy the object between two calls. A bad wrapper raises inside Self, so the code that
// follows can use the reference without a null test.
AudioSource& Source(MonoObject* self)
{
    return Self<AudioSource>(self);
}

AudioClip& Clip(MonoObject* self)
{
    return Self<AudioClip>(self);
}

// The clip behind a wrapper; null for a null wrapper, one without a native object or one of another
// class (a script may pass any Object where the managed signature is loose).
AudioClip* ClipOrNull(MonoObject* clip)
{
    return audio::ScriptArgumentOrNull<AudioClip>(clip);
}

// The identifier that ties a log message to its object. Unlike Source and Clip it does not raise:
// a null or destroyed wrapper gives 0, so set_pitch and Play can log before the receiver itself is
// checked.
int InstanceIDOf(MonoObject* self)
{
    const Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

float AudioSource_get_volume(MonoObject* self)
{
    return Source(self).GetVolume();
}
// No check at this level, unlike the pitch: a NaN or out-of-range volume goes to the source as it
// came.
void AudioSource_set_volume(MonoObject* self, float value)
{
    Source(self).SetVolume(value);
}
float AudioSource_get_pitch(MonoObject* self)
{
    return Source(self).GetPitch();
}
// A pitch that is not a number is refused with a warning before the source is looked at.
void AudioSource_set_pitch(MonoObject* self, float value)
{
    // Because the test comes before Source, NaN on a null wrapper warns with identifier 0 and
    // returns without an exception, while 1.5 on the same wrapper raises NullReferenceException. A
    // refused value is not stored, so the source keeps the pitch it had.
    if (std::isinf(value) || std::isnan(value))
    {
        // isinf holds for both signs of infinity, so what is left for the second text is NaN.
        WarningStringObject(std::isinf(value) ? "Attempt to set pitch to infinite value from script ignored!"
                                              : "Attempt to set pitch to NaN value from script ignored!",
                            InstanceIDOf(self));
        return;
    }
    Source(self).SetPitch(value);
}
// The position in seconds; get_timeSamples and set_timeSamples give and take it in frames.
float AudioSource_get_time(MonoObject* self)
{
    return Source(self).GetSecPosition();
}
void AudioSource_set_time(MonoObject* self, float seconds)
{
    Source(self).SetSecPosition(seconds);
}
MonoObject* AudioSource_get_clip(MonoObject* self)
{
    AudioClip* clip = Source(self).m_AudioClip;
    return Scripting::ScriptingWrapperFor(clip);
}
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    // A null, or a wrapper that is not a clip's, does not raise here: it reaches SetAudioClip as
    // null. Only the receiver has to be valid.
    Source(self).SetAudioClip(ClipOrNull(clip));
}
bool AudioSource_get_loop(MonoObject* self)
{
    return Source(self).GetLoop();
}
void AudioSource_set_loop(MonoObject* self, uint8_t loop)
{
    // Any nonzero byte counts as true; the comparison turns it into a proper C++ bool before the
    // source sees it.
    Source(self).SetLoop(loop != 0);
}
bool AudioSource_get_isPlaying(MonoObject* self)
{
    return Source(self).IsPlayingScripting();
}
// The delay counts samples at 44100 Hz whatever the clip's rate.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    // The warning does not end the call: the delay is still honoured below. With a null wrapper it
    // is logged with identifier 0 before Source raises.
    if (delay != 0)
        WarningStringObject(
            "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            InstanceIDOf(self));
    // The sign tells PlayScheduled what it is given: below zero a delay in seconds, above zero a
    // DSP time, zero at once. 22050 samples become -0.5, and 0 becomes -0.0, which compares equal
    // to 0. The conversion to double must come before the minus, since negating the unsigned delay
    // would wrap it to a huge positive number.
    Source(self).PlayScheduled(-double(delay) / 44100.0);
}
// A negative delay (and one that is no number) plays at once.
void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // Written as delay > 0 so that NaN, which fails the comparison, takes the 0.0 branch along
    // with the negatives. 0.25 is passed as -0.25 and -3 as 0.0; merely flipping the sign of -3
    // would turn it into DSP time 3.
    Source(self).PlayScheduled(delay > 0 ? -double(delay) : 0.0);
}
// A point on the DSP-time scale; before its start (and no number) at once.
void AudioSource_PlayScheduled(MonoObject* self, double time)
{
    // Clamped because a negative argument stands for a delay: -2 passed through would ask for a
    // start two seconds from now instead of at once. 12.5 goes through unchanged.
    Source(self).PlayScheduled(time > 0 ? time : 0.0);
}
bool AudioSource_get_mute(MonoObject* self)
{
    return Source(self).GetMute();
}
void AudioSource_set_mute(MonoObject* self, uint8_t mute)
{
    Source(self).SetMute(mute != 0);
}
bool AudioSource_get_playOnAwake(MonoObject* self)
{
    return Source(self).m_PlayOnAwake;
}
void AudioSource_set_playOnAwake(MonoObject* self, uint8_t playOnAwake)
{
    // A plain write of the flag: no playback method of the source is called, so the change itself
    // neither starts nor stops the sound.
    Source(self).m_PlayOnAwake = playOnAwake != 0;
}
int AudioSource_get_priority(MonoObject* self)
{
    return Source(self).GetPriority();
}
void AudioSource_set_priority(MonoObject* self, int priority)
{
    // Passed on as given; no range is enforced at this level.
    Source(self).SetPriority(priority);
}
// Scripts count frames as int: the kit's unsigned frames cross as the same bits.
int AudioSource_get_timeSamples(MonoObject* self)
{
    return int(Source(self).GetSamplePosition());
}
void AudioSource_set_timeSamples(MonoObject* self, int frames)
{
    // The cast undoes the one in the getter: frame 3000000000 is read by a script as -1294967296
    // and comes back here as 3000000000. By the same rule -1 becomes 4294967295; judging whether a
    // frame lies inside the clip is left to SetSamplePosition.
    Source(self).SetSamplePosition(uint32_t(frames));
}
void AudioSource_Stop(MonoObject* self)
{
    Source(self).Stop(true);
}
// INTERNAL_CALL_ belongs to the name that is registered, so it has to stay in the function's name,
// from which AUDIO_CALL builds both the string and the address.
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self)
{
    Source(self).Pause();
}
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self)
{
    Source(self).UnPause();
}
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // Resolved into a local and tested because PlayOneShot takes the clip by reference, so a null
    // must be ruled out before the dereference. The volume scale is passed on unchecked.
    AudioClip* native = ClipOrNull(clip);
    if (native == nullptr)
        return;
    Source(self).PlayOneShot(*native, volumeScale);
}

// Writes the getter and setter of one float property. The generated names must follow the
// AudioSource_get_ and AudioSource_set_ pattern that AUDIO_CALL relies on, and a property added
// here is not visible to scripts until its two entries are in s_AudioCalls. Values are handed over
// unchecked, NaN included; limits are up to the source's setter.
#define AUDIO_SOURCE_FLOAT(property, getter, setter)                                                                   \
    float AudioSource_get_##property(MonoObject* self)                                                                 \
    {                                                                                                                  \
        return Source(self).getter();                                                                                  \
    }                                                                                                                  \
    void AudioSource_set_##property(MonoObject* self, float value)                                                     \
    {                                                                                                                  \
        Source(self).setter(value);                                                                                    \
    }
// The first use, for example, expands to AudioSource_get_panStereo, which calls GetStereoPan, and
// AudioSource_set_panStereo, which calls SetStereoPan.
AUDIO_SOURCE_FLOAT(panStereo, GetStereoPan, SetStereoPan)
AUDIO_SOURCE_FLOAT(spatialBlend, GetSpatialBlendMix, SetSpatialBlendMix)
AUDIO_SOURCE_FLOAT(minDistance, GetMinDistance, SetMinDistance)
AUDIO_SOURCE_FLOAT(maxDistance, GetMaxDistance, SetMaxDistance)
AUDIO_SOURCE_FLOAT(dopplerLevel, GetDopplerLevel, SetDopplerLevel)
AUDIO_SOURCE_FLOAT(spread, GetSpread, SetSpread)
AUDIO_SOURCE_FLOAT(reverbZoneMix, GetReverbZoneMix, SetReverbZoneMix)
#undef AUDIO_SOURCE_FLOAT
// Managed booleans arrive as bytes.
#define AUDIO_SOURCE_BOOL(property, getter, setter)                                                                    \
    bool AudioSource_get_##property(MonoObject* self)                                                                  \
    {                                                                                                                  \
        return Source(self).getter();                                                                                  \
    }                                                                                                                  \
    void AudioSource_set_##property(MonoObject* self, uint8_t value)                                                   \
    {                                                                                                                  \
        Source(self).setter(value != 0);                                                                               \
    }
AUDIO_SOURCE_BOOL(bypassEffects, GetBypassEffects, SetBypassEffects)
AUDIO_SOURCE_BOOL(bypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
AUDIO_SOURCE_BOOL(bypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
AUDIO_SOURCE_BOOL(spatialize, GetSpatialize, SetSpatialize)
AUDIO_SOURCE_BOOL(spatializePostEffects, GetSpatializePostEffects, SetSpatializePostEffects)
#undef AUDIO_SOURCE_BOOL
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<AudioMixerGroup*>(Source(self).GetOutputAudioMixerGroup()));
}
// Anything but a mixer group (null among them) sends the source to the default output.
void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    Source(self).SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(audio::ScriptArgumentOrNull<AudioMixerGroup>(group)));
}
void AudioSource_SetScheduledStartTime(MonoObject* self, double time)
{
    // Unlike AudioSource_PlayScheduled, the time is not clamped: negatives and NaN reach the
    // source as they are, and the same goes for the end time.
    Source(self).SetScheduledStartTime(time);
}
void AudioSource_SetScheduledEndTime(MonoObject* self, double time)
{
    Source(self).SetScheduledEndTime(time);
}
bool AudioSource_SetSpatializerFloat(MonoObject* self, int index, float value)
{
    return Source(self).SetSpatializerFloat(index, value);
}
bool AudioSource_GetSpatializerFloat(MonoObject* self, int index, float* value)
{
    return Source(self).GetSpatializerFloat(index, value);
}
bool AudioSource_get_ignoreListenerVolume(MonoObject* self)
{
    return Source(self).m_IgnoreListenerVolume;
}
void AudioSource_set_ignoreListenerVolume(MonoObject* self, uint8_t ignore)
{
    // Set through the source's method although the getter reads the field directly, so that
    // whatever the source does on a change is not bypassed. The listener pause flag is handled the
    // same way.
    Source(self).SetIgnoreListenerVolume(ignore != 0);
}
bool AudioSource_get_ignoreListenerPause(MonoObject* self)
{
    return Source(self).m_IgnoreListenerPause;
}
void AudioSource_set_ignoreListenerPause(MonoObject* self, uint8_t ignore)
{
    Source(self).SetIgnoreListenerPause(ignore != 0);
}
// Read and written as it is: 0 makes it automatic again.
int AudioSource_get_velocityUpdateMode(MonoObject* self)
{
    return Source(self).m_VelocityUpdateMode;
}
void AudioSource_set_velocityUpdateMode(MonoObject* self, int mode)
{
    Source(self).m_VelocityUpdateMode = mode;
}
bool AudioSource_get_isVirtual(MonoObject* self)
{
    return Source(self).AreAllChannelsVirtual();
}

// The curve is checked first: a null one, or one without its native curve, raises before its keys
// (or the source) are looked at.
void AudioSource_SetCustomCurve(MonoObject* self, int type, MonoObject* curve)
{
    const AudioSource::Curve* native = GetNativeValue<AudioSource::Curve>(curve);
    // The raise does not come back here, which is why native is dereferenced further down without
    // another test.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(curve);
    // Resolved once and kept for the rest of the call: both error messages need its identifier,
    // and the curve is set on it at the end.
    AudioSource& source = Source(self);
    // An empty curve is logged rather than raised, and the source keeps the curve it had. This
    // comes before the type check, so an empty curve with type -1 reports the missing keys and
    // says nothing of the type.
    if (native->GetKeyCount() == 0)
    {
        ErrorStringObject("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                          source.GetInstanceID());
        return;
    }
    // The range is tested on the plain int, before the cast to the enum. kCurveTypeCount is one
    // past the last valid type, so it is refused itself, as are negatives.
    if (type < 0 || type >= AudioSource::kCurveTypeCount)
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", source.GetInstanceID());
        return;
    }
    // The curve is passed by reference to the native value inside the script's own object, so no
    // copy is made on this side.
    source.SetCustomCurve(AudioSource::CurveType(type), *native);
}
// A new managed curve owning a copy, each time.
MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int type)
{
    const AudioSource& source = Source(self);
    // The same range as in SetCustomCurve, but here the script receives null after the error. A
    // destroyed source does not get this far: it has raised already.
    if (type < 0 || type >= AudioSource::kCurveTypeCount)
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", source.GetInstanceID());
        return nullptr;
    }
    // The string names the managed class to create. Since the wrapper owns a copy, changing the
    // keys of the returned curve leaves the source as it is until the script hands the curve back
    // through SetCustomCurve.
    return NewNativeValueWrapper("AnimationCurve", source.GetCustomCurve(AudioSource::CurveType(type)));
}

// Stored unchecked.
int AudioSource_get_rolloffMode(MonoObject* self)
{
    return Source(self).GetRolloffMode();
}
void AudioSource_set_rolloffMode(MonoObject* self, int mode)
{
    Source(self).SetRolloffMode(mode);
}
// Properties of old that the distances and the rolloff mode replace: each use says so and does
// nothing, whatever the wrapper.
#define AUDIO_SOURCE_UNSUPPORTED(property)                                                                             \
    float AudioSource_get_##property(MonoObject*)                                                                      \
    {                                                                                                                  \
        ErrorString(#property " is not supported anymore. Use min-, maxDistance and rolloffMode instead.");            \
        return 0.0f;                                                                                                   \
    }                                                                                                                  \
    void AudioSource_set_##property(MonoObject*, float)                                                                \
    {                                                                                                                  \
        ErrorString(#property " is not supported anymore. Use min-, maxDistance and rolloffMode instead.");            \
    }
// These stay registered in s_AudioCalls, so a script that still uses them finds its call and gets
// an error text, with 0 from the getter. The property's name is pasted into the text: here it
// begins "minVolume is not supported anymore."
AUDIO_SOURCE_UNSUPPORTED(minVolume)
AUDIO_SOURCE_UNSUPPORTED(maxVolume)
AUDIO_SOURCE_UNSUPPORTED(rolloffFactor)
#undef AUDIO_SOURCE_UNSUPPORTED

float AudioClip_get_length(MonoObject* self)
{
    return Clip(self).GetLengthSec();
}
int AudioClip_get_samples(MonoObject* self)
{
    return Clip(self).GetSampleCount();
}
int AudioClip_get_channels(MonoObject* self)
{
    return Clip(self).GetChannelCount();
}
int AudioClip_get_frequency(MonoObject* self)
{
    return Clip(self).GetFrequency();
}
bool AudioClip_get_isReadyToPlay(MonoObject* self)
{
    return Clip(self).ReadyToPlay();
}
// The stored load type, not the one the clip loads with.
int AudioClip_get_loadType(MonoObject* self)
{
    return Clip(self).m_LoadType;
}
// Read-only to scripts, like the load type and loadInBackground: s_AudioCalls lists a getter for
// each of the three and no setter.
bool AudioClip_get_preloadAudioData(MonoObject* self)
{
    return Clip(self).m_PreloadAudioData;
}
bool AudioClip_get_loadInBackground(MonoObject* self)
{
    return Clip(self).m_LoadInBackground;
}
// Scripts see unloaded, loading (either wait), loaded and failed.
int AudioClip_get_loadState(MonoObject* self)
{
    return Clip(self).GetScriptLoadState();
}
// Frames whole: a remainder of samples short of a frame is not read or written.
uint32_t FramesIn(MonoArray* data, int channels)
{
    // channels must be above 0, since it is the divisor; AudioClip_GetData and AudioClip_SetData
    // return early otherwise. The division rounds down: 1001 floats for a stereo clip make 500
    // frames, and the last float is left out.
    return scripting_array_length_safe(data) / uint32_t(channels);
}
float* FirstSample(MonoArray* data)
{
    // An element's address is asked for only when there is an element; an empty array gives null,
    // which goes with the length of 0 that the callers pass beside it. The pointer leads into the
    // managed array itself, not a copy, so what is written through it appears in the script's
    // array. The array must hold floats.
    return scripting_array_length_safe(data) != 0 ? static_cast<float*>(scripting_array_element_ptr(data, 0, 4))
                                                  : nullptr;
}
// The source's own output: what the kit cannot do (a count, channel or window) is logged by the
// source and writes nothing.
void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int channel)
{
    // The whole length is passed, with no division by a channel count as in AudioClip_GetData,
    // because the call names a single channel. Pointer and length are taken from the same array,
    // so the count matches the room behind the pointer.
    Source(self).GetOutputData(FirstSample(samples), int(scripting_array_length_safe(samples)), channel);
}
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int channel, int window)
{
    // The window number is cast without a range check, so an unknown one is still refused later,
    // by the source, and not at this level.
    Source(self).GetSpectrumData(FirstSample(samples), int(scripting_array_length_safe(samples)), channel,
                                 FMOD_DSP_FFT_WINDOW(window));
}

// The listener and settings calls are static: there is no wrapper to check, and they work on the
// audio manager instead. The manager may be absent, so it is fetched and tested on each call; this
// getter then answers 0, which a script cannot tell from a volume really set to 0.
float AudioListener_get_volume()
{
    const AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->GetVolume() : 0.0f;
}
void AudioListener_set_volume(float volume)
{
    // Without a manager the value is dropped, not remembered for later. AudioListener_set_pause
    // behaves the same way.
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->SetVolume(volume);
}
bool AudioListener_get_pause()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // The null test must stay on the left: && then skips the call on a missing manager and the
    // answer is "not paused".
    return audio != nullptr && audio->GetListenerPause();
}
void AudioListener_set_pause(uint8_t pause)
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->SetListenerPause(pause != 0);
}
double AudioSettings_get_dspTime()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // Scripts get 0.0 both without a manager and for a clock that stands at 0, so the value alone
    // does not tell whether audio is running.
    return audio != nullptr ? audio->GetDSPTime() : 0.0;
}
// 0 without a system: said only when the project switched audio off.
int AudioSettings_get_outputSampleRate()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // Starts at 0 so that the answer is defined on the paths where the kit is not asked. The kit's
    // result code is not passed on either; the script sees just the rate.
    int rate = 0;
    if (audio != nullptr && audio->GetFMODSystem() != nullptr && audio->GetFMODSystem()->IsInitialized())
        audio->GetFMODSystem()->getSoftwareFormat(&rate);
    else if (audio != nullptr && audio->IsAudioDisabled())
        ErrorString("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the "
                    "audio project settings.");
    return rate;
}
int AudioSettings_get_driverCapabilities()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // Without a manager the fallback is 2, not the 0 that get_speakerMode and
    // get_profilerCaptureFlags use.
    return audio != nullptr ? audio->GetDriverSpeakerMode() : 2;
}
int AudioSettings_get_speakerMode()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // Read from the manager's field, while AudioSettings_set_speakerMode goes through a whole
    // configuration; what a script reads here after setting the mode therefore depends on what
    // SetConfiguration leaves in the field.
    return audio != nullptr ? audio->m_DefaultSpeakerMode : 0;
}
int AudioSettings_get_profilerCaptureFlags()
{
    const AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->m_ProfilerCaptureFlags : 0;
}
// The setters of old go through the configuration: each warns first and, when the restart fails,
// again with its own text.
template<class Change>
void ChangeConfiguration(const char* deprecation, const char* failure, Change change)
{
    // Said before anything is tried, so a script is told of the deprecation even when the change
    // then succeeds or there is no manager.
    WarningString(deprecation);
    AudioManager* audio = GetAudioManagerPtr();
    // Starts from the present configuration so that a setter for one value leaves the others as
    // they are: setting the sample rate to 48000 hands back the current speaker mode and buffer
    // size unchanged. With no manager the zeros merely give the change something to work on; the
    // result is not applied.
    AudioConfigurationScripting configuration =
        audio != nullptr ? audio->GetConfiguration() : AudioConfigurationScripting{0, 0, 0, 0, 0};
    // Runs on the local copy; the manager is not affected until SetConfiguration below, which is
    // skipped when there is no manager. A script setting a value without one thus gets two
    // warnings, the deprecation and the failure, and no exception.
    change(configuration);
    if (audio == nullptr || !audio->SetConfiguration(configuration))
        WarningString(failure);
}
void AudioSettings_set_speakerMode(int mode)
{
    // The lambda holds mode by reference, which is sound because ChangeConfiguration runs it
    // before returning and does not store it. The other two setters that use this helper rely on
    // the same thing.
    ChangeConfiguration("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project "
                        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "Setting AudioSettings.speakerMode failed",
                        [&](AudioConfigurationScripting& c) { c.speakerMode = mode; });
}
void AudioSettings_set_outputSampleRate(int rate)
{
    ChangeConfiguration("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project "
                        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "Setting AudioSettings.outputSampleRate failed",
                        [&](AudioConfigurationScripting& c) { c.sampleRate = rate; });
}
// The second argument has no name because it is not used: it keeps its place in the signature
// scripts call, but just the length goes into the configuration.
void AudioSettings_SetDSPBufferSize(int bufferLength, int)
{
    ChangeConfiguration("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "SetDSPBufferSize failed",
                        [&](AudioConfigurationScripting& c) { c.dspBufferSize = bufferLength; });
}
// Without a system the outputs stay as the caller gave them.
void AudioSettings_GetDSPBufferSize(int* bufferLength, int* numBuffers)
{
    const AudioManager* audio = GetAudioManagerPtr();
    // Tested from left to right, each step relying on the one before: a manager, then its system,
    // then that system being initialized. Only past this point may the system be asked for
    // anything.
    if (audio == nullptr || audio->GetFMODSystem() == nullptr || !audio->GetFMODSystem()->IsInitialized())
    {
        // Silence here means that the manager is missing or the system is not ready for another
        // reason; the error is kept for audio that is switched off.
        if (audio != nullptr && audio->IsAudioDisabled())
            ErrorString("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check "
                        "the audio project settings.");
        return;
    }
    // The kit writes into locals first, so the caller's two values change together and only after
    // success. The local also has the unsigned type the kit expects, while the script's length is
    // an int.
    uint32_t frames = 0;
    int blocks = 0;
    const FMOD_RESULT result = audio->GetFMODSystem()->getDSPBufferSize(&frames, &blocks);
    // A failed query is logged and, like a missing system, leaves both outputs untouched; a script
    // that needs to notice has to preset them.
    if (result != FMOD_OK)
    {
        LogFMODFailedCall(result, "Runtime/Audio/AudioBindings.cpp", __LINE__,
                          "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
        return;
    }
    *bufferLength = int(frames);
    *numBuffers = blocks;
}
void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfigurationScripting* configuration)
{
    // Without a manager the script's structure is still overwritten, with zeros, so it does not
    // keep older values. This differs from AudioSettings_GetDSPBufferSize, which leaves its
    // outputs alone.
    const AudioManager* audio = GetAudioManagerPtr();
    *configuration = audio != nullptr ? audio->GetConfiguration() : AudioConfigurationScripting{0, 0, 0, 0, 0};
}
bool AudioSettings_INTERNAL_CALL_Reset(AudioConfigurationScripting* configuration)
{
    AudioManager* audio = GetAudioManagerPtr();
    // Both pointers are tested before the configuration is read. The answer is false for a missing
    // manager, a null configuration or a refusal by SetConfiguration; the three look alike to the
    // script, and no warning is logged here, unlike in ChangeConfiguration.
    return audio != nullptr && configuration != nullptr && audio->SetConfiguration(*configuration);
}
bool AudioSettings_get_tavloAudioDisabled()
{
    const AudioManager* audio = GetAudioManagerPtr();
    // True only when a manager exists and says so: without one the answer is false, although no
    // sound can be played through it.
    return audio != nullptr && audio->IsAudioDisabled();
}

// The whole output's master group, or null (audio disabled says so; the array stays as it was).
// A channel the output lacks raises. The kit mixes stereo: two output channels.
FMOD::ChannelGroup* ListenerOutput(const char* disabledMessage, int channel, const char* invalidChannelMessage)
{
    // Shared by the two listener reads. It ends in one of three ways: the group, a null that tells
    // the caller to skip the read, or an exception for the channel, which ends the script's call.
    const AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr || !audio->GetFMODSystem()->IsInitialized())
    {
        // The text comes from the caller, so the message can differ between the output and
        // spectrum calls while the conditions stay in one place.
        if (audio != nullptr && audio->IsAudioDisabled())
            ErrorString(disabledMessage);
        return nullptr;
    }
    // Null to begin with, so that both a failing call and one that delivers no group are caught by
    // the test below; either way nothing is logged and the caller skips its read.
    FMOD::ChannelGroup* master = nullptr;
    if (audio->GetFMODSystem()->getMasterChannelGroup(&master) != FMOD_OK || master == nullptr)
        return nullptr;
    // Checked after the system on purpose of order: with audio off, channel 5 returns null above
    // and the script goes on; with audio running, the same channel 5 raises. Channels 0 and 1
    // pass.
    if (channel < 0 || channel >= 2)
        Scripting::RaiseArgumentException("%s", invalidChannelMessage);
    return master;
}
// The kit refuses a count (or window) it cannot do, touching nothing; its result is not told.
void AudioListener_GetOutputDataHelper(MonoArray* samples, int channel)
{
    // The group is declared in the condition, so a null one skips the read and the script's array
    // keeps its contents. An invalid channel does not get back here at all, since it raises inside
    // ListenerOutput.
    if (FMOD::ChannelGroup* master =
            ListenerOutput("Audio system is disabled, so AudioSettings.GetOutputData cannot "
                           "be called. Please check the audio project settings.",
                           channel, "AudioListener.GetOutputDataHelper failed; invalid channel"))
        master->getWaveData(FirstSample(samples), int(scripting_array_length_safe(samples)), channel);
}
void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int channel, int window)
{
    // Same path as the output read, with the window number cast and handed to the kit without a
    // check of its own.
    if (FMOD::ChannelGroup* master = ListenerOutput(
            "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio "
            "project settings.",
            channel, "AudioListener.GetSpectrumDataHelper failed; invalid channel"))
        master->getSpectrum(FirstSample(samples), int(scripting_array_length_safe(samples)), channel,
                            FMOD_DSP_FFT_WINDOW(window));
}

void LogNoData(const AudioClip& clip, const char* call)
{
    // snprintf writes at most 511 characters and the closing zero, so a very long clip name is cut
    // off instead of running past the buffer. The clip's identifier goes along with the message,
    // which still points to the clip when its name was cut.
    char text[512];
    snprintf(text, sizeof(text), "%s failed; AudioClip %s contains no data", call, clip.GetName());
    ErrorStringObject(text, clip.GetInstanceID());
}
// The offset reaches the kit as it is: the kit refuses one outside the sound.
bool AudioClip_GetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    const AudioClip& clip = Clip(self);
    // Looked at first because FramesIn divides by it. A count of 0 is reported as a clip without
    // data and answered with false, not with an exception.
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        LogNoData(clip, "AudioClip.GetData");
        return false;
    }
    // An array of 4096 floats for a stereo clip asks for 2048 frames from offsetSamples on. An
    // empty array is not refused here: it goes on as a null pointer with 0 frames, whereas
    // AudioClip_SetData raises for it.
    return clip.GetData(FirstSample(data), FramesIn(data, channels), offsetSamples);
}
bool AudioClip_SetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    // Not const, unlike in AudioClip_GetData, because the samples are written into this clip.
    AudioClip& clip = Clip(self);
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        LogNoData(clip, "AudioClip.SetData");
        return false;
    }
    // Here the offset is judged before the clip sees it, and a bad one raises: with 1000 samples,
    // 999 is accepted while 1000 and -1 are not. If the sample count is 0, even offset 0 is
    // refused.
    if (offsetSamples < 0 || offsetSamples >= clip.GetSampleCount())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    // Refuses an array without elements. One float for a stereo clip does pass, but FramesIn then
    // rounds it down to 0 frames.
    if (scripting_array_length_safe(data) == 0)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    // Only the starting point has been checked: 10 frames at offset 999 of 1000 are handed over as
    // they are, and what happens to those past the end is for the clip to decide.
    return clip.SetData(FirstSample(data), FramesIn(data, channels), offsetSamples);
}
// A new clip with its instance identifier, in its wrapper.
MonoObject* AudioClip_Construct_Internal()
{
    // Creation takes these steps in order: produce the object, Reset it, then wake it as if it had
    // been loaded, and only then make the wrapper, so a script does not get hold of a
    // half-prepared clip. Its length, channels and rate are set afterwards through
    // AudioClip_Init_Internal.
    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(clip);
}
// The channel count reaches the clip whole: one a 16-bit count cannot hold is refused there, as
// are lengths, counts and rates below 1.
void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int lengthSamples, int channels, int frequency,
                             uint8_t stream)
{
    AudioClip& clip = Clip(self);
    // A null name becomes an empty one instead of raising. The text needs its own variable,
    // because CreateUserSound receives a pointer into it that must stay valid through the call.
    const std::string text = name != nullptr ? MonoStringToCpp(name) : std::string();
    // The function returns nothing, so a refusal by the clip is not reported to the script as a
    // return value.
    clip.CreateUserSound(text.c_str(), lengthSamples, channels, frequency, stream != 0);
}
bool AudioClip_LoadAudioData(MonoObject* self)
{
    return Clip(self).LoadAudioData();
}
bool AudioClip_UnloadAudioData(MonoObject* self)
{
    return Clip(self).UnloadAudioData();
}

// Makes one table entry from a class and a member: AUDIO_CALL(AudioSource, get_volume) gives the
// name "TavloEngine.AudioSource::get_volume" and the address of AudioSource_get_volume. A function
// must therefore be named class, underscore, member. The cast drops its signature, so the compiler
// cannot notice a mismatch with the managed declaration: parameter types and their order have to
// be kept in step by hand.
#define AUDIO_CALL(type, name)                                                                                         \
    {                                                                                                                  \
        "TavloEngine." #type "::" #name, reinterpret_cast<const void*>(&type##_##name)                                 \
    }
// The calls ExportAudioBindings registers, one entry per managed method. The order of entries
// carries no meaning, but a function missing from the list is not reachable from scripts, even
// though it compiles.
const struct
{
    // A string literal built by AUDIO_CALL, so it lives as long as the program and needs no owner.
    const char* name;
    // The address without its type; the managed declaration alone decides which arguments are
    // passed to it.
    const void* function;
} s_AudioCalls[] = {
    AUDIO_CALL(AudioSource, get_volume),
    AUDIO_CALL(AudioSource, set_volume),
    AUDIO_CALL(AudioSource, get_pitch),
    AUDIO_CALL(AudioSource, set_pitch),
    AUDIO_CALL(AudioSource, get_time),
    AUDIO_CALL(AudioSource, set_time),
    AUDIO_CALL(AudioSource, get_clip),
    AUDIO_CALL(AudioSource, set_clip),
    AUDIO_CALL(AudioSource, get_loop),
    AUDIO_CALL(AudioSource, set_loop),
    AUDIO_CALL(AudioSource, get_isPlaying),
    AUDIO_CALL(AudioSource, Play),
    AUDIO_CALL(AudioSource, PlayDelayed),
    AUDIO_CALL(AudioSource, PlayScheduled),
    AUDIO_CALL(AudioSource, get_mute),
    AUDIO_CALL(AudioSource, set_mute),
    AUDIO_CALL(AudioSource, get_playOnAwake),
    AUDIO_CALL(AudioSource, set_playOnAwake),
    AUDIO_CALL(AudioSource, get_priority),
    AUDIO_CALL(AudioSource, set_priority),
    AUDIO_CALL(AudioSource, get_timeSamples),
    AUDIO_CALL(AudioSource, set_timeSamples),
    AUDIO_CALL(AudioSource, Stop),
    AUDIO_CALL(AudioSource, INTERNAL_CALL_Pause),
    AUDIO_CALL(AudioSource, INTERNAL_CALL_UnPause),
    AUDIO_CALL(AudioSource, PlayOneShot),
    AUDIO_CALL(AudioSource, get_panStereo),
    AUDIO_CALL(AudioSource, set_panStereo),
    AUDIO_CALL(AudioSource, get_spatialBlend),
    AUDIO_CALL(AudioSource, set_spatialBlend),
    AUDIO_CALL(AudioSource, get_minDistance),
    AUDIO_CALL(AudioSource, set_minDistance),
    AUDIO_CALL(AudioSource, get_maxDistance),
    AUDIO_CALL(AudioSource, set_maxDistance),
    AUDIO_CALL(AudioSource, get_dopplerLevel),
    AUDIO_CALL(AudioSource, set_dopplerLevel),
    AUDIO_CALL(AudioSource, get_spread),
    AUDIO_CALL(AudioSource, set_spread),
    AUDIO_CALL(AudioSource, get_ignoreListenerVolume),
    AUDIO_CALL(AudioSource, set_ignoreListenerVolume),
    AUDIO_CALL(AudioSource, get_ignoreListenerPause),
    AUDIO_CALL(AudioSource, set_ignoreListenerPause),
    AUDIO_CALL(AudioSource, get_velocityUpdateMode),
    AUDIO_CALL(AudioSource, set_velocityUpdateMode),
    AUDIO_CALL(AudioSource, get_isVirtual),
    AUDIO_CALL(AudioSource, get_reverbZoneMix),
    AUDIO_CALL(AudioSource, set_reverbZoneMix),
    AUDIO_CALL(AudioSource, get_bypassEffects),
    AUDIO_CALL(AudioSource, set_bypassEffects),
    AUDIO_CALL(AudioSource, get_bypassListenerEffects),
    AUDIO_CALL(AudioSource, set_bypassListenerEffects),
    AUDIO_CALL(AudioSource, get_bypassReverbZones),
    AUDIO_CALL(AudioSource, set_bypassReverbZones),
    AUDIO_CALL(AudioSource, get_spatialize),
    AUDIO_CALL(AudioSource, set_spatialize),
    AUDIO_CALL(AudioSource, get_spatializePostEffects),
    AUDIO_CALL(AudioSource, set_spatializePostEffects),
    AUDIO_CALL(AudioSource, get_outputAudioMixerGroup),
    AUDIO_CALL(AudioSource, set_outputAudioMixerGroup),
    AUDIO_CALL(AudioSource, SetScheduledStartTime),
    AUDIO_CALL(AudioSource, SetScheduledEndTime),
    AUDIO_CALL(AudioSource, SetSpatializerFloat),
    AUDIO_CALL(AudioSource, GetSpatializerFloat),
    AUDIO_CALL(AudioSource, GetOutputDataHelper),
    AUDIO_CALL(AudioSource, GetSpectrumDataHelper),
    AUDIO_CALL(AudioListener, get_volume),
    AUDIO_CALL(AudioListener, set_volume),
    AUDIO_CALL(AudioSettings, get_dspTime),
    AUDIO_CALL(AudioSettings, get_outputSampleRate),
    AUDIO_CALL(AudioSettings, get_tavloAudioDisabled),
    AUDIO_CALL(AudioSettings, get_driverCapabilities),
    AUDIO_CALL(AudioSettings, get_speakerMode),
    AUDIO_CALL(AudioSettings, set_speakerMode),
    AUDIO_CALL(AudioSettings, get_profilerCaptureFlags),
    AUDIO_CALL(AudioSettings, set_outputSampleRate),
    AUDIO_CALL(AudioSettings, GetDSPBufferSize),
    AUDIO_CALL(AudioSettings, SetDSPBufferSize),
    AUDIO_CALL(AudioSettings, INTERNAL_CALL_GetConfiguration),
    AUDIO_CALL(AudioSettings, INTERNAL_CALL_Reset),
    AUDIO_CALL(AudioListener, get_pause),
    AUDIO_CALL(AudioListener, set_pause),
    AUDIO_CALL(AudioListener, GetOutputDataHelper),
    AUDIO_CALL(AudioListener, GetSpectrumDataHelper),
    AUDIO_CALL(AudioSource, SetCustomCurve),
    AUDIO_CALL(AudioSource, GetCustomCurve),
    AUDIO_CALL(AudioSource, get_rolloffMode),
    AUDIO_CALL(AudioSource, set_rolloffMode),
    AUDIO_CALL(AudioSource, get_minVolume),
    AUDIO_CALL(AudioSource, set_minVolume),
    AUDIO_CALL(AudioSource, get_maxVolume),
    AUDIO_CALL(AudioSource, set_maxVolume),
    AUDIO_CALL(AudioSource, get_rolloffFactor),
    AUDIO_CALL(AudioSource, set_rolloffFactor),
    AUDIO_CALL(AudioClip, get_length),
    AUDIO_CALL(AudioClip, get_samples),
    AUDIO_CALL(AudioClip, get_channels),
    AUDIO_CALL(AudioClip, get_frequency),
    AUDIO_CALL(AudioClip, get_isReadyToPlay),
    AUDIO_CALL(AudioClip, get_loadType),
    AUDIO_CALL(AudioClip, get_preloadAudioData),
    AUDIO_CALL(AudioClip, get_loadInBackground),
    AUDIO_CALL(AudioClip, get_loadState),
    AUDIO_CALL(AudioClip, LoadAudioData),
    AUDIO_CALL(AudioClip, UnloadAudioData),
    AUDIO_CALL(AudioClip, GetData),
    AUDIO_CALL(AudioClip, SetData),
    AUDIO_CALL(AudioClip, Construct_Internal),
    AUDIO_CALL(AudioClip, Init_Internal),
};
#undef AUDIO_CALL
} // namespace

// The single entry point for the audio calls: it registers the table above, then has the filter
// and microphone bindings add their own. It has to run before a script uses one of these methods,
// since the names are not known to the runtime until then.
void ExportAudioBindings()
{
    // Names and functions both have static lifetime, so they remain valid after the loop, however
    // long the runtime refers to them.
    for (const auto& call : s_AudioCalls)
        scripting_add_internal_call(call.name, call.function);
    ExportAudioFilterBindings();
    ExportMicrophoneBindings();
}

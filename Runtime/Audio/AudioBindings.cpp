// Internal calls of TavloEngine.AudioSource and TavloEngine.AudioClip. A null or destroyed wrapper
// raises NullReferenceException, so a script's mistake ends its call and the game goes on; a one-shot
// of a missing clip returns before the source is looked at.
#include "Runtime/Audio/AudioBindings.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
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
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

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
    Object* native = clip != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(clip) : nullptr;
    return native != nullptr && native->Is<AudioClip>() ? static_cast<AudioClip*>(native) : nullptr;
}

int InstanceIDOf(MonoObject* self)
{
    const Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

float AudioSource_get_volume(MonoObject* self)
{
    return Source(self).GetVolume();
}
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
    if (std::isinf(value) || std::isnan(value))
    {
        WarningStringObject(std::isinf(value) ? "Attempt to set pitch to infinite value from script ignored!"
                                              : "Attempt to set pitch to NaN value from script ignored!",
                            InstanceIDOf(self));
        return;
    }
    Source(self).SetPitch(value);
}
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
    Source(self).SetAudioClip(ClipOrNull(clip));
}
bool AudioSource_get_loop(MonoObject* self)
{
    return Source(self).GetLoop();
}
void AudioSource_set_loop(MonoObject* self, uint8_t loop)
{
    Source(self).SetLoop(loop != 0);
}
bool AudioSource_get_isPlaying(MonoObject* self)
{
    return Source(self).IsPlayingScripting();
}
// The delay counts samples at 44100 Hz whatever the clip's rate.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    if (delay != 0)
        WarningStringObject(
            "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            InstanceIDOf(self));
    Source(self).PlayScheduled(-double(delay) / 44100.0);
}
void AudioSource_Stop(MonoObject* self)
{
    Source(self).Stop(true);
}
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
    AudioClip* native = ClipOrNull(clip);
    if (native == nullptr)
        return;
    Source(self).PlayOneShot(*native, volumeScale);
}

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

#define AUDIO_CALL(type, name)                                                                                         \
    {                                                                                                                  \
        "TavloEngine." #type "::" #name, reinterpret_cast<const void*>(&type##_##name)                                 \
    }
const struct
{
    const char* name;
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
    AUDIO_CALL(AudioSource, Stop),
    AUDIO_CALL(AudioSource, INTERNAL_CALL_Pause),
    AUDIO_CALL(AudioSource, INTERNAL_CALL_UnPause),
    AUDIO_CALL(AudioSource, PlayOneShot),
    AUDIO_CALL(AudioClip, get_length),
    AUDIO_CALL(AudioClip, get_samples),
    AUDIO_CALL(AudioClip, get_channels),
    AUDIO_CALL(AudioClip, get_frequency),
};
#undef AUDIO_CALL
} // namespace

void ExportAudioBindings()
{
    for (const auto& call : s_AudioCalls)
        scripting_add_internal_call(call.name, call.function);
}

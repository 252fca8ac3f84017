// Internal calls of the built-in filters (TavloEngine.AudioLowPassFilter and the others), of the
// reverb zones and of the listener's velocity update mode. A null or destroyed wrapper raises NullReferenceException.
// Setters store the value unclamped and push the filter's parameters to its unit (nothing while
// audio is disabled: there is no unit); the low-pass cutoff rewrites the curve without a push.
#include <cmath>
#include <cstdint>

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioScriptObjects.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Turns the managed receiver into the native object for the bindings below. It returns a
// reference, so they have no null check of their own and rely on ScriptReceiver raising before
// they touch a field.
template<class T>
T& Self(MonoObject* self)
{
    return audio::ScriptReceiver<T>(self);
}

// A filter's push is its parameter update; a zone's checks its values first.
void Push(AudioFilter& filter)
{
    // Push is overloaded so that STORED_FIELD can serve both kinds: a concrete filter converts to
    // AudioFilter& and lands here, a zone takes the overload below. A type that converts to
    // neither does not compile with the macro.
    filter.Update();
}
void Push(AudioReverbZone& zone)
{
    // The field has already been stored, so the check works on the object itself and runs before
    // the values go to FMOD. If it changes a field, the getter returns the changed value, not the
    // one assigned.
    zone.VerifyValues();
    zone.SetFMODValues();
}

// The field is read as it is, and stored as given, then pushed.
#define STORED_FIELD(type, valueType, property, field)                                                                 \
    valueType type##_get_##property(MonoObject* self)                                                                  \
    {                                                                                                                  \
        return Self<type>(self).field;                                                                                 \
    }                                                                                                                  \
    void type##_set_##property(MonoObject* self, valueType value)                                                      \
    {                                                                                                                  \
        type& object = Self<type>(self);                                                                               \
        object.field = value;                                                                                          \
        Push(object);                                                                                                  \
    }
// Fixes the value type to float. FILTER_FLOAT(AudioEchoFilter, dryMix, m_DryMix), for example,
// defines AudioEchoFilter_get_dryMix and AudioEchoFilter_set_dryMix; the type in the name keeps
// them apart from the chorus filter's pair for the same property.
#define FILTER_FLOAT(type, property, field) STORED_FIELD(type, float, property, field)
// Properties that need more than a store and a push are written by hand below: the low-pass
// cutoff, its curve, the echo delay and the reverb preset. Each pair made here still needs its two
// rows in s_FilterCalls before scripts can reach it.
FILTER_FLOAT(AudioLowPassFilter, lowpassResonanceQ, m_LowpassResonanceQ)
FILTER_FLOAT(AudioHighPassFilter, cutoffFrequency, m_CutoffFrequency)
FILTER_FLOAT(AudioHighPassFilter, highpassResonanceQ, m_HighpassResonanceQ)
FILTER_FLOAT(AudioDistortionFilter, distortionLevel, m_DistortionLevel)
FILTER_FLOAT(AudioEchoFilter, decayRatio, m_DecayRatio)
FILTER_FLOAT(AudioEchoFilter, dryMix, m_DryMix)
FILTER_FLOAT(AudioEchoFilter, wetMix, m_WetMix)
FILTER_FLOAT(AudioChorusFilter, dryMix, m_DryMix)
FILTER_FLOAT(AudioChorusFilter, wetMix1, m_WetMix1)
FILTER_FLOAT(AudioChorusFilter, wetMix2, m_WetMix2)
FILTER_FLOAT(AudioChorusFilter, wetMix3, m_WetMix3)
FILTER_FLOAT(AudioChorusFilter, delay, m_Delay)
FILTER_FLOAT(AudioChorusFilter, rate, m_Rate)
FILTER_FLOAT(AudioChorusFilter, depth, m_Depth)
FILTER_FLOAT(AudioReverbFilter, dryLevel, m_DryLevel)
FILTER_FLOAT(AudioReverbFilter, room, m_Room)
FILTER_FLOAT(AudioReverbFilter, roomHF, m_RoomHF)
FILTER_FLOAT(AudioReverbFilter, roomRolloff, m_RoomRolloff)
FILTER_FLOAT(AudioReverbFilter, decayTime, m_DecayTime)
FILTER_FLOAT(AudioReverbFilter, decayHFRatio, m_DecayHFRatio)
FILTER_FLOAT(AudioReverbFilter, reflectionsLevel, m_ReflectionsLevel)
FILTER_FLOAT(AudioReverbFilter, reflectionsDelay, m_ReflectionsDelay)
FILTER_FLOAT(AudioReverbFilter, reverbLevel, m_ReverbLevel)
FILTER_FLOAT(AudioReverbFilter, reverbDelay, m_ReverbDelay)
FILTER_FLOAT(AudioReverbFilter, diffusion, m_Diffusion)
FILTER_FLOAT(AudioReverbFilter, density, m_Density)
FILTER_FLOAT(AudioReverbFilter, hfReference, m_HFReference)
FILTER_FLOAT(AudioReverbFilter, roomLF, m_RoomLF)
FILTER_FLOAT(AudioReverbFilter, lfReference, m_LFReference)
#undef FILTER_FLOAT

float AudioLowPassFilter_get_cutoffFrequency(MonoObject* self)
{
    return Self<AudioLowPassFilter>(self).GetCutoffFrequency();
}
// No Push follows, unlike in the macro's setters, so what the cutoff changes is up to
// SetCutoffFrequency alone.
void AudioLowPassFilter_set_cutoffFrequency(MonoObject* self, float frequency)
{
    Self<AudioLowPassFilter>(self).SetCutoffFrequency(frequency);
}
// A new managed curve owning a copy, each read.
MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    // Because the script gets a copy, editing its keys does not alter the filter; the edited curve
    // has to be assigned back through the setter.
    return NewNativeValueWrapper("AnimationCurve", Self<AudioLowPassFilter>(self).GetCustomLowpassLevelCurveCopy());
}
// A missing or empty curve is refused before the filter is looked at; the old curve stays.
void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curve)
{
    // The curve is resolved first, so both a null curve and one without keys reach the same test
    // before self is used.
    const AnimationCurve* native = GetNativeValue<AnimationCurve>(curve);
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        // The error path avoids Self, which would raise: with a null filter wrapper and an empty
        // curve the call only logs, with instance ID 0. The same null wrapper with a usable curve
        // raises at the end instead.
        const Object* filter = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
        ErrorStringObject("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
                          "element.",
                          filter != nullptr ? filter->GetInstanceID() : 0);
        return;
    }
    Self<AudioLowPassFilter>(self).SetCustomLowpassLevelCurve(*native);
}

// Whole milliseconds: NaN is 0, other values are held to what 32 bits count before they are cut
// toward zero.
float AudioEchoFilter_get_delay(MonoObject* self)
{
    // A float holds every whole number exactly only up to 16777216, so a longer delay may read
    // back rounded.
    return float(Self<AudioEchoFilter>(self).m_Delay);
}
void AudioEchoFilter_set_delay(MonoObject* self, float milliseconds)
{
    AudioEchoFilter& echo = Self<AudioEchoFilter>(self);
    // Held in double because 4294967295 has no float form: it would round up to 4294967296, and
    // converting that to uint32_t is undefined. So -5 gives 0, 250.9 ends as 250 and 1e10 gives
    // 4294967295.
    const double held = std::isnan(milliseconds) ? 0.0 : std::fmin(std::fmax(double(milliseconds), 0.0), 4294967295.0);
    // In range by now, so the cast only drops the fraction.
    echo.m_Delay = uint32_t(held);
    echo.Update();
}

// No longer used: reads 0, and nothing is looked at.
float AudioChorusFilter_get_feedback(MonoObject*)
{
    return 0.0f;
}
// Still registered in s_FilterCalls, so a script that assigns the property finds its call; a null
// wrapper raises nothing here.
void AudioChorusFilter_set_feedback(MonoObject*, float)
{
}

int AudioReverbFilter_get_reverbPreset(MonoObject* self)
{
    return Self<AudioReverbFilter>(self).m_ReverbPreset;
}
void AudioReverbFilter_set_reverbPreset(MonoObject* self, int preset)
{
    // Whatever a preset changes besides the stored number happens in SetReverbPreset, since
    // neither Update nor Push is called here.
    Self<AudioReverbFilter>(self).SetReverbPreset(preset);
}

// A zone's fields are stored, checked and pushed; its preset is copied and not pushed.
#define ZONE_FIELD(property, valueType, field) STORED_FIELD(AudioReverbZone, valueType, property, field)
// The argument order is property, value type, field, which differs from STORED_FIELD. The type
// must agree with the managed declaration, because an internal call hands the argument over as it
// is, with no conversion between int and float: room is int here, while the reverb filter's room
// is float.
ZONE_FIELD(room, int, m_Room)
ZONE_FIELD(roomHF, int, m_RoomHF)
ZONE_FIELD(roomLF, int, m_RoomLF)
ZONE_FIELD(decayTime, float, m_DecayTime)
ZONE_FIELD(decayHFRatio, float, m_DecayHFRatio)
ZONE_FIELD(reflections, int, m_Reflections)
ZONE_FIELD(reflectionsDelay, float, m_ReflectionsDelay)
ZONE_FIELD(reverb, int, m_Reverb)
ZONE_FIELD(reverbDelay, float, m_ReverbDelay)
ZONE_FIELD(HFReference, float, m_HFReference)
ZONE_FIELD(LFReference, float, m_LFReference)
ZONE_FIELD(roomRolloffFactor, float, m_RoomRolloffFactor)
ZONE_FIELD(diffusion, float, m_Diffusion)
ZONE_FIELD(density, float, m_Density)
#undef ZONE_FIELD
#undef STORED_FIELD
float AudioReverbZone_get_minDistance(MonoObject* self)
{
    return Self<AudioReverbZone>(self).GetMinDistance();
}
void AudioReverbZone_set_minDistance(MonoObject* self, float distance)
{
    // The distances go through the zone's own accessors and not through STORED_FIELD, so the
    // binding itself neither calls VerifyValues nor pushes.
    Self<AudioReverbZone>(self).SetMinDistance(distance);
}
float AudioReverbZone_get_maxDistance(MonoObject* self)
{
    return Self<AudioReverbZone>(self).GetMaxDistance();
}
void AudioReverbZone_set_maxDistance(MonoObject* self, float distance)
{
    Self<AudioReverbZone>(self).SetMaxDistance(distance);
}
int AudioReverbZone_get_reverbPreset(MonoObject* self)
{
    return Self<AudioReverbZone>(self).GetReverbPreset();
}
void AudioReverbZone_set_reverbPreset(MonoObject* self, int preset)
{
    Self<AudioReverbZone>(self).SetReverbPreset(preset);
}

// Any integer is kept; an automatic listener reads the mode it took at its first update.
int AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    return Self<AudioListener>(self).m_VelocityUpdateMode;
}
void AudioListener_set_velocityUpdateMode(MonoObject* self, int mode)
{
    // A plain store: there is no Push overload for a listener. Code that reads the mode must be
    // ready for an integer that is none of its known modes.
    Self<AudioListener>(self).m_VelocityUpdateMode = mode;
}

// Builds one row from one pair of names, so FILTER_CALL(AudioEchoFilter, get_delay) gives the
// string "TavloEngine.AudioEchoFilter::get_delay" and the address of AudioEchoFilter_get_delay. A
// name with no such function fails to compile, but nothing here checks the string against the
// managed class.
#define FILTER_CALL(type, name)                                                                                        \
    {                                                                                                                  \
        "TavloEngine." #type "::" #name, reinterpret_cast<const void*>(&type##_##name)                                 \
    }
// Each binding needs its own row, getter and setter apart. One that is defined but not listed is
// not registered here, and a script calling it would find no native function.
const struct
{
    // Managed name in the form namespace.class::method, without parameter types, so overloads
    // could not be told apart by it.
    const char* name;
    // The signature is lost in the cast, so the table can hold getters and setters of differing
    // types; in return the compiler cannot tell if one disagrees with its managed declaration.
    const void* function;
} s_FilterCalls[] = {
    FILTER_CALL(AudioLowPassFilter, get_lowpassResonanceQ),
    FILTER_CALL(AudioLowPassFilter, set_lowpassResonanceQ),
    FILTER_CALL(AudioHighPassFilter, get_cutoffFrequency),
    FILTER_CALL(AudioHighPassFilter, set_cutoffFrequency),
    FILTER_CALL(AudioHighPassFilter, get_highpassResonanceQ),
    FILTER_CALL(AudioHighPassFilter, set_highpassResonanceQ),
    FILTER_CALL(AudioDistortionFilter, get_distortionLevel),
    FILTER_CALL(AudioDistortionFilter, set_distortionLevel),
    FILTER_CALL(AudioEchoFilter, get_decayRatio),
    FILTER_CALL(AudioEchoFilter, set_decayRatio),
    FILTER_CALL(AudioEchoFilter, get_dryMix),
    FILTER_CALL(AudioEchoFilter, set_dryMix),
    FILTER_CALL(AudioEchoFilter, get_wetMix),
    FILTER_CALL(AudioEchoFilter, set_wetMix),
    FILTER_CALL(AudioChorusFilter, get_dryMix),
    FILTER_CALL(AudioChorusFilter, set_dryMix),
    FILTER_CALL(AudioChorusFilter, get_wetMix1),
    FILTER_CALL(AudioChorusFilter, set_wetMix1),
    FILTER_CALL(AudioChorusFilter, get_wetMix2),
    FILTER_CALL(AudioChorusFilter, set_wetMix2),
    FILTER_CALL(AudioChorusFilter, get_wetMix3),
    FILTER_CALL(AudioChorusFilter, set_wetMix3),
    FILTER_CALL(AudioChorusFilter, get_delay),
    FILTER_CALL(AudioChorusFilter, set_delay),
    FILTER_CALL(AudioChorusFilter, get_rate),
    FILTER_CALL(AudioChorusFilter, set_rate),
    FILTER_CALL(AudioChorusFilter, get_depth),
    FILTER_CALL(AudioChorusFilter, set_depth),
    FILTER_CALL(AudioReverbFilter, get_dryLevel),
    FILTER_CALL(AudioReverbFilter, set_dryLevel),
    FILTER_CALL(AudioReverbFilter, get_room),
    FILTER_CALL(AudioReverbFilter, set_room),
    FILTER_CALL(AudioReverbFilter, get_roomHF),
    FILTER_CALL(AudioReverbFilter, set_roomHF),
    FILTER_CALL(AudioReverbFilter, get_roomRolloff),
    FILTER_CALL(AudioReverbFilter, set_roomRolloff),
    FILTER_CALL(AudioReverbFilter, get_decayTime),
    FILTER_CALL(AudioReverbFilter, set_decayTime),
    FILTER_CALL(AudioReverbFilter, get_decayHFRatio),
    FILTER_CALL(AudioReverbFilter, set_decayHFRatio),
    FILTER_CALL(AudioReverbFilter, get_reflectionsLevel),
    FILTER_CALL(AudioReverbFilter, set_reflectionsLevel),
    FILTER_CALL(AudioReverbFilter, get_reflectionsDelay),
    FILTER_CALL(AudioReverbFilter, set_reflectionsDelay),
    FILTER_CALL(AudioReverbFilter, get_reverbLevel),
    FILTER_CALL(AudioReverbFilter, set_reverbLevel),
    FILTER_CALL(AudioReverbFilter, get_reverbDelay),
    FILTER_CALL(AudioReverbFilter, set_reverbDelay),
    FILTER_CALL(AudioReverbFilter, get_diffusion),
    FILTER_CALL(AudioReverbFilter, set_diffusion),
    FILTER_CALL(AudioReverbFilter, get_density),
    FILTER_CALL(AudioReverbFilter, set_density),
    FILTER_CALL(AudioReverbFilter, get_hfReference),
    FILTER_CALL(AudioReverbFilter, set_hfReference),
    FILTER_CALL(AudioReverbFilter, get_roomLF),
    FILTER_CALL(AudioReverbFilter, set_roomLF),
    FILTER_CALL(AudioReverbFilter, get_lfReference),
    FILTER_CALL(AudioReverbFilter, set_lfReference),
    FILTER_CALL(AudioLowPassFilter, get_cutoffFrequency),
    FILTER_CALL(AudioLowPassFilter, set_cutoffFrequency),
    FILTER_CALL(AudioLowPassFilter, get_customCutoffCurve),
    FILTER_CALL(AudioLowPassFilter, set_customCutoffCurve),
    FILTER_CALL(AudioEchoFilter, get_delay),
    FILTER_CALL(AudioEchoFilter, set_delay),
    FILTER_CALL(AudioChorusFilter, get_feedback),
    FILTER_CALL(AudioChorusFilter, set_feedback),
    FILTER_CALL(AudioReverbFilter, get_reverbPreset),
    FILTER_CALL(AudioReverbFilter, set_reverbPreset),
    FILTER_CALL(AudioReverbZone, get_room),
    FILTER_CALL(AudioReverbZone, set_room),
    FILTER_CALL(AudioReverbZone, get_roomHF),
    FILTER_CALL(AudioReverbZone, set_roomHF),
    FILTER_CALL(AudioReverbZone, get_roomLF),
    FILTER_CALL(AudioReverbZone, set_roomLF),
    FILTER_CALL(AudioReverbZone, get_decayTime),
    FILTER_CALL(AudioReverbZone, set_decayTime),
    FILTER_CALL(AudioReverbZone, get_decayHFRatio),
    FILTER_CALL(AudioReverbZone, set_decayHFRatio),
    FILTER_CALL(AudioReverbZone, get_reflections),
    FILTER_CALL(AudioReverbZone, set_reflections),
    FILTER_CALL(AudioReverbZone, get_reflectionsDelay),
    FILTER_CALL(AudioReverbZone, set_reflectionsDelay),
    FILTER_CALL(AudioReverbZone, get_reverb),
    FILTER_CALL(AudioReverbZone, set_reverb),
    FILTER_CALL(AudioReverbZone, get_reverbDelay),
    FILTER_CALL(AudioReverbZone, set_reverbDelay),
    FILTER_CALL(AudioReverbZone, get_HFReference),
    FILTER_CALL(AudioReverbZone, set_HFReference),
    FILTER_CALL(AudioReverbZone, get_LFReference),
    FILTER_CALL(AudioReverbZone, set_LFReference),
    FILTER_CALL(AudioReverbZone, get_roomRolloffFactor),
    FILTER_CALL(AudioReverbZone, set_roomRolloffFactor),
    FILTER_CALL(AudioReverbZone, get_diffusion),
    FILTER_CALL(AudioReverbZone, set_diffusion),
    FILTER_CALL(AudioReverbZone, get_density),
    FILTER_CALL(AudioReverbZone, set_density),
    FILTER_CALL(AudioReverbZone, get_minDistance),
    FILTER_CALL(AudioReverbZone, set_minDistance),
    FILTER_CALL(AudioReverbZone, get_maxDistance),
    FILTER_CALL(AudioReverbZone, set_maxDistance),
    FILTER_CALL(AudioReverbZone, get_reverbPreset),
    FILTER_CALL(AudioReverbZone, set_reverbPreset),
    FILTER_CALL(AudioListener, get_velocityUpdateMode),
    FILTER_CALL(AudioListener, set_velocityUpdateMode),
};
#undef FILTER_CALL
} // namespace

// Stands outside the unnamed namespace so that other code can call it; the bindings themselves
// have internal linkage and are reached through the addresses registered here. It has to run
// before scripts use these properties.
void ExportAudioFilterBindings()
{
    // The names are string literals and the functions have fixed addresses, so both stay valid for
    // as long as the runtime may hold them.
    for (const auto& call : s_FilterCalls)
        scripting_add_internal_call(call.name, call.function);
}

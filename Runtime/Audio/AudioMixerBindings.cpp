// Internal calls of TavloEngine.Audio.AudioMixer, AudioMixerSnapshot and AudioMixerGroup. A null or
// destroyed receiver raises NullReferenceException; a script's wrong snapshots raise argument
// exceptions before anything changes. Main thread.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioScriptObjects.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<AudioMixerGroup*>(audio::ScriptReceiver<AudioMixer>(self).m_OutputGroup));
}
void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* value)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    // Null from the script clears the output. A group that would close a loop is logged, not
    // raised as an exception: the script sees the old group when it reads the property back.
    mixer.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(audio::ScriptArgumentOrNull<AudioMixerGroup>(value)));
}
MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, MonoString* subPath)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const std::string path = MonoStringToCpp(subPath);
    std::vector<PPtr<AudioMixerGroup>> found;
    // An unusable mixer and a search without matches look the same here: both leave the list
    // empty.
    mixer.FindGroupsWithPartialPath(path.c_str(), found);
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(found.size());
    for (const PPtr<AudioMixerGroup>& group : found)
        wrappers.push_back(Scripting::ScriptingWrapperFor(static_cast<AudioMixerGroup*>(group)));
    // The element class is given explicitly, so the array has the right type even with no
    // elements. The order is that of the group tree.
    return Scripting::CreateScriptingArrayFromScriptingObjects(
        wrappers.data(), int(wrappers.size()),
        Scripting::ScriptingWrapperClassForNativeType(TypeOf<AudioMixerGroup>()));
}
MonoObject* AudioMixer_FindSnapshot(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const std::string text = MonoStringToCpp(name);
    // A name that matches no snapshot ends as a null pointer here, not as an exception.
    return Scripting::ScriptingWrapperFor(static_cast<AudioMixerSnapshot*>(mixer.FindSnapshotFromName(text.c_str())));
}
// Checks the script's arrays completely, then hands them to SetWeightedMix() as parallel lists.
// Two empty arrays pass every check and reach it with a count of 0.
void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const uint32_t count = scripting_array_length_safe(snapshots);
    // Reads straight from the managed array, without a copy. It is used twice for each index: once
    // to check, once to fill the list.
    auto snapshotAt = [snapshots](uint32_t i)
    {
        MonoObject* element =
            *static_cast<MonoObject**>(scripting_array_element_ptr(snapshots, i, sizeof(MonoObject*)));
        return audio::ScriptArgumentOrNull<AudioMixerSnapshot>(element);
    };
    // Every check raises before the list is made: raising unwinds past this frame's destructors.
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioMixerSnapshot* snapshot = snapshotAt(i);
        if (snapshot == nullptr)
            Scripting::RaiseArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'",
                                              mixer.GetName());
        // SetWeightedMix() finds snapshots by name only, so a snapshot of another mixer with a
        // matching name would be taken for this one's. Comparing the owner here rules that out.
        if (static_cast<AudioMixer*>(snapshot->m_AudioMixer) != &mixer)
            Scripting::RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer.GetName());
    }
    // SetWeightedMix() gets a bare pointer and takes the count from the snapshots. With 3
    // snapshots and 2 weights it would read past the end of the array.
    if (scripting_array_length_safe(weights) != count)
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
    std::vector<PPtr<AudioMixerSnapshot>> list;
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        list.emplace_back(snapshotAt(i));
    // An empty array has no element 0 to point at, hence null. Otherwise the pointer leads into
    // the managed array itself and is used only during the call below.
    const float* values =
        count != 0 ? static_cast<const float*>(scripting_array_element_ptr(weights, 0, sizeof(float))) : nullptr;
    mixer.SetWeightedMix(list, values, timeToReach);
}
int AudioMixer_get_updateMode(MonoObject* self)
{
    return audio::ScriptReceiver<AudioMixer>(self).m_UpdateMode;
}
void AudioMixer_set_updateMode(MonoObject* self, int value)
{
    // Sets the stored field and nothing more: needs no running audio and builds no runtime.
    audio::ScriptReceiver<AudioMixer>(self).m_UpdateMode = value;
}
bool AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const std::string text = MonoStringToCpp(name);
    // False covers several cases: no running audio, no runtime, a mixer that refuses changes from
    // scripts, or an unknown name. The last also logs a warning.
    return mixer.SetFloat(text.c_str(), value);
}
bool AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const std::string text = MonoStringToCpp(name);
    // True means the name exists, not that an override was in force.
    return mixer.ClearFloat(text.c_str());
}
bool AudioMixer_GetFloat(MonoObject* self, MonoString* name, float* value)
{
    AudioMixer& mixer = audio::ScriptReceiver<AudioMixer>(self);
    const std::string text = MonoStringToCpp(name);
    // Read into a local first, so the script's variable is written only on success.
    float found = 0;
    if (!mixer.GetFloat(text.c_str(), &found))
        return false;
    *value = found;
    return true;
}
MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<AudioMixer*>(audio::ScriptReceiver<AudioMixerSnapshot>(self).m_AudioMixer));
}
void AudioMixerSnapshot_TransitionTo(MonoObject* self, float timeToReach)
{
    AudioMixerSnapshot& snapshot = audio::ScriptReceiver<AudioMixerSnapshot>(self);
    // A snapshot whose mixer is gone does nothing. Otherwise the mixer finds it by name, as with a
    // transition asked of the mixer itself.
    if (AudioMixer* mixer = snapshot.m_AudioMixer)
        mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(&snapshot), timeToReach);
}
MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<AudioMixer*>(audio::ScriptReceiver<AudioMixerGroup>(self).m_AudioMixer));
}

} // namespace

// Builds both names from the two arguments: (AudioMixer, SetFloat) registers
// "TavloEngine.Audio.AudioMixer::SetFloat" with the function AudioMixer_SetFloat. Renaming a
// function above therefore means renaming its managed method too. The cast drops the signature, so
// the compiler cannot check that parameters match the managed declaration.
#define MIXER_CALL(type, name)                                                                                         \
    scripting_add_internal_call("TavloEngine.Audio." #type "::" #name, reinterpret_cast<const void*>(&type##_##name))

// Each class has its own export function. A binding added above stays unknown to scripts until it
// is listed in one of them.
void ExportAudioMixerBindings()
{
    MIXER_CALL(AudioMixer, get_outputAudioMixerGroup);
    MIXER_CALL(AudioMixer, set_outputAudioMixerGroup);
    MIXER_CALL(AudioMixer, FindMatchingGroups);
    MIXER_CALL(AudioMixer, FindSnapshot);
    MIXER_CALL(AudioMixer, TransitionToSnapshots);
    MIXER_CALL(AudioMixer, get_updateMode);
    MIXER_CALL(AudioMixer, set_updateMode);
    MIXER_CALL(AudioMixer, SetFloat);
    MIXER_CALL(AudioMixer, ClearFloat);
    MIXER_CALL(AudioMixer, GetFloat);
}

void ExportAudioMixerSnapshotBindings()
{
    MIXER_CALL(AudioMixerSnapshot, get_audioMixer);
    MIXER_CALL(AudioMixerSnapshot, TransitionTo);
}

void ExportAudioMixerGroupBindings()
{
    MIXER_CALL(AudioMixerGroup, get_audioMixer);
}
#undef MIXER_CALL

// TavloEngine.Microphone's internal calls. Main thread.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// The driver of the script's device name: -1 without an audio system or a driver.
int DeviceID(MonoString* name)
{
    // Nullness is settled here: a result other than -1 means the audio manager exists, so the
    // callers below can go on to GetAudioManager() without a check of their own.
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr)
        return -1;
    // A null script string is looked up as an empty name and does not reach MonoStringToCpp; the
    // audio manager decides which driver that gives.
    return audio->GetMicrophoneDeviceIDFromName(name != nullptr ? MonoStringToCpp(name) : std::string());
}

// Gives the script null both when no driver is found and when StartRecord returns 0 for the clip.
MonoObject* Microphone_Start(MonoString* name, uint8_t loop, int lengthSec, int frequency)
{
    const int device = DeviceID(name);
    if (device == -1)
        return nullptr;
    const int clip = GetAudioManager().StartRecord(device, loop != 0, lengthSec, frequency);
    if (clip == 0)
        return nullptr;
    // StartRecord returns an object ID, not a pointer, so the clip is looked up by ID before it is
    // wrapped for the script.
    return Scripting::ScriptingWrapperFor(Object::IDToPointer(clip));
}
void Microphone_End(MonoString* name)
{
    const int device = DeviceID(name);
    if (device != -1)
        GetAudioManager().EndRecord(device);
}
// Without an audio system the script gets an empty array, not null, so it can loop over the
// result.
MonoArray* Microphone_get_devices()
{
    AudioManager* audio = GetAudioManagerPtr();
    const std::vector<std::string> names = audio != nullptr ? audio->GetRecordDevices() : std::vector<std::string>();
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i),
                                                      MonoStringNewLength(names[i].c_str(), int(names[i].size())));
    return array;
}
uint8_t Microphone_IsRecording(MonoString* name)
{
    const int device = DeviceID(name);
    return device != -1 && GetAudioManager().IsRecording(device) ? 1 : 0;
}
// A missing driver reads as position 0.
int Microphone_GetPosition(MonoString* name)
{
    const int device = DeviceID(name);
    return device != -1 ? int(GetAudioManager().GetRecordPosition(device)) : 0;
}
// Without a driver both outputs keep the values the caller put there.
void Microphone_GetDeviceCaps(MonoString* name, int* minFrequency, int* maxFrequency)
{
    const int device = DeviceID(name);
    if (device != -1)
        GetAudioManager().GetDeviceCaps(device, minFrequency, maxFrequency);
}

// One token makes both halves of an entry: Start gives the string "TavloEngine.Microphone::Start"
// and the address of Microphone_Start. The cast drops the signature, so parameter types must be
// kept in step with the script's declaration by hand.
#define MICROPHONE_CALL(name)                                                                                          \
    {                                                                                                                  \
        "TavloEngine.Microphone::" #name, reinterpret_cast<const void*>(&Microphone_##name)                            \
    }
const struct
{
    const char* name;
    const void* function;
} s_MicrophoneCalls[] = {
    MICROPHONE_CALL(Start),       MICROPHONE_CALL(End),         MICROPHONE_CALL(get_devices),
    MICROPHONE_CALL(IsRecording), MICROPHONE_CALL(GetPosition), MICROPHONE_CALL(GetDeviceCaps),
};
#undef MICROPHONE_CALL
} // namespace

void ExportMicrophoneBindings()
{
    for (const auto& call : s_MicrophoneCalls)
        scripting_add_internal_call(call.name, call.function);
}

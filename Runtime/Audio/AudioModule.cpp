// The Audio module's registration: its per-frame entry runs the audio manager after the late
// update (scheduled starts, the kit's update, the sound manager); its internal calls are those of
// the sources and clips.
#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
void UpdateAudio()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->Update();
}
} // namespace

void RegisterModuleICalls_Audio()
{
    ExportAudioBindings();
}

void InitializeModule_Audio()
{
    gPlayerLoopCallbacks.PostLateUpdateUpdateAudio = &UpdateAudio;
}

void CleanupModule_Audio()
{
    gPlayerLoopCallbacks.PostLateUpdateUpdateAudio = nullptr;
}

void RegisterModule_Audio()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Audio, &InitializeModule_Audio, &CleanupModule_Audio);
}

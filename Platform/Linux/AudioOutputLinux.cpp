#include "Platform/Linux/AudioOutputLinux.h"

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const char* OutputName(FMOD_OUTPUTTYPE output)
{
    switch (output)
    {
    case FMOD_OUTPUTTYPE_OSS:
        return "OSS";
    case FMOD_OUTPUTTYPE_ALSA:
        return "ALSA";
    case FMOD_OUTPUTTYPE_ESD:
        return "ESD";
    case FMOD_OUTPUTTYPE_PULSEAUDIO:
        return "PulseAudio";
    default:
        return "Unknown";
    }
}
} // namespace

void LogAudioOutput(FMOD::System* system, int driver)
{
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&output);
    // A driver the kit does not know leaves the name empty rather than unset.
    char name[8192] = {};
    system->getDriverInfo(driver, name, sizeof(name), nullptr);
    printf_console("AudioManager: Using %s: %s\n", OutputName(output), name);
}

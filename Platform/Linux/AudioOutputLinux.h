#pragma once
// The report of the audio output in use, printed once the audio kit has started.

namespace FMOD
{
class System;
}

// Prints "AudioManager: Using <output>: <driver name>\n".
void LogAudioOutput(FMOD::System* system, int driver);

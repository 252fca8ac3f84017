#pragma once
// What core code asks of the audio module (reached through GetIAudio; null without the module).
class IAudio
{
public:
    virtual ~IAudio() {}
    // The number of audio output devices the audio manager knows; 0 without an audio manager.
    virtual int GetNumDevices() = 0;
    // Pauses every video (movie) texture; a single scene load does this before the old world goes.
    virtual void PauseVideoTextures() {}
    // The application's pause: true for every pause state but running.
    virtual void SetApplicationPause(bool) {}
    // Stops every video texture; a confirmed quit does this (the audio itself keeps playing).
    virtual void StopVideoTextures() {}
};

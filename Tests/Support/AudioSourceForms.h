#pragma once
// The audio source's older stored forms, written from a source's fields for tests and fuzz seeds:
// the second and third forms (the fourth's fields under their own version) and the first (the
// clip, play on awake, volume, pitch, the volume range and rolloff factor, each of the three
// possibly missing, and the loop).
#include "Runtime/Audio/AudioSource.h"

struct StoredOlderSource
{
    int version;
    AudioSource* source;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        source->Transfer(transfer);
        transfer.SetVersion(version);
    }
};

struct StoredFirstSource
{
    AudioSource* source;
    bool withVolumes;
    float minVolume, maxVolume, rolloffFactor;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        source->Behaviour::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(source->m_AudioClip, "m_audioClip");
        transfer.Transfer(source->m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(source->m_Volume, "m_Volume");
        transfer.Transfer(source->m_Pitch, "m_Pitch");
        if (withVolumes)
        {
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        }
        transfer.Transfer(source->m_Loop, "Loop");
        transfer.Align();
    }
};

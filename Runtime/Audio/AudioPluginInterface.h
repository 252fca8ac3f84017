#ifndef TAVLO_AUDIO_PLUGIN_INTERFACE_H
#define TAVLO_AUDIO_PLUGIN_INTERFACE_H
/* The records that native audio effect plug-ins and the engine exchange. Plug-ins built for the
   engine fill and read them in C, so their layout, widths and bits never change: a plug-in exports
   TavloGetAudioEffectDefinitions, hands out its definitions, and is called with a state per
   instance. Every callback returns 0 on success. */
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* The version of this interface that the engine implements (1.3.0). */
#define TAVLO_AUDIO_PLUGIN_API_VERSION 0x010300

/* Definition flags. */
#define TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET 1u
#define TAVLO_AUDIO_EFFECT_FLAG_SPATIALIZER 2u
/* State flags. */
#define TAVLO_AUDIO_EFFECT_STATE_UPDATING 1u
#define TAVLO_AUDIO_EFFECT_STATE_PAUSED 2u
#define TAVLO_AUDIO_EFFECT_STATE_MUTED 4u
#define TAVLO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET 8u

    struct TavloAudioEffectState;

    typedef int (*TavloAudioEffect_CreateCallback)(struct TavloAudioEffectState* state);
    typedef int (*TavloAudioEffect_ReleaseCallback)(struct TavloAudioEffectState* state);
    typedef int (*TavloAudioEffect_ResetCallback)(struct TavloAudioEffectState* state);
    typedef int (*TavloAudioEffect_ProcessCallback)(struct TavloAudioEffectState* state, float* inbuffer,
                                                    float* outbuffer, unsigned int length, int inchannels,
                                                    int outchannels);
    typedef int (*TavloAudioEffect_SetPositionCallback)(struct TavloAudioEffectState* state, unsigned int pos);
    typedef int (*TavloAudioEffect_SetFloatParameterCallback)(struct TavloAudioEffectState* state, int index,
                                                              float value);
    typedef int (*TavloAudioEffect_GetFloatParameterCallback)(struct TavloAudioEffectState* state, int index,
                                                              float* value, char* valuestr);
    typedef int (*TavloAudioEffect_GetFloatBufferCallback)(struct TavloAudioEffectState* state, const char* name,
                                                           float* buffer, int numsamples);
    typedef int (*TavloAudioEffect_DistanceAttenuationCallback)(struct TavloAudioEffectState* state, float distanceIn,
                                                                float attenuationIn, float* attenuationOut);

    /* 64 bytes. */
    typedef struct TavloAudioParameterDefinition
    {
        char name[16];
        char unit[16];
        const char* description;
        float min;
        float max;
        float defaultValue;
        float displayScale;
        float displayExponent;
    } TavloAudioParameterDefinition;

    /* 136 bytes. */
    typedef struct TavloAudioEffectDefinition
    {
        uint32_t structSize;
        uint32_t paramStructSize;
        uint32_t reserved[3]; /* carried unchanged, never read by the engine */
        uint32_t numParameters;
        uint64_t flags;
        char name[32];
        TavloAudioEffect_CreateCallback create;
        TavloAudioEffect_ReleaseCallback release;
        TavloAudioEffect_ResetCallback reset;
        TavloAudioEffect_ProcessCallback process;
        TavloAudioEffect_SetPositionCallback setPosition;
        TavloAudioParameterDefinition* paramDefs;
        TavloAudioEffect_SetFloatParameterCallback setFloatParameter;
        TavloAudioEffect_GetFloatParameterCallback getFloatParameter;
        TavloAudioEffect_GetFloatBufferCallback getFloatBuffer;
    } TavloAudioEffectDefinition;

    /* 152 bytes; filled by the audio source for spatializer instances. */
    typedef struct TavloAudioSpatializerData
    {
        float listenerMatrix[16];
        float sourceMatrix[16];
        float spatialBlend;
        float reverbZoneMix;
        float spread;
        float stereoPan;
        TavloAudioEffect_DistanceAttenuationCallback distanceAttenuationCallback;
    } TavloAudioSpatializerData;

    /* 80 bytes; one per instance, written by the engine before create and before every process. */
    typedef struct TavloAudioEffectState
    {
        uint32_t structSize;
        uint32_t sampleRate;
        uint64_t currentDSPTick;
        uint64_t previousDSPTick;
        float* sideChainBuffer;
        void* effectData;
        uint32_t flags;
        void* internal;
        TavloAudioSpatializerData* spatializerData;
        uint32_t dspBufferSize;
        uint32_t hostAPIVersion;
        uint8_t reserved[8];
    } TavloAudioEffectState;

#ifdef __cplusplus
}
#endif

#endif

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
typedef int (*TavloAudioEffect_DistanceAttenuationCallback)(struct TavloAudioEffectState* state,
                                                            float distanceIn, float attenuationIn,
                                                            float* attenuationOut);

/* 64 bytes. */
typedef struct TavloAudioParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
} TavloAudioParameterDefinition;

/* 136 bytes. */
typedef struct TavloAudioEffectDefinition
{
    uint32_t structsize;
    uint32_t paramstructsize;
    uint32_t reserved[3]; /* carried unchanged, never read by the engine */
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    TavloAudioEffect_CreateCallback create;
    TavloAudioEffect_ReleaseCallback release;
    TavloAudioEffect_ResetCallback reset;
    TavloAudioEffect_ProcessCallback process;
    TavloAudioEffect_SetPositionCallback setposition;
    TavloAudioParameterDefinition* paramdefs;
    TavloAudioEffect_SetFloatParameterCallback setfloatparameter;
    TavloAudioEffect_GetFloatParameterCallback getfloatparameter;
    TavloAudioEffect_GetFloatBufferCallback getfloatbuffer;
} TavloAudioEffectDefinition;

/* 152 bytes; filled by the audio source for spatializer instances. */
typedef struct TavloAudioSpatializerData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    TavloAudioEffect_DistanceAttenuationCallback distanceattenuationcallback;
} TavloAudioSpatializerData;

/* 80 bytes; one per instance, written by the engine before create and before every process. */
typedef struct TavloAudioEffectState
{
    uint32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    void* internal;
    TavloAudioSpatializerData* spatializerdata;
    uint32_t dspbuffersize;
    uint32_t hostapiversion;
    uint8_t reserved[8];
} TavloAudioEffectState;

#ifdef __cplusplus
}
#endif

#endif

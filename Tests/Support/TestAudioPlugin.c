/* A native audio plug-in for the effect host's tests and benchmark: a gain effect with one
   parameter, a side-chain target that passes its input on and looks at its side-chain buffer, and
   a spatializer that passes its input on. Built twice: the second copy (TEST_AUDIO_PLUGIN_SECOND)
   exports its own gain effect under the same name (its default gain 0.25) and one more, whose name
   fills its 32 characters without an end.
   What the host handed over is kept for the tests to read. */
#include <stdlib.h>
#include <string.h>

#include "Runtime/Audio/AudioPluginInterface.h"

/* Keeps a symbol findable by dlsym even when the library is built with hidden visibility. */
#define TEST_EXPORT __attribute__((visibility("default")))

#ifdef TEST_AUDIO_PLUGIN_SECOND
#define TEST_DEFAULT_GAIN 0.25f
#else
#define TEST_DEFAULT_GAIN 1.0f
#endif

/* The counters are shared by all effects and instances of this library and are never reset, so a
   test that follows another user of the same loaded copy has to compare with an earlier reading. */
static int s_Creates;
static int s_Releases;
static int s_Processes; /* read by tests while the mixer runs */
static unsigned s_LastStructSize;
static unsigned s_LastHostVersion;
static unsigned s_LastSampleRate;
static unsigned s_LastBufferSize;
static unsigned s_LastFlags;
/* Stays -1 until PassOn is first given a side-chain buffer. */
static float s_LastSideChain = -1;
static int s_Exported = -1; /* how many definitions to export; all when negative */

/* Each instance owns a heap-allocated gain, so setting one leaves the others alone; ReleaseGain
   frees it. When the allocation fails, the non-zero result is returned before anything is recorded
   or counted. */
static int CreateGain(struct TavloAudioEffectState* state)
{
    float* gain = (float*)malloc(sizeof(float));
    if (gain == NULL)
        return 1;
    *gain = TEST_DEFAULT_GAIN;
    state->effectData = gain;
    /* Atomic because ProcessGain stores the same two values from the mixer thread. */
    __atomic_store_n(&s_LastStructSize, state->structSize, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastHostVersion, state->hostAPIVersion, __ATOMIC_RELAXED);
    s_LastSampleRate = state->sampleRate;
    s_LastFlags = state->flags;
    ++s_Creates;
    return 0;
}

static int ReleaseGain(struct TavloAudioEffectState* state)
{
    free(state->effectData);
    ++s_Releases;
    return 0;
}

/* Handles length times the smaller channel count as one flat run of floats, which stays within
   both buffers: 512 frames with 2 channels each way make 1024 samples. The gain is read once, so
   one block has one gain throughout. */
static int ProcessGain(struct TavloAudioEffectState* state, float* in, float* out, unsigned length, int inchannels,
                       int outchannels)
{
    const float gain = *(const float*)state->effectData;
    const unsigned samples = length * (unsigned)(inchannels < outchannels ? inchannels : outchannels);
    for (unsigned i = 0; i < samples; ++i)
        out[i] = in[i] * gain;
    /* On the mixer thread, while tests read them. */
    __atomic_store_n(&s_LastStructSize, state->structSize, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastHostVersion, state->hostAPIVersion, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastBufferSize, state->dspBufferSize, __ATOMIC_RELAXED);
    /* Counted last, with release order: a test that reads the raised count with acquire and then
       asks for the struct size, host version or buffer size gets values at least as new as this
       block's. */
    __atomic_add_fetch(&s_Processes, 1, __ATOMIC_RELEASE);
    return 0;
}

/* Index 0 is the only parameter; another index returns 1 and changes nothing. The value is stored
   as given, since the range 0 to 10 stands only in s_GainParameters. */
static int SetGain(struct TavloAudioEffectState* state, int index, float value)
{
    if (index != 0)
        return 1;
    *(float*)state->effectData = value;
    return 0;
}

/* Either result pointer may be null, so a caller can ask for the number or the text alone. The
   longer text needs 14 bytes with its terminator. A gain of 1 reads "unity or more", 0.25 reads
   "attenuated". */
static int GetGain(struct TavloAudioEffectState* state, int index, float* value, char* valuestr)
{
    if (index != 0)
        return 1;
    const float gain = *(const float*)state->effectData;
    if (value != NULL)
        *value = gain;
    if (valuestr != NULL)
        strcpy(valuestr, gain >= 1 ? "unity or more" : "attenuated");
    return 0;
}

#ifndef TEST_AUDIO_PLUGIN_SECOND
/* Leaves effectData unset, because the effects using it keep no state per instance; CountRelease
   accordingly frees nothing. */
static int CountCreate(struct TavloAudioEffectState* state)
{
    s_LastFlags = state->flags;
    ++s_Creates;
    return 0;
}

static int CountRelease(struct TavloAudioEffectState* state)
{
    (void)state;
    ++s_Releases;
    return 0;
}

/* Serves both the side-chain target and the spatializer. memcpy requires that in and out do not
   overlap. Only the first side-chain sample is kept, and a block without such a buffer leaves the
   earlier recording in place. */
static int PassOn(struct TavloAudioEffectState* state, float* in, float* out, unsigned length, int inchannels,
                  int outchannels)
{
    memcpy(out, in, sizeof(float) * length * (unsigned)(inchannels < outchannels ? inchannels : outchannels));
    if (state->sideChainBuffer != NULL)
        s_LastSideChain = state->sideChainBuffer[0];
    __atomic_add_fetch(&s_Processes, 1, __ATOMIC_RELEASE);
    return 0;
}

#endif

/* The default comes from the same macro CreateGain stores, so the declared default and a new
   instance's real gain agree in both builds. */
static TavloAudioParameterDefinition s_GainParameters[] = {
    {"Gain", "x", "The output over the input", 0.0f, 10.0f, TEST_DEFAULT_GAIN, 1.0f, 1.0f},
};
/* The initializers are positional: each NULL holds the place of a member this effect leaves out,
   so the order has to follow the struct's declaration. */
static TavloAudioEffectDefinition s_Gain = {
    sizeof(TavloAudioEffectDefinition), sizeof(TavloAudioParameterDefinition), {0x010300, 1, 2}, 1, 0, "TestGain",
    CreateGain, ReleaseGain, NULL, ProcessGain, NULL, s_GainParameters, SetGain, GetGain, NULL};
#ifndef TEST_AUDIO_PLUGIN_SECOND
/* A parameter that describes itself with nothing, its unit filling its field without an end. */
static TavloAudioParameterDefinition s_SideChainParameters[] = {
    {"Depth", "percent of input", NULL, 0.0f, 100.0f, 50.0f, 1.0f, 1.0f},
};

/* Declares a parameter but has NULL where s_Gain names SetGain and GetGain, so the plug-in offers
   no way to set or read Depth. */
static TavloAudioEffectDefinition s_SideChain = {sizeof(TavloAudioEffectDefinition),
                                                 sizeof(TavloAudioParameterDefinition),
                                                 {0, 0, 0},
                                                 1,
                                                 TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET,
                                                 "TestSideChain",
                                                 CountCreate,
                                                 CountRelease,
                                                 NULL,
                                                 PassOn,
                                                 NULL,
                                                 s_SideChainParameters,
                                                 NULL,
                                                 NULL,
                                                 NULL};
/* The counterpart without parameters: a count of 0 and no parameter table. */
static TavloAudioEffectDefinition s_Spatializer = {
    sizeof(TavloAudioEffectDefinition), sizeof(TavloAudioParameterDefinition), {0, 0, 0}, 0,
    TAVLO_AUDIO_EFFECT_FLAG_SPATIALIZER, "TestSpatializer", CountCreate, CountRelease, NULL, PassOn, NULL, NULL,
    NULL, NULL, NULL};
#endif
#ifdef TEST_AUDIO_PLUGIN_SECOND
/* C lets a string literal fill a char array exactly and drops the terminator, so whoever reads
   this name must stop at 32 characters. The callbacks and the parameter table are those of s_Gain. */
static TavloAudioEffectDefinition s_SecondOnly = {
    sizeof(TavloAudioEffectDefinition), sizeof(TavloAudioParameterDefinition), {0, 0, 0}, 1, 0,
    "TestSecondOnlyGainWithALongName!", CreateGain, ReleaseGain, NULL, ProcessGain, NULL, s_GainParameters, SetGain,
    GetGain, NULL};
static TavloAudioEffectDefinition* s_Definitions[] = {&s_Gain, &s_SecondOnly};
#else
/* The order matters to a shortened export, which drops entries from the end: a count of 2 leaves
   out the spatializer. */
static TavloAudioEffectDefinition* s_Definitions[] = {&s_Gain, &s_SideChain, &s_Spatializer};
#endif

TEST_EXPORT int TavloGetAudioEffectDefinitions(TavloAudioEffectDefinition*** definitions)
{
    const int all = (int)(sizeof(s_Definitions) / sizeof(s_Definitions[0]));
    *definitions = s_Definitions;
    /* With three definitions, -1 and 5 both give 3, while 0 gives none although the table pointer
       is still handed over. */
    return s_Exported < 0 || s_Exported > all ? all : s_Exported;
}

/* For the tests. */
TEST_EXPORT void TestAudioPluginSetExported(int count)
{
    /* Takes effect at the next TavloGetAudioEffectDefinitions call; a count already returned to a
       host does not change. */
    s_Exported = count;
}
/* What the plug-in recorded, by name; -1 for an unknown name. */
TEST_EXPORT double TestAudioPluginValue(const char* name)
{
    /* Built anew on each call, so a value is as recent as the call that asks for it. A double
       holds every int and unsigned here exactly. */
    const struct
    {
        const char* name;
        double value;
    } values[] = {
        {"creates", s_Creates},
        {"releases", s_Releases},
        {"processes", __atomic_load_n(&s_Processes, __ATOMIC_ACQUIRE)},
        {"structSize", __atomic_load_n(&s_LastStructSize, __ATOMIC_RELAXED)},
        {"hostVersion", __atomic_load_n(&s_LastHostVersion, __ATOMIC_RELAXED)},
        {"sampleRate", s_LastSampleRate},
        {"bufferSize", __atomic_load_n(&s_LastBufferSize, __ATOMIC_RELAXED)},
        {"flags", s_LastFlags},
        {"sideChain", s_LastSideChain},
    };
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        if (strcmp(values[i].name, name) == 0)
            return values[i].value;
    /* The side-chain value also reads -1 before any buffer was seen, so that result alone does not
       tell a misspelt name from a missing buffer. */
    return -1;
}

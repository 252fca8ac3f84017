/*
 * Owns the FMOD system and drives the audio objects registered with it. Loading the settings
 * starts the system, builds the channel groups and master unit, and restarts everything when a
 * setting that is fixed at start has changed. Each frame Update advances mixers, starts scheduled
 * sources, updates listeners, sources and zones, and then lets FMOD run; device changes reported
 * by FMOD's callback are picked up after that. A restart closes the system, opens it again and has
 * clips, sources, filters and zones rebuild what they held on it. Pauses are subtracted from the
 * clock that scheduling uses.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/FMODHooks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_MODULE_CLASS(AudioManager, "AudioManager", "", 11, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

AudioMasterDSPInternal g_AudioMasterDSPInternal;

namespace
{
FMOD_OUTPUTTYPE s_PreferredOutput = FMOD_OUTPUTTYPE_ALSA;
AudioManager::OutputReporter s_OutputReporter = nullptr;

// The master unit: the block passes unchanged, and the clock native effects see moves by it.
FMOD_RESULT AudioMasterDSPProcessCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                          int inChannels, int)
{
    // The clock counts frames, not samples: a block of 512 frames in 2 channels adds 512 here,
    // while the copy below moves 1024 floats. Relaxed order is enough for a counter that publishes
    // no other data.
    static_cast<AudioMasterDSPInternal*>(state->plugindata)->dspClock.fetch_add(length, std::memory_order_relaxed);
    std::copy(in, in + size_t(length) * size_t(inChannels), out);
    return FMOD_OK;
}

// A call whose failure is logged and gone past.
#define AUDIO_LOG_CALL(call)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        const FMOD_RESULT loggedResult = (call);                                                                       \
        if (loggedResult != FMOD_OK)                                                                                   \
            LogFMODFailedCall(loggedResult, "Runtime/Audio/AudioManager.cpp", __LINE__, #call);                        \
    } while (false)

template<class T>
T Clamped(T value, T low, T high)
{
    return std::min(high, std::max(low, value));
}

float ClampedFloat(float value, float low, float high)
{
    // NaN is taken for the lower bound.
    return value >= low ? std::min(value, high) : low;
}
} // namespace

// Takes effect at the next InitFMOD; a system that already runs keeps its output. InitNormal may
// still replace the choice with the no-sound output.
void AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE output)
{
    s_PreferredOutput = output;
}

// The reporter is called at the end of a successful InitNormal, so it has to be set before the
// start it is meant to see.
void AudioManager::SetOutputReporter(OutputReporter reporter)
{
    s_OutputReporter = reporter;
}

namespace
{
// Scripts of the new domain get arrays of their own.
void AudioDidReloadDomain()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->DidReloadDomain();
}
} // namespace

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The callback is a free function that looks up the current manager, so one registration
    // serves however many managers are constructed. The check keeps a second manager from making
    // the reload run twice.
    CallbackArray& reloaded = GlobalCallbacks::Get().didReloadMonoDomain;
    if (!reloaded.IsRegistered(&AudioDidReloadDomain))
        reloaded.Register(&AudioDidReloadDomain);
}

void AudioManager::DidReloadDomain()
{
    GetScriptBufferManager().DidReloadDomain();
}

AudioManager::~AudioManager()
{
    ThreadedCleanup();
}

void AudioManager::MainThreadCleanup()
{
    m_ScheduledSources.clear();
    m_Listeners.clear();
    m_Sources.clear();
    m_ReverbZones.clear();
    if (m_FMODSystem != nullptr)
    {
        // CloseFMOD returns at once on a null system, so it has to run before the pointer is
        // deleted and cleared.
        CloseFMOD();
        delete m_FMODSystem;
        m_FMODSystem = nullptr;
    }
    ReleaseAudioEffectDefinitions();
    Super::MainThreadCleanup();
}

// Zero for the sample rate and the DSP buffer size is a real setting, not a blank: InitNormal then
// takes the device's own rate and the block length FMOD had at first.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1;
    m_RolloffScale = 1;
    m_DopplerFactor = 1;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin = core::string();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
}

// Brings loaded or script-given settings into range before they reach FMOD. A sample rate of
// 200000 becomes 96000 and a voice count of 0 becomes 1, while 0 stays valid for the rate and the
// buffer size. InitNormal and AwakeFromLoad both call it, so they compare and record clamped
// values.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampedFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampedFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampedFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = Clamped(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = Clamped(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamped(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamped(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamped(m_RealVoiceCount, 1, 255);
}

// The order and the names make up the stored form, so changing either breaks the reading of data
// already written. The first Align brings the stream back to a boundary after a string of any
// length, the second after the two flags.
template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

// Turns a result into a yes or no for the start-up steps. A failure is also kept in m_LastError
// and m_LastErrorString; a later success doesn't clear them, so they describe the latest failure
// and not the latest call.
bool AudioManager::ValidateFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastError = result;
    ErrorString((std::string(message) + m_LastErrorString).c_str());
    return false;
}

void LogFMODFailedCall(FMOD_RESULT result, const char* file, int line, const char* call)
{
    // Longer text is cut off by snprintf and still ends in a null.
    char text[1024];
    snprintf(text, sizeof(text), "%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result));
    ErrorString(text);
}

// Configures the system and starts it. Speaker mode, block size, sample rate and voice count have
// to be set before init, since FMOD takes them at start. A false return makes InitFMOD throw the
// system away.
bool AudioManager::InitNormal()
{
    CheckConsistency();
    FMOD::System& system = *m_FMODSystem;
    // Set ahead of the callback, which finds its manager through this pointer.
    system.setUserData(this);
    system.setCallback(&AudioManager::systemCallback);
    int drivers = 0;
    if (!ValidateFMODResult(system.getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        drivers = 0;
    // A machine without a sound device still gets a running system, with its output going nowhere.
    // A failed driver count is treated as zero drivers.
    if (drivers == 0 &&
        !ValidateFMODResult(system.setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
        return false;
    int driver = 0;
    system.getDriver(&driver);
    unsigned int caps = 0;
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE_STEREO;
    if (!ValidateFMODResult(system.getDriverCaps(driver, &caps, &driverMode),
                            "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverCaps = caps;
    m_DriverSpeakerMode = int(driverMode);
    // The active fields record what this start was asked for. AwakeFromLoad compares them with the
    // settings to decide on a restart, and GetConfiguration reports from them.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    m_ActiveVirtualizeEffects = m_VirtualizeEffects;
    // A wish for more than the driver offers is lowered: with a driver mode of 2 and a setting of
    // 5, mode 2 becomes active. Setting 7 is exempt and goes to FMOD as it is.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != 7)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;
    FMOD_RESULT speakers = system.setSpeakerMode(FMOD_SPEAKERMODE(m_ActiveSpeakerMode));
    if (speakers != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        speakers = system.setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    }
    if (!ValidateFMODResult(speakers, "FMOD failed to set speaker mode ... "))
        return false;

    uint32_t blockFrames = 0;
    int blockCount = 0;
    if (!ValidateFMODResult(system.getDSPBufferSize(&blockFrames, &blockCount),
                            "FMOD failed to get number of DSP buffers"))
        return false;
    // Remembered on the first start only. CloseFMOD keeps the system object, so on a restart FMOD
    // could report the length set last time. With a first value of 1024, a change to 256 and then
    // back to 0 gives 1024 again.
    if (m_DefaultDSPBufferLength == 0)
        m_DefaultDSPBufferLength = blockFrames;
    const uint32_t length = m_DSPBufferSize != 0 ? uint32_t(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!ValidateFMODResult(system.setDSPBufferSize(length, blockCount), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int deviceRate = 0;
    if (!ValidateFMODResult(system.getSoftwareFormat(&deviceRate), "FMOD failed to get driver capabilities ... "))
        return false;
    FMOD_RESULT format = system.setSoftwareFormat(m_ActiveSampleRate != 0 ? m_ActiveSampleRate : deviceRate);
    // A rate that FMOD rejects is replaced by the device's rate. Other errors are not retried and
    // end the start below.
    if (format == FMOD_ERR_INVALID_PARAM)
        format = system.setSoftwareFormat(deviceRate);
    if (!ValidateFMODResult(format, "FMOD failed to get driver capabilities ... "))
        return false;

    if (!ValidateFMODResult(system.setSoftwareChannels(m_RealVoiceCount),
                            "FMOD failed to set software channel count ... "))
        return false;

    // The virtual voice count is the number of channels the system is created with; the real voice
    // count set above limits those mixed in software. When the device can't be opened, one more
    // try is made with the no-sound output.
    FMOD_RESULT init = system.init(m_VirtualVoiceCount);
    if (init != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        system.setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        init = system.init(m_VirtualVoiceCount);
    }
    if (!ValidateFMODResult(init, "FMOD failed to initialize ... "))
        return false;
    if (s_OutputReporter != nullptr)
    {
        int driver = 0;
        system.getDriver(&driver);
        s_OutputReporter(&system, driver);
    }
    return true;
}

// Builds two branches under FMOD's master group, one with effects and one without. In each, the
// UseVol group is a child of the IgnoreVol group, so a filter on FX_IgnoreVol also hears the
// sounds in FX_UseVol, while SetVolume touches only the children. The first failure stops the work
// and leaves the later pointers null.
bool AudioManager::CreateGroups()
{
    FMOD::System& system = *m_FMODSystem;
    const char* const kMessage = "FMOD failed to setup channel groups ... ";
    if (!ValidateFMODResult(system.createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), kMessage) ||
        !ValidateFMODResult(system.createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kMessage) ||
        !ValidateFMODResult(system.createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), kMessage) ||
        !ValidateFMODResult(system.createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kMessage))
        return false;
    return ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kMessage) &&
           ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kMessage) &&
           ValidateFMODResult(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kMessage) &&
           ValidateFMODResult(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kMessage);
}

// Creates the system object if needed, starts it and attaches what the manager keeps on it. False
// doesn't always mean there is no system: a failure in the groups leaves one running, so callers
// that need to know test m_FMODSystem.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    // The kit's lines carry their time and thread, and no kind of message is asked for.
    constexpr FMOD_DEBUGLEVEL kDebugLevel = FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD;
    if (FMOD_DEBUGLEVEL level = 0; FMOD_Debug_GetLevel(&level) == FMOD_OK && level != kDebugLevel &&
                                   FMOD_Debug_SetLevel(kDebugLevel) == FMOD_ERR_UNSUPPORTED)
        ErrorString("This version of FMOD does not support debug output. Please rebuild Tavlo with the Debug (-D "
                    "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    if (m_FMODSystem == nullptr)
    {
        // Every kit allocation carries an engine label, and the kit reads files through the
        // engine's file system. (Installing the same hooks again is no change.)
        AUDIO_LOG_CALL(
            FMOD_Memory_Initialize(nullptr, 0, &FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree, FMOD_MEMORY_ALL));
        // Made after the memory hooks are installed, so that FMOD's allocations for it go through
        // them. A restart comes here with the object still present and skips this block.
        m_FMODSystem = new FMOD::System();
        AUDIO_LOG_CALL(
            m_FMODSystem->setFileSystem(&FMOD_FILE_Open, &FMOD_FILE_Close, &FMOD_FILE_Read, &FMOD_FILE_Seek));
    }
    unsigned int version = 0;
    AUDIO_LOG_CALL(m_FMODSystem->getVersion(&version));
    if (!ValidateFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES),
                            "FMOD failed to initialize ... "))
        return false;
    // The output type has to be chosen before init, which InitNormal calls.
    m_FMODSystem->setOutput(s_PreferredOutput);
    if (!InitNormal())
    {
        CloseFMOD();
        delete m_FMODSystem;
        m_FMODSystem = nullptr;
        // Stops further attempts: InitFMOD and AwakeFromLoad both return early while this is set,
        // so a machine that can't start audio doesn't try again at each load.
        m_DisableAudio = true;
        return false;
    }
    if (!ValidateFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                            "FMOD failed to setup channel groups ... "))
        return false;
    // The host clock record starts from the kit's own clock and format.
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate);
    uint32_t blockFrames = 0;
    m_FMODSystem->getDSPBufferSize(&blockFrames, nullptr);
    // The mixer already runs: the clock is read and the unit added under the kit's lock, so that no
    // block passes between the two and the record keeps the kit's clock.
    m_FMODSystem->lockDSP();
    uint64_t clock = 0;
    m_FMODSystem->getDSPClock(&clock);
    g_AudioMasterDSPInternal.sampleRate.store(uint32_t(rate));
    g_AudioMasterDSPInternal.dspBufferSize.store(blockFrames);
    g_AudioMasterDSPInternal.dspClock.store(clock);
    FMOD_DSP_DESCRIPTION master = {
        .name = "MasterDSP", .read = &AudioMasterDSPProcessCallback, .userdata = &g_AudioMasterDSPInternal};
    AUDIO_LOG_CALL(m_FMODSystem->createDSP(&master, &m_MasterDSP));
    if (m_MasterDSP != nullptr)
        AUDIO_LOG_CALL(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP));
    m_FMODSystem->unlockDSP();
    // Sources work out their own attenuation (their rolloff mode and curve).
    AUDIO_LOG_CALL(m_FMODSystem->set3DRolloffCallback(AudioSource::rolloffCallback));
    // A failure here leaves the system running with some groups missing: every use of a group
    // checks for it.
    if (!CreateGroups())
        return false;
    FixMasterGroupRouting();
    // Reached only when the groups exist, so m_SoundManager can be null beside a running system;
    // Update tests for that.
    m_SoundManager = new SoundManager(m_FMODSystem);
    return true;
}

// Moves the built-in reverb so that its output passes through the master group. The reverb units
// start as siblings of the master head, under the same parent. The target is two inputs below that
// head, so whatever joins it also goes through the units in between, and the master group's
// processing then covers the reverb. If a step of the walk fails, the graph is left as it was.
void AudioManager::FixMasterGroupRouting()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    // Each failing call is logged with the text of the call it stands for.
    const auto ok = [](FMOD_RESULT result, int line, const char* call)
    {
        if (result != FMOD_OK)
            LogFMODFailedCall(result, "Runtime/Audio/AudioManager.cpp", line, call);
        return result == FMOD_OK;
    };
    m_FMODSystem->update();
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    if (!ok(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster), __LINE__,
            "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") ||
        dspMaster == nullptr)
        return;
    if (!ok(dspMaster->getOutput(0, &dspMasterParent, nullptr), __LINE__,
            "dspMaster->getOutput(0, &dspMasterParent, NULL)") ||
        dspMasterParent == nullptr)
        return;
    if (!ok(dspMaster->getInput(0, &dspTarget, nullptr), __LINE__, "dspMaster->getInput(0, &dspTarget, NULL)") ||
        dspTarget == nullptr)
        return;
    if (!ok(dspTarget->getInput(0, &dspTarget, nullptr), __LINE__, "dspTarget->getInput(0, &dspTarget, NULL)") ||
        dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (!ok(dspMasterParent->getNumInputs(&numInputs), __LINE__, "dspMasterParent->getNumInputs(&numInputs)"))
        return;
    // Moving a unit takes it out of the parent's inputs: walk from the last so none is skipped.
    for (int n = numInputs - 1; n >= 0; --n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (!ok(dspMasterParent->getInput(n, &dspToBeRerouted, nullptr), __LINE__,
                "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") ||
            dspToBeRerouted == nullptr)
            continue;
        // The unit is recognised by its name alone, so other inputs of the parent, the master head
        // among them, stay where they are.
        char namebuf[32] = {};
        if (!ok(dspToBeRerouted->getInfo(namebuf, sizeof(namebuf)), __LINE__,
                "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)") ||
            strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // The arguments keep the reverb's inputs and cut its outputs, so what feeds it stays
        // connected while it gets its new destination.
        if (ok(dspToBeRerouted->disconnectAll(false, true), __LINE__, "dspToBeRerouted->disconnectAll(false, true)"))
            ok(dspTarget->addInput(dspToBeRerouted, nullptr), __LINE__, "dspTarget->addInput(dspToBeRerouted, NULL)");
    }
}

// Each pointer is cleared even when its release fails, because later code takes a non-null pointer
// as a usable group. The master group belongs to FMOD, so it is forgotten and not released.
void AudioManager::ReleaseGroups()
{
    for (FMOD::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol,
                                       &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol})
    {
        if (*group != nullptr)
            AUDIO_LOG_CALL((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_LOG_CALL(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
}

// Takes down what was made on the system while the system still exists, then closes it. The object
// itself survives, so InitFMOD can start it again; a caller that wants it gone deletes it
// afterwards.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Walks a copy, so that a filter leaving m_CustomFilters during its Cleanup doesn't disturb
    // the loop. The same holds for the zones below.
    for (AudioCustomFilter* filter : std::vector<AudioCustomFilter*>(m_CustomFilters))
        filter->Cleanup();
    if (m_ScriptBufferManager != nullptr)
        m_ScriptBufferManager->Cleanup();
    // The mixers' kit groups hang under the manager's: they go first (every live mixer, registered
    // or not).
    dynamic_array<Object*> mixers;
    Object::FindObjectsOfType(TypeOf<AudioMixer>(), mixers);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->CleanupMemory();
    ReleaseGroups();
    for (AudioReverbZone* zone : std::vector<AudioReverbZone*>(m_ReverbZones))
        zone->Cleanup();
    // It was built on this system, so it goes before the close.
    delete m_SoundManager;
    m_SoundManager = nullptr;
    AUDIO_LOG_CALL(m_FMODSystem->close());
    // Goes up with each close, so a number noted before a restart no longer matches after it.
    ++m_SystemGeneration;
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    // Covers the first load as well as a system that exists but isn't running. The result of
    // InitFMOD is not used here: a system with some groups missing is carried on with, and only a
    // missing system ends the load.
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
    {
        InitFMOD();
        m_IsListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // Clamped before the comparison, because the active values were taken from clamped settings.
    // Otherwise a stored voice count of 5000 would differ from the active 4095 at each load and
    // force a restart.
    CheckConsistency();
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveSpeakerMode != m_DefaultSpeakerMode || m_ActiveVirtualVoiceCount != m_VirtualVoiceCount ||
        m_ActiveRealVoiceCount != m_RealVoiceCount)
    {
        // Settings that only a fresh start can apply.
        CloseFMOD();
        if (!InitFMOD())
            return;
    }
    // This setting can change without a restart: each registered source switches its own effects
    // over, and the active value is recorded only after the loop.
    if (m_ActiveVirtualizeEffects != m_VirtualizeEffects)
    {
        const std::vector<AudioSource*> sources = m_Sources;
        for (AudioSource* source : sources)
            source->UpdateEffectVirtualizationState(true);
    }
    m_ActiveVirtualizeEffects = m_VirtualizeEffects;
    // Applied after any restart, since groups made anew don't have the volume yet.
    SetVolume(m_Volume);
    // Sources work out their own doppler pitch: the kit's is off.
    AUDIO_LOG_CALL(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Changes the current volume and leaves the stored m_Volume alone, so the next AwakeFromLoad goes
// back to the stored one. The value is kept even when the groups are missing.
void AudioManager::SetVolume(float volume)
{
    m_ListenerVolume = volume;
    for (FMOD::ChannelGroup* group : {m_ChannelGroup_FX_UseVol, m_ChannelGroup_NoFX_UseVol})
        if (group != nullptr)
            AUDIO_LOG_CALL(group->setVolume(volume));
}

// Removing any earlier entry first gives a source at most one start time, the latest. It also
// moves the source to the end, and Update starts sources in list order.
void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    UnScheduleSource(source);
    m_ScheduledSources.emplace_back(source, time);
}

void AudioManager::UnScheduleSource(AudioSource* source)
{
    for (size_t i = 0; i < m_ScheduledSources.size(); ++i)
        if (m_ScheduledSources[i].first == source)
        {
            m_ScheduledSources.erase(m_ScheduledSources.begin() + long(i));
            return;
        }
}

bool AudioManager::IsScheduled(const AudioSource* source) const
{
    for (const auto& scheduled : m_ScheduledSources)
        if (scheduled.first == source)
            return true;
    return false;
}

void AudioManager::AddAudioSource(AudioSource* source)
{
    if (std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
        m_Sources.push_back(source);
}

// Dropping the schedule entry too matters, because Update puts each scheduled source back into
// m_Sources when it starts it.
void AudioManager::RemoveAudioSource(AudioSource* source)
{
    UnScheduleSource(source);
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
}

void AudioManager::UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                                  const Vector3f& forward)
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return;
    const FMOD_VECTOR at = {position.x, position.y, position.z};
    const FMOD_VECTOR moving = {velocity.x, velocity.y, velocity.z};
    const FMOD_VECTOR ahead = {forward.x, forward.y, forward.z};
    const FMOD_VECTOR above = {up.x, up.y, up.z};
    // Each listener writes to FMOD's listener 0, so when several are registered the last one to
    // call this is the one heard from.
    AUDIO_LOG_CALL(m_FMODSystem->set3DListenerAttributes(0, &at, &moving, &ahead, &above));
}

void AudioManager::AddAudioListener(AudioListener* listener)
{
    // Adding a listener again moves it to the end of the list, which makes it the last to be
    // updated in a pass.
    RemoveAudioListener(listener);
    m_Listeners.push_back(listener);
}

void AudioManager::RemoveAudioListener(AudioListener* listener)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == listener)
        {
            m_Listeners.erase(m_Listeners.begin() + long(i));
            return;
        }
}

// Runs one frame of audio. Everything that changes playback comes before FMOD's own update, so
// that it is applied in the same frame; a requested restart and the configuration callback come
// after it.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return;
    if (!m_Mixers.empty())
    {
        // Without a time manager the mixers still update, with a step of zero. Mixers in mode 0
        // follow scaled time and the others follow unscaled time.
        const TimeManager* time = GetTimeManagerPtr();
        const float scaled = time != nullptr ? time->GetDeltaTime() : 0.0f;
        const float unscaled = time != nullptr ? float(time->GetUnscaledDeltaTime()) : 0.0f;
        for (AudioMixer* mixer : std::vector<AudioMixer*>(m_Mixers))
            mixer->Update(mixer->m_UpdateMode == 0 ? scaled : unscaled);
    }
    // One clock read for the whole pass: delays count from it.
    const uint64_t clock = GetRealDSPTime();
    std::vector<std::pair<AudioSource*, double>> due;
    // Swapping empties the member list before any source starts. A source scheduled while this
    // loop runs goes into the new list and waits for the next Update, so the loop always ends.
    due.swap(m_ScheduledSources);
    for (const auto& [source, time] : due)
    {
        AddAudioSource(source);
        source->StartScheduled(ScheduledStartClock(time, clock));
    }
    // A listener or source may leave the lists while they move (a script's Stop, say).
    const std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        listener->Update();
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->Update();
    for (AudioReverbZone* zone : std::vector<AudioReverbZone*>(m_ReverbZones))
        zone->Update();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate);
    g_AudioMasterDSPInternal.sampleRate.store(uint32_t(rate));
    // Only the two lowest bits are rewritten here. With flags at 0x13, a running player gives 0x11
    // and a paused one 0x13 again; the higher bits pass through.
    const uint32_t flags = g_AudioMasterDSPInternal.flags.load() & ~3u;
    g_AudioMasterDSPInternal.flags.store(flags | 1u | (GetPlayerPause() == kPlayerPaused ? 2u : 0u));
    AUDIO_LOG_CALL(m_FMODSystem->update());
    // The request comes from the device callback. The flag is cleared before the restart, so a new
    // request made during it is kept for the next frame.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ShutdownReinitializeAndReload();
    }
    HandlePendingAudioConfigurationCallback();
    if (m_SoundManager != nullptr)
        m_SoundManager->Update();
}

namespace
{
bool SameGUID(const FMOD_GUID& a, const FMOD_GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && memcmp(a.Data4, b.Data4, 8) == 0;
}
} // namespace

// Switches to the driver with the given identifier and returns whether it is now in use. Drivers
// are matched by identifier, because their indices may shift when devices come and go. A null or
// zero identifier means driver 0 and sets no pending configuration change.
bool AudioManager::SetActiveOutputDriver(const FMOD_GUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_LastDriverSwitchResult = FMOD_OK;
    const FMOD_GUID none = {};
    if (guid == nullptr || SameGUID(*guid, none))
    {
        m_ActiveOutputDriverGUID = none;
        m_LastDriverSwitchResult = m_FMODSystem->setDriver(0);
        return m_LastDriverSwitchResult == FMOD_OK;
    }
    int drivers = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID found = {};
    // Already on the wanted driver: this counts as success, but doesn't mark a configuration
    // change.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &found) == FMOD_OK && SameGUID(found, *guid))
        return true;
    for (int i = 0; i < drivers; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &found) != FMOD_OK || !SameGUID(found, *guid))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        m_LastDriverSwitchResult = result;
        if (result == FMOD_OK)
        {
            m_ConfigurationChangePending = m_DeviceWasChanged = true;
            m_ActiveOutputDriverGUID = *guid;
            return true;
        }
        // The device was found but couldn't be opened, so the driver in use before is set again
        // and the search ends. After any other error the search goes on through the remaining
        // drivers.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

FMOD_RESULT AudioManager::systemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                         void* commanddata2)
{
    // Sound creation is reported in pairs: a non-null second argument marks the beginning and
    // pushes an allocation owner, a null one marks the end and pops it.
    if (type == FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION)
        return commanddata2 != nullptr ? SoundManager::OnCreateSoundPushAllocation(commanddata1)
                                       : SoundManager::OnCreateSoundPopAllocation();
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int drivers = 0;
    const FMOD_RESULT counted = system->getNumDrivers(&drivers);
    if (counted != FMOD_OK)
        return counted;
    void* owner = nullptr;
    system->getUserData(&owner);
    auto* audio = static_cast<AudioManager*>(owner);
    if (drivers == 0 || audio == nullptr || audio->m_FMODSystem != system)
        return FMOD_OK;
    // Copied, because SetActiveOutputDriver writes this field while it still reads its argument.
    const FMOD_GUID chosen = audio->m_ActiveOutputDriverGUID;
    if (audio->SetActiveOutputDriver(&chosen))
        audio->m_ConfigurationChangePending = audio->m_DeviceWasChanged = true;
    else
    {
        char text[512];
        snprintf(text, sizeof(text),
                 "Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to "
                 "reset sound system.",
                 FMOD_ErrorString(audio->m_LastDriverSwitchResult));
        WarningString(text);
        // Only noted here. A restart would close the very system that is making this call, so
        // Update does it once FMOD's update has returned.
        audio->m_ResetRequested = true;
    }
    return FMOD_OK;
}

// Serves the listeners and sources that follow physics steps. Mixers, scheduled starts and zones
// aren't touched, so they move once per Update however many fixed steps a frame has.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return;
    const std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        listener->FixedUpdate();
    const std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->FixedUpdate();
}

// Returns 1 for FixedUpdate when the object or any of its parents has a body, since physics moves
// it in fixed steps and a velocity measured per frame would jump. Otherwise, and also for a null
// object or when the body type isn't registered, it returns 2 for Update.
int AudioManager::GetAutomaticUpdateMode(const GameObject* object)
{
    // Physics is a later subsystem: its body is found by name.
    const Tavlo::Type* body = Tavlo::Type::FindTypeByName("Rigidbody");
    const Transform* at = object != nullptr ? object->QueryComponentTransform() : nullptr;
    for (; body != nullptr && at != nullptr; at = at->GetParent())
        if (at->GetGameObjectPtr() != nullptr && at->GetGameObjectPtr()->QueryComponentByType(body) != nullptr)
            return 1;
    return 2;
}

uint64_t AudioManager::GetRealDSPTime() const
{
    uint64_t clock = 0;
    if (m_FMODSystem != nullptr && m_FMODSystem->IsInitialized())
        m_FMODSystem->getDSPClock(&clock);
    return clock;
}

// Gives seconds of audio time with pauses taken out. At a rate of 48000, a clock of 144000 with
// 48000 paused ticks reads 2.0. During a pause the clock value from its beginning is used, so the
// time stands still.
double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return 0;
    const bool paused = m_IsListenerPaused || m_IsApplicationPaused;
    const uint64_t ticks = (paused ? m_PauseStartDSPClock : GetRealDSPTime()) - m_PausedDSPTicks;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate);
    return rate > 0 ? double(ticks) / double(rate) : 0.0;
}

// Turns a start time into a value of the real clock; 0 means no delay. A positive time is a point
// on the GetDSPTime scale, so paused ticks are added back: 2.0 at 48000 with 4800 paused ticks
// gives 100800. A negative time is a delay from the pass: -0.5 at clock 100000 gives 124000.
// Sources started in one pass share that clock, so equal delays stay in step.
uint64_t AudioManager::ScheduledStartClock(double time, uint64_t clockAtPass) const
{
    if (!std::isfinite(time) || time == 0 || m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate);
    if (time > 0)
        return uint64_t(time * double(rate)) + m_PausedDSPTicks;
    return uint64_t(-time * double(rate)) + clockAtPass;
}

void AudioManager::SetApplicationPause(bool paused)
{
    if (m_IsApplicationPaused == paused)
        return;
    m_IsApplicationPaused = paused;
    UpdatePauseClock();
}

void AudioManager::SetListenerPause(bool paused)
{
    if (m_IsListenerPaused == paused)
        return;
    m_IsListenerPaused = paused;
    UpdatePauseClock();
}

// Treats overlapping pauses as one. If the application pauses at clock 1000, the listener at 1500,
// and they resume at 2000 and 3000, the start stays 1000 and 2000 ticks are added at the end. A
// start of 0 means that no pause is being measured.
void AudioManager::UpdatePauseClock()
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return;
    const uint64_t clock = GetRealDSPTime();
    const bool anyPaused = m_IsApplicationPaused || m_IsListenerPaused;
    if (anyPaused && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = clock;
    else if (!anyPaused && m_PauseStartDSPClock != 0)
    {
        m_PausedDSPTicks += clock - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
    }
    // A source may stop (and leave the list) while it pauses.
    const std::vector<AudioSource*> sources = m_Sources;
    // The sources are told on each change of either flag, even when the other pause still holds,
    // so each can work out its own state from both.
    for (AudioSource* source : sources)
        source->UpdatePauseState();
}

int AudioManager::GetSpeakerCount() const
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return 2;
    // Indexed by speaker mode: mode 3 gives 4 speakers and mode 6 gives 8. Mode 7 lies outside the
    // table and reports 2, as does a system that isn't running.
    static const int kSpeakers[] = {0, 1, 2, 4, 5, 6, 8};
    return m_ActiveSpeakerMode >= 1 && m_ActiveSpeakerMode <= 6 ? kSpeakers[m_ActiveSpeakerMode] : 2;
}

int AudioManager::GetNumDevices() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int drivers = 0;
    const FMOD_RESULT result = m_FMODSystem->getNumDrivers(&drivers);
    if (result != FMOD_OK)
    {
        LogFMODFailedCall(result, "Runtime/Audio/AudioManager.cpp", __LINE__,
                          "m_FMODSystem->getNumDrivers (&numDrivers)");
        return 0;
    }
    return drivers;
}

AudioManager& GetAudioManager()
{
    return static_cast<AudioManager&>(GetManagerFromContext(ManagerContext::kAudioManager));
}

// For callers that may run when no manager exists, such as the domain reload above; they test the
// result.
AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerPtrFromContext(ManagerContext::kAudioManager));
}

// Tests and the fuzz harnesses lay out and write the stored form directly.
template void AudioManager::Transfer(GenerateTypeTreeTransfer&);
template void AudioManager::Transfer(StreamedBinaryWrite<false>&);
template void AudioManager::Transfer(StreamedBinaryWrite<true>&);

void AudioManager::AddAudioMixer(AudioMixer* mixer)
{
    RemoveAudioMixer(mixer);
    m_Mixers.push_back(mixer);
}

void AudioManager::RemoveAudioMixer(AudioMixer* mixer)
{
    m_Mixers.erase(std::remove(m_Mixers.begin(), m_Mixers.end(), mixer), m_Mixers.end());
}

// Cleans up the mixers whose output group belongs to the given mixer. It walks a copy of the list,
// since a nested call may come back here while this loop is still running.
void AudioManager::CleanupDependentMixers(AudioMixer* mixer)
{
    // A cleaned mixer's own dependants follow it (through its Cleanup); a loop of stored routing
    // ends at a mixer already without a constant. The mixer is compared by its identifier: one
    // being destroyed no longer resolves.
    for (AudioMixer* dependent : std::vector<AudioMixer*>(m_Mixers))
    {
        const AudioMixerGroup* output = dependent->m_OutputGroup;
        if (dependent != mixer && dependent->GetConstant() != nullptr && output != nullptr &&
            output->m_AudioMixer.GetInstanceID() == mixer->GetInstanceID())
            dependent->Cleanup();
    }
}

// Has sources choose their channel group again after a mixer's groups have changed. A null mixer
// stands for all registered sources.
void AudioManager::RebindAudioSourcesToMixer(AudioMixer* mixer)
{
    for (AudioSource* source : std::vector<AudioSource*>(m_Sources))
        if (mixer == nullptr || MixerOfGroup(source->GetOutputAudioMixerGroup()) == mixer)
            source->ConfigureFMODGroups();
}

void AudioManager::AddAudioReverbZone(AudioReverbZone* zone)
{
    if (std::find(m_ReverbZones.begin(), m_ReverbZones.end(), zone) == m_ReverbZones.end())
        m_ReverbZones.push_back(zone);
}

void AudioManager::RemoveAudioReverbZone(AudioReverbZone* zone)
{
    m_ReverbZones.erase(std::remove(m_ReverbZones.begin(), m_ReverbZones.end(), zone), m_ReverbZones.end());
}

// Finds the chosen spatializer by exact name. An unset name and a name no definition carries both
// give null, so the caller can't tell them apart.
AudioEffectInternalDefinition* AudioManager::GetCurrentSpatializerDefinition() const
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    std::vector<AudioEffectInternalDefinition*> spatializers;
    GetAudioSpatializerDefinitions(spatializers);
    for (AudioEffectInternalDefinition* definition : spatializers)
        if (m_SpatializerPlugin == definition->GetName())
            return definition;
    return nullptr;
}

const char* AudioManager::GetCurrentSpatializerDefinitionName() const
{
    const AudioEffectInternalDefinition* definition = GetCurrentSpatializerDefinition();
    return definition != nullptr ? definition->GetName() : "";
}

// Reports what is running, not what the settings ask for, so the speaker mode may be lower than
// the one requested. The block size and rate are read from FMOD; a failed rate read falls back to
// the requested rate, which can be 0. Without a running system the fields stay zero.
AudioConfigurationScripting AudioManager::GetConfiguration() const
{
    AudioConfigurationScripting configuration = {0, 0, 0, 0, 0};
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return configuration;
    configuration.speakerMode = m_ActiveSpeakerMode;
    uint32_t blockFrames = 0;
    const FMOD_RESULT sized = m_FMODSystem->getDSPBufferSize(&blockFrames, nullptr);
    if (sized != FMOD_OK)
        LogFMODFailedCall(sized, "Runtime/Audio/AudioManager.cpp", __LINE__,
                          "m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL)");
    configuration.dspBufferSize = int(blockFrames);
    int rate = 0;
    const FMOD_RESULT read = m_FMODSystem->getSoftwareFormat(&rate);
    if (read != FMOD_OK)
        LogFMODFailedCall(read, "Runtime/Audio/AudioManager.cpp", __LINE__,
                          "m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL)");
    configuration.sampleRate = read == FMOD_OK ? rate : m_ActiveSampleRate;
    configuration.numRealVoices = m_ActiveRealVoiceCount;
    configuration.numVirtualVoices = m_ActiveVirtualVoiceCount;
    return configuration;
}

// Replaces the settings and restarts audio, even when nothing differs. It works only on a running
// system. Values are clamped before the restart, so what GetConfiguration returns afterwards can
// differ from what was passed in.
bool AudioManager::SetConfiguration(const AudioConfigurationScripting& configuration)
{
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
    ShutdownReinitializeAndReload();
    // Tested again because a failed restart deletes the system and leaves the pointer null.
    if (m_FMODSystem == nullptr || !m_FMODSystem->IsInitialized())
        return false;
    return m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

// Creates the buffer manager on first use, and sets up an existing one again when its filter array
// has no length. Callers should fetch it through here and not use the member directly.
AudioScriptBufferManager& AudioManager::GetScriptBufferManager()
{
    if (m_ScriptBufferManager == nullptr)
        m_ScriptBufferManager = std::make_unique<AudioScriptBufferManager>();
    else if (m_ScriptBufferManager->GetDSPFilterArrayLength() == 0)
        m_ScriptBufferManager->Init();
    return *m_ScriptBufferManager;
}

void AudioManager::AddCustomFilter(AudioCustomFilter* filter)
{
    if (std::find(m_CustomFilters.begin(), m_CustomFilters.end(), filter) == m_CustomFilters.end())
        m_CustomFilters.push_back(filter);
}

void AudioManager::RemoveCustomFilter(AudioCustomFilter* filter)
{
    m_CustomFilters.erase(std::remove(m_CustomFilters.begin(), m_CustomFilters.end(), filter), m_CustomFilters.end());
}

// Restarts FMOD and rebuilds what depended on it. The order matters: sources wake after the clips
// have reloaded, and the listeners' chains are made before the bypass states are put back. It must
// not run inside an FMOD callback, since it closes the system.
void AudioManager::ShutdownReinitializeAndReload()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // Everything audio made on the old kit is made again on the new one, clips first.
    dynamic_array<Object*> objects;
    Object::FindObjectsOfType(TypeOf<AudioClip>(), objects);
    for (Object* object : objects)
        static_cast<AudioClip*>(object)->Reload();
    objects.clear();
    Object::FindObjectsOfType(TypeOf<AudioSource>(), objects);
    for (Object* object : objects)
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->ApplyFilters();
    // Every script's filter gets its unit again, bypassed as it was on the old kit.
    for (AudioCustomFilter* filter : std::vector<AudioCustomFilter*>(m_CustomFilters))
    {
        // The unit from before the restart went with the old system, so this normally makes a new
        // one. A filter that gets none is passed over.
        FMOD::DSP* dsp = filter->GetOrCreateDSP();
        if (dsp == nullptr)
            continue;
        void* customFilter = nullptr;
        const FMOD_RESULT result = dsp->getUserData(&customFilter);
        // The saved state is used only if the unit points back to this very filter. Otherwise the
        // bypass follows the script: on when the behaviour is missing or disabled.
        if (result == FMOD_OK && customFilter == filter)
            AUDIO_LOG_CALL(dsp->setBypass(filter->GetSavedBypassState()));
        else
        {
            LogFMODFailedCall(result != FMOD_OK ? result : FMOD_ERR_INVALID_PARAM, "Runtime/Audio/AudioManager.cpp",
                              __LINE__, "result = dsp->getUserData((void**)&customFilter)");
            const MonoBehaviour* behaviour = filter->GetBehaviour();
            AUDIO_LOG_CALL(dsp->setBypass(behaviour == nullptr || !behaviour->GetEnabled()));
        }
    }
    for (AudioReverbZone* zone : std::vector<AudioReverbZone*>(m_ReverbZones))
        zone->Init();
    // Set here so that a restart is always announced. m_DeviceWasChanged is left alone, which lets
    // scripts tell a restart they asked for from one that follows a device change.
    m_ConfigurationChangePending = true;
    HandlePendingAudioConfigurationCallback();
}

void AudioManager::HandlePendingAudioConfigurationCallback()
{
    if (!m_ConfigurationChangePending)
        return;
    // Both flags are read and cleared before anyone is called, because a handler may change the
    // configuration and set them again; clearing them afterwards would lose that change.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangePending = m_DeviceWasChanged = false;
    // A handler that calls SetConfiguration comes back here through the restart. The outer call
    // sees depth 0 and the nested one 1, and both go on; a third sees 2 and stops with the error.
    // Each way out lowers the count again, so a later change starts from 0.
    if (m_ConfigurationCallbackDepth++ >= 2)
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
        --m_ConfigurationCallbackDepth;
        return;
    }
    // Native handlers hear of the change before scripts do, and also when there is no scripting
    // manager. Only the script call is told whether a device change was the cause.
    GlobalCallbacks::Get().audioConfigurationChanged.Invoke();
    const ScriptingMethodMono method = GetScriptingManagerPtr() != nullptr
                                           ? GetAudioScriptingClasses().invokeOnAudioConfigurationChanged
                                           : ScriptingMethodMono();
    if (method.method != nullptr)
    {
        ScriptingInvocation invocation(static_cast<MonoObject*>(nullptr), method);
        invocation.AddBoolean(deviceWasChanged);
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
    }
    --m_ConfigurationCallbackDepth;
}

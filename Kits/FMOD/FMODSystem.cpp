/*
 * Runs the audio system's control side: settings that are mostly fixed before init(), three worker
 * threads started there, voices added by playSound() and playDSP(), and a regular update() that
 * decides what each voice sounds like. update() retires finished voices, works out gain, pan,
 * Doppler and audibility for the rest, ranks them into real and virtual ones, blends the reverbs,
 * and then runs the callbacks it has collected. Voices, groups, units, sounds and the listener are
 * guarded by the recursive m_Mutex, while jobs and a replacement output device have mutexes of
 * their own. The system owns what it creates, and close() stops the threads before it frees
 * anything they use.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Kits/FMOD/FMODFiniteSamples.h"
#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODOutput.h"
#include "Kits/FMOD/FMODRecord.h"
#include "Kits/FMOD/FMODSpectrum.h"
#include "Kits/FMOD/FMODStream.h"
#include "Runtime/Core/Threads/Thread.h"

// The strings are literals, so the caller neither frees nor copies them.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK:
        return "No errors. ";
    case FMOD_ERR_BADCOMMAND:
        return "Tried to call a function on a data type that does not allow this type of functionality. ";
    case FMOD_ERR_CHANNEL_STOLEN:
        return "The specified channel has been reused to play another sound. ";
    case FMOD_ERR_CHANNEL_ALLOC:
        return "Error trying to allocate a channel. ";
    case FMOD_ERR_DSP_NOTFOUND:
        return "DSP connection error.  Couldn't find the DSP unit specified. ";
    case FMOD_ERR_FILE_BAD:
        return "Error loading file. ";
    case FMOD_ERR_FILE_EOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?). ";
    case FMOD_ERR_FILE_NOTFOUND:
        return "File not found. ";
    case FMOD_ERR_FORMAT:
        return "Unsupported file or audio format. ";
    case FMOD_ERR_INITIALIZATION:
        return "The system was not initialized correctly to support this function. ";
    case FMOD_ERR_INITIALIZED:
        return "Cannot call this command after the system has been initialized. ";
    case FMOD_ERR_INTERNAL:
        return "An error occured that wasn't supposed to.  Contact support. ";
    case FMOD_ERR_INVALID_FLOAT:
        return "Value passed in was a NaN, Inf or denormalized float. ";
    case FMOD_ERR_INVALID_HANDLE:
        return "An invalid object handle was used. ";
    case FMOD_ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function. ";
    case FMOD_ERR_MEMORY:
        return "Not enough memory or resources. ";
    case FMOD_ERR_NOTREADY:
        return "The operation could not be performed because the sound is not ready. ";
    case FMOD_ERR_OUTPUT_INIT:
        return "Error initializing output device. ";
    case FMOD_ERR_UNINITIALIZED:
        return "This command failed because System::init or System::setDriver was not called. ";
    case FMOD_ERR_UNSUPPORTED:
        return "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
               "specified. ";
    default:
        break;
    }
    // A code inside the enum's range without a text of its own gets the general sentence; a
    // negative one, or one at or past FMOD_RESULT_COUNT, falls through to the unknown text.
    if (int(result) >= 0 && int(result) < int(FMOD_RESULT_COUNT))
        return "The audio kit reported an error. ";
    return "Unknown error.";
}

namespace FMOD
{
namespace
{
inline FMOD_VECTOR Minus(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the operands sets the sign: up (0, 1, 0) crossed with forward (0, 0, 1) gives (1,
// 0, 0), the listener's right in left-handed axes. Swapping them would exchange left and right for
// all 3D voices.
inline FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Full level in the centre; towards one side the other side fades out.
inline void PanGains(float pan, float gain, float* sides)
{
    // Pan 0.5 at gain 1 gives 0.5 on the left and min(1, 1.5) = 1 on the right. Pan has to stay
    // within -1 to 1, since beyond that one side's gain turns negative, which inverts the signal.
    sides[0] = gain * std::min(1.0f, 1.0f - pan);
    sides[1] = gain * std::min(1.0f, 1.0f + pan);
}
} // namespace

// Takes the unit out of everything that may read it in parallel. The links hold plain pointers to
// it, so one left behind after the unit is deleted would dangle.
void System::DisconnectReader(DSP* unit)
{
    const auto drop = [unit](DSP& reader)
    {
        // The unit's reader count falls by as many links as were removed: a reader that held three
        // inputs and keeps one takes two off m_Readers.
        const size_t before = reader.m_Parallel.size();
        std::erase_if(reader.m_Parallel, [unit](const std::unique_ptr<DSP::Parallel>& p) { return p->from == unit; });
        unit->m_Readers -= int(before - reader.m_Parallel.size());
    };
    drop(m_OutputUnit);
    for (ChannelGroup* group : m_Groups)
    {
        drop(group->m_Unit);
        for (DSP* dsp : group->m_DSPs)
            drop(*dsp);
    }
    // The master group is not in m_Groups, so it needs a visit of its own; before init() and after
    // close() there is none.
    if (m_Master != nullptr)
    {
        drop(m_Master->m_Unit);
        for (DSP* dsp : m_Master->m_DSPs)
            drop(*dsp);
    }
}

// Prepares a unit that is a member of the system or of a group rather than one made by
// createDSP(). Such units are not in m_DSPs, so close() neither calls a release callback for them
// nor deletes them singly.
void System::MakeOwnUnit(DSP& unit, DSP::Role role, const char* name)
{
    unit.m_System = this;
    unit.m_Role = role;
    unit.m_State = {&unit, nullptr};
    // snprintf cuts a long name to the array and keeps the terminating zero.
    snprintf(unit.m_Description.name, sizeof(unit.m_Description.name), "%s", name);
}

// The last unit in the group's list is the top of its chain; a group without added units is topped
// by its own mixing unit.
DSP* System::TopUnit(ChannelGroup& group)
{
    return group.m_DSPs.empty() ? &group.m_Unit : group.m_DSPs.back();
}

// --- System

System::System() = default;

// close() copes with a system that was never initialized or is closed already, so no check is
// needed here.
System::~System()
{
    close();
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    // Device names belong to one output type, so a change makes FindDrivers() build the list anew;
    // setting the same type again keeps it.
    if (output != m_Output)
        m_DriversFound = false;
    m_Output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) const
{
    return Answer(output, m_Output);
}

FMOD_RESULT System::getNumDrivers(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FindDrivers();
    *count = static_cast<int>(m_DriverNames.size());
    return FMOD_OK;
}

// Ids index the list as it was last found, which getNumDrivers() or init() fills, so one of them
// has to come first.
FMOD_RESULT System::getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_DriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    const std::string& driver = m_DriverNames[static_cast<size_t>(id)];
    CopyDeviceName(driver, name, nameLength);
    if (guid != nullptr)
        *guid = DeviceGUID(driver);
    return FMOD_OK;
}

// Before init() the number is only stored, without a check against the list, and init() passes an
// empty device name if it turns out too large. On a running system it must be in the list, and
// ALSA output is moved to the new device.
FMOD_RESULT System::setDriver(int driver)
{
    if (driver < 0)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
    {
        m_Driver = driver;
        return FMOD_OK;
    }
    if (size_t(driver) >= m_DriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    if (driver == m_Driver)
        return FMOD_OK;
    if (m_Output == FMOD_OUTPUTTYPE_ALSA)
    {
        std::string reason;
        // The new device is opened before anything is given up: if that fails, the present one
        // goes on playing and m_Driver keeps its value. It is opened with the same rate and block
        // sizes, so the mix itself does not have to change.
        Output* device =
            Output::Open(m_Output, m_DriverNames[size_t(driver)], m_SampleRate, m_BlockFrames, m_BlockCount, &reason);
        if (device == nullptr)
        {
            DebugMessage(FMOD_DEBUG_LEVEL_ERROR, "%s", reason.c_str());
            return FMOD_ERR_OUTPUT_INIT;
        }
        // m_NextDevice is a hand-over slot for one device under its own mutex. An earlier choice
        // still waiting there is freed before it is replaced, or it would leak. Opening happens
        // before the lock, so a slow device does not hold up others who need the slot.
        std::lock_guard<std::mutex> lock(m_DeviceMutex);
        delete m_NextDevice;
        m_NextDevice = device;
    }
    m_Driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver) const
{
    return Answer(driver, m_Driver);
}

// The rate is fixed once the system runs, because init() opens the device with it.
FMOD_RESULT System::setSoftwareFormat(int sampleRate)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (sampleRate < 8000 || sampleRate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    m_SampleRate = sampleRate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* sampleRate) const
{
    return Answer(sampleRate, m_SampleRate);
}

FMOD_RESULT System::getSoftwareFormat(int* sampleRate, int* outputChannels) const
{
    if (sampleRate == nullptr || outputChannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sampleRate = m_SampleRate;
    *outputChannels = 2;
    return FMOD_OK;
}

// Block size and count go to the device in init(), so they are settled before it. They set the
// delay: 1024 frames at 48000 Hz last about 21 ms, and four such blocks about 85 ms.
FMOD_RESULT System::setDSPBufferSize(uint32_t blockFrames, int blockCount)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (blockFrames < 16 || blockFrames > 16384 || blockCount < 2 || blockCount > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_BlockFrames = blockFrames;
    m_BlockCount = blockCount;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(uint32_t* blockFrames, int* blockCount) const
{
    AnswerIfAsked(blockFrames, m_BlockFrames);
    AnswerIfAsked(blockCount, m_BlockCount);
    return FMOD_OK;
}

// Sets how many voices may be real at a time, which is separate from the number init() allows to
// play. Zero is accepted and makes every voice virtual.
FMOD_RESULT System::setSoftwareChannels(int count)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (count < 0 || count > 4096)
        return FMOD_ERR_INVALID_PARAM;
    m_SoftwareChannels = count;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* count) const
{
    return Answer(count, m_SoftwareChannels);
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE mode)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (mode != FMOD_SPEAKERMODE_MONO && mode != FMOD_SPEAKERMODE_STEREO)
        return FMOD_ERR_UNSUPPORTED;
    m_SpeakerMode = mode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* mode) const
{
    return Answer(mode, m_SpeakerMode);
}

FMOD_RESULT System::getDriverCaps(int driver, unsigned int* caps, FMOD_SPEAKERMODE* speakerMode)
{
    int drivers = 0;
    getNumDrivers(&drivers);
    // Driver 0 is accepted even when the list is empty, since max(0, 1) leaves room for one id.
    if (driver < 0 || driver >= std::max(drivers, 1))
        return FMOD_ERR_INVALID_PARAM;
    AnswerIfAsked(caps, 0);
    AnswerIfAsked(speakerMode, FMOD_SPEAKERMODE_STEREO);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    // Written as !(x >= 0) rather than x < 0 so that NaN is refused too, as every comparison with
    // NaN is false; isfinite then stops infinity. The distance factor must be above zero because
    // it scales the speed of sound that the Doppler ratio is built on.
    if (!(dopplerScale >= 0) || !(distanceFactor > 0) || !(rolloffScale >= 0) || !std::isfinite(dopplerScale) ||
        !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_DopplerScale = dopplerScale;
    m_DistanceFactor = distanceFactor;
    m_RolloffScale = rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const
{
    AnswerIfAsked(dopplerScale, m_DopplerScale);
    AnswerIfAsked(distanceFactor, m_DistanceFactor);
    AnswerIfAsked(rolloffScale, m_RolloffScale);
    return FMOD_OK;
}

// A null pointer leaves that attribute as it was. The vectors need not have unit length for
// panning, because Evaluate3D() divides by the length of the right vector it derives from up and
// forward.
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    // All four are checked before the first is stored, so a refused call leaves the listener
    // wholly unchanged.
    for (const FMOD_VECTOR* v : {position, velocity, forward, up})
        if (v != nullptr && !IsFinite(*v))
            return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (position != nullptr)
        m_ListenerPosition = *position;
    if (velocity != nullptr)
        m_ListenerVelocity = *velocity;
    if (forward != nullptr)
        m_ListenerForward = *forward;
    if (up != nullptr)
        m_ListenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
                                            FMOD_VECTOR* forward, FMOD_VECTOR* up) const
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    AnswerIfAsked(position, m_ListenerPosition);
    AnswerIfAsked(velocity, m_ListenerVelocity);
    AnswerIfAsked(forward, m_ListenerForward);
    AnswerIfAsked(up, m_ListenerUp);
    return FMOD_OK;
}

// Evaluate3D() calls this with m_Mutex held, both from update() and while a voice is being
// started, so a slow callback holds up everyone who needs the lock. Its result is limited to 0 to
// 1 afterwards, and null brings back the built-in curves.
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_RolloffCallback = callback;
    return FMOD_OK;
}

namespace
{
// NaN needs its own test: with these argument orders std::max and std::min would hand it through
// unchanged and it would reach the reverb's parameters.
float Clamped(float value, float low, float high)
{
    return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

} // namespace

// Sets the surrounding reverb. Once createReverb() has made any, these values are heard only where
// no active reverb reaches the listener, and BlendReverbs() makes that choice.
FMOD_RESULT System::setReverbProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_ReverbProperties = *properties;
    if (m_Reverbs.empty())
        return ApplyReverb(*properties);
    BlendReverbs();
    return FMOD_OK;
}

// Sends one set of properties to the single reverb unit, which is made on first use. Both callers
// hold m_Mutex or run inside update()'s lock.
FMOD_RESULT System::ApplyReverb(const FMOD_REVERB_PROPERTIES& properties)
{
    if (m_Reverb == nullptr)
    {
        const FMOD_RESULT made = createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &m_Reverb);
        if (made != FMOD_OK)
            return made;
        // It feeds the output beside the master group, as made: the host moves it under the
        // master's head when the master's level is to act on it.
        m_Reverb->m_Role = DSP::Role::Reverb;
        m_OutputUnit.addInput(m_Reverb, nullptr);
    }
    const FMOD_REVERB_PROPERTIES& p = properties;
    // The tail alone: what the voices send is not heard dry a second time.
    const float values[] = {-10000,
                            Clamped(float(p.Room), -10000, 0),
                            Clamped(float(p.RoomHF), -10000, 0),
                            Clamped(p.DecayTime, 0.1f, 20),
                            Clamped(p.DecayHFRatio, 0.1f, 2),
                            Clamped(float(p.Reflections), -10000, 1000),
                            Clamped(p.ReflectionsDelay, 0, 0.3f),
                            Clamped(float(p.Reverb), -10000, 2000),
                            Clamped(p.ReverbDelay, 0, 0.1f),
                            Clamped(p.Diffusion, 0, 100),
                            Clamped(p.Density, 0, 100),
                            Clamped(p.HFReference, 20, 20000),
                            Clamped(float(p.RoomLF), -10000, 0),
                            Clamped(p.LFReference, 20, 10000)};
    // The position in the table is the parameter's index, so the order of the values must follow
    // the unit's own parameter order. It differs from the order used in BlendReverbs().
    for (int i = 0; i < int(sizeof(values) / sizeof(values[0])); ++i)
        m_Reverb->setParameter(i, values[i]);
    // Stored as asked for, before the clamping, and only once the unit exists; a failed creation
    // leaves the earlier values.
    m_HeardReverb = p;
    return FMOD_OK;
}

FMOD_RESULT System::getHeardReverbProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *properties = m_HeardReverb;
    return FMOD_OK;
}

// A new reverb starts with the surrounding properties, and it joins the blend at the next update()
// or setReverbProperties(). The system owns it and close() deletes any that remain.
FMOD_RESULT System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Reverb* made = new Reverb();
    made->m_System = this;
    made->m_Properties = m_ReverbProperties;
    m_Reverbs.push_back(made);
    *reverb = made;
    return FMOD_OK;
}

// Needs m_Mutex held, since it walks m_Reverbs and reads the listener.
void System::BlendReverbs()
{
    // Each reverb's share at the listener; the properties blended by share, the room lowered by
    // what is missing of a whole share.
    double total = 0;
    double fields[14] = {};
    for (const Reverb* reverb : m_Reverbs)
    {
        if (!reverb->m_Active)
            continue;
        const float dx = m_ListenerPosition.x - reverb->m_Position.x, dy = m_ListenerPosition.y - reverb->m_Position.y,
                    dz = m_ListenerPosition.z - reverb->m_Position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        double share = 0;
        // Whole within the minimum distance, then falling in a straight line to nothing at the
        // maximum: with 10 and 30, a listener at 20 gets a share of 0.5. The division is reached
        // only when the distance lies strictly between the two, so the span cannot be zero.
        if (distance <= reverb->m_MinDistance)
            share = 1;
        else if (distance < reverb->m_MaxDistance)
            share = double(reverb->m_MaxDistance - distance) / double(reverb->m_MaxDistance - reverb->m_MinDistance);
        // Phrased this way so that a NaN share is skipped as well and cannot spoil the sums.
        if (!(share > 0))
            continue;
        const FMOD_REVERB_PROPERTIES& p = reverb->m_Properties;
        // The order here is private to this method, but it must match the indexes read back from
        // fields further down.
        const double values[14] = {double(p.Room), double(p.RoomHF),      double(p.RoomLF),   p.DecayTime,
                                   p.DecayHFRatio, double(p.Reflections), p.ReflectionsDelay, double(p.Reverb),
                                   p.ReverbDelay,  p.HFReference,         p.LFReference,      p.Diffusion,
                                   p.Density,      double(p.DecayLFRatio)};
        for (int i = 0; i < 14; ++i)
            fields[i] += share * values[i];
        total += share;
    }
    // No active reverb reaches the listener, so the surrounding properties are used; this also
    // keeps the division by total from dividing by zero.
    if (total <= 0)
    {
        ApplyReverb(m_ReverbProperties);
        return;
    }
    FMOD_REVERB_PROPERTIES heard = m_ReverbProperties;
    // Dividing by the sum makes a weighted mean, so overlapping reverbs do not add up: shares of 1
    // and 0.5 weigh two thirds and one third.
    for (double& field : fields)
        field /= total;
    // Room levels are in hundredths of a decibel, hence 2000 times the logarithm. A lone reverb
    // with share 0.5 keeps its own properties after the division but loses about 602, so a Room of
    // -1000 becomes -1602. A total of 1 or more lowers nothing.
    const double missing = total < 1 ? 2000.0 * std::log10(total) : 0.0;
    heard.Room = int(std::max(-10000.0, fields[0] + missing));
    heard.RoomHF = int(fields[1]);
    heard.RoomLF = int(fields[2]);
    heard.DecayTime = float(fields[3]);
    heard.DecayHFRatio = float(fields[4]);
    heard.Reflections = int(fields[5]);
    heard.ReflectionsDelay = float(fields[6]);
    heard.Reverb = int(fields[7]);
    heard.ReverbDelay = float(fields[8]);
    heard.HFReference = float(fields[9]);
    heard.LFReference = float(fields[10]);
    heard.Diffusion = float(fields[11]);
    heard.Density = float(fields[12]);
    heard.DecayLFRatio = float(fields[13]);
    ApplyReverb(heard);
}

FMOD_RESULT System::getReverbProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *properties = m_ReverbProperties;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_SystemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK open, FMOD_FILE_CLOSECALLBACK close,
                                  FMOD_FILE_READCALLBACK read, FMOD_FILE_SEEKCALLBACK seek)
{
    m_FileOpen = open;
    m_FileClose = close;
    m_FileRead = read;
    m_FileSeek = seek;
    return FMOD_OK;
}

// Looks for devices once and keeps the answer until setOutput() changes the type. It is const
// because the getters call it, so what it fills is a cache.
void System::FindDrivers() const
{
    if (m_DriversFound)
        return;
    m_DriversFound = true;
    if (m_Output == FMOD_OUTPUTTYPE_NOSOUND)
        m_DriverNames = {"No sound"};
    else
        m_DriverNames = Output::AlsaDevices();
}

// Builds everything the threads touch before it starts them, and sets m_Initialized last on the
// way to success. maxChannels limits the voices playing at once, real and virtual together.
FMOD_RESULT System::init(int maxChannels)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxChannels <= 0 || maxChannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    FindDrivers();
    if (m_Output == FMOD_OUTPUTTYPE_AUTODETECT)
        m_Output = FMOD_OUTPUTTYPE_ALSA;
    // Stays empty when the output is not ALSA or the chosen driver is not in the list, which
    // leaves the choice of device to Output::Open().
    std::string device;
    if (m_Output == FMOD_OUTPUTTYPE_ALSA && size_t(m_Driver) < m_DriverNames.size())
        device = m_DriverNames[size_t(m_Driver)];
    std::string reason;
    m_Device = Output::Open(m_Output, device, m_SampleRate, m_BlockFrames, m_BlockCount, &reason);
    if (m_Device == nullptr)
    {
        DebugMessage(FMOD_DEBUG_LEVEL_ERROR, "%s", reason.c_str());
        return FMOD_ERR_OUTPUT_INIT;
    }
    m_MaxChannels = maxChannels;
    m_Master = new ChannelGroup();
    m_Master->m_System = this;
    m_Master->m_Name = "FMOD master group";
    MakeOwnUnit(m_Master->m_Unit, DSP::Role::GroupMix, "ChannelGroup");
    m_Master->m_Unit.m_MixOf = m_Master;
    MakeOwnUnit(m_OutputUnit, DSP::Role::Output, "Output");
    // Reset before any thread starts: an earlier close() left m_Quit true, and new threads would
    // see that and stop.
    m_Clock.store(0);
    m_Quit.store(false);
    pthread_t* thread = new pthread_t();
    // If this first thread cannot be had, nothing else is running yet, so the device and master
    // group can be deleted on the spot.
    if (CreateSystemThread(thread, nullptr, &System::MixerThread, this) != 0)
    {
        delete thread;
        delete m_Device;
        m_Device = nullptr;
        delete m_Master;
        m_Master = nullptr;
        return FMOD_ERR_MEMORY;
    }
    // Linux allows 15 characters for a thread's name and refuses longer ones.
    pthread_setname_np(*thread, "FMOD mixer");
    m_Thread = thread;
    pthread_t* streamThread = new pthread_t();
    if (CreateSystemThread(streamThread, nullptr, &System::StreamThread, this) != 0)
    {
        delete streamThread;
        // The mixer is already running and uses the device and the groups, so from here on a
        // failure goes through close(), which joins the started threads before it frees anything.
        // Threads that were never made have null pointers and are passed over.
        m_Initialized = true;
        close();
        return FMOD_ERR_MEMORY;
    }
    pthread_setname_np(*streamThread, "FMOD stream");
    m_StreamThread = streamThread;
    pthread_t* openThread = new pthread_t();
    if (CreateSystemThread(openThread, nullptr, &System::OpenThread, this) != 0)
    {
        delete openThread;
        m_Initialized = true;
        close();
        return FMOD_ERR_MEMORY;
    }
    pthread_setname_np(*openThread, "FMOD nonblock");
    m_OpenThread = openThread;
    m_Initialized = true;
    DebugMessage(FMOD_DEBUG_LEVEL_LOG, "System::init : %d voices at %d Hz, %u-frame blocks, output %d", maxChannels,
                 m_SampleRate, m_BlockFrames, int(m_Output));
    return FMOD_OK;
}

// The order is fixed: stop recording, tell the threads to quit, join them, free the devices, and
// only then free the voices and what they point at. Channels, groups, units, reverbs and sounds
// handed out earlier are invalid afterwards.
FMOD_RESULT System::close()
{
    if (m_Recorder != nullptr)
        m_Recorder->StopAll();
    {
        // The flag is set under the mutex that guards the jobs, so a thread that tests it under
        // that mutex before waiting on m_JobChanged cannot slip into its wait between the change
        // and the notify. Jobs not yet begun are dropped.
        std::lock_guard<std::mutex> jobs(m_JobMutex);
        m_Quit.store(true);
        m_Jobs.clear();
    }
    m_JobChanged.notify_all();
    if (m_OpenThread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_OpenThread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_OpenThread = nullptr;
    }
    if (m_StreamThread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_StreamThread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_StreamThread = nullptr;
    }
    if (m_Thread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_Thread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_Thread = nullptr;
    }
    // Deleted after the join, when the mixer can no longer be writing to it.
    delete m_Device;
    m_Device = nullptr;
    {
        std::lock_guard<std::mutex> device(m_DeviceMutex);
        delete m_NextDevice;
        m_NextDevice = nullptr;
    }
    // Taken only after the joins: a thread that still needed this mutex to finish would otherwise
    // never end, and the join would wait for ever.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Voices go first because they point at sounds, units and groups. Retired ones were kept until
    // now, so a Channel pointer held by the host stays readable up to this point.
    for (std::vector<Channel*>* list : {&m_Channels, &m_Retired})
    {
        for (Channel* channel : *list)
            delete channel;
        list->clear();
    }
    for (ChannelGroup* group : m_Groups)
        delete group;
    m_Groups.clear();
    for (DSP* dsp : m_DSPs)
    {
        // The plugin's release callback runs while the unit still exists, because it is handed the
        // unit's state.
        if (dsp->m_Description.release != nullptr)
            dsp->m_Description.release(&dsp->m_State);
        delete dsp;
    }
    m_DSPs.clear();
    // The output unit is a member and outlives close(), so its links to the units just deleted are
    // cleared by hand.
    m_OutputUnit.m_Parallel.clear();
    // With the pointer null, ApplyReverb() makes a new unit after the next init(). The room levels
    // below go to the -10000 floor, so a reverb set before does not carry over.
    m_Reverb = nullptr;
    m_ReverbProperties.Room = -10000;
    m_HeardReverb.Room = -10000;
    for (Reverb* reverb : m_Reverbs)
    {
        // Without a system pointer the reverb has no way back into the list being walked here.
        reverb->m_System = nullptr;
        delete reverb;
    }
    m_Reverbs.clear();
    for (Sound* sound : m_Sounds)
        delete sound;
    m_Sounds.clear();
    delete m_Master;
    m_Master = nullptr;
    m_Streams.clear();
    if (m_Initialized)
        DebugMessage(FMOD_DEBUG_LEVEL_LOG, "System::close : output closed, every voice, group and sound freed");
    m_Initialized = false;
    return FMOD_OK;
}

// To be called regularly by the host: new positions, volumes and priorities of voices are worked
// into gains and ranks here, and voices that ended are cleared away.
FMOD_RESULT System::update()
{
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Callbacks are gathered here under the lock and run after it, with the function pointer
    // copied because the voice's own may be cleared or changed in the meantime.
    std::vector<Told> told;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // Finished voices leave the mix; their records stay for whoever still points at them.
        size_t kept = 0;
        // Packs the playing voices to the front in place, keeping their order; kept never passes
        // the reading position, so nothing unread is overwritten.
        for (Channel* channel : m_Channels)
        {
            if (channel->m_Playing)
                m_Channels[kept++] = channel;
            else
            {
                channel->m_Sound = nullptr;
                channel->m_DSP = nullptr;
                channel->m_Virtual = false;
                // The end is reported once: the callback is copied to the list, then cleared on
                // the voice, which also moves out of m_Channels.
                if (channel->m_Callback != nullptr)
                    told.push_back({channel, channel->m_Callback, FMOD_CHANNEL_CALLBACKTYPE_END, false});
                channel->m_Callback = nullptr;
                m_Retired.push_back(channel);
            }
        }
        m_Channels.resize(kept);
        // Ranking compares audibility, so every voice is evaluated before ChooseRealVoices() runs.
        for (Channel* channel : m_Channels)
            Evaluate3D(*channel);
        ChooseRealVoices(told);
        if (!m_Reverbs.empty())
            BlendReverbs();
    }
    // Told without the lock held: a callback may play, stop or release anything.
    for (const Told& t : told)
        t.callback(t.channel, t.type, t.isVirtual ? t.channel : nullptr, nullptr);
    // ALSA's devices are looked at again once a second while someone is told of changes.
    if (m_SystemCallback.load() != nullptr && m_Output == FMOD_OUTPUTTYPE_ALSA)
    {
        // The steady clock is used because a change of the system's time of day would make the
        // one-second interval jump.
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (now - m_DriversSeenAt >= 1000)
        {
            m_DriversSeenAt = now;
            std::vector<std::string> devices = Output::AlsaDevices();
            if (devices != m_DriverNames)
            {
                m_DriverNames = std::move(devices);
                m_DriverListChanged = true;
            }
        }
    }
    if (m_DriverListChanged)
    {
        // Cleared before the call, so a change noted during the callback is told at a later update
        // rather than lost.
        m_DriverListChanged = false;
        // Read once into a local: the callback could be set to null between a test and a second
        // read.
        if (const FMOD_SYSTEM_CALLBACK callback = m_SystemCallback.load())
            callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

namespace
{
// The cone's share of a voice heard from the listener: full within half the inside angle of the
// voice's orientation, the outside volume beyond half the outside angle, linear between.
float ConeGain(const Channel& channel, const FMOD_VECTOR& toVoice, float distance)
{
    const FMOD_VECTOR o = channel.ConeOrientation();
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    // A voice without an orientation, or one exactly at the listener, has no angle to measure and
    // is heard in full.
    if (length <= 0 || distance <= 0)
        return 1;
    // The angle between where the voice faces and the way to the listener.
    const float cosine = -(o.x * toVoice.x + o.y * toVoice.y + o.z * toVoice.z) / (length * distance);
    // The angle off the axis is doubled to compare with the cone settings, which are full widths:
    // 30 degrees off counts as 60. The cosine is limited first because rounding can push it just
    // past 1, where acos gives NaN.
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, cosine))) * 2 * 180 / 3.14159265f;
    float inside = 0, outside = 0, outsideVolume = 1;
    channel.get3DConeSettings(&inside, &outside, &outsideVolume);
    if (angle <= inside)
        return 1;
    if (angle >= outside)
        return outsideVolume;
    // With 60 inside, 120 outside and an outside volume of 0.2, a listener 45 degrees off the axis
    // has angle 90 and gets 1 - 0.8 * 30 / 60 = 0.6. Equal inside and outside angles never get
    // here, so the divisor is not zero.
    return 1 + (outsideVolume - 1) * (angle - inside) / (outside - inside);
}
} // namespace

// Turns a voice's settings and the listener's into m_Gain for the two sides, m_Doppler and
// m_Audibility. Volume goes into the audibility used for ranking but not into m_Gain. Call it with
// m_Mutex held.
void System::Evaluate3D(Channel& channel)
{
    bool paused = false;
    float factor = 1;
    const float groups = GroupVolume(channel.m_Group, &paused, &factor);
    if (!channel.m_3D)
    {
        PanGains(channel.m_Pan, 1.0f, channel.m_Gain);
        channel.m_Doppler = 1;
        channel.m_Audibility = channel.m_Volume * groups * factor;
        return;
    }
    const FMOD_VECTOR toVoice = Minus(channel.m_3DPosition, m_ListenerPosition);
    const float distance = std::sqrt(Dot(toVoice, toVoice));
    float attenuation = 1;
    if (m_RolloffCallback != nullptr)
        attenuation = m_RolloffCallback(&channel, distance);
    else if (channel.m_LinearRolloff)
    {
        // Full up to the minimum distance, silent from the maximum on.
        const float span = channel.m_MaxDistance - channel.m_MinDistance;
        // From 10 to 50, a voice at 20 gets 30 / 40 = 0.75. Past the maximum the result is
        // negative and is raised to zero further down. With no span, everything beyond the minimum
        // is silent.
        attenuation = distance <= channel.m_MinDistance ? 1.0f
                      : span > 0                        ? (channel.m_MaxDistance - distance) / span
                                                        : 0.0f;
    }
    else
    {
        // The inverse law, held beyond the maximum distance.
        const float minimum = channel.m_MinDistance;
        // With a minimum of 1 and a rolloff scale of 1, distance 4 gives 1 / 4; a scale of 2 gives
        // 1 / (1 + 2 * 3) = 1 / 7. Within the minimum the level stays 1, and a scale of 0 switches
        // the falloff off.
        const float clamped = std::min(std::max(distance, minimum), channel.m_MaxDistance);
        const float denominator = minimum + m_RolloffScale * (clamped - minimum);
        // The denominator can be zero when the minimum distance is zero; the voice is then heard
        // only at the listener's exact place.
        attenuation = denominator > 0 ? minimum / denominator : (distance > 0 ? 0.0f : 1.0f);
    }
    attenuation = attenuation >= 0 ? std::min(attenuation, 1.0f) : 0.0f; // NaN is silence
    attenuation *= ConeGain(channel, toVoice, distance);
    // Which side of the listener: the voice's direction on the listener's right (left-handed).
    FMOD_VECTOR right = Cross(m_ListenerUp, m_ListenerForward);
    const float rightLength = std::sqrt(Dot(right, right));
    // Stays 0, the centre, when the voice is at the listener or when up and forward are parallel
    // and give no right-hand direction.
    float side = 0;
    if (distance > 0 && rightLength > 0)
        side = std::max(-1.0f, std::min(1.0f, Dot(toVoice, right) / (distance * rightLength)));
    float doppler = 1;
    if (m_DopplerScale > 0 && distance > 0)
    {
        // The distance factor is the number of the host's units in a metre, so the speed comes out
        // in those units per second, like the velocities.
        const float speedOfSound = 340.0f * m_DistanceFactor;
        const FMOD_VECTOR direction = {toVoice.x / distance, toVoice.y / distance, toVoice.z / distance};
        // The direction runs from listener to voice, so a listener moving along it closes in and
        // raises the pitch, while a voice moving along it draws away and lowers it. A voice
        // receding at 34 with factor and scale 1 gives 340 / 374, about 0.91.
        const float approach = speedOfSound + m_DopplerScale * Dot(m_ListenerVelocity, direction);
        const float recede = speedOfSound + m_DopplerScale * Dot(channel.m_3DVelocity, direction);
        // A voice coming in at the speed of sound or faster has no meaningful ratio and keeps its
        // pitch. The small floor keeps the ratio above zero when the listener outruns sound.
        doppler = recede > 0 ? std::max(1e-6f, approach / recede) : 1.0f;
        if (!std::isfinite(doppler))
            doppler = 1;
        // The voice's own level scales the change from 1, not the ratio itself: 0.91 at level 0.5
        // becomes 0.955.
        doppler = std::max(1e-6f, 1 + channel.m_DopplerLevel * (doppler - 1));
    }
    // Spread narrows the side toward the middle (180 degrees) and beyond it to the other side.
    side *= 1 - channel.m_Spread / 180;
    // Blends the 3D result with the plain 2D one: at 0 the voice keeps its own pan, full gain and
    // normal pitch, at 1 position decides all three.
    const float level = channel.m_PanLevel;
    const float gain = 1 + level * (attenuation - 1);
    PanGains(level * side + (1 - level) * channel.m_Pan, gain, channel.m_Gain);
    channel.m_Doppler = 1 + level * (doppler - 1);
    channel.m_Audibility = channel.m_Volume * groups * gain * factor;
}

namespace
{
// The order of importance: priority first (0 the most important), then how loudly it is heard,
// then age.
bool MoreImportant(int pa, int pb, float aa, float ab, uint64_t sa, uint64_t sb)
{
    if (pa != pb)
        return pa < pb;
    if (aa != ab)
        return aa > ab;
    return sa < sb;
}
} // namespace

// Expects fresh audibility from Evaluate3D() and m_Mutex held. Callbacks are only added to told,
// because running them here could change m_Channels under the lock.
void System::ChooseRealVoices(std::vector<Told>& told)
{
    std::vector<Channel*> ranked;
    ranked.reserve(m_Channels.size());
    for (Channel* channel : m_Channels)
        if (channel->m_Playing)
            ranked.push_back(channel);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Channel* a, const Channel* b) {
                         return MoreImportant(a->m_Priority, b->m_Priority, a->m_Audibility, b->m_Audibility,
                                              a->m_Serial, b->m_Serial);
                     });
    for (size_t i = 0; i < ranked.size(); ++i)
    {
        Channel& channel = *ranked[i];
        // The first m_SoftwareChannels ranks are mixed for real: with 32, ranks 0 to 31 are real
        // and rank 32 is the first virtual one.
        const bool isVirtual = i >= size_t(m_SoftwareChannels);
        // Only a change is reported, so a voice that stays on its side of the limit causes no
        // callback.
        if (isVirtual != channel.m_Virtual && channel.m_Callback != nullptr)
            told.push_back({&channel, channel.m_Callback, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, isVirtual});
        channel.m_Virtual = isVirtual;
    }
}

FMOD_RESULT System::getDSPClock(uint64_t* clock) const
{
    return Answer(clock, m_Clock.load());
}

// Holds m_Mutex until unlockDSP(), so several calls take effect together. The mutex is recursive,
// so the holding thread can go on calling the system; the same thread must unlock it, once for
// each lock.
FMOD_RESULT System::lockDSP()
{
    m_Mutex.lock();
    return FMOD_OK;
}

FMOD_RESULT System::unlockDSP()
{
    m_Mutex.unlock();
    return FMOD_OK;
}

// The new group hangs under the master group and belongs to the system. A null name becomes an
// empty one.
FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    ChannelGroup* made = new ChannelGroup();
    made->m_System = this;
    made->m_Name = name != nullptr ? name : "";
    made->m_Parent = m_Master;
    MakeOwnUnit(made->m_Unit, DSP::Role::GroupMix, "ChannelGroup");
    made->m_Unit.m_MixOf = made;
    // The group is complete before it enters the list, so whoever walks the list under the lock
    // does not see it half made.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Groups.push_back(made);
    *group = made;
    return FMOD_OK;
}

// The description is copied, but the parameter table it points to is not copied here, so that
// table has to live as long as the unit.
FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (dsp == nullptr || description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (description->numparameters < 0 || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    DSP* made = new DSP();
    made->m_System = this;
    made->m_Description = *description;
    made->m_UserData = description->userdata;
    made->m_State = {made, description->userdata};
    // Not in any group yet: the mixer cannot reach it while it is made.
    if (description->create != nullptr)
    {
        // Runs without m_Mutex held. If the plugin refuses, its result goes back to the caller and
        // the unit is deleted without a call to release, since it never came into being.
        const FMOD_RESULT created = description->create(&made->m_State);
        if (created != FMOD_OK)
        {
            delete made;
            return created;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_DSPs.push_back(made);
    *dsp = made;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    *group = m_Master;
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, bool paused, Channel** channel)
{
    // Cleared before the checks, so a failed call leaves null rather than an old voice.
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || sound->m_System != this)
        return FMOD_ERR_INVALID_HANDLE;
    // A sound still loading is worth trying again later; any other state gives the result its
    // opening ended with.
    if (sound->m_OpenState.load() != FMOD_OPENSTATE_READY)
        return sound->m_OpenState.load() == FMOD_OPENSTATE_LOADING ? FMOD_ERR_NOTREADY : sound->m_OpenResult;
    // A bank plays through its sub-sounds.
    if (sound->Frames() == 0)
        return FMOD_ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    int real = 0;
    if (const FMOD_RESULT room = MakeRoomForVoice(&real); room != FMOD_OK)
        return room;
    if (sound->m_Stream != nullptr)
    {
        // A stream plays on one voice: a new one takes it over from the start.
        for (Channel* existing : m_Channels)
            if (existing->m_Playing && existing->m_Sound == sound)
                existing->m_Playing = false;
        if (sound->m_Stream->Start() != 0)
            sound->m_Stream->Restart(0);
        sound->m_Stream->SetLoop((sound->m_Mode & FMOD_LOOP_NORMAL) != 0);
    }
    Channel* voice = AddVoice(paused, real);
    voice->m_Sound = sound;
    voice->m_Loop = (sound->m_Mode & FMOD_LOOP_NORMAL) != 0;
    // A sound marked both 2D and 3D plays as 2D.
    voice->m_3D = (sound->m_Mode & FMOD_3D) != 0 && (sound->m_Mode & FMOD_2D) == 0;
    voice->m_LinearRolloff = (sound->m_Mode & FMOD_3D_LINEARROLLOFF) != 0;
    // Gives the voice its gains at once, while the lock is held, so it does not have to wait for
    // the next update() to be placed.
    Evaluate3D(*voice);
    if (channel != nullptr)
        *channel = voice;
    return FMOD_OK;
}

namespace
{
constexpr int kNewVoicePriority = 128;
}

// Makes sure one more voice may play, and reports how many real voices remain, for AddVoice(). The
// caller keeps m_Mutex held over both calls, or the count could go stale between them.
FMOD_RESULT System::MakeRoomForVoice(int* real)
{
    int playing = 0;
    *real = 0;
    Channel* least = nullptr;
    for (Channel* existing : m_Channels)
    {
        if (!existing->m_Playing)
            continue;
        ++playing;
        *real += existing->m_Virtual ? 0 : 1;
        // True when the present candidate matters more than this voice, so the candidate ends up
        // as the lowest-ranked one playing.
        if (least == nullptr || MoreImportant(least->m_Priority, existing->m_Priority, least->m_Audibility,
                                              existing->m_Audibility, least->m_Serial, existing->m_Serial))
            least = existing;
    }
    if (playing >= m_MaxChannels)
    {
        // Every voice is taken: the least important gives way unless it matters more.
        if (least == nullptr || least->m_Priority < kNewVoicePriority)
            return FMOD_ERR_CHANNEL_ALLOC;
        // The voice is only marked as stopped; the next update() takes it out of the list and
        // tells its callback. Priorities 128 and above can give way like this, while a
        // lowest-ranked voice at 127 makes the call fail.
        least->m_Playing = false;
        *real -= least->m_Virtual ? 0 : 1;
    }
    return FMOD_OK;
}

// Needs m_Mutex held and real as counted by MakeRoomForVoice(). The caller then sets the source
// and calls Evaluate3D() before it lets go of the lock.
Channel* System::AddVoice(bool paused, int real)
{
    Channel* voice = new Channel();
    m_Channels.push_back(voice);
    voice->m_System = this;
    voice->m_Group = m_Master;
    voice->m_Paused = paused;
    voice->m_Playing = true;
    voice->m_Priority = kNewVoicePriority;
    voice->m_Serial = m_NextSerial++;
    // Until the next update ranks it, a voice is real while a software channel is free.
    voice->m_Virtual = real >= m_SoftwareChannels;
    return voice;
}

FMOD_RESULT System::playDSP(DSP* dsp, bool paused, Channel** channel)
{
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (dsp == nullptr || dsp->m_System != this)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    int real = 0;
    if (const FMOD_RESULT room = MakeRoomForVoice(&real); room != FMOD_OK)
        return room;
    // A unit is either a voice's source or a step of a group's mix, not both.
    dsp->remove();
    Channel* voice = AddVoice(paused, real);
    voice->m_DSP = dsp;
    voice->m_Loop = true;
    Evaluate3D(*voice);
    if (channel != nullptr)
        *channel = voice;
    return FMOD_OK;
}

// Counts paused and virtual voices too. One that has stopped but still waits in the list for
// update() is left out.
FMOD_RESULT System::getChannelsPlaying(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *count = 0;
    for (const Channel* channel : m_Channels)
        *count += channel->m_Playing ? 1 : 0;
    return FMOD_OK;
}
} // namespace FMOD

#pragma once
// Our own audio kit: a system that mixes voices on one "FMOD mixer thread" and plays the mix
// through ALSA or the null output (which keeps real time and plays nothing). Sounds are decoded
// from WAV, PCM, Ogg Vorbis or tracker module data, from memory or from a range of a file; each voice is resampled
// by linear interpolation to the output rate, scaled by its volume and the volumes of its channel
// groups, and may start at a DSP clock (in output samples) rather than at once. A 3D voice is
// attenuated by its distance to the listener (the inverse law between its minimum and maximum
// distance, or the rolloff callback) and panned by its side of the listener. At most the software
// channel count of voices are mixed: the others are virtual (they keep time, silently) and become
// real again as they gain importance (priority first, then audibility). Every call returns a result
// code, FMOD_OK on success; the kit never throws.
//
// Threads: every call is made from one thread (the game's main thread); update() and the 3D setters
// run the rolloff callback there. The mixer thread takes the system's lock for each block.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Kits/FMOD/FMODDebug.h"
#include "Kits/FMOD/FMODMemory.h"

enum FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_BADCOMMAND = 1,
    FMOD_ERR_CHANNEL_STOLEN = 3,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_DSP_NOTFOUND = 14,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZATION = 31,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_RESULT_COUNT = 96
};

// The kit's text for a result, ending in one blank; "Unknown error." past its table.
const char* FMOD_ErrorString(FMOD_RESULT result);

// The kinds of debug message the kit writes and what leads each line (FMODDebug.h). Any level is
// taken: bits the kit has no use for are kept and read back.
FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level);
FMOD_RESULT FMOD_Debug_GetLevel(FMOD_DEBUGLEVEL* level);

// Installs the memory hooks (no fixed pool: pool must be null and its length 0) for the kinds in
// types; other kinds keep the C library. Before any kit memory is live: FMOD_ERR_INITIALIZED
// otherwise, unless the same hooks are installed already.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int poolLength, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                                   FMOD_MEMORY_TYPE types);

// Output types the Linux player can report (the kit numbers every output it knows).
enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_OSS = 10,
    FMOD_OUTPUTTYPE_ALSA = 11,
    FMOD_OUTPUTTYPE_ESD = 12,
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13,
};

struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};

// What a record driver can deliver: the sample formats it offers.
using FMOD_CAPS = uint32_t;
constexpr FMOD_CAPS FMOD_CAPS_NONE = 0;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x8;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80;

// How a sound is opened and played.
using FMOD_MODE = uint32_t;
constexpr FMOD_MODE FMOD_DEFAULT = 0;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_3D = 0x10;
// Mixed by the kit's own mixer (as every voice is; kept for callers that ask for it).
constexpr FMOD_MODE FMOD_SOFTWARE = 0x40;
// Decoded while playing, a piece ahead of the voice (one voice at a time: playing it again
// restarts it), instead of whole when opened.
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x100;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x200;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x800;
// How a 3D voice is attenuated past its minimum distance: the inverse law (the default), or
// linearly down to silence at its maximum distance.
constexpr FMOD_MODE FMOD_3D_LOGROLLOFF = 0x00100000;
constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x00200000;
// The samples come from the caller's PCM read callback (FMOD_CREATESOUNDEXINFO says how many, of
// which format, channels and rate): read whole when the sound is made (a sample), or while it plays
// on the stream thread (a stream), which then also tells the set-position callback where it goes.
constexpr FMOD_MODE FMOD_OPENUSER = 0x400;
// Opened on the kit's "FMOD nonblock" thread: createSound returns at once, getOpenState tells.
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x10000;

// How a sound's samples are held. Decoded sounds hold 32-bit floats; a compressed sample keeps
// its encoded bytes (its samples cannot be locked).
enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_VORBIS = 13
};

enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2
};

struct FMOD_VECTOR
{
    float x, y, z;
};

// Extra arguments of createSound: the length of data in memory, or the range of a file to read.
// What a sound's bytes are (the kit's numbering); a bank is the kit's container of sub-sounds.
enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8,
    // Tracker modules, rendered by libopenmpt; MPEG the kit does not decode.
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21
};

// The kit's sound bank: "KSB1", a 32-bit count, then for each sub-sound its offset from the
// bank's start and its size (32-bit, little-endian), then the sub-sounds' own bytes (WAV, PCM or
// Ogg Vorbis). Sub-sounds open when first asked for, as their bank was opened.
constexpr char kSoundBankMagic[4] = {'K', 'S', 'B', '1'};

// The units of a voice's position.
enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7
};

enum FMOD_TIMEUNIT
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_RAWBYTES = 0x8
};
namespace FMOD
{
class Sound;
}
// A user sound's samples: datalen bytes of the sound's format to fill; what it leaves is silent.
// FMOD_ERR_FILE_EOF from a float sound's reader ends the sound there.
using FMOD_SOUND_PCMREADCALLBACK = FMOD_RESULT (*)(FMOD::Sound* sound, void* data, unsigned int datalen);
// Where a user stream reads from next, in sample frames.
using FMOD_SOUND_PCMSETPOSCALLBACK = FMOD_RESULT (*)(FMOD::Sound* sound, int subsound, unsigned int position,
                                                     FMOD_TIMEUNIT postype);
// A sound's own file, in place of the file hooks: open gives the file's size, its handle and the
// user data handed to the other three. A stream of such a file is read as its bytes arrive:
// FMOD_ERR_NOTREADY from open or read (or a short read before the end) means "not yet": creation
// answers FMOD_ERR_NOTREADY (ask again later), a voice waits, silent, where the bytes stop.
using FMOD_FILE_USEROPENCALLBACK = FMOD_RESULT (*)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                                   void** userdata);
using FMOD_FILE_USERCLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);
using FMOD_FILE_USERREADCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, unsigned int sizebytes,
                                                   unsigned int* bytesread, void* userdata);
using FMOD_FILE_USERSEEKCALLBACK = FMOD_RESULT (*)(void* handle, unsigned int position, void* userdata);
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    uint32_t length = 0;     // bytes of data in memory, or of the file's range (0: to its end)
    uint32_t fileoffset = 0; // where the range starts in the file
    // A bank is asked for: other bytes are FMOD_ERR_FORMAT.
    FMOD_SOUND_TYPE suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
    // A user sound (FMOD_OPENUSER): its channels (1 to 8), rate (1 Hz to 384 kHz) and format (32-bit
    // floats or 16-bit integers), length in bytes (a sample's at most 1 GiB as floats; a stream's any)
    // and callbacks; userdata becomes the sound's.
    // Without a read callback the sound starts silent (a sound to record into) and takes any PCM
    // format, which sizes its frames and what a recording reads from the device; it holds floats.
    int numchannels = 0;
    int defaultfrequency = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback = nullptr;
    void* userdata = nullptr;
    // The sound's own file (all four, or none): the name given to createSound is handed to open.
    FMOD_FILE_USEROPENCALLBACK useropen = nullptr;
    FMOD_FILE_USERCLOSECALLBACK userclose = nullptr;
    FMOD_FILE_USERREADCALLBACK userread = nullptr;
    FMOD_FILE_USERSEEKCALLBACK userseek = nullptr;
};

// The kinds of a voice's delay (setDelay).
enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX
};
namespace FMOD
{
class Channel;
class DSP;
} // namespace FMOD

// What a unit's callbacks are given: the unit and its description's user data.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};
// Processes one block: length frames of inchannels in, outchannels out (interleaved floats).
using FMOD_DSP_READCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                              unsigned int length, int inchannels, int outchannels);
using FMOD_DSP_CREATECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RELEASECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RESETCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_SETPOSITIONCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, unsigned int position);
using FMOD_DSP_SETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float value);
// valuestr, when not null, takes the value's display text (at most 16 characters and the end).
using FMOD_DSP_GETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);
// One parameter of a unit: its range, default, name, unit label and description.
struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};
// A unit: its name, what it does with a block (read, on the mixer thread) and, each optional, what
// is called when it is made (create, inside createDSP) and released, reset, moved and its
// parameters set and read. userdata becomes the unit's user data and its state's plugindata; a
// create callback may change both.
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    FMOD_DSP_READCALLBACK read;
    void* userdata;
    FMOD_DSP_CREATECALLBACK create = nullptr;
    FMOD_DSP_RELEASECALLBACK release = nullptr;
    FMOD_DSP_RESETCALLBACK reset = nullptr;
    FMOD_DSP_SETPOSITIONCALLBACK setposition = nullptr;
    int numparameters = 0;
    FMOD_DSP_PARAMETERDESC* paramdesc = nullptr;
    FMOD_DSP_SETPARAMCALLBACK setparameter = nullptr;
    FMOD_DSP_GETPARAMCALLBACK getparameter = nullptr;
};
// The kit's built-in units, by type (System::createDSPByType).
enum FMOD_DSP_TYPE
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17
};
// A reverb's properties as the kit keeps them: twenty 4-byte fields, levels in millibels.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "the kit's reverb record is 80 bytes");
// What one voice gives the system's reverb: Room, the level of its send (millibels, -10000 none,
// up to 1000); Direct, the level of its dry path (the same range). A new voice sends at 0.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
};
// The windows of a spectrum.
enum FMOD_DSP_FFT_WINDOW
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
    FMOD_DSP_FFT_WINDOW_MAX
};

// What a voice's callback is told, from System::update on the caller's thread: its end (it
// finished or was stopped; told once, after which the voice plays no more), or that it became
// virtual (commanddata1 non-null) or real again (null) as voices of more or less importance came
// and went.
enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1
};
using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                              void* commanddata1, void* commanddata2);
// The 3D attenuation of a voice at a distance (0 silent, 1 full), in place of the inverse law.
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD::Channel* channel, float distance);

// What the system's callback is told, from the caller's thread: the output's device list changed
// (seen by update(), at most once a second for ALSA), or a sound's creation begins (commanddata2
// non-null, commanddata1 the name or data given) and ends (both null) inside createSound.
enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
    FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION = 7
};
namespace FMOD
{
class System;
}
using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                             void* commanddata2);

// File hooks: the kit reads files only through them when they are set.
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, uint32_t* fileSize, void** handle);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, uint32_t size, uint32_t* read);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, uint32_t position);

namespace FMOD
{
class System;
class ChannelGroup;
class Channel;
class Output;
class Stream;
class Spectrum;
class DSP;
class Recorder;

// The link that feeds a unit its input: the level (a gain, 1 as made) at which what comes before
// the unit reaches it. Lives as long as its unit.
class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume) const;

private:
    friend class System;
    friend class DSP;
    System* m_System = nullptr;
    float m_Mix = 1;
};

// Decoded samples, interleaved floats at their own rate; or, for a stream, its decoder.
class Sound
{
public:
    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    // Waits for a sound still opening on the kit's thread.
    FMOD_RESULT release();
    // Ready, loading, or error with the open's result (result may be null).
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* state, FMOD_RESULT* result) const;
    // FMOD_ERR_NOTREADY until the sound is open.
    FMOD_RESULT getLength(uint32_t* frames) const;
    FMOD_RESULT getFormat(int* channels, float* frequency) const;
    // What the bytes were (type), how the samples are held, channels and bits per sample; any
    // argument may be null.
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits) const;
    // The sample bytes from offset, length long, held still for the caller (the mixer waits) until
    // unlock. A range past the end continues at the start: ptr2 and len2 (else null and 0); at
    // most the whole sound is given. An offset outside the sound, a stream or a compressed sample
    // is refused and nothing is held. Main thread; unlock before any other call of the system.
    FMOD_RESULT lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode) const;
    // Loop range in sample frames, end inclusive (a stream loops whole).
    FMOD_RESULT setLoopPoints(uint32_t start, uint32_t end);
    FMOD_RESULT getLoopPoints(uint32_t* start, uint32_t* end) const;
    // A bank's sub-sounds (0 for any other sound); the sub-sound opens on its first request and
    // is released with its bank.
    FMOD_RESULT getNumSubSounds(int* count) const;
    FMOD_RESULT getSubSound(int index, Sound** sound);
    // What the sound is to the caller (a user sound starts with its creation record's); the kit
    // never reads it. Any thread.
    FMOD_RESULT setUserData(void* data);
    FMOD_RESULT getUserData(void** data) const;
    // Bytes the sound holds of the kinds in memorybits (its samples, its bank's bytes and a
    // stream's decoded piece, and its record), sub-sounds opened from its bank included.
    FMOD_RESULT getMemoryInfo(unsigned int memorybits, unsigned int eventmemorybits, unsigned int* memoryused) const;

    // Not part of the calls a game makes: the kit's own view.
    const SampleVector& Samples() const { return m_Samples; }
    int Channels() const { return m_Channels; }
    float Frequency() const { return m_Frequency; }
    uint32_t Frames() const { return m_Frames; }
    // The format a user sound was made with (what a recording into it reads).
    FMOD_SOUND_FORMAT UserFormat() const { return m_UserFormat; }
    bool IsStream() const { return m_Stream != nullptr; }

private:
    friend class System;
    friend class Channel;
    friend class Recorder;
    System* m_System = nullptr;
    SampleVector m_Samples;
    FMOD_SOUND_FORMAT m_UserFormat = FMOD_SOUND_FORMAT_NONE;
    std::unique_ptr<Stream> m_Stream;
    uint32_t m_Frames = 0;
    std::atomic<int> m_OpenState{FMOD_OPENSTATE_READY};
    // A bank: where its bytes are (a copy, or the file and its range's start) and its entries.
    struct Bank
    {
        std::vector<uint8_t> bytes;
        std::string file;
        uint32_t base = 0;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        std::vector<Sound*> opened;
    };
    std::unique_ptr<Bank> m_Bank;
    Sound* m_Parent = nullptr;
    FMOD_RESULT m_OpenResult = FMOD_OK;
    int m_Channels = 0;
    float m_Frequency = 0;
    FMOD_MODE m_Mode = FMOD_DEFAULT;
    FMOD_SOUND_TYPE m_Type = FMOD_SOUND_TYPE_UNKNOWN;
    bool m_Locked = false;
    uint32_t m_LoopStart = 0;
    uint32_t m_LoopEnd = 0;
    std::atomic<void*> m_UserData{nullptr};
};

// A reverb placed in the world: heard fully while the listener is within its minimum distance of
// its position, not at all past its maximum, and fading linearly between. update() blends the
// active ones around the listener into the system's reverb, by their share of it (the system's own
// properties when none reaches the listener). Valid until released or the system is closed.
class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance) const;
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties) const;
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active) const;

private:
    friend class System;
    System* m_System = nullptr;
    FMOD_VECTOR m_Position = {0, 0, 0};
    float m_MinDistance = 0;
    float m_MaxDistance = 0;
    FMOD_REVERB_PROPERTIES m_Properties = {};
    bool m_Active = true;
};

// One voice; stays valid until the system is closed (a finished voice answers isPlaying false).
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* playing) const;
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused) const;
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume) const;
    // Playback rate over the sound's own rate. Below 0 a sound in memory plays backwards: a looping
    // voice goes on from its loop end when it passes its loop start, any other stops before its
    // first frame. A stream is decoded forwards only: it holds its place, silent, while backwards.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch) const;
    // Position in the sound's sample frames. A stream sought elsewhere that has not begun to fill
    // from there answers FMOD_ERR_NOTREADY (ask again later).
    FMOD_RESULT setPosition(uint32_t frames);
    FMOD_RESULT getPosition(uint32_t* frames) const;
    // The position in sample frames or in milliseconds of the sound (rounded down).
    FMOD_RESULT setPosition(uint32_t position, FMOD_TIMEUNIT unit);
    FMOD_RESULT getPosition(uint32_t* position, FMOD_TIMEUNIT unit) const;
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    FMOD_RESULT getChannelGroup(ChannelGroup** group) const;
    // The voice starts at that DSP clock (output samples); 0 starts at once.
    FMOD_RESULT setDelay(uint64_t startClock);
    FMOD_RESULT getDelay(uint64_t* startClock) const;
    // A DSP clock (high and low 32-bit words; 0 for none) at which the voice starts, ends (as if it
    // had finished, to the sample) or pauses (to the sample; a pause clock is spent once it has paused the voice). The
    // millisecond end of the kit's numbering is not kept: FMOD_ERR_INVALID_PARAM.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const;
    // A muted voice plays on silently (it keeps its place in time).
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute) const;
    FMOD_RESULT getCurrentSound(Sound** sound) const;
    // FMOD_LOOP_NORMAL or FMOD_LOOP_OFF, FMOD_2D or FMOD_3D, FMOD_3D_LOGROLLOFF or
    // FMOD_3D_LINEARROLLOFF for this voice alone (the sound's mode by default).
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode) const;
    // 0 (most important) to 256; a new voice has 128.
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority) const;
    // Whether the voice is silent for want of a software channel.
    FMOD_RESULT isVirtual(bool* isVirtual) const;
    // World position and velocity (units, units per second) of a 3D voice.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity) const;
    // Full volume up to min, attenuated beyond it and no further past max.
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT get3DMinMaxDistance(float* minDistance, float* maxDistance) const;
    // 0 plays a 3D voice as 2D (no attenuation, its own pan), 1 fully 3D; blends between.
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level) const;
    // How much of the 3D doppler shift the voice takes: 0 none, 1 all of it, up to 5.
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT get3DDopplerLevel(float* level) const;
    // The angle, 0 to 360 degrees, over which a 3D voice is spread around its direction: 0 pans it
    // fully to its side, 180 plays it alike on both sides, 360 pans it to the other side.
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT get3DSpread(float* angle) const;
    // A 3D voice's cone: heard fully within insideAngle degrees around its orientation, at
    // outsideVolume beyond outsideAngle, blended linearly between (0 to 360 degrees, inside no
    // wider than outside, outside volume 0 to 1). Without an orientation (zero) there is no cone.
    FMOD_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    FMOD_RESULT get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) const;
    FMOD_RESULT set3DConeOrientation(const FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation) const;
    // The 2D pan, -1 (left) to 1 (right).
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan) const;
    // What the voice sends the system's reverb and its dry level (levels outside -10000..1000 are
    // FMOD_ERR_INVALID_PARAM).
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const;
    // Told of the voice's end and of its changes between virtual and real (null for none).
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    // What the voice is to the caller; the kit never reads it.
    FMOD_RESULT setUserData(void* data);
    FMOD_RESULT getUserData(void** data) const;
    // The attenuation and pan of the moment, as the mixer applies them (after update()).
    float GetGain(int side) const { return m_Gain[side]; }
    const FMOD_VECTOR& ConeOrientation() const { return m_ConeOrientation; }

private:
    friend class System;
    friend class Sound;
    friend class ChannelGroup;
    friend class DSP;
    uint64_t* DelayClock(FMOD_DELAYTYPE type);
    // Under the lock: a 3D setting within its range is kept and the voice's gains are worked out again;
    // out of its range it is a bad parameter and nothing changes.
    FMOD_RESULT Set3DSetting(float& setting, float value, bool inRange);
    System* m_System = nullptr;
    Sound* m_Sound = nullptr;
    // What a voice of playDSP plays in place of a sound.
    DSP* m_DSP = nullptr;
    ChannelGroup* m_Group = nullptr;
    void* m_UserData = nullptr;
    FMOD_CHANNEL_CALLBACK m_Callback = nullptr;
    double m_Position = 0;
    float m_Volume = 1;
    float m_Pitch = 1;
    uint64_t m_StartClock = 0;
    uint64_t m_EndClock = 0;
    uint64_t m_PauseClock = 0;
    bool m_Mute = false;
    bool m_Paused = false;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_3D = false;
    bool m_LinearRolloff = false;
    bool m_Virtual = false;
    int m_Priority = 128;
    FMOD_VECTOR m_3DPosition = {0, 0, 0};
    FMOD_VECTOR m_3DVelocity = {0, 0, 0};
    float m_MinDistance = 1;
    float m_MaxDistance = 10000;
    float m_PanLevel = 1;
    float m_DopplerLevel = 1;
    float m_Spread = 0;
    float m_Pan = 0;
    FMOD_VECTOR m_ConeOrientation = {0, 0, 0};
    float m_ConeInside = 360;
    float m_ConeOutside = 360;
    float m_ConeOutsideVolume = 1;
    FMOD_REVERB_CHANNELPROPERTIES m_Reverb = {0, 0, 0};
    // Left and right gains and the doppler factor from the 3D settings, for the mixer.
    float m_Gain[2] = {1, 1};
    float m_Doppler = 1;
    // Volume with attenuation, groups included: how much the voice is heard, to rank it.
    float m_Audibility = 1;
    uint64_t m_Serial = 0;
};

// A processing unit on a channel group: its read callback runs on the mixer thread, on the
// group's mix of the block, in the order the group's units were added.
class DSP
{
public:
    // Detaches it and frees it.
    FMOD_RESULT release();
    // Takes it off its group.
    FMOD_RESULT remove();
    // A bypassed or inactive unit passes the mix on untouched.
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass) const;
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active) const;
    // The description's name, cut to fit and terminated (name may be null).
    FMOD_RESULT getInfo(char* name, int nameLength) const;
    FMOD_RESULT setUserData(void* data);
    FMOD_RESULT getUserData(void** data) const;
    // The description's callbacks (success where it has none); an index outside its parameters, or a
    // value outside a described parameter's range, is FMOD_ERR_INVALID_PARAM; a value that is not a
    // number, infinite or denormal is FMOD_ERR_INVALID_FLOAT.
    FMOD_RESULT reset();
    FMOD_RESULT setPosition(unsigned int position);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* count) const;
    FMOD_RESULT getParameterInfo(int index, FMOD_DSP_PARAMETERDESC* description) const;
    // The unit's inputs. On a group's chain, index 0 is the chain input: the unit before it, or for
    // the first the group's own unit (the mix of the voices and groups under it); the parallel
    // inputs follow. A group's own unit lists the top unit of each group under it (its head, or
    // its own unit without units), then its parallel inputs; the system's output unit lists the
    // master group's top unit, then what else feeds it (the system's reverb "SFX Reverb" until
    // moved). Past the last, FMOD_ERR_INVALID_PARAM.
    FMOD_RESULT getNumInputs(int* count) const;
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** connection);
    // The unit it feeds (index 0): the next one on its group and that unit's chain input; the master
    // group's top unit feeds the system's output unit; the head of another group (or a unit on
    // none) feeds no unit: FMOD_ERR_DSP_NOTFOUND.
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** connection);
    // A parallel input: what input gives out (null or the group's own unit: the group's mix before
    // its first unit) is added, at the connection's level (1 as made), to the chain input. input
    // must come before this unit on the same group, or be the system's reverb (which any unit on a
    // group, a group's own unit or the output unit can take); the connection lives while both do.
    FMOD_RESULT addInput(DSP* input, DSPConnection** connection);
    // Ends its parallel inputs (inputs) and every connection that reads it (outputs). A place on a
    // chain is not a connection: remove() takes a unit off its group.
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // The share of the mixer's time its last block took, in hundredths of a percent of the
    // block's duration (0 to 10000, more when it ran late).
    FMOD_RESULT getCPUUsage(unsigned short* usage) const;
    FMOD_RESULT getSystemObject(System** system) const;

private:
    friend class System;
    friend class ChannelGroup;
    struct Parallel
    {
        DSP* from;
        DSPConnection connection;
    };
    // Ends the parallel connections it reads (the lock held).
    void DropInputs();
    DSPConnection m_Input;
    std::vector<std::unique_ptr<Parallel>> m_Parallel;
    // What the unit gave out in the last block, kept while a parallel connection reads it.
    std::vector<float> m_Kept;
    int m_Readers = 0;
    std::atomic<unsigned short> m_CPU{0};
    System* m_System = nullptr;
    ChannelGroup* m_Group = nullptr;
    FMOD_DSP_DESCRIPTION m_Description = {};
    FMOD_DSP_STATE m_State = {};
    // Read by the unit's own callbacks on the mixer thread without the system's lock.
    std::atomic<void*> m_UserData{nullptr};
    bool m_Bypass = false;
    bool m_Active = true;
    // The system's own units: a group's mix (m_MixOf), the output, the reverb; never released by a
    // caller.
    enum class Role
    {
        Plain,
        GroupMix,
        Output,
        Reverb
    };
    Role m_Role = Role::Plain;
    ChannelGroup* m_MixOf = nullptr;
};

// A node of the group tree: its volume and pause apply to every voice and group under it, and its
// units process the mix of everything under it.
class ChannelGroup
{
public:
    // Appends the unit to the group's units (taking it off any other group).
    FMOD_RESULT addDSP(DSP* dsp);
    FMOD_RESULT getNumDSPs(int* count) const;
    FMOD_RESULT release();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume) const;
    // A muted group gives out nothing; what is under it plays on (its units run, its voices keep
    // time).
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute) const;
    // The playback rate of every voice under the group is multiplied by its pitch (above 0).
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch) const;
    // How much the group's voices count as heard when the kit ranks voices for its real channels
    // (1 as made); what is heard is left alone.
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getAudibilityFactor(float* factor) const;
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused) const;
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group) const;
    // The unit at the output end of its chain (the last added); an inactive one stops the
    // processing of the group and everything under it (its voices keep time). A group without
    // units has none: FMOD_ERR_DSP_NOTFOUND.
    FMOD_RESULT getDSPHead(DSP** dsp) const;
    // The voices and the child groups directly under it, in the order they came.
    FMOD_RESULT getNumChannels(int* count) const;
    FMOD_RESULT getChannel(int index, Channel** channel) const;
    FMOD_RESULT getNumGroups(int* count) const;
    FMOD_RESULT getGroup(int index, ChannelGroup** group) const;
    FMOD_RESULT stop();
    // The last numvalues samples the group gave out on one channel (0 left, 1 right), oldest
    // first; at most kWaveDataFrames. Every group keeps its last kFirstKeptFrames from its first
    // mix on, and all kWaveDataFrames from the first such call on (zeros where nothing was mixed
    // or kept). Anything else is refused (FMOD_ERR_INVALID_PARAM), touching nothing.
    static constexpr int kWaveDataFrames = 16384;
    static constexpr int kFirstKeptFrames = 4096;
    FMOD_RESULT getWaveData(float* wavearray, int numvalues, int channeloffset);
    // The magnitude spectrum of the last 2 x numvalues samples of one channel in numvalues bins
    // from 0 to half the output rate; numvalues a power of two from 64 to 8192 and a known window,
    // else refused as getWaveData.
    FMOD_RESULT getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype);

private:
    friend class System;
    friend class Channel;
    friend class DSP;
    // The last of what the group gave out, stereo, a ring written at m_HistoryAt (empty until the
    // group's first mix, kFirstKeptFrames long until the first request, then kWaveDataFrames).
    void Remember(uint32_t frames);
    void KeepAllWaveData();
    void LastOf(int channel, int count, float* out) const;
    std::vector<float> m_History;
    size_t m_HistoryAt = 0;
    System* m_System = nullptr;
    ChannelGroup* m_Parent = nullptr;
    std::string m_Name;
    std::vector<DSP*> m_DSPs;
    // The group's own unit: the mix of what is under it, below its chain.
    DSP m_Unit;
    // The block's mix, for the mixer thread; the mix before its units, kept while a parallel
    // connection reads it.
    std::vector<float> m_Mix;
    std::vector<float> m_Kept;
    int m_Readers = 0;
    float m_Volume = 1;
    float m_AudibilityFactor = 1;
    float m_Pitch = 1;
    bool m_Mute = false;
    bool m_Paused = false;
};

class System
{
public:
    System();
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output) const;
    FMOD_RESULT getNumDrivers(int* count) const;
    // The driver's name, cut to fit and always terminated; guid may be null. A driver's GUID comes
    // from its name: the same device has the same GUID wherever it is in the list.
    FMOD_RESULT getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const;
    // Before init, the driver init opens; after, the running output moves to that device between
    // two blocks (FMOD_ERR_OUTPUT_INIT, the old device kept, when it cannot be opened).
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver) const;
    // Output rate in Hz; before init.
    FMOD_RESULT setSoftwareFormat(int sampleRate);
    FMOD_RESULT getSoftwareFormat(int* sampleRate) const;
    // The rate and the output's channel count (the mixer is stereo).
    FMOD_RESULT getSoftwareFormat(int* sampleRate, int* outputChannels) const;
    // Frames per mixed block and blocks the output buffers; before init.
    FMOD_RESULT setDSPBufferSize(uint32_t blockFrames, int blockCount);
    FMOD_RESULT getDSPBufferSize(uint32_t* blockFrames, int* blockCount) const;
    // Voices mixed at once; the others are virtual. Before init.
    FMOD_RESULT setSoftwareChannels(int count);
    FMOD_RESULT getSoftwareChannels(int* count) const;
    // Doppler scale, units per metre and rolloff scale of every 3D voice.
    FMOD_RESULT set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    FMOD_RESULT get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const;
    // The one listener (index 0); forward and up need not be normalised. Null arguments are kept.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
                                        FMOD_VECTOR* forward, FMOD_VECTOR* up) const;
    // The system's reverb, which every voice feeds by its send (Channel::setReverbProperties); its
    // tail comes from its unit "SFX Reverb", which as made feeds the output unit beside the master
    // group (see DSP::getInput). Off (silent, nothing processed) while Room is -10000, as it
    // starts. The levels and times reach the kit's reverb unit within its ranges.
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_PROPERTIES* properties) const;
    // A reverb of the world, active, at the origin with no reach until placed.
    FMOD_RESULT createReverb(Reverb** reverb);
    // The properties the system's reverb has now (after the last update()).
    FMOD_RESULT getHeardReverbProperties(FMOD_REVERB_PROPERTIES* properties) const;
    // Asked for the attenuation of every 3D voice in place of the inverse law; null for the law.
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    // Told of device list changes and sound creation (null for none).
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    // What the system is to the caller; the kit never reads it.
    FMOD_RESULT setUserData(void* data)
    {
        m_UserData.store(data);
        return FMOD_OK;
    }
    FMOD_RESULT getUserData(void** data) const
    {
        if (data == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *data = m_UserData.load();
        return FMOD_OK;
    }
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK open, FMOD_FILE_CLOSECALLBACK close, FMOD_FILE_READCALLBACK read,
                              FMOD_FILE_SEEKCALLBACK seek);
    // What the output is given: the stereo mix, or in mono both sides carry the mean of the two.
    // Before init only (FMOD_ERR_INITIALIZED after); other modes are FMOD_ERR_UNSUPPORTED, as the
    // kit's outputs are stereo devices.
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE mode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* mode) const;
    // What a driver of the chosen output offers: no hardware capabilities, stereo.
    FMOD_RESULT getDriverCaps(int driver, unsigned int* caps, FMOD_SPEAKERMODE* speakerMode);
    // How a stream opened from a file reads it: a whole buffer of this many raw bytes at a time
    // (FMOD_TIMEUNIT_RAWBYTES only). For the streams opened after the call.
    FMOD_RESULT setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit);
    FMOD_RESULT getStreamBufferSize(unsigned int* size, FMOD_TIMEUNIT* unit) const;
    // The kit's version: major, minor and development numbers in the high 16, next 8 and low 8 bits.
    FMOD_RESULT getVersion(unsigned int* version) const
    {
        if (version == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *version = kVersion;
        return FMOD_OK;
    }
    static constexpr unsigned int kVersion = 0x00010300;

    // Opens the output (ALSA's "default" device or the chosen driver, or the null output) and
    // starts the mixer thread; at most maxChannels voices (real and virtual) play at once.
    FMOD_RESULT init(int maxChannels);
    // Stops the mixer thread, closes the output and frees every voice, group and sound.
    FMOD_RESULT close();
    // Retires finished voices, works out every 3D voice's attenuation and pan and chooses which
    // voices are real.
    FMOD_RESULT update();
    bool IsInitialized() const { return m_Initialized; }

    // Samples mixed since init, at the output rate.
    FMOD_RESULT getDSPClock(uint64_t* clock) const;
    // Holds the mixer between blocks, so several changes reach one block together.
    FMOD_RESULT lockDSP();
    FMOD_RESULT unlockDSP();
    // Holds the stream thread between pieces: a stream sought meanwhile stays unfilled.
    void lockStreams() { m_StreamMutex.lock(); }
    void unlockStreams() { m_StreamMutex.unlock(); }

    FMOD_RESULT createSound(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound** sound);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    // A built-in unit of the type, carrying no user data; FMOD_ERR_UNSUPPORTED for a type the kit
    // does not make. Its parameters take only values within their ranges (FMOD_ERR_INVALID_PARAM).
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    // A new voice of the sound, paused or not, in the master group. With every voice taken the
    // least important one is stolen (stopped) when it is no more important than the new one;
    // otherwise FMOD_ERR_CHANNEL_ALLOC. A voice's record is never given to another voice.
    FMOD_RESULT playSound(Sound* sound, bool paused, Channel** channel);
    // A new voice whose samples are the unit's output (its read given silence, stereo, at the
    // output rate), paused or not, in the master group; the unit leaves any group it was on. It
    // takes a voice as playSound does and ends when the unit is released or the voice stopped.
    FMOD_RESULT playDSP(DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getChannelsPlaying(int* count) const;

    // ALSA's capture devices (found when first asked for, looked at again by every count), their names (cut to fit,
    // always terminated), GUIDs, offered formats and rate range. Once initialised.
    FMOD_RESULT getRecordNumDrivers(int* count);
    FMOD_RESULT getRecordDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const;
    FMOD_RESULT getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency) const;
    // Records from the driver into a user sound without a read callback (its rate, its channel
    // count, its format), from its start, once or round and round; a recording the driver had
    // already ends first. FMOD_ERR_OUTPUT_INIT when the device cannot be opened so, FMOD_ERR_MEMORY
    // when no thread can be had for it.
    FMOD_RESULT recordStart(int id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int id);
    // Sample frames recorded into the sound so far (back at 0 when a loop wraps).
    FMOD_RESULT getRecordPosition(int id, unsigned int* position) const;
    FMOD_RESULT isRecording(int id, bool* recording) const;

    // The drivers of the chosen output (found when first asked for; tests may set them, which the
    // next update tells as a change of the list when it differs).
    void SetDriverNames(std::vector<std::string> names)
    {
        m_DriverListChanged = m_DriversFound && names != m_DriverNames;
        m_DriverNames = std::move(names);
        m_DriversFound = true;
    }

    // Mixes one block of frames into stereo floats; the mixer thread's step, public for tests.
    void MixBlock(float* stereo, uint32_t frames);

private:
    friend class Sound;
    friend class Channel;
    friend class ChannelGroup;
    friend class DSP;
    friend class DSPConnection;
    friend class Reverb;
    // Gives the system's reverb unit the properties (clamped to its ranges).
    FMOD_RESULT ApplyReverb(const FMOD_REVERB_PROPERTIES& properties);
    // The world's reverbs blended at the listener into the system's reverb.
    void BlendReverbs();
    // Ends every parallel connection that reads unit, wherever it is.
    void DisconnectReader(DSP* unit);
    void MakeOwnUnit(DSP& unit, DSP::Role role, const char* name);
    // The unit at the output end of a group: its head, or its own unit without units.
    static DSP* TopUnit(ChannelGroup& group);
    // Adds what unit's parallel inputs off any chain (the system's reverb) gave out this block.
    static void AddParallel(const DSP& unit, float* into, size_t samples);
    static void* MixerThread(void* system);
    static void* StreamThread(void* system);
    // Whether every stream that a voice plays holds the frames the next block takes.
    bool StreamsReady(uint32_t frames);
    // One voice's frames first to frames of the block into its group's mix.
    // With a send, the voice goes there too, at the send's own gains.
    struct Send
    {
        float* mix;
        float left, right;
    };
    void MixVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                  Send send);
    void MixStream(Channel& channel, float* stereo, uint32_t first, uint32_t frames, double step, float gainLeft,
                   float gainRight, Send send);
    // Under the lock: room for one more voice, the least important given way when every voice is
    // taken; real is the count of real voices then.
    FMOD_RESULT MakeRoomForVoice(int* real);
    // Under the lock: a new voice in the master group at the new voice's priority.
    Channel* AddVoice(bool paused, int real);
    // A unit voice's frames first to frames: the unit's output over silence into the mix.
    void MixUnitVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                      Send send);
    std::vector<float> m_UnitSilence;
    std::vector<float> m_UnitOut;
    FMOD_RESULT CreateSoundNow(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info,
                               Sound** sound);
    FMOD_RESULT ReadFile(const char* name, const FMOD_CREATESOUNDEXINFO* info, std::vector<uint8_t>& bytes) const;
    // Fills the sound from its bytes, decoded whole or as a stream; the mixer does not know it yet.
    FMOD_RESULT OpenSound(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made);
    FMOD_RESULT OpenStream(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made);
    FMOD_RESULT OpenUser(FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made);
    // Reads a bank's entries when the bytes are one (isBank); the file's own failures, or
    // FMOD_ERR_FORMAT for a damaged bank, are results; bytes that are no bank are FMOD_OK.
    FMOD_RESULT OpenBank(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made,
                         bool* isBank);
    // The open's end: a stream joins the stream thread's list, and the state says ready or error.
    void Publish(Sound& sound, FMOD_RESULT result);
    static void* OpenThread(void* system);
    struct OpenJob
    {
        Sound* sound = nullptr;
        FMOD_MODE mode = 0;
        FMOD_CREATESOUNDEXINFO info;
        std::vector<char> bytes; // the name, terminated, or the sound's bytes
    };
    struct FileHooks Hooks() const;
    // The chosen output's drivers, found once when first asked for.
    void FindDrivers() const;
    // The volume of the groups from group up; audibility, when given, is multiplied by their
    // audibility factors.
    float GroupVolume(const ChannelGroup* group, bool* paused, float* audibility = nullptr) const;
    // Sound frames a voice moves on per output frame: its pitch, doppler and groups' pitches.
    double VoiceStep(const Channel& channel) const;
    // The voice's gains, doppler factor and audibility from its 3D attributes and the listener.
    void Evaluate3D(Channel& channel);
    // Which voices are real: the most important, up to the software channel count. Voices whose
    // state changed, with a callback, are added to told.
    struct Told
    {
        Channel* channel;
        FMOD_CHANNEL_CALLBACK callback;
        FMOD_CHANNEL_CALLBACKTYPE type;
        bool isVirtual;
    };
    void ChooseRealVoices(std::vector<Told>& told);
    // Sums the group's children into its mix and runs its units on it.
    void MixGroup(ChannelGroup& group, uint32_t frames, std::vector<float>& scratch);
    // The spectra of getSpectrum, planned once per size.
    std::unique_ptr<Spectrum> m_Spectrum;

    friend class Recorder;
    // The record drivers, found when first asked for.
    Recorder& Recording() const;
    mutable std::unique_ptr<Recorder> m_Recorder;
    FMOD_OUTPUTTYPE m_Output = FMOD_OUTPUTTYPE_AUTODETECT;
    mutable std::vector<std::string> m_DriverNames;
    mutable bool m_DriversFound = false;
    bool m_DriverListChanged = false;
    // When update() last looked at ALSA's device list.
    int64_t m_DriversSeenAt = 0;
    std::atomic<FMOD_SYSTEM_CALLBACK> m_SystemCallback{nullptr};
    std::atomic<void*> m_UserData{nullptr};
    // A device the mixer thread moves to before its next block.
    std::mutex m_DeviceMutex;
    Output* m_NextDevice = nullptr;
    int m_Driver = 0;
    unsigned int m_StreamBufferBytes = 16384;
    FMOD_SPEAKERMODE m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    int m_SampleRate = 48000;
    uint32_t m_BlockFrames = 1024;
    int m_BlockCount = 4;
    bool m_Initialized = false;
    FMOD_FILE_OPENCALLBACK m_FileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK m_FileClose = nullptr;
    FMOD_FILE_READCALLBACK m_FileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK m_FileSeek = nullptr;

    // Guards the voices, groups and sounds against the mixer thread.
    mutable std::recursive_mutex m_Mutex;
    std::vector<Channel*> m_Channels;
    // Finished voices' records, kept so that callers' pointers stay valid until close.
    std::vector<Channel*> m_Retired;
    std::vector<ChannelGroup*> m_Groups;
    std::vector<DSP*> m_DSPs;
    std::vector<float> m_MixScratch;
    std::vector<Sound*> m_Sounds;
    ChannelGroup* m_Master = nullptr;
    // What the master group's top unit feeds: the block the output is given.
    DSP m_OutputUnit;
    int m_MaxChannels = 0;
    int m_SoftwareChannels = 64;
    uint64_t m_NextSerial = 0;
    float m_DopplerScale = 1;
    float m_DistanceFactor = 1;
    float m_RolloffScale = 1;
    FMOD_VECTOR m_ListenerPosition = {0, 0, 0};
    FMOD_VECTOR m_ListenerVelocity = {0, 0, 0};
    FMOD_VECTOR m_ListenerForward = {0, 0, 1};
    FMOD_VECTOR m_ListenerUp = {0, 1, 0};
    FMOD_3D_ROLLOFFCALLBACK m_RolloffCallback = nullptr;
    // The system's reverb: its properties, its unit (made when first set) and the block's send.
    FMOD_REVERB_PROPERTIES m_ReverbProperties = {0,    -1,      1.0f,   -10000, -10000, 0,      1.0f,
                                                 1.0f, 1.0f,    -2602,  0.007f, 200,    0.011f, 0.25f,
                                                 0.0f, 5000.0f, 250.0f, 0.0f,   0.0f,   0x33F};
    DSP* m_Reverb = nullptr;
    FMOD_REVERB_PROPERTIES m_HeardReverb = m_ReverbProperties;
    std::vector<Reverb*> m_Reverbs;
    std::vector<float> m_ReverbSend;
    std::atomic<uint64_t> m_Clock{0};
    Output* m_Device = nullptr;
    void* m_Thread = nullptr;
    // The streams, filled by the stream thread; held while it fills and while a stream is released.
    std::mutex m_StreamMutex;
    std::vector<Stream*> m_Streams;
    void* m_StreamThread = nullptr;
    // The stream thread tells the mixer of new frames here.
    std::mutex m_StreamWakeMutex;
    std::condition_variable m_StreamFilled;
    // Sounds waiting to open without blocking, and the one opening now.
    std::mutex m_JobMutex;
    std::condition_variable m_JobChanged;
    std::vector<OpenJob> m_Jobs;
    Sound* m_Opening = nullptr;
    void* m_OpenThread = nullptr;
    std::atomic<bool> m_Quit{false};
};
} // namespace FMOD

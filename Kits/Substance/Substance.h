#pragma once
// Our procedural-texture kit: packages (SubstancePackage.h) are pushed into a linker, which renames
// colliding UIDs, derives shuffled outputs, bakes constant inputs and links them into one blob; the
// engine makes handles over linked blobs and renders their outputs on the calling thread.
//
// Every call returns 0 on success, else one of the error codes below; nothing is thrown and nothing
// is logged (the caller logs). A context and its handles are used by one thread at a time. Linked
// data handed to substanceHandleInit must outlive the handle. Output buffers come from the context's
// allocation callback and pass to the caller with substanceHandleGetOutputs.
#include <cstddef>
#include <cstdint>

enum SubstanceErrorCode : uint32_t
{
    kSubstanceOk = 0,
    kSubstanceErrorNullArgument = 1,
    kSubstanceErrorInvalidData = 2,
    kSubstanceErrorIndexOutOfRange = 3,
    kSubstanceErrorOutOfMemory = 4,
    kSubstanceErrorUnsupportedFormat = 5,
    kSubstanceErrorInvalidState = 6,
    kSubstanceErrorUnknownUID = 7,
    kSubstanceErrorVersion = 8,
    kSubstanceErrorNoOutput = 9
};

// The interface versions that callers ask for.
constexpr uint32_t kSubstanceEngineVersion = 0x10004;
constexpr uint32_t kSubstanceLinkerVersion = 0x10001;
constexpr uint32_t kSubstanceLinkerFlags = 0x13;

enum SubstancePixelFormat : uint8_t
{
    kSubstancePixelRGBA8 = 0,
    kSubstancePixelDXT1 = 1,
    kSubstancePixelPVRTC4 = 7,
    kSubstancePixelETC1 = 11,
    kSubstancePixelDXT5 = 17
};

// Input value types; the integer kinds take four 32-bit integers, the others four floats.
enum SubstanceInputKind : uint32_t
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10
};
bool IsSubstanceIntegerInput(uint32_t kind);
bool IsKnownSubstanceInputKind(uint32_t kind);

// Callback kinds of substanceContextSetCallback and substanceLinkerContextSetCallback.
enum SubstanceCallbackKind : uint32_t
{
    kSubstanceCallbackOutputCompleted = 2,
    kSubstanceCallbackOutOfMemory = 3,
    kSubstanceCallbackUIDCollision = 4,
    kSubstanceCallbackMalloc = 5,
    kSubstanceCallbackFree = 6,
    kSubstanceCallbackInputImageLock = 9,
    kSubstanceCallbackInputImageUnlock = 10
};

// Options of the push calls.
constexpr uint32_t kSubstancePushHint = 0x800;
constexpr uint32_t kSubstanceOutputsByUID = 2;
constexpr uint32_t kSubstanceSelectClear = 2;
constexpr uint32_t kSubstanceSelectOne = 1;
constexpr uint32_t kSubstanceCollisionOutput = 0;
constexpr uint32_t kSubstanceCollisionInput = 1;

// A rendered image: rows top first, level 0 then each smaller level (mipmapCount 0 = full chain).
struct SubstanceTexture
{
    void* buffer;
    uint16_t level0Width;
    uint16_t level0Height;
    uint8_t pixelFormat;
    uint8_t channelsOrder;
    uint8_t mipmapCount;
};

// An image input's pixels, RGBA8, rows top first; supplied by the input-image lock callback.
struct SubstanceTextureInput
{
    SubstanceTexture mTexture;
    uint32_t mPixelFormat;
};

struct SubstanceInputDesc
{
    uint32_t inputId;
    uint32_t inputType;
    const char* identifier; // valid while the handle lives
    float defaultValue[4];
    float minimum;
    float maximum;
};

struct SubstanceOutputDesc
{
    uint32_t outputId;
    uint32_t usage;
    uint32_t format;
    uint32_t mipmaps;
};

// 32 per-processor switches (9 use, 1 do not use) and a memory budget in bytes (0 = none).
struct SubstanceHardResources
{
    uint8_t processors[32];
    uint8_t reserved[32];
    size_t systemMemoryBudget;
    size_t reserved2[4];
};
constexpr uint8_t kSubstanceProcessorUse = 9;
constexpr uint8_t kSubstanceProcessorDoNotUse = 1;

struct SubstanceShuffleChannel
{
    uint32_t outputUID;
    uint32_t channel;
    float levelMin;
    float levelMax;
};
struct SubstanceChannelShuffle
{
    SubstanceShuffleChannel channels[4]; // red, green, blue, alpha
    uint32_t useLevels;
};

struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

typedef void (*SubstanceOutputCompletedCallback)(SubstanceHandle* handle, uint32_t outputIndex, size_t jobUserData);
typedef void (*SubstanceOutOfMemoryCallback)(SubstanceHandle* handle, int memoryType);
typedef void* (*SubstanceMallocCallback)(size_t bytes, size_t alignment);
typedef void (*SubstanceFreeCallback)(void* buffer);
typedef void (*SubstanceInputImageLockCallback)(SubstanceHandle* handle, size_t jobUserData, uint32_t inputIndex,
                                                SubstanceTextureInput** current,
                                                const SubstanceTextureInput* preferred);
typedef void (*SubstanceInputImageUnlockCallback)(SubstanceHandle* handle, size_t jobUserData, uint32_t inputIndex,
                                                  SubstanceTextureInput* current);
typedef void (*SubstanceUIDCollisionCallback)(SubstanceLinkerHandle* handle, uint32_t collisionKind,
                                              uint32_t previousUID, uint32_t newUID);

// Engine.
uint32_t substanceContextInitImpl(SubstanceContext** context, void* userData, uint32_t version, uint32_t reserved);
uint32_t substanceContextSetCallback(SubstanceContext* context, uint32_t kind, void* callback);
void* substanceContextGetUserData(const SubstanceContext* context);
uint32_t substanceContextRelease(SubstanceContext* context);
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size,
                             void* reserved);
uint32_t substanceHandleRelease(SubstanceHandle* handle);
SubstanceContext* substanceHandleGetContext(const SubstanceHandle* handle);
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc);
uint32_t substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc);
// value: four floats or four 32-bit integers after the input's kind, a SubstanceTextureInput for an
// image input, or null (the default for an image input).
uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t options, uint32_t index, uint32_t type,
                                     const void* value, size_t jobUserData);
uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t options, const uint32_t* uids, uint32_t count,
                                    size_t jobUserData);
uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t options);
uint32_t substanceHandleFlush(SubstanceHandle* handle);
uint32_t substanceHandleGetOutputs(SubstanceHandle* handle, uint32_t options, uint32_t uid, uint32_t count,
                                   SubstanceTexture* out);
uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, uint32_t options, const SubstanceHardResources* resources,
                                   void* reserved, uint32_t reserved2);
// The budget and switches last handed to substanceHandleSwitchHard (tests and diagnostics).
uint32_t substanceHandleGetHardResources(const SubstanceHandle* handle, SubstanceHardResources* resources);
// The most threads that rendered one node in the last substanceHandleStart that rendered (0 before):
// one per processor switched on by substanceHandleSwitchHard, bounded by the machine's processors
// and by the image's rows, fewer when the system refused threads (tests and diagnostics).
uint32_t substanceHandleGetRenderThreads(const SubstanceHandle* handle, uint32_t* threads);

// Linker.
uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t flags);
uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback);
uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
uint32_t substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* outUID, uint32_t pixelFormat,
                                           uint32_t mipmapCount, uint32_t options,
                                           const SubstanceChannelShuffle* shuffle);
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid);
uint32_t substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, uint32_t uid, const int32_t value[4]);
// data stays valid until the handle is released or linked again.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);

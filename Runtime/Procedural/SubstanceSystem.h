#pragma once
// The procedural-material system: it renders procedural textures on its own threads, and the
// loaders wait for it before a load counts as integrated.
//
// The procedural material class creates the system when the classes are initialised and destroys
// it at their clean-up; tests may install their own. Counters may be changed from any thread. It
// owns a kit context whose callbacks reach the system through the context's user data; the
// generation step (outputs recorded as the kit completes them, memory budgets, processor switches)
// runs on the thread that generates.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class ProceduralMaterial;
class Texture;
struct SubstanceInput;
struct Vector4f;
class Image;
class ProceduralMaterialData;
struct LoadProgress;
struct ProceduralTextureData;
struct SubstanceData;

// A package's memory budget setting; the working level of the package being generated is one step up.
enum ProceduralCacheSize
{
    kCacheSize128MB = 0,
    kCacheSize256MB = 1,
    kCacheSize512MB = 2,
    kCacheSizeUnlimited = 3,
    kCacheSizeNone = 4
};

enum ProceduralProcessorUsage
{
    kProcessorUsageUnsupported = 0,
    kProcessorUsageOne = 1,
    kProcessorUsageHalf = 2,
    kProcessorUsageAll = 3
};

class SubstanceSystem
{
public:
    enum SubstanceMessageType : uint32_t
    {
        kMessageAddImageInputMaterial = 0,
        kMessageClearCache = 1,
        kMessageError = 2,
        kMessageIntegrate = 3,
        kMessageNone = 4,
        kMessageResumeProcessing = 5,
        kMessageProcessTextures = 6,
        kMessageClearMaterialCache = 7,
        kMessageAddToIntegration = 8,
        kMessageSyncAndGenerate = 9,
        kMessageReleaseHandle = 10,
        kMessageSyncMaterial = 11,
        kMessageOutputReady = 12,
        kMessageWaitFence = 13,
        kMessageGenerationDone = 14,
        kMessageExtractTexture = 15
    };
    struct SubstanceMessage
    {
        SubstanceMessageType type = kMessageNone;
        ProceduralMaterialData* data = nullptr;
        SubstanceHandle* handle = nullptr;
        int32_t materialID = 0;
        int32_t textureID = 0;
        uint32_t code = 0; // error code or CPU fence
        const char* text = nullptr;
        SubstanceTexture image{};
        Image* target = nullptr;       // the CPU image an extraction fills
        uint8_t* linkedData = nullptr; // freed with a released handle
    };
    // At most this many materials take their images per Update.
    static constexpr int s_maximumSubstancePerFrame = 40;

    // Creates the kit context and starts the worker "TavloSubstanceThread" at low priority; a start
    // that fails is logged, and work queued for the worker then stays queued.
    SubstanceSystem();
    virtual ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // True while messages, uploads or fences are pending (or a load's counters say so).
    bool IsProcessing() const;
    // Main thread, once per frame and from the preload step while the system is processing: hands
    // queued messages to the worker when it is idle, handles the worker's messages when their lock
    // is free (never waiting for it), and uploads the images of at most 40 materials. loading is
    // true while the preload manager loads.
    virtual void Update(bool loading);
    // Main thread: Update until idle.
    void WaitFinished() { WaitFinished(static_cast<LoadProgress*>(nullptr)); }
    // Update (on the main thread) until idle; with progress, every material packed meanwhile counts
    // as one processed item of the record.
    void WaitFinished(LoadProgress* progress);
    // Main thread: Update until the material's pending generations are done.
    void WaitFinished(const ProceduralMaterial* material);
    // Releases a kit handle, and frees the linked bytes it was made from (Substance label; null for
    // none): through the worker when called on the main thread while the worker owns a batch (the
    // handle may be in use there), else at once.
    void ReleaseSubstanceHandle(SubstanceHandle* handle, uint8_t* linkedData = nullptr);

    // Main thread: queues a generation of the material's outputs (clearCache false); a second request
    // before the next Update refreshes the first and takes back its count. The caller has counted the
    // request in the material's pending generations. A material without a kit handle is queued for
    // packing first. With clearCache the package's handle goes back to its configured budget (once
    // per handle while queued). A frozen material queues nothing (one error per material).
    void QueueSubstance(ProceduralMaterial* material, bool clearCache);
    void QueryClearCache(ProceduralMaterial* material) { QueueSubstance(material, true); }
    // Main thread: a new value of one of the material's inputs (texture for an image input) goes to
    // the material's Callback_SetSubstanceInput; dropped for a broken material.
    void QueueInput(ProceduralMaterial* material, SubstanceInput* input, const Vector4f& value, Texture* texture);
    // Main thread: every generation the worker meets until this point is dropped (its material's
    // count is given back).
    void ClearProcessingQueue();
    // Main thread: for a material without a kit handle, queues its integration unless one is queued
    // (true then); false for a broken material or one that has a handle.
    bool IsAlreadyLoadingOrQueueIfNot(ProceduralMaterial* material);
    void SubmitSubstanceThreadMessage(const SubstanceMessage& message);
    // Whether messages holds one of type whose data refers to substance, or to the material's id.
    static bool HasMessage(const std::vector<SubstanceMessage>& messages, SubstanceMessageType type,
                           const SubstanceData* substance);
    static bool HasMessage(const std::vector<SubstanceMessage>& messages, SubstanceMessageType type,
                           const ProceduralMaterial* material);
    const std::vector<SubstanceMessage>& GetQueuedWorkerMessages() const { return m_QueuedWorkerMessages; }
    // Animated materials step with the game time at each Update while the world plays: a material
    // is listed at its creation when it is animated, and unlisted at its clean-up.
    void NotifySubstanceCreation(const ProceduralMaterial* material);
    void RemoveFromAnimatedSubstanceList(int32_t instanceID);
    const std::vector<int32_t>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    // The last reference of a SubstanceData went: its handle's image-input materials are forgotten
    // and it no longer holds the working budget.
    void NotifySubstanceDataDestroyed(SubstanceData* data);
    // Main thread: every material that fed image inputs into handle and still exists lets go of its
    // converted input images (before the handle's cache is cleared).
    void ReleaseImageInputs(SubstanceHandle* handle);
    // Main thread: a cleaned material no longer feeds image inputs into handle.
    void RemoveMaterialWithImageInput(SubstanceHandle* handle, int32_t materialInstanceID);
    // Installs the kit's output-completed callback (OnOutputCompleted for null).
    void SetOutputCallback(SubstanceOutputCompletedCallback callback);
    SubstanceOutputCompletedCallback GetOutputCallback() const { return m_OutputCallback; }
    // Worker: cached images stand in for the generation's (a copy; nothing for the same map).
    void ForceSubstanceResults(const std::map<int32_t, SubstanceTexture>& results);
    size_t GetQueuedWorkerMessageCount() const { return m_QueuedWorkerMessages.size(); }
    int32_t GetPendingUploadCount() const { return m_PendingUploadCount.load(); }
    int32_t GetPendingFenceCount() const { return m_PendingFenceCount.load(); }
    // Worker: appends a message for the main thread, taking the main queue's lock unless held.
    void SubmitMainThreadMessage(const SubstanceMessage& message, bool lock);
    // Worker: an error logged on the main thread with the material (text of static lifetime).
    void SubstanceThreadErrorMessage(const char* text, int32_t materialInstanceID, uint32_t code);
    void LockMainThreadMessages();
    void UnlockMainThreadMessages();

    SubstanceContext* GetContext() const { return m_Context; }

    // Copies level 0 of a texture's pixels, scaled to the target's size and converted to its format,
    // into target, rows top first (normal maps of the DXT5nm layout made plain): at once on the main
    // thread, else through the main thread while the caller waits. A texture that is gone or whose
    // pixels cannot be read (logged once per texture) leaves target opaque red.
    void ExtractTexture(int32_t materialInstanceID, int32_t textureInstanceID, Image& target);
    // Worker: notes the material as one whose generation reads image inputs.
    void AddMaterialWithImageInput(SubstanceHandle* handle, int32_t materialInstanceID);
    bool HasImageInputMaterial(int32_t materialInstanceID) const;
    bool HasImageInputMaterial(SubstanceHandle* handle, int32_t materialInstanceID) const;

    // Main thread: create and install the process-wide system (nothing when one is installed), and
    // remove and destroy the one Initialize made.
    static void Initialize();
    static void Shutdown();

    // The budget in bytes of a cache size: 128, 256 or 512 MiB, 0 (no limit) for unlimited, 1 byte for
    // none and any other value.
    static size_t GetProceduralMemoryBudget(int cacheSize);
    // The 32 per-processor switches of a processor usage on a machine of processorCount processors.
    static void GetProcessorSwitches(int usage, int processorCount, uint8_t switches[32]);
    // Main thread: the worker runs at normal priority for half or all the processors, else low.
    void SetProcessorUsage(ProceduralProcessorUsage usage);
    ProceduralProcessorUsage GetProcessorUsage() const { return m_ProcessorUsage; }
    // Hands the processor switches and a budget to the data's kit handle: its working level's
    // (raised one step first with raiseLevel) or its configured size's. Without raiseLevel the handle
    // is started with no work so that the budget takes effect. Failures are logged.
    void ApplyMemoryBudget(SubstanceData* data, bool useWorkingLevel, bool raiseLevel);
    // Before each generation: the previous budgeted data back to its configured budget, this one to
    // its working budget.
    void UpdateMemoryBudget(SubstanceData* data);
    SubstanceData* GetBudgetedData() const { return m_BudgetedData.load(); }

    // Generation of one material's outputs on the calling thread: the inputs changed or dirty are
    // handed to its handle, the outputs they alter requested (every output with all outputs dirty or
    // a readable material, and those whose texture shows no valid output) and their images collected
    // by texture instance id (zeroed records for images that could not be fetched). False when
    // nothing is to be generated (the data has no handle, or no input changed and every output is
    // valid): the data's marks are cleared all the same.
    bool GenerateOutputs(ProceduralMaterialData* data);
    // The outputs asked from the kit in the generation in progress, by linked UID (ApplyOutputs).
    std::map<uint32_t, const ProceduralTextureData*>& GetOutputsByUID() { return m_OutputsByUID; }
    // The images of the last generation, owned by the caller once taken (freed with FreeImage).
    std::map<int32_t, SubstanceTexture>& GetGeneratedOutputs() { return m_GeneratedOutputs; }
    static void FreeImage(SubstanceTexture& image);

    // Kit callbacks (on the generating thread, inside the kit's work).
    static void* OnMalloc(size_t bytes, size_t alignment);
    static void OnFree(void* buffer);
    static void OnOutOfMemory(SubstanceHandle* handle, int memoryType);
    static void OnOutputCompleted(SubstanceHandle* handle, uint32_t outputIndex, size_t jobUserData);
    static void OnInputImageLock(SubstanceHandle* handle, size_t jobUserData, uint32_t inputIndex,
                                 SubstanceTextureInput** current, const SubstanceTextureInput* preferred);

    // Incremented by every load operation's Perform.
    std::atomic<int32_t> loadCount{0};
    std::atomic<int32_t> processingCount{0};
    std::atomic<int32_t> queuedCount{0};
    std::atomic<int32_t> integrationCount{0};
    // Generations handed to the kit (cached images make none).
    std::atomic<int32_t> m_GenerationCount{0};

private:
    static void* ThreadMain(void* system);
    bool StartWorker();
    void ProcessMessages(std::vector<SubstanceMessage>& messages);
    void HandleMessage(SubstanceMessage& message);
    void ProcessTextures(ProceduralMaterialData* data);
    void UploadPending();
    void Integrate();
    // Main thread: applies a copy's state to its material and destroys the copy; the material, or
    // null when it is gone.
    ProceduralMaterial* SyncMaterial(ProceduralMaterialData* data);

    SubstanceContext* m_Context = nullptr;
    Thread m_Thread;
    bool m_WorkerStartFailed = false;
    PlatformSemaphore m_WorkerSemaphore;
    PlatformSemaphore m_MainSemaphore;
    PlatformSemaphore m_ExtractSemaphore;
    std::atomic<int32_t> m_ExtractWaiting{0};
    std::map<SubstanceHandle*, std::set<int32_t>> m_ImageInputMaterials;
    std::vector<int32_t> m_AnimatedMaterials;
    std::set<int32_t> m_ReportedInputTextures;
    std::set<int32_t> m_ReportedFrozenMaterials;
    bool m_IsWaiting = false;
    SubstanceOutputCompletedCallback m_OutputCallback = nullptr;
    std::atomic<int32_t> m_PendingMessageCount{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    std::atomic<int32_t> m_MainQueueLock{0};
    std::atomic<int32_t> m_MainQueueWaiter{0};
    std::atomic<int32_t> m_ProcessingEnabled{1};
    std::atomic<int32_t> m_PendingUploadCount{0};
    std::atomic<int32_t> m_PendingFenceCount{0};
    std::atomic<int32_t> m_IntegrationRequests{0};
    std::vector<ProceduralMaterialData*> m_IntegrationList;
    std::vector<SubstanceMessage> m_QueuedWorkerMessages, m_WorkerBatch, m_MainThreadMessages;
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceTexture>>> m_PendingUploads;
    ProceduralProcessorUsage m_ProcessorUsage = kProcessorUsageOne;
    std::atomic<SubstanceData*> m_BudgetedData{nullptr};
    ProceduralMaterialData* m_ProcessingData = nullptr;
    std::map<uint32_t, const ProceduralTextureData*> m_OutputsByUID;
    std::map<int32_t, SubstanceTexture> m_GeneratedOutputs;
};

// The system, or null when there is none.
SubstanceSystem* GetSubstanceSystemPtr();
SubstanceSystem* GetSubstanceSystem();
// Installs the system (not owned); null removes it. While no load runs.
void SetSubstanceSystemPtr(SubstanceSystem* system);

#pragma once
// The procedural-material system: it renders procedural textures on its own threads, and the
// loaders wait for it before a load counts as integrated.
//
// Least real form: the system only exists once one is installed (tests do), so GetSubstanceSystemPtr
// answers null in the player. Counters may be changed from any thread. It owns a kit context whose
// callbacks reach the system through the context's user data; the generation step (outputs recorded
// as the kit completes them, memory budgets, processor switches) runs on the thread that generates.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Kits/Substance/Substance.h"

class ProceduralMaterialData;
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
    SubstanceSystem();
    virtual ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // True while any of the three work counters is above 0.
    bool IsProcessing() const;
    // Main thread, from the preload step while the system is processing; stopping is true while the
    // preload manager stops. Nothing to advance yet.
    virtual void Update(bool stopping);

    SubstanceContext* GetContext() const { return m_Context; }

    // The budget in bytes of a cache size: 128, 256 or 512 MiB, 0 (no limit) for unlimited, 1 byte for
    // none and any other value.
    static size_t GetProceduralMemoryBudget(int cacheSize);
    // The 32 per-processor switches of a processor usage on a machine of processorCount processors.
    static void GetProcessorSwitches(int usage, int processorCount, uint8_t switches[32]);
    void SetProcessorUsage(ProceduralProcessorUsage usage) { m_ProcessorUsage = usage; }
    ProceduralProcessorUsage GetProcessorUsage() const { return m_ProcessorUsage; }
    // Hands the processor switches and a budget to the data's kit handle: its working level's
    // (raised one step first with raiseLevel) or its configured size's. Without raiseLevel the handle
    // is started with no work so that the budget takes effect. Failures are logged.
    void ApplyMemoryBudget(SubstanceData* data, bool useWorkingLevel, bool raiseLevel);
    // Before each generation: the previous budgeted data back to its configured budget, this one to
    // its working budget.
    void UpdateMemoryBudget(SubstanceData* data);

    // Generation of one material's outputs on the calling thread: the data's textures are requested
    // from its handle and their images collected by texture instance id (zeroed records for images
    // that could not be fetched). False when the kit refuses the request.
    bool GenerateOutputs(ProceduralMaterialData* data);
    // The images of the last generation, owned by the caller once taken (freed with FreeImage).
    std::map<int32_t, SubstanceTexture>& GetGeneratedOutputs() { return m_GeneratedOutputs; }
    static void FreeImage(SubstanceTexture& image);

    // Kit callbacks (on the generating thread, inside the kit's work).
    static void* OnMalloc(size_t bytes, size_t alignment);
    static void OnFree(void* buffer);
    static void OnOutOfMemory(SubstanceHandle* handle, int memoryType);
    static void OnOutputCompleted(SubstanceHandle* handle, uint32_t outputIndex, size_t jobUserData);

    // Incremented by every load operation's Perform.
    std::atomic<int32_t> loadCount{0};
    std::atomic<int32_t> processingCount{0};
    std::atomic<int32_t> queuedCount{0};
    std::atomic<int32_t> integrationCount{0};

private:
    SubstanceContext* m_Context = nullptr;
    ProceduralProcessorUsage m_ProcessorUsage = kProcessorUsageOne;
    std::atomic<SubstanceData*> m_BudgetedData{nullptr};
    ProceduralMaterialData* m_ProcessingData = nullptr;
    std::map<uint32_t, const ProceduralTextureData*> m_OutputsByUID;
    std::map<int32_t, SubstanceTexture> m_GeneratedOutputs;
};

// The system, or null when there is none.
SubstanceSystem* GetSubstanceSystemPtr();
// Installs the system (not owned); null removes it. While no load runs.
void SetSubstanceSystemPtr(SubstanceSystem* system);

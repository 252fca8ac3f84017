#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"

namespace
{
std::atomic<SubstanceSystem*> s_SubstanceSystem{nullptr};

SubstanceSystem* SystemOf(SubstanceHandle* handle)
{
    return static_cast<SubstanceSystem*>(substanceContextGetUserData(substanceHandleGetContext(handle)));
}
} // namespace

SubstanceSystem::SubstanceSystem()
{
    if (substanceContextInitImpl(&m_Context, this, kSubstanceEngineVersion, 0) != kSubstanceOk)
    {
        ErrorString("Failed to initialize substance context");
        m_Context = nullptr;
        return;
    }
    substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutOfMemory, reinterpret_cast<void*>(&OnOutOfMemory));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted,
                                reinterpret_cast<void*>(&OnOutputCompleted));
}

SubstanceSystem::~SubstanceSystem()
{
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    if (m_Context)
        substanceContextRelease(m_Context);
}

bool SubstanceSystem::IsProcessing() const
{
    return processingCount.load(std::memory_order_acquire) > 0 || queuedCount.load(std::memory_order_acquire) > 0 ||
           integrationCount.load(std::memory_order_acquire) > 0;
}

void SubstanceSystem::Update(bool)
{
}

size_t SubstanceSystem::GetProceduralMemoryBudget(int cacheSize)
{
    switch (cacheSize)
    {
    case kCacheSize128MB:
        return 0x8000000;
    case kCacheSize256MB:
        return 0x10000000;
    case kCacheSize512MB:
        return 0x20000000;
    case kCacheSizeUnlimited:
        return 0;
    default:
        return 1;
    }
}

void SubstanceSystem::GetProcessorSwitches(int usage, int processorCount, uint8_t switches[32])
{
    const int count = std::max(1, processorCount);
    int used = 32;
    if (usage == kProcessorUsageOne)
        used = 1;
    else if (usage == kProcessorUsageHalf)
        used = std::max(1, count / 2);
    for (int i = 0; i < 32; ++i)
        switches[i] = i < used ? kSubstanceProcessorUse : kSubstanceProcessorDoNotUse;
}

void SubstanceSystem::ApplyMemoryBudget(SubstanceData* data, bool useWorkingLevel, bool raiseLevel)
{
    if (data == nullptr || data->m_Handle == nullptr)
        return;
    SubstanceHardResources resources{};
    GetProcessorSwitches(m_ProcessorUsage, systeminfo::GetProcessorCount(), resources.processors);
    if (raiseLevel)
        data->m_WorkingLevel = data->GetWorkingLevel() + 1;
    size_t budget = 0;
    if (useWorkingLevel)
    {
        budget = GetProceduralMemoryBudget(data->GetWorkingLevel());
        if (budget == 1)
            budget = GetProceduralMemoryBudget(kCacheSize128MB);
    }
    else
        budget = GetProceduralMemoryBudget(data->m_MemoryBudget);
    resources.systemMemoryBudget = budget;
    if (substanceHandleSwitchHard(data->m_Handle, 0, &resources, nullptr, 0) != kSubstanceOk)
        ErrorString("Failed to set substance memory budget");
    if (!raiseLevel && substanceHandleStart(data->m_Handle, 0) != kSubstanceOk)
        ErrorString("Failed to update substance memory budget");
}

void SubstanceSystem::UpdateMemoryBudget(SubstanceData* data)
{
    SubstanceData* previous = m_BudgetedData.exchange(nullptr);
    if (previous != nullptr && previous != data && previous->m_Handle != data->m_Handle)
        ApplyMemoryBudget(previous, false, false);
    ApplyMemoryBudget(data, true, false);
    m_BudgetedData.store(data);
}

bool SubstanceSystem::GenerateOutputs(ProceduralMaterialData* data)
{
    SubstanceData* substance = data != nullptr ? data->GetSubstanceData() : nullptr;
    if (substance == nullptr || substance->m_Handle == nullptr)
        return false;
    m_ProcessingData = data;
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    m_GeneratedOutputs.clear();
    m_OutputsByUID.clear();
    std::vector<uint32_t> uids;
    for (const ProceduralTextureData& texture : data->m_Textures)
    {
        m_OutputsByUID[texture.GetLinkedUID()] = &texture;
        uids.push_back(texture.GetLinkedUID());
    }
    UpdateMemoryBudget(substance);
    bool ok = substanceHandlePushOutputs(substance->m_Handle, kSubstanceOutputsByUID, uids.data(),
                                         uint32_t(uids.size()), 0) == kSubstanceOk;
    ok = ok && substanceHandleStart(substance->m_Handle, 0) == kSubstanceOk;
    m_OutputsByUID.clear();
    m_ProcessingData = nullptr;
    return ok;
}

void SubstanceSystem::FreeImage(SubstanceTexture& image)
{
    if (image.buffer)
        OnFree(image.buffer);
    image = SubstanceTexture{};
}

void* SubstanceSystem::OnMalloc(size_t bytes, size_t alignment)
{
    void* block = TAVLO_MALLOC_ALIGNED(kMemSubstance, bytes, std::max<size_t>(alignment, 16));
    if (block == nullptr)
        ErrorString(Format("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(uint32_t(bytes))).c_str());
    return block;
}

void SubstanceSystem::OnFree(void* buffer)
{
    TAVLO_FREE(kMemSubstance, buffer);
}

void SubstanceSystem::OnOutOfMemory(SubstanceHandle* handle, int)
{
    SubstanceSystem* system = SystemOf(handle);
    SubstanceData* data = system && system->m_ProcessingData ? system->m_ProcessingData->GetSubstanceData() : nullptr;
    if (data != nullptr && data->GetWorkingLevel() < kCacheSizeUnlimited)
        system->ApplyMemoryBudget(data, true, true);
}

void SubstanceSystem::OnOutputCompleted(SubstanceHandle* handle, uint32_t outputIndex, size_t)
{
    SubstanceSystem* system = SystemOf(handle);
    SubstanceOutputDesc desc{};
    if (system == nullptr || system->m_ProcessingData == nullptr ||
        substanceHandleGetOutputDesc(handle, outputIndex, &desc) != kSubstanceOk)
        return;
    const auto found = system->m_OutputsByUID.find(desc.outputId);
    if (found == system->m_OutputsByUID.end())
        return;
    const ProceduralTextureData& texture = *found->second;
    if (texture.GetLinkedUID() != desc.outputId)
    {
        WarningString(Format("Received Substance output %08x with no associated texture", desc.outputId).c_str());
        return;
    }
    // A failed fetch leaves the zeroed record: it is posted as any image, and its width of 0 keeps the
    // texture not generated.
    SubstanceTexture& image = system->m_GeneratedOutputs[texture.texture.GetInstanceID()];
    FreeImage(image);
    SubstanceData* data = system->m_ProcessingData->GetSubstanceData();
    if (substanceHandleGetOutputs(data->m_Handle, kSubstanceOutputsByUID, desc.outputId, 1, &image) != kSubstanceOk)
    {
        image = SubstanceTexture{};
        ErrorStringObject("Failed to retrieve substance texture data", system->m_ProcessingData->m_MaterialInstanceID);
    }
}

SubstanceSystem* GetSubstanceSystemPtr()
{
    return s_SubstanceSystem.load(std::memory_order_acquire);
}

void SetSubstanceSystemPtr(SubstanceSystem* system)
{
    s_SubstanceSystem.store(system, std::memory_order_release);
}

#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"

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
    substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageLock,
                                reinterpret_cast<void*>(&OnInputImageLock));
    m_WorkerSemaphore.Create();
    m_MainSemaphore.Create();
    m_ExtractSemaphore.Create();
}

bool SubstanceSystem::StartWorker()
{
    // The thread starts with the first batch of work: a game without procedural materials has none.
    if (m_Thread.IsRunning())
        return true;
    if (m_WorkerStartFailed)
        return false;
    m_Thread.SetName("TavloSubstanceThread");
    if (!m_Thread.Run(&ThreadMain, this))
    {
        ErrorString("Failed to start the substance thread: procedural textures are generated on the main thread");
        m_WorkerStartFailed = true;
        return false;
    }
    m_Thread.SetPriority(m_ProcessorUsage == kProcessorUsageHalf || m_ProcessorUsage == kProcessorUsageAll
                             ? kNormalPriority
                             : kLowPriority);
    return true;
}

SubstanceSystem::~SubstanceSystem()
{
    if (m_Thread.IsRunning())
    {
        m_Thread.SignalQuit();
        m_WorkerSemaphore.Signal();
        // A worker waiting for an extraction no Update will make goes on with a cleared image.
        if (m_ExtractWaiting.load() > 0)
            m_ExtractSemaphore.Signal();
        m_Thread.WaitForExit();
    }
    for (std::vector<SubstanceMessage>* messages : {&m_QueuedWorkerMessages, &m_WorkerBatch, &m_MainThreadMessages})
        for (SubstanceMessage& message : *messages)
        {
            delete message.data;
            FreeImage(message.image);
        }
    for (auto& entry : m_PendingUploads)
        for (auto& pair : entry.second)
            FreeImage(pair.second);
    for (ProceduralMaterialData* data : m_IntegrationList)
        delete data;
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    m_WorkerSemaphore.Destroy();
    m_MainSemaphore.Destroy();
    if (m_Context)
        substanceContextRelease(m_Context);
}

bool SubstanceSystem::IsProcessing() const
{
    return processingCount.load(std::memory_order_acquire) > 0 || queuedCount.load(std::memory_order_acquire) > 0 ||
           integrationCount.load(std::memory_order_acquire) > 0 || m_PendingMessageCount.load() > 0 ||
           m_PendingUploadCount.load() > 0 || m_PendingFenceCount.load() > 0;
}

void* SubstanceSystem::ThreadMain(void* user)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(user);
    while (!system->m_Thread.IsQuitSignaled())
    {
        system->m_WorkerSemaphore.WaitForSignal();
        system->ProcessMessages(system->m_WorkerBatch);
        system->m_WorkerBusy.exchange(0);
    }
    return nullptr;
}

void SubstanceSystem::SubmitSubstanceThreadMessage(const SubstanceMessage& message)
{
    m_PendingMessageCount.fetch_add(1);
    m_QueuedWorkerMessages.push_back(message);
}

void SubstanceSystem::LockMainThreadMessages()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_MainQueueLock.compare_exchange_strong(expected, 1))
            return;
        // The main thread signals once after it handled the messages and released the lock.
        m_MainQueueWaiter.store(1);
        expected = 0;
        if (m_MainQueueLock.compare_exchange_strong(expected, 1))
        {
            int32_t waiting = 1;
            if (!m_MainQueueWaiter.compare_exchange_strong(waiting, 0))
                m_MainSemaphore.WaitForSignal(); // the main thread took the flag and signals
            return;
        }
        m_MainSemaphore.WaitForSignal();
    }
}

void SubstanceSystem::UnlockMainThreadMessages()
{
    m_MainQueueLock.store(0);
}

void SubstanceSystem::SubmitMainThreadMessage(const SubstanceMessage& message, bool lock)
{
    if (lock)
        LockMainThreadMessages();
    m_PendingMessageCount.fetch_add(1);
    m_MainThreadMessages.push_back(message);
    if (lock)
        UnlockMainThreadMessages();
}

void SubstanceSystem::SubstanceThreadErrorMessage(const char* text, int32_t materialInstanceID, uint32_t code)
{
    SubstanceMessage error;
    error.type = kMessageError;
    error.text = text;
    error.materialID = materialInstanceID;
    error.code = code;
    SubmitMainThreadMessage(error, true);
}

void SubstanceSystem::SetProcessorUsage(ProceduralProcessorUsage usage)
{
    m_ProcessorUsage = usage;
    if (m_Thread.IsRunning())
        m_Thread.SetPriority(usage == kProcessorUsageHalf || usage == kProcessorUsageAll ? kNormalPriority
                                                                                         : kLowPriority);
}

void SubstanceSystem::ProcessMessages(std::vector<SubstanceMessage>& messages)
{
    if (messages.empty())
        return;
    const size_t handled = messages.size();
    for (SubstanceMessage& message : messages)
    {
        HandleMessage(message);
        m_PendingMessageCount.fetch_sub(1);
    }
    messages.clear();
    if (handled > 32)
        std::vector<SubstanceMessage>().swap(messages);
}

namespace
{
ProceduralMaterial* MaterialOf(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(instanceID)) : nullptr;
}
} // namespace

void SubstanceSystem::HandleMessage(SubstanceMessage& message)
{
    switch (message.type)
    {
    case kMessageError:
    {
        ProceduralMaterial* material = MaterialOf(message.materialID);
        ErrorStringObject(Format("%s Material(%s) Error Code (%u)", message.text ? message.text : "",
                                 material ? material->GetName() : "INVALID", message.code)
                              .c_str(),
                          material ? material->GetInstanceID() : 0);
        break;
    }
    case kMessageResumeProcessing:
        m_ProcessingEnabled.store(1);
        break;
    case kMessageProcessTextures:
        ProcessTextures(message.data);
        message.data = nullptr;
        break;
    case kMessageSyncMaterial:
        SyncMaterial(message.data);
        message.data = nullptr;
        break;
    case kMessageSyncAndGenerate:
        if (ProceduralMaterial* material = SyncMaterial(message.data))
            QueueSubstance(material, false);
        message.data = nullptr;
        break;
    case kMessageAddToIntegration:
        m_IntegrationList.push_back(message.data);
        message.data = nullptr;
        break;
    case kMessageIntegrate:
        Integrate();
        break;
    case kMessageClearCache:
        ApplyMemoryBudget(message.data->GetSubstanceData(), false, false);
        delete message.data;
        message.data = nullptr;
        break;
    case kMessageReleaseHandle:
        substanceHandleRelease(message.handle);
        break;
    case kMessageOutputReady:
        m_PendingUploads[message.materialID].push_back({message.textureID, message.image});
        message.image = SubstanceTexture{};
        m_PendingUploadCount.fetch_add(1);
        break;
    case kMessageWaitFence:
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->WaitOnCPUFence(message.code);
        m_PendingFenceCount.fetch_sub(1);
        break;
    case kMessageExtractTexture:
        ExtractTexture(message.materialID, message.textureID, *message.target);
        m_ExtractSemaphore.Signal();
        break;
    case kMessageAddImageInputMaterial:
        m_ImageInputMaterials.insert(message.materialID);
        break;
    case kMessageGenerationDone:
        if (ProceduralMaterial* material =
                dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(message.materialID)))
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        break;
    default:
        break;
    }
}

void SubstanceSystem::ProcessTextures(ProceduralMaterialData* data)
{
    SubstanceMessage done;
    done.type = kMessageGenerationDone;
    done.materialID = data->m_MaterialInstanceID;
    if (m_ProcessingEnabled.load() <= 0)
    {
        SubmitMainThreadMessage(done, true);
        delete data;
        return;
    }
    // Cached images stand in for a generation only when every output has one.
    std::string folder;
    Cache* cache = GetCachingManager().GetCurrentCache();
    if (cache != nullptr &&
        (data->m_LoadingBehavior == kProceduralCache || data->m_LoadingBehavior == kProceduralDoNothingAndCache) &&
        !data->IsFlagged(kProceduralFlagCacheInvalid))
        folder = cache->GetFolder(GetProceduralCacheFolderName(data->m_Hash), true);
    std::set<uint32_t> cached;
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    m_GeneratedOutputs.clear();
    bool ok = ReadProceduralCache(*data, folder, m_GeneratedOutputs, cached);
    if (!ok)
    {
        cached.clear();
        ok = GenerateOutputs(data);
        // Reading deletes a folder whose files were all damaged; writing makes it again.
        if (ok && !folder.empty())
            WriteProceduralCache(*data, cache->GetFolder(GetProceduralCacheFolderName(data->m_Hash), true),
                                 m_GeneratedOutputs, cached, cache);
    }
    // The material's state and all of its images reach the main thread in one batch.
    LockMainThreadMessages();
    SubstanceMessage sync;
    sync.type = kMessageSyncMaterial;
    sync.data = data;
    sync.materialID = data->m_MaterialInstanceID;
    SubmitMainThreadMessage(sync, false);
    if (ok)
        for (auto& entry : m_GeneratedOutputs)
        {
            SubstanceMessage ready;
            ready.type = kMessageOutputReady;
            ready.materialID = done.materialID;
            ready.textureID = entry.first;
            ready.image = entry.second;
            entry.second = SubstanceTexture{};
            SubmitMainThreadMessage(ready, false);
        }
    else
        SubmitMainThreadMessage(done, false);
    m_GeneratedOutputs.clear();
    UnlockMainThreadMessages();
}

void SubstanceSystem::Integrate()
{
    if (m_IntegrationList.empty())
        return;
    ProceduralMaterial::PackSubstances(m_IntegrationList, m_Context);
    LockMainThreadMessages();
    for (ProceduralMaterialData* data : m_IntegrationList)
    {
        SubstanceMessage message;
        message.type = data->IsFlagged(kProceduralFlagBroken) ? kMessageSyncMaterial : kMessageSyncAndGenerate;
        message.data = data;
        message.materialID = data->m_MaterialInstanceID;
        SubmitMainThreadMessage(message, false);
    }
    UnlockMainThreadMessages();
    m_IntegrationList.clear();
}

ProceduralMaterial* SubstanceSystem::SyncMaterial(ProceduralMaterialData* data)
{
    ProceduralMaterial* material = MaterialOf(data->m_MaterialInstanceID);
    if (material)
        material->SetData(*data);
    delete data;
    return material;
}

bool SubstanceSystem::IsAlreadyLoadingOrQueueIfNot(ProceduralMaterial* material)
{
    if ((material->m_Flags & kProceduralFlagBroken) != 0 ||
        (material->GetSubstanceData() && material->GetSubstanceData()->m_Handle))
        return false;
    for (const SubstanceMessage& queued : m_QueuedWorkerMessages)
        if (queued.type == kMessageAddToIntegration && queued.materialID == material->GetInstanceID())
            return true;
    SubstanceMessage message;
    message.type = kMessageAddToIntegration;
    message.data = new ProceduralMaterialData();
    message.data->CopyFromMaterial(*material);
    message.materialID = material->GetInstanceID();
    SubmitSubstanceThreadMessage(message);
    m_IntegrationRequests.fetch_add(1);
    return false;
}

void SubstanceSystem::Update(bool)
{
    if (m_IntegrationRequests.exchange(0) > 0)
    {
        SubstanceMessage integrate;
        integrate.type = kMessageIntegrate;
        SubmitSubstanceThreadMessage(integrate);
    }
    int32_t unlocked = 0;
    if (m_MainQueueLock.compare_exchange_strong(unlocked, 1))
    {
        ProcessMessages(m_MainThreadMessages);
        m_MainQueueLock.store(0);
        int32_t waiting = 1;
        if (m_MainQueueWaiter.compare_exchange_strong(waiting, 0))
            m_MainSemaphore.Signal();
    }
    int32_t idle = 0;
    if (!m_QueuedWorkerMessages.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_QueuedWorkerMessages.swap(m_WorkerBatch);
        if (StartWorker())
            m_WorkerSemaphore.Signal();
        else
        {
            ProcessMessages(m_WorkerBatch);
            m_WorkerBusy.exchange(0);
        }
    }
    UploadPending();
}

void SubstanceSystem::UploadPending()
{
    const size_t n = std::min(m_PendingUploads.size(), size_t(s_maximumSubstancePerFrame));
    for (size_t i = 0; i < n; ++i)
    {
        auto entry = m_PendingUploads.begin();
        ProceduralMaterial* material = dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(entry->first));
        std::map<int32_t, SubstanceTexture> uploaded;
        for (auto& pair : entry->second)
        {
            ProceduralTexture* texture =
                material ? dynamic_pptr_cast<ProceduralTexture>(Object::IDToPointer(pair.first)) : nullptr;
            if (texture != nullptr)
            {
                texture->UploadSubstanceTexture(pair.second);
                SubstanceTexture& kept = uploaded[pair.first];
                FreeImage(kept);
                kept = pair.second;
            }
            else
                FreeImage(pair.second);
            m_PendingUploadCount.fetch_sub(1);
        }
        if (material)
        {
            if ((material->m_Flags & kProceduralFlagLoading) != 0)
            {
                material->m_Flags &= ~uint32_t(kProceduralFlagLoading);
                if (SubstanceData* substance = material->GetSubstanceData())
                    substance->OnMaterialFinishedLoading();
            }
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        }
        for (auto& kept : uploaded)
            FreeImage(kept.second);
        m_PendingUploads.erase(entry);
    }
    // The worker waits for the device before its next messages, so generation never runs more than
    // one upload batch ahead of it.
    if (n > 0 && m_PendingUploadCount.load() == 0)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        SubstanceMessage fence;
        fence.type = kMessageWaitFence;
        fence.code = device ? device->InsertCPUFence() : 0;
        m_PendingFenceCount.fetch_add(1);
        SubmitSubstanceThreadMessage(fence);
    }
}

void SubstanceSystem::WaitFinished()
{
    while (IsProcessing())
    {
        Update(false);
        Thread::Sleep(0.001);
    }
}

void SubstanceSystem::WaitFinished(const ProceduralMaterial* material)
{
    while (material->m_PendingGenerations != 0)
    {
        Update(false);
        Thread::Sleep(0.001);
    }
}

void SubstanceSystem::ReleaseSubstanceHandle(SubstanceHandle* handle)
{
    if (m_WorkerBusy.load() > 0)
    {
        SubstanceMessage release;
        release.type = kMessageReleaseHandle;
        release.handle = handle;
        SubmitSubstanceThreadMessage(release);
    }
    else
        substanceHandleRelease(handle);
}

void SubstanceSystem::QueueSubstance(ProceduralMaterial* material, bool clearCache)
{
    if (material == nullptr || (material->m_Flags & kProceduralFlagBroken) != 0)
        return;
    SubstanceData* substance = material->GetSubstanceData();
    if (clearCache && substance && substance->m_Handle)
    {
        for (const SubstanceMessage& queued : m_QueuedWorkerMessages)
            if (queued.type == kMessageClearCache && queued.data && queued.data->GetSubstanceData() == substance)
                return;
        SubstanceMessage clear;
        clear.type = kMessageClearCache;
        clear.data = new ProceduralMaterialData();
        clear.data->CopyFromMaterial(*material);
        clear.materialID = material->GetInstanceID();
        SubmitSubstanceThreadMessage(clear);
        return;
    }
    if (clearCache)
        return;
    if (substance == nullptr || substance->m_Handle == nullptr)
    {
        // Packed first: the generation is queued again once the material has its handle.
        if (IsAlreadyLoadingOrQueueIfNot(material))
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        return;
    }
    for (SubstanceMessage& queued : m_QueuedWorkerMessages)
        if (queued.type == kMessageProcessTextures && queued.data &&
            queued.data->m_MaterialInstanceID == material->GetInstanceID())
        {
            queued.data->CopyFromMaterial(*material);
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
            return;
        }
    SubstanceMessage message;
    message.type = kMessageProcessTextures;
    message.data = new ProceduralMaterialData();
    message.data->CopyFromMaterial(*material);
    message.materialID = material->GetInstanceID();
    SubmitSubstanceThreadMessage(message);
}

void SubstanceSystem::ClearProcessingQueue()
{
    m_ProcessingEnabled.exchange(0);
    SubstanceMessage resume;
    resume.type = kMessageResumeProcessing;
    SubmitSubstanceThreadMessage(resume);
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
    m_GenerationCount.fetch_add(1);
    // The material's input values, each as the kit's input kind takes it (integers truncated).
    for (const SubstanceInput& input : data->m_Inputs)
    {
        SubstanceInputDesc desc{};
        if (input.internalIndex < 0 ||
            substanceHandleGetInputDesc(substance->m_Handle, uint32_t(input.internalIndex), &desc) != kSubstanceOk ||
            desc.inputType == kSubstanceInputImage)
            continue;
        const float floats[4] = {input.value.x, input.value.y, input.value.z, input.value.w};
        int32_t integers[4] = {};
        for (int k = 0; k < 4; ++k)
            integers[k] = std::isfinite(floats[k]) ? int32_t(std::clamp(floats[k], -2147483520.0f, 2147483520.0f)) : 0;
        const void* value = IsSubstanceIntegerInput(desc.inputType) ? static_cast<const void*>(integers)
                                                                    : static_cast<const void*>(floats);
        if (substanceHandlePushSetInput(substance->m_Handle, 0, uint32_t(input.internalIndex), desc.inputType, value,
                                        0) != kSubstanceOk)
            ErrorStringObject("Failed to set substance input", data->m_MaterialInstanceID);
    }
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

void SubstanceSystem::OnInputImageLock(SubstanceHandle* handle, size_t, uint32_t inputIndex,
                                       SubstanceTextureInput** current, const SubstanceTextureInput* preferred)
{
    SubstanceSystem* system = SystemOf(handle);
    if (system == nullptr || system->m_ProcessingData == nullptr || preferred == nullptr || current == nullptr)
        return;
    *current = const_cast<SubstanceTextureInput*>(
        system->m_ProcessingData->ApplyTextureInput(int(inputIndex), *preferred, system));
}

void SubstanceSystem::ExtractTexture(int32_t materialInstanceID, int32_t textureInstanceID, Image& target)
{
    if (!Thread::CurrentThreadIsMainThread())
    {
        SubstanceMessage message;
        message.type = kMessageExtractTexture;
        message.materialID = materialInstanceID;
        message.textureID = textureInstanceID;
        message.target = &target;
        // The destructor asks the thread to quit before it looks for a waiting worker, and this
        // counts itself before it looks for the quit: one of the two sees the other.
        m_ExtractWaiting.fetch_add(1);
        if (m_Thread.IsQuitSignaled())
        {
            m_ExtractWaiting.fetch_sub(1);
            target.ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearModeAll);
            return;
        }
        SubmitMainThreadMessage(message, true);
        m_ExtractSemaphore.WaitForSignal();
        m_ExtractWaiting.fetch_sub(1);
        return;
    }
    const Texture2D* texture =
        textureInstanceID != 0 ? dynamic_pptr_cast<Texture2D>(Object::IDToPointer(textureInstanceID)) : nullptr;
    if (texture == nullptr || !texture->ExtractImageInternal(&target, ImageReference::kBlitModeBilinear, 0))
        target.ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearModeAll);
}

void SubstanceSystem::AddMaterialWithImageInput(SubstanceHandle* handle, int32_t materialInstanceID)
{
    SubstanceMessage message;
    message.type = kMessageAddImageInputMaterial;
    message.handle = handle;
    message.materialID = materialInstanceID;
    if (Thread::CurrentThreadIsMainThread())
        m_ImageInputMaterials.insert(materialInstanceID);
    else
        SubmitMainThreadMessage(message, true);
}

namespace
{
SubstanceSystem* s_OwnedSystem = nullptr;
}

void SubstanceSystem::Initialize()
{
    if (GetSubstanceSystemPtr() != nullptr)
        return;
    s_OwnedSystem = TAVLO_NEW(SubstanceSystem, kMemSubstance)();
    SetSubstanceSystemPtr(s_OwnedSystem);
}

void SubstanceSystem::Shutdown()
{
    if (s_OwnedSystem == nullptr)
        return;
    if (GetSubstanceSystemPtr() == s_OwnedSystem)
        SetSubstanceSystemPtr(nullptr);
    TAVLO_DELETE(s_OwnedSystem, kMemSubstance);
    s_OwnedSystem = nullptr;
}

SubstanceSystem* GetSubstanceSystem()
{
    return GetSubstanceSystemPtr();
}

SubstanceSystem* GetSubstanceSystemPtr()
{
    return s_SubstanceSystem.load(std::memory_order_acquire);
}

void SetSubstanceSystemPtr(SubstanceSystem* system)
{
    s_SubstanceSystem.store(system, std::memory_order_release);
}

/*
 * Generates procedural textures on one worker thread and passes work between it and the main
 * thread as messages. The main thread queues requests, and Update hands the queue to an idle
 * worker as one batch. The worker packs or generates and posts states and images back, which a
 * later Update applies and UploadPending uploads. m_WorkerBusy guards the batch, and the
 * m_MainQueueLock handshake guards the messages posted back. A material's m_PendingGenerations
 * counts the generations it still expects, and WaitFinished relies on it. If the thread cannot
 * start, batches run on the main thread.
 */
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
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureUsageMode.h"

namespace
{
// Stored with release and loaded with acquire order, so a thread that sees the pointer also sees
// the constructed system.
std::atomic<SubstanceSystem*> s_SubstanceSystem{nullptr};

// The constructor passes the system as the context's user data, which lets the static kit
// callbacks find it again from a handle.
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
    // The memory callbacks belong together: FreeImage returns image buffers filled by the kit
    // through OnFree, so they have to come from OnMalloc.
    substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutOfMemory, reinterpret_cast<void*>(&OnOutOfMemory));
    // Null installs the default, OnOutputCompleted.
    SetOutputCallback(nullptr);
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
    // A failed start is remembered, so the error is logged once and later batches go straight to
    // the main thread.
    if (m_WorkerStartFailed)
        return false;
    m_Thread.SetName("TavloSubstanceThread");
    if (!m_Thread.Run(&ThreadMain, this))
    {
        ErrorString("Failed to start the substance thread: procedural textures are generated on the main thread");
        m_WorkerStartFailed = true;
        return false;
    }
    // SetProcessorUsage changes the priority of a running thread only, so a usage chosen before
    // the first batch takes effect here.
    m_Thread.SetPriority(m_ProcessorUsage == kProcessorUsageHalf || m_ProcessorUsage == kProcessorUsageAll
                             ? kNormalPriority
                             : kLowPriority);
    return true;
}

SubstanceSystem::~SubstanceSystem()
{
    if (m_Thread.IsRunning())
    {
        // Quit is signaled before the semaphore, so that a worker woken from its idle wait finds
        // the quit when it tests its loop condition again.
        m_Thread.SignalQuit();
        m_WorkerSemaphore.Signal();
        // A worker waiting for an extraction no Update will make goes on with a cleared image.
        if (m_ExtractWaiting.load() > 0)
            m_ExtractSemaphore.Signal();
        m_Thread.WaitForExit();
    }
    // With the worker gone, its batch can be walked here as well. Handlers clear the data and
    // image they take over, so whatever is still set was never taken and is freed here.
    for (std::vector<SubstanceMessage>* messages : {&m_QueuedWorkerMessages, &m_WorkerBatch, &m_MainThreadMessages})
        for (SubstanceMessage& message : *messages)
        {
            delete message.data;
            FreeImage(message.image);
            // Only a release message owns its handle; an image input message carries one merely as
            // a key.
            if (message.type == kMessageReleaseHandle && message.handle)
                substanceHandleRelease(message.handle);
            if (message.type == kMessageReleaseHandle && message.linkedData)
                TAVLO_FREE(kMemSubstance, message.linkedData);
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
    // Goes last, because deleting the data above may still release handles made from this context.
    if (m_Context)
        substanceContextRelease(m_Context);
}

bool SubstanceSystem::IsProcessing() const
{
    // Messages count from submission until their handler has returned, uploads until they are done
    // or dropped, and fences until the worker has waited on them. Images held back for a later
    // frame therefore keep a wait going even when no message is left.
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
        // Clearing the flag hands m_WorkerBatch back to Update. Done any earlier, Update could
        // swap the vector while ProcessMessages still walks it.
        system->m_WorkerBusy.exchange(0);
    }
    return nullptr;
}

// The queue has no lock: only the main thread adds to it, and Update moves it to the worker as a
// whole. The message is counted before it is added, so IsProcessing cannot miss it.
void SubstanceSystem::SubmitSubstanceThreadMessage(const SubstanceMessage& message)
{
    m_PendingMessageCount.fetch_add(1);
    m_QueuedWorkerMessages.push_back(message);
}

// Used by the worker, and by the main thread when it runs a batch itself. A handler that Update
// runs from m_MainThreadMessages must not call this: Update already holds the lock and is also the
// one that would signal, so the call would not return.
void SubstanceSystem::LockMainThreadMessages()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_MainQueueLock.compare_exchange_strong(expected, 1))
            return;
        // The main thread signals once after it handled the messages and released the lock.
        m_MainQueueWaiter.store(1);
        // The second try closes a gap. The main thread may have released the lock and found no
        // waiter just before the flag was stored, and sleeping now would last until some later
        // Update.
        expected = 0;
        if (m_MainQueueLock.compare_exchange_strong(expected, 1))
        {
            // The lock was free after all, so the flag is taken back. If the main thread took it
            // first, its signal is on the way and has to be consumed here, or a later wait would
            // return too early.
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
    // No signal is needed, because Update only tries the lock and, when that fails, leaves the
    // messages for its next call.
    m_MainQueueLock.store(0);
}

// Pass lock as false only while already holding the lock, as ProcessTextures and Integrate do to
// post several messages as one group.
void SubstanceSystem::SubmitMainThreadMessage(const SubstanceMessage& message, bool lock)
{
    if (lock)
        LockMainThreadMessages();
    m_PendingMessageCount.fetch_add(1);
    m_MainThreadMessages.push_back(message);
    if (lock)
        UnlockMainThreadMessages();
}

// The message keeps the text pointer and does not copy the characters, so text has to outlive the
// handling on the main thread; a string literal does.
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
    // A handler may submit to the other queues but not to the one being walked, since push_back
    // could move its elements.
    for (SubstanceMessage& message : messages)
    {
        HandleMessage(message);
        // Lowered only after the handler has returned. Whatever the handler submitted is counted
        // by then, so the total does not touch zero between two linked steps.
        m_PendingMessageCount.fetch_sub(1);
    }
    messages.clear();
    // clear() keeps the capacity, so after a large batch the storage itself is given back: 32
    // messages keep it, 33 free it.
    if (handled > 32)
        std::vector<SubstanceMessage>().swap(messages);
}

namespace
{
// Finds a loaded material only and does not read one from disk. An id of 0 or an object of another
// type gives null.
ProceduralMaterial* MaterialOf(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(instanceID)) : nullptr;
}

// The material of an id, read from its file when it is not loaded.
ProceduralMaterial* ResolveMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return dynamic_pptr_cast<ProceduralMaterial>(object);
}

bool IsDoNothingBehavior(int32_t behavior)
{
    return behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache;
}
} // namespace

// Serves both threads: the worker passes its batch, the main thread the messages posted back. A
// handler that hands message.data on or deletes it also sets it to null, so that the destructor
// does not delete it again.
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
        // A material destroyed in the meantime gives null, and then nothing is queued.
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
        if (message.handle)
            substanceHandleRelease(message.handle);
        if (message.linkedData)
            TAVLO_FREE(kMemSubstance, message.linkedData);
        message.handle = nullptr;
        message.linkedData = nullptr;
        break;
    case kMessageOutputReady:
        // Images are grouped by material, so that UploadPending handles the outputs of one
        // material together. Emptying the record leaves the pending list as the only owner of the
        // buffer.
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
        // The worker sleeps in its own ExtractTexture call while this runs, which keeps the target
        // it passed alive. The signal must come after the image is written.
        ExtractTexture(message.materialID, message.textureID, *message.target);
        m_ExtractSemaphore.Signal();
        break;
    case kMessageAddImageInputMaterial:
        m_ImageInputMaterials[message.handle].insert(message.materialID);
        break;
    case kMessageClearMaterialCache:
        if (ProceduralMaterial* material = ResolveMaterial(message.materialID))
            QueueSubstance(material, true);
        break;
    case kMessageGenerationDone:
        // The clamp matters: WaitFinished loops while the count is not 0, so a negative count
        // would keep it waiting.
        if (ProceduralMaterial* material =
                dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(message.materialID)))
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        break;
    default:
        break;
    }
}

// Takes ownership of data: it is deleted when processing is switched off, otherwise it travels
// back to the main thread in the sync message.
void SubstanceSystem::ProcessTextures(ProceduralMaterialData* data)
{
    SubstanceMessage done;
    done.type = kMessageGenerationDone;
    done.materialID = data->m_MaterialInstanceID;
    // A generation dropped by ClearProcessingQueue still reports itself as done, or a wait for the
    // material would not end.
    if (m_ProcessingEnabled.load() <= 0)
    {
        SubmitMainThreadMessage(done, true);
        delete data;
        return;
    }
    // Cached images stand in for a generation only when every output has one.
    std::string folder;
    // folder stays empty unless the material caches its outputs and its cache is still valid. An
    // empty folder below means that no outputs are forced dirty and no files are written.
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
        // Outputs whose files could not stand in are made again, changed or not.
        if (!folder.empty())
            data->EnableFlag(kProceduralFlagAllOutputsDirty);
        ok = GenerateOutputs(data);
        // Reading deletes a folder whose files were all damaged; writing makes it again.
        if (ok && !folder.empty())
            WriteProceduralCache(*data, cache->GetFolder(GetProceduralCacheFolderName(data->m_Hash), true),
                                 m_GeneratedOutputs, cached, cache);
    }
    // The material's state and all of its images reach the main thread in one batch.
    LockMainThreadMessages();
    // The state is posted ahead of the images, so the material is up to date before any image is
    // listed for upload.
    SubstanceMessage sync;
    sync.type = kMessageSyncMaterial;
    sync.data = data;
    sync.materialID = data->m_MaterialInstanceID;
    SubmitMainThreadMessage(sync, false);
    // With images posted, UploadPending gives the pending generation back once they are uploaded.
    // When nothing was made there is no upload, and the done message gives it back instead.
    if (ok)
        for (auto& entry : m_GeneratedOutputs)
        {
            SubstanceMessage ready;
            ready.type = kMessageOutputReady;
            ready.materialID = done.materialID;
            ready.textureID = entry.first;
            ready.image = entry.second;
            // The message owns the buffer now; the emptied entry keeps it from being freed twice.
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
    const bool playing = IsWorldPlaying();
    bool trim = false;
    // Held over the whole loop, so the main thread receives the states of a batch together and
    // cannot delete any of the data while it is still read here.
    LockMainThreadMessages();
    for (ProceduralMaterialData* data : m_IntegrationList)
    {
        SubstanceMessage message;
        // A do-nothing material that nobody asked to generate only takes its packed state while playing.
        const bool applyOnly =
            data->IsFlagged(kProceduralFlagBroken) || (!data->IsFlagged(kProceduralFlagGenerateRequested) && playing &&
                                                       IsDoNothingBehavior(data->m_LoadingBehavior));
        // While playing, a do-nothing material without a request is only synced. Outside play the
        // same material is synced and generated.
        message.type = applyOnly ? kMessageSyncMaterial : kMessageSyncAndGenerate;
        if (!applyOnly && !IsDoNothingBehavior(data->m_LoadingBehavior))
            trim = true;
        // From here the message owns the data, which is why the list is later cleared without
        // deleting anything.
        message.data = data;
        message.materialID = data->m_MaterialInstanceID;
        SubmitMainThreadMessage(message, false);
        // A material that cannot be packed never generates: a generation counted for it is given back.
        if (data->IsFlagged(kProceduralFlagBroken))
        {
            SubstanceMessage done;
            done.type = kMessageGenerationDone;
            done.materialID = data->m_MaterialInstanceID;
            SubmitMainThreadMessage(done, false);
        }
    }
    // After the first generations the shared handle goes back to its configured budget.
    if (trim)
    {
        // Posted behind the sync messages, so the main thread queues this trim after the
        // generations those messages lead to.
        SubstanceMessage clear;
        clear.type = kMessageClearMaterialCache;
        // The entry belongs to a posted message already, but the lock is still held, so the main
        // thread cannot have deleted it.
        clear.materialID = m_IntegrationList.back()->m_MaterialInstanceID;
        SubmitMainThreadMessage(clear, false);
    }
    UnlockMainThreadMessages();
    m_IntegrationList.clear();
}

// Copies the worker's state into the material if that is still loaded, and deletes the data in
// both cases. Callers must clear their pointer.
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
    // True is returned only when a packing request for this material is still in the queue. False
    // covers a broken material, one that already has its handle, and one whose request is queued
    // by this very call, so false does not mean that the material is loaded.
    if ((material->m_Flags & kProceduralFlagBroken) != 0 ||
        (material->GetSubstanceData() && material->GetSubstanceData()->m_Handle))
        return false;
    if (HasMessage(m_QueuedWorkerMessages, kMessageAddToIntegration, material))
        return true;
    SubstanceMessage message;
    message.type = kMessageAddToIntegration;
    // The worker gets a copy, so the main thread may go on changing the material; the packed
    // result comes back through SyncMaterial.
    message.data = new ProceduralMaterialData();
    message.data->CopyFromMaterial(*material);
    message.materialID = material->GetInstanceID();
    SubmitSubstanceThreadMessage(message);
    m_IntegrationRequests.fetch_add(1);
    return false;
}

void SubstanceSystem::Update(bool loading)
{
    // Queued behind the add messages of this round, so that one integration packs them all into
    // one shared handle. Three materials requested since the last Update give three adds and a
    // single integrate message.
    if (m_IntegrationRequests.exchange(0) > 0)
    {
        SubstanceMessage integrate;
        integrate.type = kMessageIntegrate;
        SubmitSubstanceThreadMessage(integrate);
    }
    int32_t unlocked = 0;
    // Only a try: while the worker is posting, the frame goes on and the messages wait for the
    // next call.
    if (m_MainQueueLock.compare_exchange_strong(unlocked, 1))
    {
        ProcessMessages(m_MainThreadMessages);
        m_MainQueueLock.store(0);
        // Looked at after the lock is released, so that a worker woken here can take it.
        // Exchanging the flag also settles which side answers for the signal, as
        // LockMainThreadMessages does the same from its end.
        int32_t waiting = 1;
        if (m_MainQueueWaiter.compare_exchange_strong(waiting, 0))
            m_MainSemaphore.Signal();
    }
    int32_t idle = 0;
    // The main thread's messages were handled first, so work they queued can leave in this same
    // call. While the worker is busy the queue just grows and goes out later as one batch.
    if (!m_QueuedWorkerMessages.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        // ProcessMessages emptied the old batch before the flag was cleared, so the swap leaves an
        // empty queue behind.
        m_QueuedWorkerMessages.swap(m_WorkerBatch);
        if (StartWorker())
            m_WorkerSemaphore.Signal();
        else
        {
            ProcessMessages(m_WorkerBatch);
            m_WorkerBusy.exchange(0);
        }
    }
    // No animation steps during a wait, because each could queue another generation and keep the
    // wait from ending.
    if (!m_IsWaiting && !loading && IsWorldPlaying() && !m_AnimatedMaterials.empty())
    {
        const TimeManager* timeManager = GetTimeManagerPtr();
        const float time = timeManager ? float(timeManager->GetCurTime()) : 0.0f;
        for (size_t i = 0; i < m_AnimatedMaterials.size();)
        {
            ProceduralMaterial* material = ResolveMaterial(m_AnimatedMaterials[i]);
            if (material == nullptr)
            {
                // i stays where it is, since the erase moves the next id into this place.
                m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + ptrdiff_t(i));
                continue;
            }
            material->UpdateAnimation(time);
            ++i;
        }
    }
    UploadPending();
}

void SubstanceSystem::UploadPending()
{
    // The limit counts materials, not images: all images waiting for one material are uploaded in
    // the same call.
    const size_t n = std::min(m_PendingUploads.size(), size_t(s_maximumSubstancePerFrame));
    for (size_t i = 0; i < n; ++i)
    {
        auto entry = m_PendingUploads.begin();
        ProceduralMaterial* material = dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(entry->first));
        std::map<int32_t, SubstanceTexture> uploaded;
        for (auto& pair : entry->second)
        {
            // The material or the texture may have been destroyed since the generation; the image
            // is then freed without an upload.
            ProceduralTexture* texture =
                material ? dynamic_pptr_cast<ProceduralTexture>(Object::IDToPointer(pair.first)) : nullptr;
            if (texture != nullptr)
            {
                texture->UploadSubstanceTexture(pair.second);
                // A second image for the same texture replaces the first, whose buffer is freed.
                // The buffers kept here stay allocated until RefreshValidOutputs has run.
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
            // Ends the loading state that PackSubstances began. Clearing the flag first means the
            // substance is told once per load, matching its OnMaterialBeginLoading call.
            if ((material->m_Flags & kProceduralFlagLoading) != 0)
            {
                material->m_Flags &= ~uint32_t(kProceduralFlagLoading);
                if (SubstanceData* substance = material->GetSubstanceData())
                    substance->OnMaterialFinishedLoading();
            }
            // Lowered once per material and not per image, since one generation delivers all of
            // its images together.
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
            material->RefreshValidOutputs();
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

void SubstanceSystem::WaitFinished(LoadProgress* progress)
{
    m_IsWaiting = true;
    const bool main = Thread::CurrentThreadIsMainThread();
    // The list belongs to the worker: its size read here is only an estimate of the progress.
    size_t waiting = progress ? m_IntegrationList.size() : 0;
    if (progress)
        progress->totalItems += float(waiting);
    // On the main thread the loop drives Update itself. On any other thread it only sleeps, so the
    // main thread has to keep calling Update for it to end.
    while (IsProcessing())
    {
        if (main)
            Update(false);
        if (progress)
        {
            const size_t now = m_IntegrationList.size();
            // Only a shrinking list counts as progress: from 5 entries to 3 adds 2 items, while a
            // growing list adds 0. The minimum below keeps the processed items from passing the
            // total.
            const float packed = waiting > now ? float(waiting - now) : 0.0f;
            progress->processedItems = std::min(progress->processedItems + packed, progress->totalItems);
            if (progress->progress)
                *progress->progress = progress->totalItems > 0.0f
                                          ? progress->processedItems * progress->maxProgress / progress->totalItems
                                          : 1.0f;
            waiting = now;
        }
        Thread::Sleep(0.001);
    }
    // With nothing to process the loop may not run even once, so the finished value is set here.
    if (progress && progress->progress && progress->totalItems <= 0.0f)
        *progress->progress = 1.0f;
    m_IsWaiting = false;
}

void SubstanceSystem::WaitFinished(const ProceduralMaterial* material)
{
    m_IsWaiting = true;
    const bool main = Thread::CurrentThreadIsMainThread();
    // Ends only if requests that were dropped or merged into another gave their count back. A new
    // early return in the generation path has to keep to that.
    while (material->m_PendingGenerations != 0)
    {
        if (main)
            Update(false);
        Thread::Sleep(0.001);
    }
    m_IsWaiting = false;
}

bool SubstanceSystem::HasMessage(const std::vector<SubstanceMessage>& messages, SubstanceMessageType type,
                                 const SubstanceData* substance)
{
    for (const SubstanceMessage& message : messages)
        if (message.type == type && message.data != nullptr && message.data->GetSubstanceData() == substance)
            return true;
    return false;
}

bool SubstanceSystem::HasMessage(const std::vector<SubstanceMessage>& messages, SubstanceMessageType type,
                                 const ProceduralMaterial* material)
{
    const int32_t id = material ? material->GetInstanceID() : 0;
    for (const SubstanceMessage& message : messages)
        if (message.type == type && message.data != nullptr && message.data->m_MaterialInstanceID == id)
            return true;
    return false;
}

void SubstanceSystem::NotifySubstanceCreation(const ProceduralMaterial* material)
{
    if (material == nullptr || (material->m_Flags & kProceduralFlagAnimated) == 0)
        return;
    // An id is stored instead of a pointer, so Update can notice a material that is gone. A second
    // entry would animate it twice per Update, hence the search.
    const int32_t id = material->GetInstanceID();
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

void SubstanceSystem::RemoveFromAnimatedSubstanceList(int32_t instanceID)
{
    const auto found = std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), instanceID);
    if (found != m_AnimatedMaterials.end())
        m_AnimatedMaterials.erase(found);
}

void SubstanceSystem::NotifySubstanceDataDestroyed(SubstanceData* data)
{
    if (data == nullptr)
        return;
    // The map of image input materials is used without a lock, so it is touched on the main thread
    // only.
    if (Thread::CurrentThreadIsMainThread())
        m_ImageInputMaterials.erase(data->m_Handle);
    // Cleared only if it still names this data: UpdateMemoryBudget would otherwise go back to a
    // destroyed object, while a newer entry has to survive.
    SubstanceData* expected = data;
    m_BudgetedData.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ReleaseImageInputs(SubstanceHandle* handle)
{
    // A copy: resolving may read a material from its file, which may reach this map.
    const std::set<int32_t> materials = m_ImageInputMaterials[handle];
    for (const int32_t id : materials)
        if (ProceduralMaterial* material = ResolveMaterial(id))
            material->ReleaseTextureInputs();
}

void SubstanceSystem::RemoveMaterialWithImageInput(SubstanceHandle* handle, int32_t materialInstanceID)
{
    m_ImageInputMaterials[handle].erase(materialInstanceID);
}

bool SubstanceSystem::HasImageInputMaterial(int32_t materialInstanceID) const
{
    for (const auto& entry : m_ImageInputMaterials)
        if (entry.second.count(materialInstanceID) != 0)
            return true;
    return false;
}

bool SubstanceSystem::HasImageInputMaterial(SubstanceHandle* handle, int32_t materialInstanceID) const
{
    const auto found = m_ImageInputMaterials.find(handle);
    return found != m_ImageInputMaterials.end() && found->second.count(materialInstanceID) != 0;
}

void SubstanceSystem::SetOutputCallback(SubstanceOutputCompletedCallback callback)
{
    // The context calls through an untyped pointer, so a replacement must have exactly the
    // signature of SubstanceOutputCompletedCallback.
    m_OutputCallback = callback ? callback : &OnOutputCompleted;
    if (m_Context)
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted,
                                    reinterpret_cast<void*>(m_OutputCallback));
}

void SubstanceSystem::ForceSubstanceResults(const std::map<int32_t, SubstanceTexture>& results)
{
    // Given its own map, the loop below would free the buffers and the assignment would keep
    // pointers to them.
    if (&results == &m_GeneratedOutputs)
        return;
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    // The copied records point at the same buffers, which are from now on freed through
    // m_GeneratedOutputs, so the caller must not free them.
    m_GeneratedOutputs = results;
}

void SubstanceSystem::ReleaseSubstanceHandle(SubstanceHandle* handle, uint8_t* linkedData)
{
    // Only the main thread queues for the worker; the worker itself releases at once.
    if (Thread::CurrentThreadIsMainThread() && m_WorkerBusy.load() > 0)
    {
        // The worker may be using the handle in its current batch. Queued, the release runs in a
        // later batch, after that use has ended.
        SubstanceMessage release;
        release.type = kMessageReleaseHandle;
        release.handle = handle;
        release.linkedData = linkedData;
        SubmitSubstanceThreadMessage(release);
        return;
    }
    // The handle goes first, as the linked bytes are what it was made from.
    if (handle)
        substanceHandleRelease(handle);
    if (linkedData)
        TAVLO_FREE(kMemSubstance, linkedData);
}

// A generation request is expected to be counted in m_PendingGenerations already, so merging it
// with one still queued lowers the count again. A clearCache request is not counted, and its
// branch leaves the count alone.
void SubstanceSystem::QueueSubstance(ProceduralMaterial* material, bool clearCache)
{
    if (material == nullptr || (material->m_Flags & kProceduralFlagBroken) != 0)
        return;
    // A script is refused by its binding, with an exception, before its call gets here. Engine code
    // (an animation step, a reload) queueing a frozen material is told once per material; the count
    // its caller took is given back, so a wait for the material ends.
    if ((material->m_Flags & ProceduralMaterial::kFrozen) != 0)
    {
        if (!clearCache)
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        if (m_ReportedFrozenMaterials.insert(material->GetInstanceID()).second)
            ErrorStringObject(Format("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and "
                                     "%s() cannot be used anymore.",
                                     material->GetName(), "QueueSubstance")
                                  .c_str(),
                              material->GetInstanceID());
        return;
    }
    SubstanceData* substance = material->GetSubstanceData();
    if (clearCache && substance && substance->m_Handle)
    {
        ReleaseImageInputs(substance->m_Handle);
        // One clear per substance is enough, as it trims the handle that all of its materials
        // share.
        if (HasMessage(m_QueuedWorkerMessages, kMessageClearCache, substance))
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
        // Packed first: the generation is queued again once the material has its handle. A do-nothing
        // material asked for while playing generates after its packing all the same.
        const bool playing = IsWorldPlaying();
        if (playing && IsDoNothingBehavior(material->m_LoadingBehavior))
            material->m_Flags |= kProceduralFlagGenerateRequested;
        // True means that an earlier request is still waiting for the same packing. One generation
        // will serve both, so the count of this one is given back.
        if (IsAlreadyLoadingOrQueueIfNot(material) &&
            !(playing && material->m_LoadingBehavior == kProceduralBakeAndDiscard))
            material->m_PendingGenerations = std::max(0, material->m_PendingGenerations - 1);
        return;
    }
    for (SubstanceMessage& queued : m_QueuedWorkerMessages)
        if (queued.type == kMessageProcessTextures && queued.data &&
            queued.data->m_MaterialInstanceID == material->GetInstanceID())
        {
            // The waiting request takes over the newest state instead of a second one being
            // queued. Three input changes before the next Update give one generation with the last
            // values, and a pending count of 1 instead of 3. A batch already handed to the worker
            // is not searched.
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
    // Switched off at once, and on again by a message at the end of the queue. With P1 and P2
    // queued, the worker sees P1, P2, resume: both are dropped with a done message, while a P3
    // queued afterwards is generated as usual.
    m_ProcessingEnabled.exchange(0);
    SubstanceMessage resume;
    resume.type = kMessageResumeProcessing;
    SubmitSubstanceThreadMessage(resume);
}

size_t SubstanceSystem::GetProceduralMemoryBudget(int cacheSize)
{
    // 0x8000000 is 128 * 1024 * 1024 bytes, and the next two double it each time. 0 stands for no
    // limit. 1 answers any setting not listed, and ApplyMemoryBudget tests for that value to
    // replace it with 128 MB while generating.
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
    // Half of 8 processors switches on 4; half of 1 would be 0 and is raised to 1. Any usage other
    // than one or half switches on all 32 entries, whatever the processor count.
    const int count = std::max(1, processorCount);
    int used = 32;
    if (usage == kProcessorUsageOne)
        used = 1;
    else if (usage == kProcessorUsageHalf)
        used = std::max(1, count / 2);
    for (int i = 0; i < 32; ++i)
        switches[i] = i < used ? kSubstanceProcessorUse : kSubstanceProcessorDoNotUse;
}

// Two budgets exist for a substance: the working level used while it generates, and the configured
// m_MemoryBudget it returns to afterwards. useWorkingLevel picks between them; raiseLevel first
// moves the working level one step up.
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
    // Skipped when the level is raised, because that call comes from OnOutOfMemory, in the middle
    // of a computation on this same handle.
    if (!raiseLevel && substanceHandleStart(data->m_Handle, 0) != kSubstanceOk)
        ErrorString("Failed to update substance memory budget");
}

void SubstanceSystem::UpdateMemoryBudget(SubstanceData* data)
{
    // Keeps the larger working budget on the substance generated last. When another one takes its
    // turn, the previous goes back to its configured budget first, unless both use the same
    // handle.
    SubstanceData* previous = m_BudgetedData.exchange(nullptr);
    if (previous != nullptr && previous != data && previous->m_Handle != data->m_Handle)
        ApplyMemoryBudget(previous, false, false);
    ApplyMemoryBudget(data, true, false);
    m_BudgetedData.store(data);
}

// Returns whether a computation was run. False means there is no handle or nothing changed, and
// ProcessTextures then posts no images.
bool SubstanceSystem::GenerateOutputs(ProceduralMaterialData* data)
{
    SubstanceData* substance = data != nullptr ? data->GetSubstanceData() : nullptr;
    if (substance == nullptr || substance->m_Handle == nullptr)
        return false;
    SubstanceHandle* handle = substance->m_Handle;
    // The kit callbacks learn from this member which material is being generated, so it has to be
    // set before any call that can reach them.
    m_ProcessingData = data;
    for (auto& entry : m_GeneratedOutputs)
        FreeImage(entry.second);
    m_GeneratedOutputs.clear();
    UpdateMemoryBudget(substance);
    // Only what changed is handed to the kit, which keeps the rest from the last generation; only
    // the outputs those inputs alter are made, with every output when all are dirty or the material
    // keeps readable copies.
    const std::set<uint32_t> cached;
    std::set<uint32_t> altered;
    bool changed = false;
    const bool allOutputs = data->IsFlagged(kProceduralFlagAllOutputsDirty);
    // Cleared in the worker's copy, which SyncMaterial later writes back, so the next generation
    // is again limited to altered outputs.
    data->m_Flags &= ~uint32_t(kProceduralFlagAllOutputsDirty);
    // Inputs go ahead of outputs in both passes, because the outputs are chosen from the altered
    // set that the inputs fill. The same set is passed through all four calls.
    data->ApplyInputs(handle, changed, false, altered, *this);
    const bool always = allOutputs || data->IsFlagged(ProceduralMaterial::kReadable);
    if (always)
        for (const ProceduralTextureData& texture : data->m_Textures)
            altered.insert(texture.GetGraphUID());
    data->ApplyOutputs(handle, changed, false, altered, cached, *this);
    data->ApplyInputs(handle, changed, true, altered, *this);
    data->ApplyOutputs(handle, changed, true, altered, cached, *this);
    const bool run = always || changed;
    if (run)
    {
        m_GenerationCount.fetch_add(1);
        if (const uint32_t code = substanceHandleStart(handle, 0))
            SubstanceThreadErrorMessage("Failed to start substance computation", data->m_MaterialInstanceID, code);
    }
    substanceHandleFlush(handle);
    // The callbacks look outputs up here, so the table is emptied only after the start and the
    // flush have returned.
    m_OutputsByUID.clear();
    m_ProcessingData = nullptr;
    return run;
}

void SubstanceSystem::FreeImage(SubstanceTexture& image)
{
    if (image.buffer)
        OnFree(image.buffer);
    // Resetting the record makes a second call on it do nothing.
    image = SubstanceTexture{};
}

void* SubstanceSystem::OnMalloc(size_t bytes, size_t alignment)
{
    // Alignment is at least 16: a request for 4 gets 16, and a request for 64 keeps 64.
    void* block = TAVLO_MALLOC_ALIGNED(kMemSubstance, bytes, std::max<size_t>(alignment, 16));
    if (block == nullptr)
        ErrorString(Format("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(uint32_t(bytes))).c_str());
    return block;
}

void SubstanceSystem::OnFree(void* buffer)
{
    TAVLO_FREE(kMemSubstance, buffer);
}

// Each call raises the working level of the substance being generated by one step, until the
// unlimited level leaves nothing more to give.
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
    // The kit reports an output by its index; the description turns that into the UID under which
    // the texture was registered for this generation.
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
    // Frees an image already held for this texture, in case the output completes more than once.
    FreeImage(image);
    SubstanceData* data = system->m_ProcessingData->GetSubstanceData();
    if (substanceHandleGetOutputs(data->m_Handle, kSubstanceOutputsByUID, desc.outputId, 1, &image) != kSubstanceOk)
    {
        image = SubstanceTexture{};
        ErrorStringObject("Failed to retrieve substance texture data", system->m_ProcessingData->m_MaterialInstanceID);
    }
}

// Called when the kit needs the pixels of an image input. Outside a generation, current is left as
// the kit set it.
void SubstanceSystem::OnInputImageLock(SubstanceHandle* handle, size_t, uint32_t inputIndex,
                                       SubstanceTextureInput** current, const SubstanceTextureInput* preferred)
{
    SubstanceSystem* system = SystemOf(handle);
    if (system == nullptr || system->m_ProcessingData == nullptr || preferred == nullptr || current == nullptr)
        return;
    *current = const_cast<SubstanceTextureInput*>(
        system->m_ProcessingData->ApplyTextureInput(int(inputIndex), *preferred, system));
}

// Textures are read on the main thread only. A call from the worker posts the request and sleeps
// until HandleMessage has filled target and signaled, so to the caller it looks like an ordinary
// blocking call.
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
            // Gives the worker a defined, fully transparent image, with which it can finish its
            // work and reach the end of its loop.
            target.ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearModeAll);
            return;
        }
        // The submission takes the queue lock and gives it up again before the wait. Waiting with
        // the lock held would block Update, which needs it to answer this request.
        SubmitMainThreadMessage(message, true);
        m_ExtractSemaphore.WaitForSignal();
        m_ExtractWaiting.fetch_sub(1);
        return;
    }
    Object* object = textureInstanceID != 0 ? Object::IDToPointer(textureInstanceID) : nullptr;
    if (object == nullptr && textureInstanceID != 0)
        object = ReadObjectFromPersistentManager(textureInstanceID);
    // Another material's output as an input: the CPU copy a RAW output of a readable material keeps.
    if (const ProceduralTexture* procedural = dynamic_pptr_cast<ProceduralTexture>(object))
    {
        if (procedural->ExtractImageImpl(&target, ImageReference::kBlitModeBilinear, true, 0))
        {
            target.FlipImageY(); // the kit's rows run top first
            return;
        }
        // insert reports whether the id is new, so an error is logged once per texture; the
        // Texture2D branch below shares the same set.
        if (m_ReportedInputTextures.insert(textureInstanceID).second)
        {
            const ProceduralMaterial* material = ResolveMaterial(materialInstanceID);
            ErrorStringObject(Format(procedural->IsBaked()
                                         ? "ProceduralMaterial(%s): Texture input is compressed in "
                                           "undecompressable format, you should switch it to RAW, then reimport "
                                           "the material"
                                         : "ProceduralMaterial(%s): Unexpected error (Texture input is not in "
                                           "RAM), try a reimport",
                                     material ? material->GetName() : "")
                                  .c_str(),
                              textureInstanceID);
        }
    }
    else if (const Texture2D* texture = dynamic_pptr_cast<Texture2D>(object))
    {
        const bool inMemory = texture->HasPixelData();
        if (inMemory && texture->ExtractImageInternal(&target, ImageReference::kBlitModeBilinear, 0))
        {
            // A DXT5nm map keeps x in alpha and y in green, so it is unpacked to ordinary channels
            // before the kit reads it.
            if (texture->GetUsageMode() == kTexUsageNormalmapDXT5nm)
                ConvertDXT5nmNormalMapToPlain(target);
            target.FlipImageY(); // the kit's rows run top first
            return;
        }
        // Once per texture: an animated material asks for its inputs at every step.
        if (m_ReportedInputTextures.insert(textureInstanceID).second)
        {
            const ProceduralMaterial* material = ResolveMaterial(materialInstanceID);
            ErrorStringObject(
                Format(inMemory
                           ? "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you "
                             "should switch it to RAW, then reimport the material"
                           : "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                       material ? material->GetName() : "")
                    .c_str(),
                textureInstanceID);
        }
    }
    // The generation goes on with an input that shows it is missing.
    target.ClearImage(ColorRGBA32(255, 0, 0, 255), ImageReference::kClearModeAll);
}

void SubstanceSystem::AddMaterialWithImageInput(SubstanceHandle* handle, int32_t materialInstanceID)
{
    SubstanceMessage message;
    message.type = kMessageAddImageInputMaterial;
    message.handle = handle;
    message.materialID = materialInstanceID;
    // The map belongs to the main thread. From the worker the entry appears only once Update has
    // handled the message, so a lookup just after the call may not find it yet.
    if (Thread::CurrentThreadIsMainThread())
        m_ImageInputMaterials[handle].insert(materialInstanceID);
    else
        SubmitMainThreadMessage(message, true);
}

namespace
{
// The system that Initialize made. One installed by another owner through SetSubstanceSystemPtr is
// not deleted by Shutdown.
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
    // The pointer is cleared before the delete. Substance data released from within the destructor
    // then finds no system and frees its handle itself, instead of calling into one that is being
    // torn down.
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

void SubstanceSystem::QueueInput(ProceduralMaterial* material, SubstanceInput* input, const Vector4f& value,
                                 Texture* texture)
{
    // A change for a null or broken material is dropped without a message.
    if (material == nullptr || (material->m_Flags & kProceduralFlagBroken) != 0)
        return;
    material->Callback_SetSubstanceInput(input, value, texture);
}

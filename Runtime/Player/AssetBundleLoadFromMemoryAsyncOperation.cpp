/*
 * Hands a whole archive block to the inherited stream loader in one call, then finishes the stream
 * either in a background job that ends in the preload manager or at once on the calling thread.
 */
#include "Runtime/Player/AssetBundleLoadFromMemoryAsyncOperation.h"

#include "Runtime/Objects/BackgroundJobQueue.h"

AssetBundleLoadFromMemoryAsyncOperation::AssetBundleLoadFromMemoryAsyncOperation()
    : AssetBundleLoadFromStreamAsyncOperation("Memory")
{
    m_ConvertOnThread = true;
}

AssetBundleLoadFromMemoryAsyncOperation::~AssetBundleLoadFromMemoryAsyncOperation() = default;

void AssetBundleLoadFromMemoryAsyncOperation::Execute(const void* data, uint64_t size)
{
    // After a failed feed there is nothing to finish, so the operation goes straight to
    // integration with its result code.
    if (FeedStream(data, size))
        GetBackgroundJobQueue().ScheduleJob(&FinalizeJob, this);
    else
        IntegrateWithPreloadManager();
}

void AssetBundleLoadFromMemoryAsyncOperation::ExecuteSynchronously(const void* data, uint64_t size)
{
    if (FeedStream(data, size))
        FinalizeStream();
    IntegrateImmediately();
}

void AssetBundleLoadFromMemoryAsyncOperation::FinalizeJob(void* operation)
{
    AssetBundleLoadFromMemoryAsyncOperation* op = static_cast<AssetBundleLoadFromMemoryAsyncOperation*>(operation);
    // A cancelled load skips the finishing but is still integrated.
    if (op->GetResult() != kCancelled)
        op->FinalizeStream();
    op->IntegrateWithPreloadManager();
}

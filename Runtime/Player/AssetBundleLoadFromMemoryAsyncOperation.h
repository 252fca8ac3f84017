#pragma once
// A bundle load from a block of memory a script hands over (source "Memory"). The block is fed to
// the converter in one piece on the creator's thread; the converter copies it and converts on its
// own thread into a "mem:/" folder, and the stream is finished on a background worker (or, for a
// synchronous load, on the calling thread). An empty block fails with code 9.
#include <cstdint>

#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"

class AssetBundleLoadFromMemoryAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    AssetBundleLoadFromMemoryAsyncOperation();
    ~AssetBundleLoadFromMemoryAsyncOperation() override;

    // The block need only live for the call.
    void Execute(const void* data, uint64_t size);
    void ExecuteSynchronously(const void* data, uint64_t size);

    static void FinalizeJob(void* operation);
};

#pragma once
// A bundle load from a file that holds the archive from a byte offset on. An archive that can be
// read where it lies is opened in place; any other is read in pieces of 128 KiB and converted on
// the same background worker into a "mem:/" folder. A file that cannot be opened, or holds no
// archive header, fails with code 8 after the reader's own error.
//
// Threads: the creator sets the path, offset and CRC, then calls Execute (the steps run on the
// background job queue and end in the preload manager's integration) or ExecuteSynchronously
// (everything on the calling thread, ending in IntegrateImmediately).
#include <cstdint>
#include <string>

#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"

class AssetBundleLoadFromFileAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    explicit AssetBundleLoadFromFileAsyncOperation(const std::string& source);
    ~AssetBundleLoadFromFileAsyncOperation() override;

    void SetPath(const std::string& path) { m_Path = path; }
    void SetOffset(uint64_t offset) { m_Offset = offset; }

    void Execute();
    void ExecuteSynchronously();
    // Opens the archive in place; the answer of InitializeAssetBundleStorage.
    int LoadArchive();
    // Feeds the file from the offset through the converter and finishes the stream.
    bool ConvertArchive();

    static void LoadArchiveJob(void* operation);
    static void ConvertArchiveJob(void* operation);

private:
    std::string m_Path;
    uint64_t m_Offset = 0;
};

/*
 * Backs FMOD's memory and file callbacks with the engine's allocator and FileAccessor. A file
 * handle is a FileAccessor that open creates, read and seek work on, and close destroys, so no
 * handle may be used after its close.
 */
#include "Runtime/Audio/FMODHooks.h"

#include <string>

#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

MemLabelIdentifier FMODMemoryLabel(FMOD_MEMORY_TYPE type)
{
    // Without the mask, a type with high bits set would match no case and lose its specific label.
    switch (type & 0xffff)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE:
        return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA:
        return kMemFMODSample;
    case FMOD_MEMORY_DSP_OUTPUTBUFFER:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* source)
{
    return malloc_internal(size, 16, FMODMemoryLabel(type), kAllocateOptionNone, source, 0);
}

void* FMODMemoryRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char* source)
{
    return realloc_internal(block, size, 16, FMODMemoryLabel(type), kAllocateOptionNone, source, 0);
}

void FMODMemoryFree(void* block, FMOD_MEMORY_TYPE type, const char*)
{
    // The label is worked out again from type, so it matches the allocation's only if the kit
    // passes the same kind both times.
    free_alloc_internal(block, FMODMemoryLabel(type));
}

FMOD_RESULT FMOD_FILE_Open(const char* name, uint32_t* fileSize, void** handle)
{
    FileAccessor* accessor = TAVLO_NEW(FileAccessor, kMemAudio);
    if (accessor == nullptr)
        return FMOD_ERR_MEMORY;
    const std::string path = PathToAbsolutePath(name != nullptr ? name : "");
    // A null name is replaced above only to build the path and is refused here; on failure
    // fileSize and handle stay unwritten.
    if (name == nullptr || !accessor->Open(path.c_str(), kReadPermission, kNormalBehavior))
    {
        TAVLO_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The kit reads within the first 4 GB of a file; its ranges never reach past them.
    const uint64_t size = accessor->Size();
    *fileSize = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT FMOD_FILE_Close(void* handle)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    const bool closed = accessor->Close();
    // The accessor goes even when Close failed, so the handle is dead after either result.
    TAVLO_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMOD_FILE_Read(void* handle, void* buffer, uint32_t size, uint32_t* read)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t actual = 0;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    const bool done = accessor->Read(size, buffer, &actual);
    if (read != nullptr)
        *read = uint32_t(actual);
    // At the end a local read is false with no error: that is a short read, not a failure.
    if (!done && accessor->Error() != kFileSystemErrorNone)
        return FMOD_ERR_FILE_BAD;
    // Asking for 4096 bytes with 1000 left sets read to 1000 and returns FMOD_ERR_FILE_EOF; the
    // 1000 bytes still count.
    return actual < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FMOD_FILE_Seek(void* handle, uint32_t position)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(position), kFileOriginBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

#pragma once
// What the worker's decoders share (GfxDeviceWorker*Commands.cpp, one file per group of GfxDevice.h's
// sections): reading payload items in the order the client wrote them (GfxCommandStream.h), and
// replacing every client-side proxy with the real object in its slot. Included by those files only.
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

template<class T>
T ReadItem(ThreadedStreamBuffer& stream)
{
    static_assert(alignof(T) <= 8, "stream items align to 4 or 8 bytes");
    return stream.ReadValueType<T>();
}

inline Matrix4x4f ReadMatrix(ThreadedStreamBuffer& stream)
{
    const GfxCmdMatrix matrix = ReadItem<GfxCmdMatrix>(stream);
    return Matrix4x4f(matrix.m);
}

template<class T>
T* ReadPointer(ThreadedStreamBuffer& stream)
{
    return reinterpret_cast<T*>(uintptr_t(stream.ReadValueType<uint64_t>()));
}

inline bool ReadBool32(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<uint32_t>() != 0;
}

// Only the slot's first byte belongs to the value.
inline bool ReadBool8(ThreadedStreamBuffer& stream)
{
    const uint8_t* slot = static_cast<const uint8_t*>(stream.GetReadDataPointer(4, 4));
    return slot != nullptr && slot[0] != 0;
}

// count values of T read in place; null (logged) when a count cannot be right.
template<class T>
const T* ReadArray(ThreadedStreamBuffer& stream, int64_t count, uint32_t command)
{
    if (count < 0 || uint64_t(count) * sizeof(T) > 0x7FFFFFFFu)
    {
        ErrorString(Format("Gfx command %u carries an invalid element count: %lld", command, (long long)count).c_str());
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    const uint32_t alignment = alignof(T) > 4 ? uint32_t(alignof(T)) : 4u;
    return static_cast<const T*>(stream.GetReadDataPointer(uint32_t(count * int64_t(sizeof(T))), alignment));
}

// A bulk size the stream can carry (its reads use 32-bit sizes).
inline bool IsTransportableSize(uint64_t size, uint32_t command)
{
    if (size <= 0x7FFFFFFFu)
        return true;
    ErrorString(Format("Gfx command %u carries an invalid data size: %llu", command, (unsigned long long)size).c_str());
    return false;
}

// Streamed bytes that stop short (a stream that ends) are not handed to the device.
inline bool ReadStreamedWhole(ThreadedStreamBuffer& stream, void* destination, uint32_t size)
{
    return destination != nullptr &&
           stream.ReadStreamingData(destination, size, kGfxStreamingAlignment, kGfxStreamingChunkSize) == size;
}

inline ChannelAssigns ChannelsFromWord(uint32_t word)
{
    ChannelAssigns channels;
    channels.m_SourceMap = word;
    return channels;
}

inline RenderSurfaceBase* RealSurface(const ClientDeviceRenderSurface* proxy)
{
    return proxy != nullptr ? proxy->internalHandle : nullptr;
}

inline RenderSurfaceHandle RealHandle(const ClientDeviceRenderSurface* proxy)
{
    return RenderSurfaceHandle(RealSurface(proxy));
}

inline GfxBuffer* RealBuffer(const ThreadedBuffer* proxy)
{
    return proxy != nullptr ? proxy->realBuffer : nullptr;
}

// The proxy's description goes to the real surface before the backend creates it.
inline void CopySurfaceDescription(ClientDeviceRenderSurface* proxy)
{
    if (proxy->internalHandle != nullptr)
        *proxy->internalHandle = static_cast<const RenderSurfaceBase&>(*proxy);
}

// A name travels with its NUL; anything else is not a name.
inline const char* ReadName(ThreadedStreamBuffer& stream, uint32_t length, uint32_t command)
{
    if (length == 0 || length > 0x7FFFFFFFu)
    {
        ErrorString(Format("Gfx command %u carries an invalid name length: %u", command, length).c_str());
        return nullptr;
    }
    const char* name = static_cast<const char*>(stream.GetReadDataPointer(length, 4));
    return name != nullptr && name[length - 1] == '\0' ? name : nullptr;
}

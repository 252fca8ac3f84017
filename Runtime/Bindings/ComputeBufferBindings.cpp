// Internal calls of TavloEngine.ComputeBuffer. A managed buffer holds its native buffer in its first
// field and owns it. Data arrays are moved as raw bytes from their first element.
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Shaders/ComputeBuffer.h"

namespace
{
ComputeBuffer& Self(MonoObject* self)
{
    return ResolveNativeValueOrRaise<ComputeBuffer>(self);
}

void StoreNative(MonoObject* self, ComputeBuffer* buffer)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &buffer, sizeof(buffer));
}

void ComputeBuffer_DestroyBuffer(MonoObject* self)
{
    // Cleared before the release: a second release, or a call after it, finds no buffer.
    ComputeBuffer* buffer = NativeValueOf<ComputeBuffer>(self);
    if (buffer == nullptr)
        return;
    StoreNative(self, nullptr);
    TAVLO_DELETE(buffer, kMemShader);
}

void ComputeBuffer_InitBuffer(MonoObject* self, int count, int stride, int type)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live buffer (by reflection) replaces it: the old one is released.
    ComputeBuffer_DestroyBuffer(self);
    StoreNative(self, TAVLO_NEW(ComputeBuffer, kMemShader)(uint64_t(uint32_t(count)), uint64_t(uint32_t(stride)),
                                                           uint32_t(type)));
}

int ComputeBuffer_get_count(MonoObject* self)
{
    return int(uint32_t(Self(self).GetCount()));
}

int ComputeBuffer_get_stride(MonoObject* self)
{
    return int(uint32_t(Self(self).GetStride()));
}

// The bytes a script asks to move: its element size times the array's length, in 64 bits, and no
// more than the array really holds (the element size is the script's word, the array's is not).
size_t ScriptArrayBytes(MonoArray* data, int elementSize)
{
    const uint32_t length = scripting_array_length_safe(data);
    if (length == 0 || elementSize <= 0)
        return 0;
    const uint64_t asked = uint64_t(uint32_t(elementSize)) * length;
    const int realElement =
        scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(data)));
    const uint64_t real = realElement > 0 ? uint64_t(uint32_t(realElement)) * length : 0;
    return size_t(asked < real ? asked : real);
}

void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int elementSize)
{
    ComputeBuffer& buffer = Self(self);
    const size_t bytes = ScriptArrayBytes(data, elementSize);
    if (bytes != 0)
        buffer.SetData(scripting_array_element_ptr(data, 0, 1), bytes);
}

void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int elementSize)
{
    ComputeBuffer& buffer = Self(self);
    const size_t bytes = ScriptArrayBytes(data, elementSize);
    if (bytes != 0)
        buffer.GetData(scripting_array_element_ptr(data, 0, 1), bytes);
}

void ComputeBuffer_SetCounterValue(MonoObject* self, uint32_t value)
{
    Self(self).SetCounterValue(value);
}

void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int destinationOffset)
{
    ComputeBuffer::CopyCount(NativeValueOf<ComputeBuffer>(source), NativeValueOf<ComputeBuffer>(destination),
                             uint32_t(destinationOffset));
}

void ComputeBuffer_INTERNAL_CALL_GetNativeBufferPtr(MonoObject* self, intptr_t* out)
{
    ComputeBuffer* buffer = NativeValueOf<ComputeBuffer>(self);
    if (buffer == nullptr)
        Scripting::RaiseNullException("(null)");
    *out = IsGfxDevice() ? GetGfxDevice().GetNativeComputeBufferPointer(buffer->GetBufferHandle()) : 0;
}

} // namespace

// A small group: registered one by one.
void RegisterComputeBufferInternalCalls()
{
    scripting_add_internal_call("TavloEngine.ComputeBuffer::InitBuffer",
                                reinterpret_cast<const void*>(&ComputeBuffer_InitBuffer));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::DestroyBuffer",
                                reinterpret_cast<const void*>(&ComputeBuffer_DestroyBuffer));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::get_count",
                                reinterpret_cast<const void*>(&ComputeBuffer_get_count));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::get_stride",
                                reinterpret_cast<const void*>(&ComputeBuffer_get_stride));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::InternalSetData",
                                reinterpret_cast<const void*>(&ComputeBuffer_InternalSetData));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::InternalGetData",
                                reinterpret_cast<const void*>(&ComputeBuffer_InternalGetData));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::SetCounterValue",
                                reinterpret_cast<const void*>(&ComputeBuffer_SetCounterValue));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::CopyCount",
                                reinterpret_cast<const void*>(&ComputeBuffer_CopyCount));
    scripting_add_internal_call("TavloEngine.ComputeBuffer::INTERNAL_CALL_GetNativeBufferPtr",
                                reinterpret_cast<const void*>(&ComputeBuffer_INTERNAL_CALL_GetNativeBufferPtr));
}

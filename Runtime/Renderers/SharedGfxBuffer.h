#pragma once
// A device buffer shared by reference count between a renderer and the render nodes that draw from
// it (a skinned renderer's deformed vertices, a previous-frame stream for motion vectors). The last
// release deletes the buffer through the device that is current then.
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

class SharedGfxBuffer : public ThreadSharedObject
{
public:
    SharedGfxBuffer(MemLabelIdentifier label, GfxBuffer* buffer) : ThreadSharedObject(label), m_Buffer(buffer) {}
    ~SharedGfxBuffer() override;
    GfxBuffer* GetGfxBuffer() const { return m_Buffer; }

    // This holder when no one else holds it; otherwise a new buffer of the same kind (count 1) made
    // with device, this holder losing the caller's reference, so that a buffer last frame's nodes
    // still draw from is never written.
    SharedGfxBuffer* Unshare(GfxDevice& device);

private:
    GfxBuffer* m_Buffer;
};

#pragma once
// A device buffer shared by reference count between a renderer and the render nodes that draw from
// it (a skinned renderer's deformed vertices, a previous-frame stream for motion vectors).
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class SharedGfxBuffer : public ThreadSharedObject
{
public:
    SharedGfxBuffer(MemLabelIdentifier label, GfxBuffer* buffer) : ThreadSharedObject(label), m_Buffer(buffer) {}
    GfxBuffer* GetGfxBuffer() const { return m_Buffer; }

private:
    GfxBuffer* m_Buffer;
};

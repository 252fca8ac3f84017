#pragma once
// A recorded stretch of device commands, replayed with a property sheet's current values. Shared
// between threads by reference count: the client holds the first reference, each pending replay one
// more.
#include "Runtime/Core/Utilities/ThreadSharedObject.h"

class ShaderPropertySheet;

class GfxDisplayList : public ThreadSharedObject
{
public:
    explicit GfxDisplayList(MemLabelIdentifier label) : ThreadSharedObject(label) {}
    // Replays the list on the calling thread's device with the sheet's values.
    virtual void Call(const ShaderPropertySheet& properties) = 0;
};

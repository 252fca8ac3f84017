#pragma once
// A property sheet shared by reference count between its owner (a renderer's own values) and the
// render nodes drawing it. Render nodes take a reference for as long as they read it; the owner
// never writes a sheet another holder still reads, but writes a private copy (Unshare) instead.
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The count base comes first, so the object starts where its count base does and the last
// Release frees the block it was allocated as.
class SharedShaderPropertySheet final : public ThreadSharedObject, public ShaderPropertySheet
{
public:
    using ThreadSharedObject::GetMemoryLabel;
    using ThreadSharedObject::Release;

    explicit SharedShaderPropertySheet(MemLabelIdentifier label) : ThreadSharedObject(label), ShaderPropertySheet(label)
    {
    }
    SharedShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source)
        : ThreadSharedObject(label), ShaderPropertySheet(label, source)
    {
    }

    // This sheet when it is held once; otherwise a copy held once, and one reference of this is
    // dropped. The caller stores the result in place of its pointer.
    SharedShaderPropertySheet* Unshare()
    {
        if (GetRefCount() == 1)
            return this;
        SharedShaderPropertySheet* copy =
            TAVLO_NEW(SharedShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel(), *this);
        Release();
        return copy;
    }
};

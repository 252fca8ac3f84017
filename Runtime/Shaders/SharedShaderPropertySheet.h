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

    explicit SharedShaderPropertySheet(MemLabelIdentifier label)
        : ThreadSharedObject(label), ShaderPropertySheet(label), m_ContentsLabel(label)
    {
    }
    SharedShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source)
        : ThreadSharedObject(label), ShaderPropertySheet(label, source), m_ContentsLabel(label)
    {
    }
    // The object under one label, its properties and values under another.
    SharedShaderPropertySheet(MemLabelIdentifier objectLabel, MemLabelIdentifier contentsLabel)
        : ThreadSharedObject(objectLabel), ShaderPropertySheet(contentsLabel), m_ContentsLabel(contentsLabel)
    {
    }
    SharedShaderPropertySheet(MemLabelIdentifier objectLabel, MemLabelIdentifier contentsLabel,
                              const ShaderPropertySheet& source)
        : ThreadSharedObject(objectLabel), ShaderPropertySheet(contentsLabel, source), m_ContentsLabel(contentsLabel)
    {
    }

    // This sheet when it is held once; otherwise a copy held once (under the same labels), and one
    // reference of this is dropped. The caller stores the result in place of its pointer.
    SharedShaderPropertySheet* Unshare()
    {
        if (GetRefCount() == 1)
            return this;
        SharedShaderPropertySheet* copy =
            TAVLO_NEW(SharedShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel(), m_ContentsLabel, *this);
        Release();
        return copy;
    }

private:
    MemLabelIdentifier m_ContentsLabel;
};

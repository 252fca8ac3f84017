#pragma once
// The abstract base of named assets: one ConstantString name, empty after construction.
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/ConstantStringSerialize.h"
#include "Runtime/Objects/EditorExtension.h"

class NamedObject : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(NamedObject, EditorExtension)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override { ThreadedCleanup(); }

    const char* GetName() const override { return m_Name.c_str(); }
    // Copies the text under the object's own label, unless it equals the current name.
    void SetName(const char* name) override;

    // Stored form: the Object part, then "m_Name" (a string, aligned after it).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name");
    }

protected:
    void ThreadedCleanup() {}
    ConstantString m_Name;
};

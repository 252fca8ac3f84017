#pragma once
// The abstract base of named assets: one ConstantString name, empty after construction.
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/EditorExtension.h"

class NamedObject : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(NamedObject, EditorExtension)
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override { ThreadedCleanup(); }

    const char* GetName() const override { return m_Name.c_str(); }
    // Copies the text under the object's own label, unless it equals the current name.
    void SetName(const char* name) override;

protected:
    void ThreadedCleanup() {}
    ConstantString m_Name;
};

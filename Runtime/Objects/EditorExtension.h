#pragma once
// The thin abstract class between Object and game objects, components and named assets.
#include "Runtime/Objects/BaseObject.h"

class EditorExtension : public Object
{
    TAVLO_DECLARE_OBJECT(EditorExtension, Object)
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override { ThreadedCleanup(); }

protected:
    void ThreadedCleanup() {}
};

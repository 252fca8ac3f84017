#pragma once
// The text-rendering font asset. Only the class exists yet (the default font is a built-in
// resource); glyphs and their texture come with text rendering.
#include "Runtime/Objects/NamedObject.h"

namespace TextRendering
{
class Font : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Font, NamedObject)
public:
    Font(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};
} // namespace TextRendering

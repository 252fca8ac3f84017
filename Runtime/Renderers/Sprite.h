#pragma once
// Sprite assets. Only the class exists yet (the splash screen's logos refer to sprites); rectangles
// and render data come with the sprite renderer.
#include "Runtime/Objects/NamedObject.h"

class Sprite : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Sprite, NamedObject)
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

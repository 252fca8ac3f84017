#pragma once
// Mesh assets. Only the class exists yet (the built-in primitives are meshes); vertex data and
// its formats come with the mesh subsystem.
#include "Runtime/Objects/NamedObject.h"

class Mesh : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Mesh, NamedObject)
public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

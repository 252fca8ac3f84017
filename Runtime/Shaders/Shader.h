#pragma once
// Shader assets and the shader look-up by name. Only what the player lifecycle needs exists yet:
// a shader is a named asset without programs; the look-up finds the shaders that were added to it.
// Main thread.
#include "Runtime/Objects/NamedObject.h"

class Shader : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Shader, NamedObject)
public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Once per frame: repairs the shaders that were found broken while drawing. Shaders have no
    // programs yet, so none is ever found broken and there is nothing to repair.
    static void HandleShadersWithErrors();
};

// The project's map from shader names to shaders.
class ScriptMapper
{
public:
    // Null when no shader of that name is known.
    static Shader* FindShader(const char* name);
    // Makes a shader findable by its own name (the shader stays owned by the object table).
    static void AddShader(Shader* shader);
    static void RemoveShader(Shader* shader);
};

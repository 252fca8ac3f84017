#pragma once
// ScriptMapper: the project's registry of shaders by name, the global game manager of
// manager-context slot 4. Stored as the shader-to-name table; old shader names that games still
// ask for are translated once through a fixed table. Main thread.
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/NameToObjectMap.h"

class Shader;

class ScriptMapper : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(ScriptMapper, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~ScriptMapper() override;

    // The shader registered under the name, else under the name's current form when it is an old
    // name; null without a message when neither is registered.
    Shader* FindShader(const char* name);
    // Registers the shader under its own name (moving it from any other name).
    void AddShader(Shader& shader);
    void AddBuiltinShader(const char* name, PPtr<Shader> shader);
    bool RemoveShader(PPtr<Shader> shader) { return m_Shaders.Remove(shader); }
    const NameToObjectMap<Shader>& GetShaders() const { return m_Shaders; }

    // Stored form: the manager part, "m_Shaders" (left out only under the 0x02000000 flag while
    // preloading is off), then "m_PreloadShaders".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The current name of an old shader name (exact, case-sensitive); null when it is none.
    static const char* GetCurrentShaderName(const char* oldName);

private:
    bool m_PreloadShaders = false;
    NameToObjectMap<Shader> m_Shaders;
};

// Slot 4: present once the global managers are loaded.
ScriptMapper& GetScriptMapper();
// Null before the managers are loaded.
ScriptMapper* GetScriptMapperPtr();

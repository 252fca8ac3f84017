#pragma once
// The runtime shader built from a stored shader: its sub-shaders in order of preference, their
// passes and tags, and the level-of-detail limit. Only the parts the shader asset needs exist so
// far: a sub-shader per stored one that has passes, the passes' tags, and the post-load step that
// picks the active sub-shader by level of detail. Main thread.
#include <utility>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/SerializedShaderState.h"

class Shader;

namespace Lumivex
{
struct SerializedShader;

class Pass
{
public:
    explicit Pass(const SerializedTagMap& tags) : m_Tags(tags) {}
    const SerializedTagMap& GetTags() const { return m_Tags; }

private:
    SerializedTagMap m_Tags;
};

class SubShader
{
public:
    SubShader(const SerializedTagMap& tags, int lod) : m_Tags(tags), m_LOD(lod) {}
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    void AddPass(Pass* pass) { m_Passes.push_back(pass); }
    int GetValidPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[size_t(index)]; }
    const SerializedTagMap& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    // The index of the sub-shader's first shadow-caster pass; -1 when it has none.
    int GetShadowCasterPassIndex() const;
    // False when its "FORCENOSHADOWCASTING" tag is "true".
    bool GetCastsShadows() const;
    bool IsSupported() const { return m_Supported; }
    void SetSupported(bool supported) { m_Supported = supported; }

private:
    std::vector<Pass*> m_Passes;
    SerializedTagMap m_Tags;
    int m_LOD;
    bool m_Supported = true;
};

class IntShader
{
public:
    IntShader() = default;
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    // The stored dependencies: the name a lookup asks for, and the shader name that answers it.
    std::vector<std::pair<TavloStr, TavloStr>>& GetDependencies() { return m_Dependencies; }
    const std::vector<std::pair<TavloStr, TavloStr>>& GetDependencies() const { return m_Dependencies; }
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[size_t(index)]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    // -1: the global limit applies.
    int GetMaximumShaderLOD() const { return m_MaximumLOD; }
    static void SetMaximumShaderLOD(Shader* owner, IntShader& shader, int lod);

    // Chooses the active sub-shader: the first with passes whose level of detail is within the
    // limit (the shader's own, or the global one), else the first. owner may be null.
    static void PostLoad(Shader* owner, IntShader& shader);
    // Whether a pass's light-mode tag names the pass type (letter case ignored).
    static bool PassHasLightMode(const Pass& pass, const char* passType);
    // Takes the sub-shaders marked unsupported while drawing out of use (they are destroyed with
    // the shader); the active one is chosen again.
    static void RemoveUnsupportedSubShaders(IntShader& shader);

private:
    std::vector<SubShader*> m_SubShaders;
    std::vector<SubShader*> m_RemovedSubShaders;
    std::vector<std::pair<TavloStr, TavloStr>> m_Dependencies;
    int m_ActiveSubShader = 0;
    int m_MaximumLOD = -1;
};

// A runtime shader with one sub-shader per stored one that has passes, or null when none has.
IntShader* ShaderFromSerializedShader(SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies, bool isBaked,
                                      Shader* owner);
} // namespace Lumivex

#include "Runtime/Shaders/ShaderUtilities.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Lumivex
{


bool IntShader::PassHasLightMode(const Pass& pass, const char* passType)
{
    const int lightMode = shadertag::GetShaderTagID("LIGHTMODE");
    const auto found = pass.GetTags().tags.find(lightMode);
    return found != pass.GetTags().tags.end() &&
           StrICmp(shadertag::GetShaderTagName(found->second).c_str(), passType) == 0;
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        TAVLO_DELETE(pass, kMemShader);
}

int SubShader::GetShadowCasterPassIndex() const
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (IntShader::PassHasLightMode(*m_Passes[i], "SHADOWCASTER"))
            return int(i);
    return -1;
}

bool SubShader::GetCastsShadows() const
{
    const auto found = m_Tags.tags.find(shadertag::GetShaderTagID("FORCENOSHADOWCASTING"));
    return found == m_Tags.tags.end() || StrICmp(shadertag::GetShaderTagName(found->second).c_str(), "true") != 0;
}

IntShader::~IntShader()
{
    for (SubShader* subShader : m_SubShaders)
        TAVLO_DELETE(subShader, kMemShader);
    for (SubShader* subShader : m_RemovedSubShaders)
        TAVLO_DELETE(subShader, kMemShader);
}

void IntShader::SetMaximumShaderLOD(Shader* owner, IntShader& shader, int lod)
{
    shader.m_MaximumLOD = lod;
    PostLoad(owner, shader);
}

void IntShader::PostLoad(Shader*, IntShader& shader)
{
    // The first sub-shader with passes within the limit, else the first.
    const int limit = shader.m_MaximumLOD != -1 ? shader.m_MaximumLOD : g_GlobalMaximumShaderLOD;
    shader.m_ActiveSubShader = 0;
    for (size_t i = 0; i < shader.m_SubShaders.size(); ++i)
    {
        const SubShader& subShader = *shader.m_SubShaders[i];
        if (subShader.GetValidPassCount() > 0 && subShader.GetLOD() <= limit)
        {
            shader.m_ActiveSubShader = int(i);
            return;
        }
    }
}

void IntShader::RemoveUnsupportedSubShaders(IntShader& shader)
{
    // Removed sub-shaders live on with the shader: a pass of theirs may still be in use.
    std::vector<SubShader*> kept;
    for (SubShader* subShader : shader.m_SubShaders)
    {
        if (subShader->IsSupported())
            kept.push_back(subShader);
        else
            shader.m_RemovedSubShaders.push_back(subShader);
    }
    shader.m_SubShaders.swap(kept);
    PostLoad(nullptr, shader);
}




IntShader* ShaderFromSerializedShader(SerializedShader& stored, std::vector<PPtr<Shader>>&, bool, Shader*)
{
    IntShader* shader = nullptr;
    for (SerializedSubShader& storedSubShader : stored.m_SubShaders)
    {
        if (storedSubShader.m_Passes.empty())
            continue;
        SubShader* subShader = TAVLO_NEW(SubShader, kMemShader)(storedSubShader.m_Tags, storedSubShader.m_LOD);
        for (SerializedPass& storedPass : storedSubShader.m_Passes)
        {
            // A normal pass keeps its tags in its state block; the others in the pass itself.
            const SerializedTagMap& tags =
                storedPass.m_Type == kPassTypeNormal ? storedPass.m_State.m_Tags : storedPass.m_Tags;
            subShader->AddPass(TAVLO_NEW(Pass, kMemShader)(tags));
        }
        if (shader == nullptr)
            shader = TAVLO_NEW(IntShader, kMemShader)();
        shader->AddSubShader(subShader);
    }
    if (shader != nullptr)
        for (const SerializedShaderDependency& dependency : stored.m_Dependencies)
            shader->GetDependencies().emplace_back(dependency.from, dependency.to);
    return shader;
}
} // namespace Lumivex

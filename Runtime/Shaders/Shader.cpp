#include "Runtime/Shaders/Shader.h"

#include <cstring>
#include <vector>

TAVLO_IMPLEMENT_CLASS(Shader, "Shader", "", 48, kClassNone);

namespace
{
std::vector<Shader*>& KnownShaders()
{
    static std::vector<Shader*> s_Shaders;
    return s_Shaders;
}
} // namespace

void Shader::HandleShadersWithErrors()
{
}

Shader* ScriptMapper::FindShader(const char* name)
{
    for (Shader* shader : KnownShaders())
        if (strcmp(shader->GetName(), name) == 0)
            return shader;
    return nullptr;
}

void ScriptMapper::AddShader(Shader* shader)
{
    if (shader != nullptr)
        KnownShaders().push_back(shader);
}

void ScriptMapper::RemoveShader(Shader* shader)
{
    std::vector<Shader*>& shaders = KnownShaders();
    for (size_t i = 0; i < shaders.size(); ++i)
        if (shaders[i] == shader)
        {
            shaders.erase(shaders.begin() + long(i));
            return;
        }
}

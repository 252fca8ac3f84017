#pragma once
// Test shaders described by their sub-shaders' passes and tags, built through the shader's parsed
// form as a stored shader would be.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace CameraTesting
{
struct TestSubShader
{
    using Passes = std::vector<std::pair<std::string, std::string>>; // name, light mode ("" leaves the tag out)

    TestSubShader() = default;
    TestSubShader(Passes passes_, std::string renderType_ = std::string(), std::string queue_ = std::string())
        : passes(std::move(passes_)), renderType(std::move(renderType_)), queue(std::move(queue_))
    {
    }

    Passes passes;
    std::string renderType; // "" leaves the tag out
    std::string queue;      // "" leaves the tag out
    std::vector<std::pair<std::string, std::string>> tags; // further sub-shader tags: name, value
    bool instancingVariant = false;                        // every pass has an instancing variant
};

// Each pass gets a vertex and a fragment program of one sub-program.
inline void BuildTestShader(Shader& shader, const char* name, const std::vector<TestSubShader>& subShaders)
{
    shader.GetParsedForm()->m_Name = name;
    for (const TestSubShader& entry : subShaders)
    {
        Lumivex::SerializedSubShader subShader;
        for (const auto& passEntry : entry.passes)
        {
            Lumivex::SerializedPass pass;
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(1);
            pass.m_Programs[2].m_SubPrograms.resize(1);
            pass.m_State.m_Name = passEntry.first.c_str();
            pass.m_HasInstancingVariant = entry.instancingVariant;
            if (!passEntry.second.empty())
                pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] =
                    shadertag::GetShaderTagID(passEntry.second);
            subShader.m_Passes.push_back(pass);
        }
        if (!entry.renderType.empty())
            subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID(entry.renderType);
        if (!entry.queue.empty())
            subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID(entry.queue);
        for (const auto& tag : entry.tags)
            subShader.m_Tags.tags[shadertag::GetShaderTagID(tag.first)] = shadertag::GetShaderTagID(tag.second);
        shader.GetParsedForm()->m_SubShaders.push_back(subShader);
    }
    shader.CreateAndPostLoad();
}
} // namespace CameraTesting

// Choosing the variant of each stage of a pass, with the recovery from variants the device refuses.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace Lumivex
{
namespace
{
// The default shader's first pass of its active sub-shader, stage by stage; all null when there
// is no default shader (or it has no runtime form or pass): the pass then draws nothing.
void UseDefaultShaderPass(SubPrograms& out)
{
    out.Clear();
    Shader* fallback = Shader::GetDefault();
    const IntShader* form = fallback != nullptr ? fallback->GetLumivexShader() : nullptr;
    if (form == nullptr || form->GetActiveSubShaderIndex() >= form->GetSubShaderCount())
        return;
    const SubShader& subShader = form->GetSubShader(form->GetActiveSubShaderIndex());
    if (subShader.GetValidPassCount() == 0)
        return;
    const Pass& pass = *subShader.GetPass(0);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const Program* program = pass.GetProgram(stage);
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        SubProgram* first = program->GetSubProgram(0);
        first->EnsureCompiled();
        out[stage] = first;
    }
}
} // namespace

void ShaderState::FindSubProgramsToUse(Shader* shader, const Pass& /*pass*/, SubPrograms& out,
                                       const ShaderPassContext& context)
{
    const ShaderKeywordSet keywords = context.keywords;
    ShaderKeywordSet offending;
    int retries = 0;
    bool failed = false;
    bool restarted = false;
    for (;;)
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            out[stage] = nullptr;
            if (m_Programs[stage] == nullptr)
                continue;
            ShaderSnippetResult result = kShaderSnippetSuccess;
            out[stage] = m_Programs[stage]->GetMatchingSubProgram(keywords, &offending, result);
            if (result != kShaderSnippetVariantUnsupported)
                continue;
            for (int other = 0; other < kShaderTypeCount; ++other)
            {
                if (m_Programs[other] != nullptr)
                {
                    m_Programs[other]->MarkVariantAsUnsupported(keywords);
                    m_Programs[other]->MarkVariantAsUnsupported(offending);
                }
                out[other] = nullptr;
            }
            restarted = true;
            if (++retries < Pass::kMaxVariantRetries)
                stage = -1;
            else
                failed = true;
        }
        if (!restarted)
            break;
        // Refused variants are dropped from the programs, unless render jobs may be matching on
        // them right now.
        AppendProgramsUnsupportedVariants();
        if (!ShouldRemoveAnyUnsupportedPrograms())
        {
            failed = failed || m_NotSupported;
            break;
        }
        if (context.jobifiedRendering)
        {
            WarningString("ShaderProgram is unsupported, but because jobified rendering is enabled the "
                          "ShaderProgram can not be removed.");
            failed = failed || m_NotSupported;
            break;
        }
        RemoveUnsupportedPrograms(shader);
        failed = failed || m_NotSupported;
        // Matching again is worth it only while retries are left and the programs still run.
        if (failed || retries >= Pass::kMaxVariantRetries)
            break;
    }
    // Programs an earlier draw found refused are gone from the state: this draw matches nothing and
    // must draw the default shader as that one did, not nothing.
    failed = failed || m_NotSupported;
    // An all-stage program needs a vertex stage to draw with.
    if (!failed && out[1] == nullptr && out[2] != nullptr)
        if (const GpuProgram* fragment = out[2]->GetGpuProgram();
            fragment != nullptr && fragment->m_StageKind == GpuProgram::kStageKindAll)
            failed = true;
    if (!failed)
        return;
    UseDefaultShaderPass(out);
    // Marked even when nothing could be drawn, so that the shader is repaired once per frame.
    if (restarted)
        Shader::MarkShaderStateNotSupported(shader);
    else
        Shader::MarkShaderHasErrors(shader);
}

void Pass::FindSubProgramsToUse(const ShaderPassContext& context, Shader* shader, const SubProgram* (&out)[6])
{
    SubPrograms chosen;
    m_State.FindSubProgramsToUse(shader, *this, chosen, context);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        out[stage] = chosen[stage];
}
} // namespace Lumivex

// Choosing the variant of each stage of a pass, with the recovery from variants the device refuses.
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
void UseDefaultShaderPass(const SubProgram* (&out)[6])
{
    for (const SubProgram*& stage : out)
        stage = nullptr;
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

void Pass::FindSubProgramsToUse(const ShaderPassContext& context, Shader* shader, const SubProgram* (&out)[6]) const
{
    const ShaderKeywordSet keywords = context.keywords;
    ShaderKeywordSet offending;
    int retries = 0;
    bool failed = false;
    bool restarted = false;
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
        if (++retries < kMaxVariantRetries)
            stage = -1;
        else
            failed = true;
    }
    // Unused programs are not dropped here yet: refused variants stay excluded through their
    // programs' lists.
    if (!failed)
        return;
    UseDefaultShaderPass(out);
    // Marked even when nothing could be drawn, so that the shader is repaired once per frame.
    if (restarted)
        Shader::MarkShaderStateNotSupported(shader);
    else
        Shader::MarkShaderHasErrors(shader);
}
} // namespace Lumivex
